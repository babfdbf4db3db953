/*
 * DESCRIPTION: Writes a picture as a PNG file: the one writer of the headless
 * backend's pictures (screenshots, golden pictures) and of the resource
 * compiler's contact sheet and icon files. It needs only libpng, so the
 * resource compiler, built before the layer, links it too.
 */
#pragma once

#include <cstdint>
#include <string>

namespace pngfile {

/* Writes width x height pixels, row after row from the top, as 8-bit RGB from
   0x00RRGGBB, or with alpha as 8-bit RGBA from 0xAARRGGBB. Returns an empty
   string when written, else why not. */
std::string write(const std::string &path, int width, int height, const uint32_t *pixels, bool alpha = false);

} // namespace pngfile
