/*
 * DESCRIPTION: Handles of the layer. A handle is a kind and a serial number packed
 * into a pointer-sized value, never an address, so a stale or forged handle is
 * found out by a table lookup instead of being dereferenced. Each module keeps
 * its own HandleTable of the objects it owns.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace plat {

enum class Kind : uint8_t {
    Window = 1,
    DC,
    Bitmap,
    Brush,
    Pen,
    Region,
    Cursor,
    Icon,
    Accel,
    Menu,
    Instance,
    Global,
    Font,
};

/* The kind sits above the serial: in the upper half of a 64-bit handle, in the top
   byte of a 32-bit one (WebAssembly), where serials then have 24 bits. */
#if UINTPTR_MAX > 0xFFFFFFFFu
inline constexpr int kKindShift = 32;
#else
inline constexpr int kKindShift = 24;
#endif
inline constexpr uint32_t kSerialMask = uint32_t((uint64_t(1) << kKindShift) - 1);
/* The top bit of a serial marks the stock objects (GDI); tables count below it. */
inline constexpr uint32_t kStockBit = (kSerialMask >> 1) + 1;

inline void *make_handle(Kind kind, uint32_t serial)
{
    return reinterpret_cast<void *>((uintptr_t(kind) << kKindShift) | uintptr_t(serial & kSerialMask));
}
inline Kind kind_of(const void *h) { return Kind(uint8_t(reinterpret_cast<uintptr_t>(h) >> kKindShift)); }
inline uint32_t serial_of(const void *h) { return uint32_t(reinterpret_cast<uintptr_t>(h) & kSerialMask); }

template <class T> class HandleTable {
public:
    explicit HandleTable(Kind kind) : kind_(kind) {}

    void *add(std::unique_ptr<T> object)
    {
        /* Serials count up and, where they are short, come round again past
           the ones still in use; 0 is never a serial. */
        uint32_t serial = last_;
        do {
            serial = serial + 1 >= kStockBit ? 1 : serial + 1;
        } while (objects_.count(serial) != 0);
        last_ = serial;
        if (spare_.empty()) {
            objects_.emplace(serial, std::move(object));
        } else {
            typename Map::node_type node = std::move(spare_.back());
            spare_.pop_back();
            node.key() = serial;
            node.mapped() = std::move(object);
            objects_.insert(std::move(node));
        }
        return make_handle(kind_, serial);
    }
    T *get(const void *h) const
    {
        if (h == nullptr || kind_of(h) != kind_) return nullptr;
        auto it = objects_.find(serial_of(h));
        return it == objects_.end() ? nullptr : it->second.get();
    }
    std::unique_ptr<T> take(const void *h)
    {
        if (h == nullptr || kind_of(h) != kind_) return nullptr;
        auto it = objects_.find(serial_of(h));
        if (it == objects_.end()) return nullptr;
        typename Map::node_type node = objects_.extract(it);
        std::unique_ptr<T> object = std::move(node.mapped());
        if (spare_.size() < kSpareNodes) spare_.push_back(std::move(node));
        return object;
    }
    size_t size() const { return objects_.size(); }
    void clear() { objects_.clear(); }
    template <class F> void for_each(F &&f) const
    {
        for (auto &[serial, object] : objects_) f(make_handle(kind_, serial), *object);
    }

private:
    using Map = std::unordered_map<uint32_t, std::unique_ptr<T>>;
    /* A few nodes of taken objects, kept for the next add: a window DC is made
       and dropped twice a tick, and an allocation each time is slow and, under
       the sanitizers, fills their quarantine of freed memory. */
    static constexpr size_t kSpareNodes = 4;
    Kind kind_;
    uint32_t last_ = 0;
    Map objects_;
    std::vector<typename Map::node_type> spare_;
};

} // namespace plat
