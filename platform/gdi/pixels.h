/*
 * DESCRIPTION: Row loops on 32-bit pixels, four at a time in the machine's vector
 * registers (GCC's vector types: SSE2 on x86-64, NEON on ARM, plain words
 * elsewhere): fills and the source-and-destination combinations of the block
 * transfers. The compiler does not vectorise such loops of unknown length itself
 * at -O2. Private to platform/gdi/.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace plat::gdi::pixels {

using Pixels4 = uint32_t __attribute__((vector_size(16)));

constexpr int kLibraryFillFrom = 64; /* pixels */

inline Pixels4 load4(const uint32_t *p)
{
    Pixels4 v;
    std::memcpy(&v, p, sizeof v); /* unaligned: rows start anywhere */
    return v;
}
inline void store4(uint32_t *p, Pixels4 v) { std::memcpy(p, &v, sizeof v); }

/* n pixels of one colour. Long runs go to the C library's wide-character fill,
   which is memset for 32-bit values and uses the widest stores the machine has;
   short ones are done here, where a call would cost more than the stores. */
inline void fill(uint32_t *p, int n, uint32_t color)
{
    static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wmemset fills 32-bit pixels");
    if (n >= kLibraryFillFrom) {
        std::wmemset(reinterpret_cast<wchar_t *>(p), wchar_t(color), size_t(n));
        return;
    }
    if (n < 4) {
        for (int i = 0; i < n; ++i) p[i] = color;
        return;
    }
    const Pixels4 v = {color, color, color, color};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        store4(p + i, v);
        store4(p + i + 4, v);
    }
    if (i + 4 <= n) store4(p + i, v);
    /* The last four pixels again, overlapping what is done: a fill may write a
       pixel twice, and one store is cheaper than up to three single ones. */
    store4(p + n - 4, v);
}

/* d[i] = op(s[i], d[i]) for n pixels; op is written once, for whole vectors and
   single pixels alike. A row of four or more ends with one vector on its last
   four pixels, worked out before anything is stored: the pixels it shares with
   the last whole vector get the same values twice, which costs one vector
   instead of up to three single pixels (a guard's row is 11 pixels). */
template <class Op> inline void combine(uint32_t *__restrict d, const uint32_t *__restrict s, int n, Op op)
{
    if (n < 4) {
        for (int i = 0; i < n; ++i) d[i] = op(s[i], d[i]);
        return;
    }
    const Pixels4 last = op(load4(s + n - 4), load4(d + n - 4));
    for (int i = 0; i + 4 <= n; i += 4) store4(d + i, op(load4(s + i), load4(d + i)));
    store4(d + n - 4, last);
}

} // namespace plat::gdi::pixels
