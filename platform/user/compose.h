/*
 * DESCRIPTION: The composition of the layer's top-level windows into one picture
 * of the screen: each visible window whole (frames, captions, the menu bar) at
 * its place, bottom to top, its open pop-up menu over it, on a background. It
 * serves the headless whole-screen picture (through platform/testing/inspect.h) and the
 * backends that want one picture (Screen mode: a fullscreen window, a browser's
 * canvas), for which it keeps the composed screen and what changed in it.
 * Private to platform/user/ and the inspection module.
 */
#pragma once

#include <span>

#include "platform/user/user_internal.h"

namespace plat::compose {

/* Where a top-level window's surface lies on the layer's screen. */
RECT window_on_screen(const wm::Window &top);
/* The smallest screen rectangle holding every visible top-level window's surface
   (empty when none is visible). */
RECT windows_bounds();

/* Draws part of the screen (screen coordinates, cut to area) into out, whose
   pixel (0, 0) is area's top-left corner. */
void draw(Surface &out, const RECT &area, const RECT &part, uint32_t background);
/* The whole picture of area. */
Surface picture(const RECT &area, uint32_t background);
/* One window as it is shown in a window of its own: its surface with its open
   pop-up menu over it. */
Surface window_picture(const wm::Window &top);

/* Screen mode: gathers what changed since the last call (the windows' own
   changes, windows shown, hidden, moved, raised or gone, a new area), composes
   only that into the kept screen and presents it. Returns the rectangles
   presented (of the screen's picture; empty: nothing), kept until the next call. */
std::span<const RECT> present_screen(Backend &backend);
/* Forgets the kept screen: the next present_screen is whole. */
void forget_screen();

/* The background of a Screen-mode picture (around and between the windows). */
constexpr uint32_t kScreenBackground = 0x000000;

} // namespace plat::compose
