/*
 * DESCRIPTION: The icon resource as PNG files for the desktop's icon theme
 * (hicolor 16x16 to 256x256). From its own size up, the 32 x 32 icon is
 * enlarged by a whole factor and centred, so every icon pixel stays a crisp
 * square; below it (the menus' and panels' 16, 22 and 24) each pixel is the
 * average of the part of the icon it covers.
 */
#include "tools/rc/icon_png.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

/* The icon at size x size below its own size: each pixel the area-weighted mean
   of the icon pixels under its footprint, the colours weighted by their opacity
   so that see-through pixels darken nothing. */
std::vector<uint32_t> shrunk(const plat::res::Icon &icon, int size)
{
    const int w = icon.width, h = icon.height;
    std::vector<uint32_t> argb(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    // Footprints in units of 1 / size of an icon pixel: pixel (x, y) covers
    // [x * w, (x + 1) * w) of the icon's w * size units across, likewise down.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double alpha = 0, red = 0, green = 0, blue = 0;
            for (int iy = y * h / size; iy < h && iy * size < (y + 1) * h; ++iy) {
                const int coverY = std::min((iy + 1) * size, (y + 1) * h) - std::max(iy * size, y * h);
                for (int ix = x * w / size; ix < w && ix * size < (x + 1) * w; ++ix) {
                    const int coverX = std::min((ix + 1) * size, (x + 1) * w) - std::max(ix * size, x * w);
                    const size_t i = static_cast<size_t>(iy) * static_cast<size_t>(w) + static_cast<size_t>(ix);
                    if (i < icon.transparent.size() && icon.transparent[i]) continue;
                    const uint32_t c = icon.indices[i] < icon.palette.size() ? icon.palette[icon.indices[i]] : 0;
                    const double weight = double(coverX) * double(coverY);
                    alpha += weight;
                    red += weight * double((c >> 16) & 0xFF);
                    green += weight * double((c >> 8) & 0xFF);
                    blue += weight * double(c & 0xFF);
                }
            }
            if (alpha <= 0) continue;
            auto channel = [&](double sum) { return static_cast<uint32_t>(std::lround(sum / alpha)); };
            const uint32_t a = static_cast<uint32_t>(std::lround(255.0 * alpha / (double(w) * double(h))));
            argb[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] =
                a << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
        }
    return argb;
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
    if (size <= 0 || size > 4096) throw Error(path + ": an icon of " + std::to_string(size) + " pixels");
    if (size < w || size < h) {
        write_png(path, size, size, true, shrunk(*icon, size), "the icon");
        return;
    }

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
