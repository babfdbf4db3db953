/*
 * DESCRIPTION: What the dialog manager and the headless backend ask of the window
 * manager (user/) beyond the program's face. Implemented in platform/user/.
 */
#pragma once

#include <string>
#include <vector>

#include "../api.h"
#include "paint.h"

namespace plat::wm {

/* What a top-level window is, for the replay driver's window list; controls are Control. */
enum class WindowKind { Main, Dialog, Message, Control };
void set_kind(HWND hwnd, WindowKind kind);
WindowKind kind_of(HWND hwnd);

/* The font a window's own painting uses (dialog boxes and their controls). */
void set_font(HWND hwnd, paint::Font font);
paint::Font font_of(HWND hwnd);

/* Child windows in creation order (a dialog's controls in template order). */
std::vector<HWND> children(HWND hwnd);
HWND top_level_of(HWND hwnd);
/* Top-level windows, topmost first. */
std::vector<HWND> top_levels();
std::string text_of(HWND hwnd);

/* Screen position of a window's client origin. */
POINT client_origin_on_screen(HWND hwnd);
/* Grows a client rectangle to the whole window rectangle for a style: the frame and
   caption the layer draws around a pop-up (the main window's frame is the desktop's,
   so this gives it the menu bar only). */
void adjust_window_rect(RECT &rect, DWORD style, bool hasMenu);

/* Drawing into a window's client area for the layer's own controls. */
paint::Target client_target(HWND hwnd);
/* Marks the window's surface changed so it is presented by the next pass of the loop. */
void mark_dirty(HWND hwnd);

} // namespace plat::wm
