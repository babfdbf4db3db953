/*
 * DESCRIPTION: The icon resource as PNG files for the desktop's icon theme
 * (hicolor 48x48 to 256x256). The 32 x 32 icon is enlarged by a whole factor
 * and centred, so every icon pixel stays a crisp square at every size.
 */
#include "tools/rc/icon_png.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace rc {

namespace {

bool same_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

void write_icon_png(const Script &script, const std::string &name, int size, const std::string &path)
{
    const plat::res::Icon *icon = nullptr;
    for (const plat::res::Icon &i : script.table.icons)
        if (same_name(i.name, name)) icon = &i;
    if (icon == nullptr) throw Error(path + ": the script has no icon named " + name);
    const int w = icon->width, h = icon->height;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (w <= 0 || h <= 0 || icon->indices.size() < count) throw Error(path + ": icon " + name + " has no pixels");
    if (size < w || size < h || size > 4096)
        throw Error(path + ": an icon of " + std::to_string(size) + " pixels cannot hold the " + std::to_string(w) +
                    " x " + std::to_string(h) + " icon at a whole scale");

    /* A factor of 1.5 (48 pixels) would make some icon pixels one wide and their
       neighbours two: the largest whole factor, centred, keeps them all alike. */
    const int factor = std::min(size / w, size / h);
    const int left = (size - w * factor) / 2, top = (size - h * factor) / 2;
    std::vector<uint32_t> argb(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    for (int y = 0; y < h * factor; ++y)
        for (int x = 0; x < w * factor; ++x) {
            const size_t src =
                static_cast<size_t>(y / factor) * static_cast<size_t>(w) + static_cast<size_t>(x / factor);
            if (src < icon->transparent.size() && icon->transparent[src]) continue;
            const uint8_t index = icon->indices[src];
            const uint32_t c = index < icon->palette.size() ? icon->palette[index] : 0;
            argb[static_cast<size_t>(top + y) * static_cast<size_t>(size) + static_cast<size_t>(left + x)] =
                0xFF000000u | (c & 0xFFFFFFu);
        }

    write_png(path, size, size, true, argb, "the icon");
}

} // namespace rc
