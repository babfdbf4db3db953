/*
 * DESCRIPTION: The browser backend's pure conversions: how the canvas fits the
 * page in device pixels, a finger steering the thief as on a touchpad, DOM key
 * codes as virtual keys and which keys are the game's, the layer's pixels and the
 * cursor as canvas RGBA. Free of the browser, so the native tests check them.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "platform/internal/resource.h"
#include "platform/internal/surface.h"

namespace plat::web {

/* How the canvas shows the layer's screen in the room the page gives it, both in
   device pixels: scale device pixels per layer pixel, the largest whole number by
   which the picture (the main window) and the tallest box it may open (its outer
   height, 0: none) fit, as the desktop picks its scale, or less than 1 where even
   one device pixel per layer pixel is too much (a small phone); areaW x areaH,
   the layer pixels of the screen the canvas then shows: all the room, at least
   the picture and as high as the tallest box. */
struct Fit {
    double scale = 1;
    int areaW = 0, areaH = 0;
};
Fit fit_room(int pictureW, int pictureH, int roomW, int roomH, int tallestBoxH = 0);
/* At a whole scale, the area made smaller (never below the picture, nor lower
   than the tallest box) until its device pixels are whole numbers of grain, so
   that the canvas's far edges lie where the browser paints them without
   resampling. */
void fit_grain(Fit &fit, int pictureW, int pictureH, int grain, int tallestBoxH = 0);

/* A finger steering the thief as on a touchpad: the thief moves by the finger's
   movement, so putting the finger down moves nothing, and it stays within the
   rectangle it is steered in (the main window's client area). Positions are
   layer-screen pixels; the finger's may be fractions, which add up over a slow
   drag. After the page's layout changed under the finger (the phone turned, the
   page resized or zoomed), put_down again: the finger's next position is in the
   new layout, and only its movement from there moves the thief. */
class Touchpad {
public:
    void put_down(double fingerX, double fingerY, POINT thief);
    /* The finger moved to fingerX, fingerY: where the thief is now, within within. */
    POINT move(double fingerX, double fingerY, const RECT &within);

private:
    double fingerX_ = 0, fingerY_ = 0, thiefX_ = 0, thiefY_ = 0;
};

/* The virtual key of a DOM KeyboardEvent's keyCode, 0 for keys the program never
   sees. The DOM's codes for letters, digits, function keys, arrows and the
   editing keys are the platform's own virtual keys. */
int virtual_key(int domKeyCode);

/* Who a key is for: the browser (reload, developer tools, its full screen, every
   Ctrl or Meta combination, and Tab while no box is open, which moves to the
   page's own controls), the page's full screen (Alt+Enter, as on the desktop,
   where the key also reaches the game), or the game. */
enum class KeyUse { Browser, FullScreen, Game };
KeyUse key_use(int domKeyCode, bool ctrl, bool alt, bool meta, bool boxOpen);

/* The rectangle r of a surface as canvas RGBA bytes (R, G, B, 255 per pixel),
   rows top-down; r must lie inside the surface. */
void rgba_of(const Surface &surface, const RECT &r, std::vector<uint8_t> &out);

/* The cursor drawn into canvas RGBA bytes of the rectangle r (as rgba_of made
   them) with its top-left pixel at left, top (same coordinates as r), as a
   desktop draws it: each pixel ANDed with the AND mask, then XORed with the XOR
   mask, so AND 1 XOR 1 inverts what lies beneath. */
void draw_cursor(std::vector<uint8_t> &rgba, const RECT &r, const res::Cursor &cursor, int left, int top);

/* The cursor's AND/XOR masks as RGBA, every pixel grown to scale x scale:
   AND 1 XOR 0 transparent, AND 0 XOR 0 black, AND 0 XOR 1 white. A CSS cursor
   cannot invert what lies beneath, so AND 1 XOR 1 shows black. */
std::vector<uint8_t> cursor_rgba(const res::Cursor &cursor, int scale);

/* The device pixels per cursor pixel of the CSS cursor, for a picture of scale
   device pixels per layer pixel on a screen of ratio device pixels per CSS pixel:
   as the picture's, whole (so the cursor stays two crisp colours), at least 1,
   and no larger than the 128 CSS pixels browsers show a cursor at. */
int cursor_scale(double scale, double ratio);

} // namespace plat::web
