/*
 * DESCRIPTION: The "EDIT" control class of the dialog manager: a single-line
 * field of Windows-1252 text (a byte a character) with a caret, typing,
 * Backspace, Delete, Left, Right, Home and End, a character limit (EM_LIMITTEXT),
 * EM_GETLINE, and without
 * ES_AUTOHSCROLL a text that stops at the field's width. The text itself is the
 * window's text, so SetDlgItemText and GetDlgItemText reach it directly.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/user/control_paint.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user_internal.h"

namespace plat::dlg {

namespace {

struct EditState {
    size_t caret = 0;     /* characters before the caret */
    size_t limit = 30000; /* characters, the platform's default */
    int scroll = 0;       /* pixels of text scrolled out at the left (ES_AUTOHSCROLL) */
    std::string known;    /* the text as the field itself last left it */
};

/* The text starts this far inside the control (one pixel of border, two of margin). */
constexpr int kMargin = 3;

std::unordered_map<HWND, EditState> &edits()
{
    static std::unordered_map<HWND, EditState> all;
    return all;
}

/* The caret as the text now stands. A text the program set (SetDlgItemText)
   puts the caret at its start, as the platform does. */
size_t caret_in(const std::string &text, EditState &e)
{
    if (text != e.known) {
        e.known = text;
        e.caret = 0;
        e.scroll = 0;
    }
    return std::min(e.caret, text.size());
}

int text_room(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(0, rc.right - 2 * kMargin);
}

/* The character boundary nearest to x pixels into the text. */
size_t offset_at(paint::Font f, const std::string &text, int x)
{
    size_t best = 0;
    int bestDistance = std::abs(x);
    for (size_t i = 1; i <= text.size(); ++i) {
        int d = std::abs(paint::text_width(f, std::string_view(text).substr(0, i)) - x);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void set_text(HWND hwnd, EditState &e, const std::string &text, size_t caret)
{
    e.caret = caret;
    e.known = text;
    SetWindowText(hwnd, text.c_str()); /* invalidates the field */
}

void move_caret(HWND hwnd, EditState &e, size_t caret)
{
    if (caret == e.caret) return;
    e.caret = caret;
    InvalidateRect(hwnd, nullptr, TRUE);
}

void type_char(HWND hwnd, EditState &e, char ch)
{
    std::string text = wm::text_of(hwnd);
    size_t caret = caret_in(text, e);
    if (text.size() + 1 > e.limit) return;
    std::string next = text.substr(0, caret) + ch + text.substr(caret);
    bool scrolls = (DWORD(style_of(hwnd)) & ES_AUTOHSCROLL) != 0;
    if (!scrolls && paint::text_width(wm::font_of(hwnd), next) > text_room(hwnd)) return;
    set_text(hwnd, e, next, caret + 1);
}

bool edit_key(HWND hwnd, EditState &e, WPARAM vk)
{
    std::string text = wm::text_of(hwnd);
    size_t caret = caret_in(text, e);
    switch (vk) {
    case VK_LEFT: move_caret(hwnd, e, caret > 0 ? caret - 1 : 0); return true;
    case VK_RIGHT: move_caret(hwnd, e, std::min(caret + 1, text.size())); return true;
    case VK_HOME: move_caret(hwnd, e, 0); return true;
    case VK_END: move_caret(hwnd, e, text.size()); return true;
    case VK_BACK:
        if (caret > 0) set_text(hwnd, e, text.erase(caret - 1, 1), caret - 1);
        return true;
    case VK_DELETE:
        if (caret < text.size()) set_text(hwnd, e, text.erase(caret, 1), caret);
        return true;
    }
    return false;
}

void draw_edit(HWND hwnd, EditState &e, const paint::Target &t, const RECT &rc)
{
    bool border = (DWORD(style_of(hwnd)) & WS_BORDER) != 0;
    paint::fill_rect(t, rc, wm::kWhite);
    if (border) paint::frame_rect(t, rc, wm::kBlack);

    paint::Font f = wm::font_of(hwnd);
    std::string text = wm::text_of(hwnd);
    size_t caret = caret_in(text, e);
    int th = paint::font_height(f);
    int room = text_room(hwnd);
    int caretX = paint::text_width(f, std::string_view(text).substr(0, caret));
    /* Scrolling keeps the caret in view; without ES_AUTOHSCROLL the text fits anyway. */
    if (caretX - e.scroll > room) e.scroll = caretX - room;
    if (caretX < e.scroll) e.scroll = caretX;
    if (!(DWORD(style_of(hwnd)) & ES_AUTOHSCROLL)) e.scroll = 0;

    paint::Target field = inside(t, RECT{kMargin - 1, 1, rc.right - kMargin + 1, rc.bottom - 1});
    int ty = (rc.bottom - th) / 2;
    paint::draw_text(field, kMargin - e.scroll, ty, f, text, text_colour(hwnd));
    if (GetFocus() == hwnd) paint::vline(field, kMargin + caretX - e.scroll, ty, ty + th, wm::kBlack);
}

LRESULT CALLBACK EditWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        edits()[hwnd] = EditState{};
        return 0;
    }
    if (message == WM_DESTROY) {
        if (GetFocus() == hwnd) backend().text_input(false);
        edits().erase(hwnd);
        return 0;
    }
    EditState &e = edits()[hwnd];

    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        /* Coming in by keyboard, the caret waits at the end of the text. */
        e.known = wm::text_of(hwnd);
        e.caret = e.known.size();
        InvalidateRect(hwnd, nullptr, TRUE);
        backend().text_input(true);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        backend().text_input(false);
        return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        std::string text = wm::text_of(hwnd);
        caret_in(text, e);
        int x = (short)LOWORD(lParam) - kMargin + e.scroll;
        move_caret(hwnd, e, offset_at(wm::font_of(hwnd), text, x));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_KEYDOWN:
        if (edit_key(hwnd, e, wParam)) return 0;
        break;
    case WM_CHAR:
        /* Control characters (Backspace, Enter, Tab, Esc) are keys, not text; a
           character is a byte of the code page. */
        if (wParam >= 0x20 && wParam != 0x7F && wParam <= 0xFF) type_char(hwnd, e, char(wParam));
        return 0;
    case EM_LIMITTEXT: e.limit = wParam == 0 ? std::numeric_limits<size_t>::max() : size_t(wParam); return 0;
    case EM_GETLINE: {
        /* The buffer's first WORD holds its size; no terminator. */
        char *buffer = reinterpret_cast<char *>(lParam);
        if (buffer == nullptr) return 0;
        WORD size = 0;
        std::memcpy(&size, buffer, sizeof size);
        std::string text = wm::text_of(hwnd);
        size_t n = std::min(text.size(), size_t(size));
        std::memcpy(buffer, text.data(), n);
        return LRESULT(n);
    }
    case WM_PAINT:
        paint_window(hwnd, [&](const paint::Target &t, const RECT &rc) { draw_edit(hwnd, edits()[hwnd], t, rc); });
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

void register_edit_class()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = EditWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "EDIT";
    wm::register_system_class(wc);
}

} // namespace plat::dlg
