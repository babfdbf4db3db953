/*
 * DESCRIPTION: What the dialog manager (dialog.cpp), the control classes
 * (control_*.cpp) and the message box (msgbox.cpp) share inside user/: the box
 * description both boxes are built from, the modal loop that runs them, and the
 * small questions the dialog manager asks of its controls.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"
#include "platform/internal/paint.h"
#include "platform/internal/wm.h"

/* Static control style bit the program never names but message boxes use:
   the text's "&" is shown as it is. */
#ifndef SS_NOPREFIX
#define SS_NOPREFIX 0x80L
#endif

/* Button notification carried in the high word of a control's WM_COMMAND. */
#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif

namespace plat::dlg {

/* ------------------------------------------------------------------------ */
/* Boxes laid out in pixels                                                 */
/* ------------------------------------------------------------------------ */

/* One control of a box, already in pixels of the box's client area. */
struct ControlLayout {
    int id = 0;
    std::string className;
    std::string text;
    RECT rect{0, 0, 0, 0};
    DWORD style = 0;
};

/* One box: its client area at clientX, clientY on the screen, cx by cy pixels. */
struct BoxLayout {
    int clientX = 0, clientY = 0;
    int cx = 0, cy = 0;
    DWORD style = 0;
    std::string caption;
    paint::Font font = paint::Font::System;
    wm::WindowKind kind = wm::WindowKind::Dialog;
    std::vector<ControlLayout> controls;
};

/* Creates the box and its controls, runs it modally with proc as its dialog
   procedure until EndDialog (or a quit), and returns the EndDialog result;
   -1 when the box or one of its controls cannot be created. */
int run_modal(HWND owner, const BoxLayout &layout, DLGPROC proc);

/* The outer height in pixels (frame and caption included) of the tallest box the
   program's dialog templates make: what a backend choosing a scale must fit. */
int tallest_box_height();
/* Where the program's boxes may lie over their owner: the union of every dialog
   template's window rectangle placed as DialogBox places it, relative to the
   owner's client origin (empty when there is no template). */
RECT boxes_extent();

/* A box's window rectangle moved inside the visible area (empty: left as it is):
   in from an edge it would reach past; where it is larger than the area, its
   top-left corner (the caption) at the area's. */
RECT keep_inside(const RECT &frame, const RECT &area);

/* The window classes of the dialog manager: the box itself, "BUTTON", "STATIC"
   and "EDIT". They are the layer's own (they survive a headless reset) and
   registering again is harmless, so every box makes sure of them. */
void register_classes();
constexpr const char *kDialogClass = "#32770";
void register_button_class();
void register_static_class();
void register_edit_class();

/* ------------------------------------------------------------------------ */
/* Questions about controls                                                  */
/* ------------------------------------------------------------------------ */

LONG style_of(HWND hwnd);
int id_of(HWND hwnd);
bool is_visible(HWND hwnd);
bool is_enabled(HWND hwnd);
/* The control's WM_GETDLGCODE answer. */
UINT dlg_code(HWND hwnd);
/* A control that can hold the focus: visible, enabled, and not static. */
bool can_focus(HWND hwnd);

/* Checks an automatic radio button and clears the others of its group (from a
   WS_GROUP control up to the next one), or flips an automatic check box; then
   tells the box (WM_COMMAND with the control's id). What a click or Space does. */
void click_button(HWND button);
/* The radio buttons and other controls sharing hwnd's group, in template order. */
std::vector<HWND> group_of(HWND hwnd);

/* A static control whose text shows "&" as it is (SS_NOPREFIX): no mnemonic. */
bool static_without_prefix(HWND hwnd);

/* Client size of a window. */
inline int width_of(const RECT &r) { return r.right - r.left; }
inline int height_of(const RECT &r) { return r.bottom - r.top; }

/* Paints through BeginPaint / EndPaint, handing the drawing code the target of
   the paint context (or of the client area if the DC cannot say). */
template <class F> void paint_window(HWND hwnd, F &&draw);

} // namespace plat::dlg

/* ------------------------------------------------------------------------ */
/* Inline definitions                                                        */
/* ------------------------------------------------------------------------ */

#include "platform/internal/gdi.h"

template <class F> void plat::dlg::paint_window(HWND hwnd, F &&draw)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    paint::Target target;
    if (dc == nullptr || !gdi::target_of(dc, target)) target = wm::client_target(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    if (target.surface != nullptr) draw(target, client);
    EndPaint(hwnd, &ps);
    wm::mark_drawn(hwnd, target.clip);
}
