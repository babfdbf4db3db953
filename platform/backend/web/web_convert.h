/*
 * DESCRIPTION: The browser backend's pure conversions: the whole-number scale that
 * fits the page, DOM key codes as virtual keys, the layer's pixels and the cursor
 * as canvas RGBA. Free of the browser, so the native tests check them.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/internal/resource.h"
#include "platform/internal/surface.h"

namespace plat::web {

/* The largest whole number by which an area of areaW x areaH pixels still fits a
   view of viewW x viewH; at least 1. */
int fit_scale(int areaW, int areaH, int viewW, int viewH);

/* The virtual key of a DOM KeyboardEvent's keyCode, 0 for keys the program never
   sees. The DOM's codes for letters, digits, function keys, arrows and the
   editing keys are the platform's own virtual keys. */
int virtual_key(int domKeyCode);

/* Whether the page keeps a key for the browser (reload, developer tools, full
   screen, and every Ctrl or Meta combination) instead of giving it to the game. */
bool key_belongs_to_browser(int domKeyCode, bool ctrl, bool meta);

/* The rectangle r of a surface as canvas RGBA bytes (R, G, B, 255 per pixel),
   rows top-down; r must lie inside the surface. */
void rgba_of(const Surface &surface, const RECT &r, std::vector<uint8_t> &out);

/* The cursor's AND/XOR masks as RGBA, every pixel grown to scale x scale:
   AND 1 XOR 0 transparent, AND 0 XOR 0 black, AND 0 XOR 1 white. A CSS cursor
   cannot invert what lies beneath, so AND 1 XOR 1 shows black. */
std::vector<uint8_t> cursor_rgba(const res::Cursor &cursor, int scale);

/* Browsers ignore CSS cursors larger than 128 pixels: the cursor grows with the
   picture up to that size. */
int cursor_scale(int pictureScale);

} // namespace plat::web
