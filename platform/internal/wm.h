/*
 * DESCRIPTION: What the dialog manager and the inspection module ask of the window
 * manager (user/) beyond the program's face. Implemented in platform/user/.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/internal/paint.h"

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
/* Grows a client rectangle to the whole window rectangle for a style, as CreateWindow
   takes it: the frame and caption the layer draws around a pop-up; for an overlapped
   window the desktop's caption (20 pixels, no side border) and the menu bar (20). */
void adjust_window_rect(RECT &rect, DWORD style, bool hasMenu);

/* Drawing into a window's client area for the layer's own controls. */
paint::Target client_target(HWND hwnd);
/* What the layer drew into a window's surface (surface coordinates, as a paint
   Target's clip is): presented by the next pass of the loop. */
void mark_drawn(HWND hwnd, const RECT &surfaceRect);

/* Replaces the class-specific low word of a window's style (BM_SETSTYLE). */
void set_style(HWND hwnd, DWORD style);

/* A window class of the layer itself (the controls, the box): registering it again
   is harmless, and it survives the layer's reset between headless runs. */
ATOM register_system_class(const WNDCLASS &wc);

/* Handles do not fit the 32-bit wParam, so messages that carry one (WM_SETFOCUS and
   WM_KILLFOCUS: the other window; WM_ERASEBKGND: the DC) carry its serial number;
   these give the handle back (nullptr for none or a window that is gone). */
HWND window_from_param(WPARAM param);
HDC dc_from_param(WPARAM param);

/* Notes on the window manager's behaviour that controls rely on:
   - A child window has no frame of its own: its client area is its whole rectangle,
     and a WS_BORDER child draws its border itself.
   - Between a button press on a child window and its release, mouse moves and the
     release go to that child (client coordinates, possibly outside it), as if it had
     taken the capture. Top-level windows get no such capture.
   - SetWindowText stores the text and invalidates a child (repainted with its new
     text) or redraws a pop-up's caption; WM_SETTEXT is not sent, since a pointer
     does not fit lParam. Controls read their text with text_of. */

} // namespace plat::wm
