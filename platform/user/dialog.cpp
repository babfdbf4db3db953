/*
 * DESCRIPTION: The dialog manager: DialogBox and its modal loop, the dialog
 * window class that hands every message to the program's dialog procedure, the
 * dialog keyboard (Tab, arrows, Enter, Esc, mnemonics), and the dialog item
 * functions (GetDlgItem, Set/GetDlgItemText, SendDlgItemMessage, EndDialog).
 * Message boxes (msgbox.cpp) run through the same modal loop.
 */
#include <cctype>
#include <memory>
#include <unordered_map>

#include "platform/internal/instance.h"
#include "platform/internal/recording.h"
#include "platform/internal/resource.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user_internal.h"

namespace plat::dlg {

/* ------------------------------------------------------------------------ */
/* Types and Structures Definition                                          */
/* ------------------------------------------------------------------------ */

namespace {

struct DialogState {
    HWND hwnd = nullptr;
    DLGPROC proc = nullptr;
    HWND owner = nullptr; /* top-level owner, or null */
    bool ownerWasEnabled = false;
    bool ownerDisabled = false; /* we disabled it and have not given it back */
    bool ended = false;
    int result = 0;
    int defId = 0;            /* the template's default push button, 0 for none */
    HWND lastFocus = nullptr; /* the control that held the focus last */
};

/* ------------------------------------------------------------------------ */
/* Global Variables Definition                                              */
/* ------------------------------------------------------------------------ */

std::unordered_map<HWND, std::unique_ptr<DialogState>> &open_boxes()
{
    static std::unordered_map<HWND, std::unique_ptr<DialogState>> boxes;
    return boxes;
}

DialogState *state_of(HWND hwnd)
{
    auto it = open_boxes().find(hwnd);
    return it == open_boxes().end() ? nullptr : it->second.get();
}

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

/* The platform converts dialog units with rounding (MulDiv), not truncation. */
int mul_div(int value, int numerator, int denominator)
{
    long long p = (long long)value * numerator;
    long long half = denominator / 2;
    return int(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}

bool in_box(HWND box, HWND hwnd)
{
    return hwnd != nullptr && IsWindow(hwnd) && (hwnd == box || wm::top_level_of(hwnd) == box);
}

bool is_push_button(HWND hwnd) { return (dlg_code(hwnd) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

/* The control the focus lands on when Tab or a mnemonic enters a group: a
   checked radio button stands for its group. */
HWND focus_target(HWND control)
{
    if (dlg_code(control) & DLGC_RADIOBUTTON) {
        for (HWND other : group_of(control))
            if ((dlg_code(other) & DLGC_RADIOBUTTON) && can_focus(other) && SendMessage(other, BM_GETCHECK, 0, 0) != 0)
                return other;
    }
    return control;
}

/* The focus of a box that opens: its first tab stop itself, even where that is
   a radio button of a group whose checked button is another. */
HWND first_focus_control(HWND box)
{
    std::vector<HWND> kids = wm::children(box);
    for (HWND c : kids)
        if ((style_of(c) & WS_TABSTOP) && can_focus(c)) return c;
    for (HWND c : kids)
        if (can_focus(c)) return c;
    return nullptr;
}

/* The push button that shows the thick border: the focused push button, or
   else the box's default one. */
void update_default_look(DialogState &st)
{
    HWND focus = GetFocus();
    HWND current = (in_box(st.hwnd, focus) && focus != st.hwnd && is_push_button(focus)) ? focus : nullptr;
    if (current == nullptr && st.defId != 0) current = GetDlgItem(st.hwnd, st.defId);
    for (HWND c : wm::children(st.hwnd)) {
        UINT code = dlg_code(c);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        bool wantDefault = c == current;
        bool isDefault = (code & DLGC_DEFPUSHBUTTON) != 0;
        if (wantDefault != isDefault) SendMessage(c, BM_SETSTYLE, wantDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

void note_focus(DialogState &st)
{
    HWND focus = GetFocus();
    if (in_box(st.hwnd, focus) && focus != st.hwnd) st.lastFocus = focus;
    update_default_look(st);
}

void set_control_focus(DialogState &st, HWND control)
{
    SetFocus(control);
    note_focus(st);
}

/* Tab and Shift+Tab: the next (previous) tab stop, round the box. */
void move_tab(DialogState &st, bool backwards)
{
    std::vector<HWND> kids = wm::children(st.hwnd);
    int n = int(kids.size());
    if (n == 0) return;
    HWND focus = GetFocus();
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (kids[i] == focus) at = i;
    /* Within a group the tab stop is its first control: start from there. */
    if (at >= 0 && !(style_of(kids[at]) & WS_TABSTOP)) {
        std::vector<HWND> group = group_of(kids[at]);
        for (int i = 0; i < n; ++i)
            if (!group.empty() && kids[i] == group.front()) at = i;
    }
    for (int k = 1; k <= n; ++k) {
        int j = at < 0 ? (backwards ? n - k : k - 1) : (backwards ? (at - k + n * 2) % n : (at + k) % n);
        HWND c = kids[j];
        if ((style_of(c) & WS_TABSTOP) && can_focus(c)) {
            set_control_focus(st, focus_target(c));
            return;
        }
    }
}

/* The arrow keys: the next (previous) control of the focus control's group,
   round the group; an automatic radio button reached this way is checked. */
void move_in_group(DialogState &st, bool forward)
{
    HWND focus = GetFocus();
    if (!in_box(st.hwnd, focus) || focus == st.hwnd) return;
    std::vector<HWND> group = group_of(focus);
    int n = int(group.size());
    int at = 0;
    for (int i = 0; i < n; ++i)
        if (group[i] == focus) at = i;
    for (int k = 1; k < n; ++k) {
        HWND c = group[forward ? (at + k) % n : (at - k + n) % n];
        if (!can_focus(c)) continue;
        set_control_focus(st, c);
        if (dlg_code(c) & DLGC_RADIOBUTTON) click_button(c);
        return;
    }
}

/* Enter: the focused push button, else the default button, else IDOK. */
void press_default(DialogState &st)
{
    HWND focus = GetFocus();
    int id = IDOK;
    if (in_box(st.hwnd, focus) && focus != st.hwnd && is_push_button(focus)) {
        id = id_of(focus);
    } else if (st.defId != 0) {
        HWND def = GetDlgItem(st.hwnd, st.defId);
        if (def != nullptr && !is_enabled(def)) return;
        id = st.defId;
    }
    SendMessage(st.hwnd, WM_COMMAND, WPARAM(WORD(id)), MAKELPARAM(0, BN_CLICKED));
}

/* A mnemonic letter: the control whose text underlines it, searched from the
   one after the focus round the box. A label passes the focus on to the next
   control that can hold it. */
bool press_mnemonic(DialogState &st, WPARAM ch)
{
    if (ch >= 0x80 || !std::isalnum(int(ch))) return false;
    char want = char(std::toupper(int(ch)));
    std::vector<HWND> kids = wm::children(st.hwnd);
    int n = int(kids.size());
    HWND focus = GetFocus();
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (kids[i] == focus) at = i;
    for (int k = 1; k <= n; ++k) {
        int i = (at + k + n) % n;
        HWND c = kids[i];
        if (!is_visible(c) || !is_enabled(c)) continue;
        UINT code = dlg_code(c);
        if (code & DLGC_HASSETSEL) continue; /* an edit field's text is no label */
        if (static_without_prefix(c)) continue;
        if (paint::mnemonic_of(wm::text_of(c)) != want) continue;
        if (code & DLGC_STATIC) {
            for (int m = 1; m < n; ++m) {
                HWND next = kids[(i + m) % n];
                if (can_focus(next)) {
                    set_control_focus(st, focus_target(next));
                    break;
                }
            }
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            click_button(c);
        } else {
            set_control_focus(st, c);
            if (code & DLGC_BUTTON) click_button(c);
        }
        return true;
    }
    return false;
}

/* A mouse message over a control that answers HTTRANSPARENT (a label, a group
   box, a picture) belongs to what lies beneath it at the same point: the first
   other control there in template order, or the box. */
void pass_transparent_mouse(DialogState &st, MSG &msg)
{
    if (msg.hwnd == st.hwnd || GetParent(msg.hwnd) != st.hwnd) return;
    RECT r;
    GetWindowRect(msg.hwnd, &r);
    int sx = r.left + (short)LOWORD(msg.lParam), sy = r.top + (short)HIWORD(msg.lParam);
    if (SendMessage(msg.hwnd, WM_NCHITTEST, 0, MAKELPARAM(sx, sy)) != HTTRANSPARENT) return;
    HWND target = st.hwnd;
    for (HWND c : wm::children(st.hwnd)) {
        if (c == msg.hwnd || !is_visible(c)) continue;
        RECT cr;
        GetWindowRect(c, &cr);
        if (sx < cr.left || sx >= cr.right || sy < cr.top || sy >= cr.bottom) continue;
        if (SendMessage(c, WM_NCHITTEST, 0, MAKELPARAM(sx, sy)) == HTTRANSPARENT) continue;
        target = c;
        break;
    }
    POINT origin = wm::client_origin_on_screen(target);
    msg.hwnd = target;
    msg.lParam = MAKELPARAM(sx - origin.x, sy - origin.y);
}

/* What the platform's dialog keyboard and mouse do before a message is
   translated and dispatched. True when the message has been used up. */
bool dialog_message(DialogState &st, MSG &msg)
{
    if (!in_box(st.hwnd, msg.hwnd)) return false;
    HWND focus = GetFocus();
    UINT code = (in_box(st.hwnd, focus) && focus != st.hwnd) ? dlg_code(focus) : 0;

    switch (msg.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: pass_transparent_mouse(st, msg); return false;
    case WM_KEYDOWN:
        switch (msg.wParam) {
        case VK_TAB:
            if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return false;
            move_tab(st, (wm::state().mods & kModShift) != 0);
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) return false;
            move_in_group(st, msg.wParam == VK_RIGHT || msg.wParam == VK_DOWN);
            return true;
        case VK_RETURN:
            if (code & DLGC_WANTALLKEYS) return false;
            press_default(st);
            return true;
        case VK_ESCAPE:
            if (code & DLGC_WANTALLKEYS) return false;
            SendMessage(st.hwnd, WM_COMMAND, IDCANCEL, MAKELPARAM(0, BN_CLICKED));
            return true;
        }
        return false;
    case WM_CHAR:
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) return false;
        return press_mnemonic(st, msg.wParam);
    case WM_SYSCHAR: press_mnemonic(st, msg.wParam); return true;
    case WM_SYSKEYDOWN:
        if (msg.wParam == VK_F4 && (msg.lParam & (1L << 29))) {
            SendMessage(st.hwnd, WM_CLOSE, 0, 0);
            return true;
        }
        return false;
    }
    return false;
}

/* Gives the owner back what the box took: its input, then the focus. */
void give_back_owner(DialogState &st)
{
    if (st.ownerDisabled && st.owner != nullptr && IsWindow(st.owner) && st.ownerWasEnabled)
        EnableWindow(st.owner, TRUE);
    st.ownerDisabled = false;
    HWND focus = GetFocus();
    if (st.owner != nullptr && IsWindow(st.owner) && (focus == nullptr || in_box(st.hwnd, focus))) SetFocus(st.owner);
}

LRESULT CALLBACK DialogWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogState *st = state_of(hwnd);
    if (st != nullptr && st->proc != nullptr) {
        BOOL handled = st->proc(hwnd, message, wParam, lParam);
        if (handled) return handled;
        st = state_of(hwnd); /* the procedure may have ended and destroyed the box */
    }
    switch (message) {
    case WM_PAINT:
        /* Nothing but the white ground: the controls paint themselves. */
        paint_window(hwnd, [](const paint::Target &, const RECT &) {});
        return 0;
    case WM_CLOSE:
        /* The close key or the desktop's close button asks as Esc does; the
           procedure decides. */
        SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    case WM_SETFOCUS:
        /* The focus given to the box goes on to its control. */
        if (st != nullptr) {
            HWND target = (st->lastFocus != nullptr && in_box(hwnd, st->lastFocus) && can_focus(st->lastFocus))
                              ? st->lastFocus
                              : first_focus_control(hwnd);
            if (target != nullptr) SetFocus(target);
        }
        return 0;
    case DM_GETDEFID: return (st != nullptr && st->defId != 0) ? MAKELONG(st->defId, 0x534B) : 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

/* Frees a box however its loop ends, a script ending by exception included. */
class BoxGuard {
public:
    explicit BoxGuard(HWND box) : box_(box) {}
    BoxGuard(const BoxGuard &) = delete;
    BoxGuard &operator=(const BoxGuard &) = delete;
    ~BoxGuard()
    {
        try {
            if (DialogState *st = state_of(box_)) {
                if (st->ownerDisabled && st->owner != nullptr && IsWindow(st->owner) && st->ownerWasEnabled)
                    EnableWindow(st->owner, TRUE);
                st->ownerDisabled = false;
            }
            if (IsWindow(box_)) DestroyWindow(box_);
        } catch (...) {}
        open_boxes().erase(box_);
    }

private:
    HWND box_;
};

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

LONG style_of(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE); }
int id_of(HWND hwnd) { return int(short(LOWORD(GetWindowLong(hwnd, GWL_ID)))); }
bool is_visible(HWND hwnd) { return (DWORD(style_of(hwnd)) & WS_VISIBLE) != 0; }
bool is_enabled(HWND hwnd) { return IsWindowEnabled(hwnd) != 0; }
UINT dlg_code(HWND hwnd) { return UINT(SendMessage(hwnd, WM_GETDLGCODE, 0, 0)); }
bool can_focus(HWND hwnd) { return is_visible(hwnd) && is_enabled(hwnd) && !(dlg_code(hwnd) & DLGC_STATIC); }

std::vector<HWND> group_of(HWND hwnd)
{
    std::vector<HWND> kids = wm::children(GetParent(hwnd));
    int n = int(kids.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (kids[i] == hwnd) at = i;
    if (at < 0) return {hwnd};
    int first = at;
    while (first > 0 && !(style_of(kids[first]) & WS_GROUP)) --first;
    int last = at + 1;
    while (last < n && !(style_of(kids[last]) & WS_GROUP)) ++last;
    return std::vector<HWND>(kids.begin() + first, kids.begin() + last);
}

void register_classes()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DialogWndProc;
    wc.hInstance = program_instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kDialogClass;
    wm::register_system_class(wc);
    register_button_class();
    register_static_class();
    register_edit_class();
}

int tallest_box_height()
{
    int tallest = 0;
    for (const res::Dialog &t : res::table().dialogs) {
        paint::Font font = t.fontName.empty() ? paint::Font::System : paint::font_for(t.fontName, t.fontPoints);
        RECT frame{0, 0, 0, mul_div(t.cy, paint::base_unit_y(font), 8)};
        wm::adjust_window_rect(frame, (t.style | WS_POPUP) & ~DWORD(WS_CHILD), false);
        tallest = std::max(tallest, int(frame.bottom - frame.top));
    }
    return tallest;
}

RECT boxes_extent()
{
    RECT all{0, 0, 0, 0};
    for (const res::Dialog &t : res::table().dialogs) {
        paint::Font font = t.fontName.empty() ? paint::Font::System : paint::font_for(t.fontName, t.fontPoints);
        const int bx = paint::base_unit_x(font), by = paint::base_unit_y(font);
        RECT frame{mul_div(t.x, bx, 4), mul_div(t.y, by, 8), mul_div(t.x, bx, 4) + mul_div(t.cx, bx, 4),
                   mul_div(t.y, by, 8) + mul_div(t.cy, by, 8)};
        wm::adjust_window_rect(frame, (t.style | WS_POPUP) & ~DWORD(WS_CHILD), false);
        all = is_empty(all) ? frame
                            : RECT{std::min(all.left, frame.left), std::min(all.top, frame.top),
                                   std::max(all.right, frame.right), std::max(all.bottom, frame.bottom)};
    }
    return all;
}

RECT keep_inside(const RECT &frame, const RECT &area)
{
    if (is_empty(area)) return frame;
    const int w = width_of(frame), h = height_of(frame);
    /* Past the right or bottom edge: moved in; then past the left or top edge (or
       larger than the area): moved in there, so the caption stays in view. */
    int left = std::min(int(frame.left), int(area.right) - w), top = std::min(int(frame.top), int(area.bottom) - h);
    left = std::max(left, int(area.left));
    top = std::max(top, int(area.top));
    return RECT{left, top, left + w, top + h};
}

int run_modal(HWND owner, const BoxLayout &layout, DLGPROC proc)
{
    register_classes();
    HWND ownerTop = (owner != nullptr && IsWindow(owner)) ? wm::top_level_of(owner) : nullptr;

    DWORD style = (layout.style | WS_POPUP) & ~(DWORD(WS_VISIBLE) | DWORD(WS_CHILD));
    RECT frame{layout.clientX, layout.clientY, layout.clientX + layout.cx, layout.clientY + layout.cy};
    wm::adjust_window_rect(frame, style, false);
    frame = keep_inside(frame, recording::work_area(backend().work_area()));
    HWND box = CreateWindow(kDialogClass, layout.caption.c_str(), style, frame.left, frame.top, width_of(frame),
                            height_of(frame), ownerTop, nullptr, program_instance(), nullptr);
    if (box == nullptr) return -1;

    auto owned = std::make_unique<DialogState>();
    DialogState *st = owned.get();
    st->hwnd = box;
    st->owner = ownerTop;
    open_boxes()[box] = std::move(owned);
    BoxGuard guard(box);
    wm::set_kind(box, layout.kind);
    wm::set_font(box, layout.font);

    for (const ControlLayout &c : layout.controls) {
        HWND control = CreateWindow(c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, c.rect.left, c.rect.top,
                                    width_of(c.rect), height_of(c.rect), box,
                                    reinterpret_cast<HMENU>(uintptr_t(WORD(c.id))), program_instance(), nullptr);
        if (control == nullptr) return -1;
        wm::set_kind(control, wm::WindowKind::Control);
        wm::set_font(control, layout.font);
        if (st->defId == 0 && (dlg_code(control) & DLGC_DEFPUSHBUTTON)) st->defId = c.id;
    }

    /* The procedure sees every message from here on. */
    st->proc = proc;
    st->ownerWasEnabled = ownerTop != nullptr && IsWindowEnabled(ownerTop);
    LRESULT wantsFocus = SendMessage(box, WM_INITDIALOG, 0, 0);
    if (!IsWindow(box)) return st->ended ? st->result : -1;
    if (!st->ended) {
        HWND focus = GetFocus();
        if (wantsFocus) {
            HWND first = first_focus_control(box);
            SetFocus(first != nullptr ? first : box);
        } else if (!in_box(box, focus)) {
            SetFocus(box);
        }
        note_focus(*st);
        if (ownerTop != nullptr) {
            EnableWindow(ownerTop, FALSE);
            st->ownerDisabled = true;
        }
        ShowWindow(box, SW_SHOW);
    }

    bool quit = false;
    WPARAM quitCode = 0;
    while (!st->ended && IsWindow(box)) {
        MSG msg{};
        if (GetMessage(&msg, nullptr, 0, 0) <= 0) {
            quit = msg.message == WM_QUIT;
            quitCode = msg.wParam;
            break;
        }
        if (!dialog_message(*st, msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        if (IsWindow(box) && !st->ended) note_focus(*st);
    }

    int result = st->ended ? st->result : IDCANCEL;
    if (IsWindow(box)) ShowWindow(box, SW_HIDE);
    give_back_owner(*st);
    /* The guard destroys the box; the outer loop must still see the quit. */
    if (quit) PostQuitMessage(int(quitCode));
    return result;
}

} // namespace plat::dlg

/* ------------------------------------------------------------------------ */
/* The program's face                                                        */
/* ------------------------------------------------------------------------ */

using namespace plat;

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc)
{
    (void)instance; /* one program, one set of resources */
    const res::Dialog *t = res::find_dialog(templateName);
    if (t == nullptr) return -1;

    dlg::BoxLayout layout;
    layout.font = t->fontName.empty() ? paint::Font::System : paint::font_for(t->fontName, t->fontPoints);
    int bx = paint::base_unit_x(layout.font), by = paint::base_unit_y(layout.font);
    auto ux = [&](int v) { return dlg::mul_div(v, bx, 4); };
    auto uy = [&](int v) { return dlg::mul_div(v, by, 8); };

    POINT origin{0, 0};
    if (owner != nullptr && IsWindow(owner)) origin = wm::client_origin_on_screen(owner);
    layout.clientX = origin.x + ux(t->x);
    layout.clientY = origin.y + uy(t->y);
    layout.cx = ux(t->cx);
    layout.cy = uy(t->cy);
    layout.style = t->style;
    layout.caption = t->caption;
    layout.kind = wm::WindowKind::Dialog;
    for (const res::DialogControl &c : t->controls) {
        dlg::ControlLayout placed;
        placed.id = c.id;
        placed.className = c.className;
        placed.text = c.text;
        placed.rect = RECT{ux(c.x), uy(c.y), ux(c.x) + ux(c.cx), uy(c.y) + uy(c.cy)};
        placed.style = c.style;
        layout.controls.push_back(std::move(placed));
    }
    return dlg::run_modal(owner, layout, proc);
}

void EndDialog(HWND hDlg, int result)
{
    dlg::DialogState *st = dlg::state_of(hDlg);
    if (st == nullptr || st->ended) return;
    st->ended = true;
    st->result = result;
    /* The box goes at once, and its owner takes over again before the
       procedure returns, so a box the procedure opens next sits on the owner. */
    ShowWindow(hDlg, SW_HIDE);
    dlg::give_back_owner(*st);
}

HWND GetDlgItem(HWND hDlg, int id)
{
    if (hDlg == nullptr || !IsWindow(hDlg)) return nullptr;
    for (HWND c : wm::children(hDlg))
        if (LOWORD(GetWindowLong(c, GWL_ID)) == WORD(id)) return c;
    return nullptr;
}

void SetDlgItemText(HWND hDlg, int id, LPCSTR text)
{
    HWND item = GetDlgItem(hDlg, id);
    if (item == nullptr) return;
    SetWindowText(item, text != nullptr ? text : "");
    InvalidateRect(item, nullptr, TRUE);
}

UINT GetDlgItemText(HWND hDlg, int id, LPSTR buffer, int size)
{
    HWND item = GetDlgItem(hDlg, id);
    if (item == nullptr) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
    return UINT(GetWindowText(item, buffer, size));
}

LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(hDlg, id);
    return item != nullptr ? SendMessage(item, message, wParam, lParam) : 0;
}
