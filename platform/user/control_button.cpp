/*
 * DESCRIPTION: The "BUTTON" control class of the dialog manager: push buttons and
 * default push buttons, check boxes and radio buttons (automatic or not), and
 * group boxes, drawn in the Windows 3.1 look and worked by mouse and Space.
 */
#include <unordered_map>

#include "platform/user/control_paint.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user_internal.h"

namespace plat::dlg {

/* ------------------------------------------------------------------------ */
/* Types and Structures Definition                                          */
/* ------------------------------------------------------------------------ */

namespace {

using wm::kBlack;
using wm::kDarkGray;
using wm::kGray;
using wm::kWhite;

struct ButtonState {
    int check = 0;          /* 0 clear, 1 checked, 2 indeterminate */
    bool pressed = false;   /* the pushed-in look */
    bool tracking = false;  /* the mouse went down on it and is still held */
    bool spaceDown = false; /* Space went down on it */
};

/* The check box and the radio button are 12 pixels square, as on a VGA display. */
constexpr int kMarkSize = 12;
/* Room between the mark and its text. */
constexpr int kMarkGap = 4;
/* Where a group box's text starts along its top edge. */
constexpr int kGroupTextX = 8;

const char *const kRadioRing[kMarkSize] = {
    "....####....", "..##....##..", ".#........#.", ".#........#.", "#..........#", "#..........#",
    "#..........#", "#..........#", ".#........#.", ".#........#.", "..##....##..", "....####....",
};
const char *const kRadioDot[4] = {".##.", "####", "####", ".##."};

/* ------------------------------------------------------------------------ */
/* Global Variables Definition                                              */
/* ------------------------------------------------------------------------ */

std::unordered_map<HWND, ButtonState> &buttons()
{
    static std::unordered_map<HWND, ButtonState> all;
    return all;
}

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

int kind_of(HWND hwnd)
{
    int kind = int(style_of(hwnd) & 0x0F);
    switch (kind) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_GROUPBOX:
    case BS_AUTORADIOBUTTON: return kind;
    case 5: return BS_CHECKBOX;     /* three-state */
    case 6: return BS_AUTOCHECKBOX; /* automatic three-state */
    default: return BS_PUSHBUTTON;
    }
}

bool is_radio(int kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool is_check(int kind) { return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX; }
bool is_push(int kind) { return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON; }

void set_pressed(HWND hwnd, ButtonState &b, bool pressed)
{
    if (b.pressed == pressed) return;
    b.pressed = pressed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void draw_push(HWND hwnd, const ButtonState &b, const paint::Target &t, const RECT &rc)
{
    int w = rc.right, h = rc.bottom;
    paint::fill_rect(t, rc, kWhite); /* the corners show the box's ground */
    if (w < 4 || h < 4) return;

    /* Black border with its corner pixels left out: the rounded look. */
    paint::hline(t, 1, w - 1, 0, kBlack);
    paint::hline(t, 1, w - 1, h - 1, kBlack);
    paint::vline(t, 0, 1, h - 1, kBlack);
    paint::vline(t, w - 1, 1, h - 1, kBlack);
    int in = 1;
    if (kind_of(hwnd) == BS_DEFPUSHBUTTON) {
        paint::frame_rect(t, RECT{1, 1, w - 1, h - 1}, kBlack);
        in = 2;
    }
    RECT face{in, in, w - in, h - in};
    paint::fill_rect(t, face, kGray);

    int shift = 0;
    if (b.pressed) {
        /* Pushed in: the shadow falls inside the top and left edges, the text moves with it. */
        paint::hline(t, face.left, face.right, face.top, kDarkGray);
        paint::vline(t, face.left, face.top, face.bottom, kDarkGray);
        shift = 1;
    } else {
        paint::hline(t, face.left, face.right - 1, face.top, kWhite);
        paint::vline(t, face.left, face.top, face.bottom - 1, kWhite);
        for (int i = 0; i < 2; ++i) {
            paint::hline(t, face.left + 1 + i, face.right - i, face.bottom - 1 - i, kDarkGray);
            paint::vline(t, face.right - 1 - i, face.top + 1 + i, face.bottom - i, kDarkGray);
        }
    }

    const Label label = label_of(hwnd);
    int tx = (w - label.width) / 2 + shift, ty = (h - label.height) / 2 + shift;
    RECT faceInside{face.left + 1, face.top + 1, face.right - 2, face.bottom - 2};
    paint::Target clip = inside(t, faceInside);
    draw_label(hwnd, clip, label, tx, ty);
    if (GetFocus() == hwnd)
        paint::dotted_frame(clip, RECT{tx - 2, ty - 1, tx + label.width + 2, ty + label.height + 1});
}

void draw_mark(HWND hwnd, const ButtonState &b, const paint::Target &t, int top)
{
    uint32_t ground = b.pressed ? kGray : kWhite;
    if (is_check(kind_of(hwnd))) {
        paint::frame_rect(t, RECT{0, top, kMarkSize, top + kMarkSize}, kBlack);
        paint::fill_rect(t, RECT{1, top + 1, kMarkSize - 1, top + kMarkSize - 1}, b.check == 2 ? kGray : ground);
        if (b.check != 0) {
            /* The X runs corner to corner inside the frame. */
            for (int i = 1; i < kMarkSize - 1; ++i) {
                paint::set_pixel(t, i, top + i, kBlack);
                paint::set_pixel(t, kMarkSize - 1 - i, top + i, kBlack);
            }
        }
        return;
    }
    for (int y = 0; y < kMarkSize; ++y) {
        const char *row = kRadioRing[y];
        int first = -1, last = -1;
        for (int x = 0; x < kMarkSize; ++x) {
            if (row[x] != '#') continue;
            paint::set_pixel(t, x, top + y, kBlack);
            if (first < 0) first = x;
            last = x;
        }
        /* The inside of the ring is the ground; the ring's own top and bottom
           rows have no inside. */
        for (int x = first + 1; x < last; ++x)
            if (row[x] != '#') paint::set_pixel(t, x, top + y, ground);
    }
    if (b.check != 0)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (kRadioDot[y][x] == '#') paint::set_pixel(t, 4 + x, top + 4 + y, kBlack);
}

void draw_check_or_radio(HWND hwnd, const ButtonState &b, const paint::Target &t, const RECT &rc)
{
    paint::fill_rect(t, rc, kWhite);
    int h = rc.bottom;
    draw_mark(hwnd, b, t, (h - kMarkSize) / 2);

    const Label label = label_of(hwnd);
    int tx = kMarkSize + kMarkGap, ty = (h - label.height) / 2;
    draw_label(hwnd, t, label, tx, ty);
    if (GetFocus() == hwnd) paint::dotted_frame(t, RECT{tx - 1, ty, tx + label.width + 1, ty + label.height});
}

void draw_group(HWND hwnd, const paint::Target &t, const RECT &rc)
{
    /* Only the frame and the title: what lies inside belongs to the controls it holds. */
    const Label label = label_of(hwnd);
    paint::frame_rect(t, RECT{0, label.height / 2, rc.right, rc.bottom}, kBlack);
    if (label.text.empty()) return;
    paint::fill_rect(t, RECT{kGroupTextX - 2, 0, kGroupTextX + label.width + 2, label.height}, kWhite);
    draw_label(hwnd, t, label, kGroupTextX, 0);
}

bool point_inside(HWND hwnd, LPARAM lParam)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    int x = (short)LOWORD(lParam), y = (short)HIWORD(lParam);
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

LRESULT CALLBACK ButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        buttons()[hwnd] = ButtonState{};
        return 0;
    }
    if (message == WM_DESTROY) {
        buttons().erase(hwnd);
        return 0;
    }
    ButtonState &b = buttons()[hwnd];
    int kind = kind_of(hwnd);

    switch (message) {
    case WM_GETDLGCODE:
        if (kind == BS_GROUPBOX) return DLGC_STATIC;
        if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (is_radio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return DLGC_BUTTON;
    case WM_NCHITTEST:
        /* A group box lies over the controls it frames: clicks go through it. */
        return kind == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case BM_GETCHECK: return is_push(kind) ? 0 : b.check;
    case BM_SETCHECK:
        if (!is_push(kind) && kind != BS_GROUPBOX && b.check != int(wParam)) {
            b.check = int(wParam) > 2 ? 1 : int(wParam);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case BM_GETSTATE: return b.check | (b.pressed ? 0x4 : 0) | (GetFocus() == hwnd ? 0x8 : 0);
    case BM_SETSTATE: set_pressed(hwnd, b, wParam != 0); return 0;
    case BM_SETSTYLE:
        wm::set_style(hwnd, DWORD(wParam));
        if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (kind == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        b.tracking = true;
        set_pressed(hwnd, b, true);
        return 0;
    case WM_MOUSEMOVE:
        if (b.tracking) set_pressed(hwnd, b, point_inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (b.tracking) {
            b.tracking = false;
            bool click = b.pressed && point_inside(hwnd, lParam);
            set_pressed(hwnd, b, false);
            if (click) click_button(hwnd);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && kind != BS_GROUPBOX) {
            b.spaceDown = true;
            set_pressed(hwnd, b, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b.spaceDown) {
            b.spaceDown = false;
            set_pressed(hwnd, b, false);
            click_button(hwnd);
            return 0;
        }
        break;
    case WM_SETFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_KILLFOCUS:
        /* Space let go elsewhere is no click. */
        b.spaceDown = false;
        set_pressed(hwnd, b, b.tracking && b.pressed);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_PAINT: {
        ButtonState look = b;
        paint_window(hwnd, [&](const paint::Target &t, const RECT &rc) {
            if (kind == BS_GROUPBOX) draw_group(hwnd, t, rc);
            else if (is_push(kind))
                draw_push(hwnd, look, t, rc);
            else
                draw_check_or_radio(hwnd, look, t, rc);
        });
        return 0;
    }
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

void register_button_class()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = ButtonWndProc;
    wc.hInstance = nullptr;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr; /* every kind paints its own ground; a group box none */
    wc.lpszClassName = "BUTTON";
    wm::register_system_class(wc);
}

void click_button(HWND button)
{
    HWND box = GetParent(button);
    auto it = buttons().find(button);
    if (it != buttons().end()) {
        int kind = kind_of(button);
        if (kind == BS_GROUPBOX) return;
        if (kind == BS_AUTOCHECKBOX) {
            SendMessage(button, BM_SETCHECK, it->second.check == 0 ? 1 : 0, 0);
        } else if (kind == BS_AUTORADIOBUTTON) {
            for (HWND other : group_of(button))
                if (other != button && (dlg_code(other) & DLGC_RADIOBUTTON)) SendMessage(other, BM_SETCHECK, 0, 0);
            SendMessage(button, BM_SETCHECK, 1, 0);
        }
    }
    if (box != nullptr) SendMessage(box, WM_COMMAND, WPARAM(WORD(id_of(button))), MAKELPARAM(0, BN_CLICKED));
}

} // namespace plat::dlg
