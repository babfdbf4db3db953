/*
 * DESCRIPTION: MessageBox: a modal box sized to its text (its line breaks kept,
 * long lines wrapped), with its caption and its buttons centred under the text,
 * placed over the middle of its owner. Built from a static text and push
 * buttons and run by the dialog manager's modal loop (dialog.cpp). The
 * backend is told each box's answer.
 */
#include <algorithm>

#include "platform/internal/backend.h"
#include "platform/user/dialog_internal.h"

namespace plat::dlg {

namespace {

/* Layout in pixels of the system font (8 x 16 base units), the font of the
   platform's message boxes. */
constexpr paint::Font kFont = paint::Font::System;
/* Lines longer than this wrap: a little less than the main window is wide, so
   every box of the game fits over it. */
constexpr int kMaxTextWidth = 460;
constexpr int kMarginX = 16;
constexpr int kMarginTop = 14;
constexpr int kTextToButtons = 14;
constexpr int kMarginBottom = 12;
constexpr int kButtonGap = 16;
/* The buttons are the size of the game's own: 36 x 14 dialog units of the system font. */
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 28;

struct ButtonDef {
    int id;
    const char *text;
};

std::vector<ButtonDef> buttons_for(UINT type)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    default: return {{IDOK, "OK"}};
    }
}

BOOL CALLBACK MessageBoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: return TRUE; /* the focus goes to the first button, the default */
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == IDCANCEL && GetDlgItem(hDlg, IDCANCEL) == nullptr) {
            /* Esc answers only for a Cancel button, or for a lone OK; Yes/No waits for an answer. */
            if (GetDlgItem(hDlg, IDOK) != nullptr) EndDialog(hDlg, IDOK);
            return TRUE;
        }
        if (GetDlgItem(hDlg, id) != nullptr && (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO))
            EndDialog(hDlg, id);
        return TRUE;
    }
    }
    return FALSE;
}

} // namespace

} // namespace plat::dlg

using namespace plat;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    using namespace plat::dlg;
    std::string body = text != nullptr ? text : "";
    std::vector<std::string> lines = paint::wrap_text(kFont, body, kMaxTextWidth);
    if (lines.empty()) lines.push_back("");
    int textW = 1;
    for (const std::string &line : lines) textW = std::max(textW, paint::text_width(kFont, line));
    int textH = int(lines.size()) * paint::font_height(kFont);

    std::vector<ButtonDef> defs = buttons_for(type);
    int n = int(defs.size());
    int buttonsW = n * kButtonWidth + (n - 1) * kButtonGap;

    BoxLayout layout;
    layout.caption = caption != nullptr ? caption : "Error";
    layout.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    layout.font = kFont;
    layout.kind = wm::WindowKind::Message;
    layout.cx = std::max({textW + 2 * kMarginX, buttonsW + 2 * kMarginX,
                          paint::text_width(paint::Font::System, layout.caption) + 2 * kMarginX});
    layout.cy = kMarginTop + textH + kTextToButtons + kButtonHeight + kMarginBottom;

    /* The text, then the buttons: the order the box's children are listed in. */
    ControlLayout label;
    label.id = -1;
    label.className = "STATIC";
    label.text = body;
    label.rect.left = (layout.cx - textW) / 2;
    label.rect.top = kMarginTop;
    label.rect.right = label.rect.left + textW;
    label.rect.bottom = kMarginTop + textH;
    label.style = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX;
    layout.controls.push_back(label);
    int x = (layout.cx - buttonsW) / 2, y = kMarginTop + textH + kTextToButtons;
    for (int i = 0; i < n; ++i) {
        ControlLayout b;
        b.id = defs[size_t(i)].id;
        b.className = "BUTTON";
        b.text = defs[size_t(i)].text;
        b.rect = RECT{x, y, x + kButtonWidth, y + kButtonHeight};
        b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP | BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        layout.controls.push_back(b);
        x += kButtonWidth + kButtonGap;
    }

    /* Over the middle of the owner (or of the main window when there is none). */
    HWND over = owner != nullptr && IsWindow(owner) ? wm::top_level_of(owner) : nullptr;
    if (over == nullptr)
        for (HWND h : wm::top_levels())
            if (wm::kind_of(h) == wm::WindowKind::Main) over = h;
    RECT frame{0, 0, layout.cx, layout.cy};
    wm::adjust_window_rect(frame, layout.style, false);
    int frameW = width_of(frame), frameH = height_of(frame);
    RECT area{0, 0, 640, 480};
    if (over != nullptr) GetWindowRect(over, &area);
    int left = area.left + (width_of(area) - frameW) / 2;
    int top = area.top + (height_of(area) - frameH) / 2;
    layout.clientX = left - frame.left;
    layout.clientY = top - frame.top;

    const int answer = run_modal(owner, layout, MessageBoxProc);
    backend().message_box_answered(body, answer);
    return answer;
}
