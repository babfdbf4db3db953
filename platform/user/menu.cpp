/*
 * DESCRIPTION: The main window's menu bar, drawn by the layer in the rows above the
 * client area in the Windows 3.1 manner, and its pop-ups. The bar lives in the
 * window's surface; an open pop-up is laid over the surface only when it is
 * presented or composed, so the program's pixels under it stay the program's. Keyboard
 * (Alt, F10, mnemonics, arrows, Enter, Esc) and mouse both work; a chosen item
 * posts WM_COMMAND to the window. The menu is not modal: timers and paints go on.
 */
#include <algorithm>

#include "platform/user/user_internal.h"

namespace plat::wm {

/* ------------------------------------------------------------------------ */
/* Geometry                                                                 */
/* ------------------------------------------------------------------------ */

namespace {

constexpr paint::Font kFont = paint::Font::System;
constexpr int kTitlePad = 8; /* on each side of a title */
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kItemPadLeft = 12;
constexpr int kItemPadRight = 12;
constexpr int kKeyGap = 16; /* between an item's text and its key name */
// The shadow lies outside the pop-up's frame, so any area that must cover the whole pop-up has to
// add it on the right and at the bottom.
constexpr int kShadow = 2;

using Mode = MenuBar::Mode;

// Half-open range of x: left belongs to the title and right is already the next title's first
// pixel.
struct Span {
    int left, right;
};

// Lays the titles end to end from x = 0, one span per title in menu order. A title 30 pixels wide
// takes 0 to 46 and the next one starts at 46. Drawing, hit testing and pop-up placement all use
// these spans, so they agree.
std::vector<Span> title_spans(const MenuBar &mb)
{
    std::vector<Span> spans;
    int x = 0;
    for (const res::MenuItem &item : mb.menu->items) {
        int w = paint::mnemonic_text_width(kFont, item.text) + 2 * kTitlePad;
        spans.push_back(Span{x, x + w});
        x += w;
    }
    return spans;
}

int title_count(const MenuBar &mb) { return int(mb.menu->items.size()); }

const std::vector<res::MenuItem> &items_of(const MenuBar &mb, int title)
{
    // Shared empty list for a title out of range: the function returns a reference, and callers
    // can loop over it without checking the title first.
    static const std::vector<res::MenuItem> none;
    if (title < 0 || title >= title_count(mb)) return none;
    return mb.menu->items[size_t(title)].popup;
}

// The part before the first tab, so "Open\tF3" gives "Open"; without a tab it is the whole text.
// The view points into the given string, which must outlive it.
std::string_view label_of(const std::string &text)
{
    size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, tab);
}

std::string_view key_of(const std::string &text)
{
    size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string_view() : std::string_view(text).substr(tab + 1);
}

// Separators and items with a pop-up of their own can be neither highlighted nor chosen; nested
// pop-ups are not opened here.
bool selectable(const res::MenuItem &item) { return !item.separator && item.popup.empty(); }

struct PopupLayout {
    RECT frame{0, 0, 0, 0}; /* surface coordinates, without the shadow */
    std::vector<RECT> rows; /* one per item */
};

// Works out frame and rows afresh from the menu on each call, so drawing and mouse hits share one
// geometry and nothing cached can go stale.
PopupLayout popup_layout(const Window &top, const MenuBar &mb, int title)
{
    PopupLayout lay;
    const auto &items = items_of(mb, title);
    int labelW = 0, keyW = 0;
    for (const res::MenuItem &it : items) {
        if (it.separator) continue;
        labelW = std::max(labelW, paint::mnemonic_text_width(kFont, label_of(it.text)));
        keyW = std::max(keyW, paint::text_width(kFont, key_of(it.text)));
    }
    // The 2 is the frame's border, one pixel on each side. With a widest label of 60 and a widest
    // key of 20 the width is 2 + 12 + 60 + 16 + 20 + 12 = 122; with no keys at all the gap goes
    // too, leaving 86.
    int width = 2 + kItemPadLeft + labelW + (keyW ? kKeyGap + keyW : 0) + kItemPadRight;
    int height = 2;
    for (const res::MenuItem &it : items) height += it.separator ? kSeparatorHeight : kItemHeight;
    std::vector<Span> spans = title_spans(mb);
    int x = title >= 0 && title < int(spans.size()) ? spans[size_t(title)].left : 0;
    int surfaceW = top.surface ? top.surface->width : width;
    // Shifts the pop-up left until its shadow fits as well. On a surface 640 wide, a width of 122
    // at x = 560 moves to 640 - 122 - 2 = 516. A pop-up wider than the surface starts at 0 and is
    // cut on the right.
    if (x + width + kShadow > surfaceW) x = std::max(0, surfaceW - width - kShadow);
    /* The pop-up's top edge sits on the bar's bottom line. */
    int y = kMenuBarHeight - 1;
    lay.frame = RECT{x, y, x + width, y + height};
    int rowY = y + 1;
    // Separators get a row too, so that a row's index is also its item's index; draw_popup and
    // menu_mouse rely on that.
    for (const res::MenuItem &it : items) {
        int h = it.separator ? kSeparatorHeight : kItemHeight;
        lay.rows.push_back(RECT{x + 1, rowY, x + width - 1, rowY + h});
        rowY += h;
    }
    return lay;
}

bool inside(const RECT &r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

int title_at(const MenuBar &mb, int x, int y)
{
    if (y < 0 || y >= kMenuBarHeight) return -1;
    std::vector<Span> spans = title_spans(mb);
    for (size_t i = 0; i < spans.size(); ++i)
        if (x >= spans[i].left && x < spans[i].right) return int(i);
    return -1;
}

int first_selectable(const MenuBar &mb, int title)
{
    const auto &items = items_of(mb, title);
    for (size_t i = 0; i < items.size(); ++i)
        if (selectable(items[i])) return int(i);
    return -1;
}

// Moves the highlight within the pop-up of mb.title, wrapping at both ends and passing over what
// is not selectable. Gives -1 if nothing can be selected.
int step_item(const MenuBar &mb, int from, int direction)
{
    const auto &items = items_of(mb, mb.title);
    int n = int(items.size());
    if (n == 0) return -1;
    int i = from;
    for (int tries = 0; tries < n; ++tries) {
        // With no highlight yet, down starts at the first item and up at the last. Adding n keeps
        // the remainder from going negative: among 5 items, up from 0 gives (0 - 1 + 5) % 5 = 4.
        // The limit of n tries ends the search when every item is a separator.
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (selectable(items[size_t(i)])) return i;
    }
    return -1;
}

/* ------------------------------------------------------------------------ */
/* Drawing                                                                  */
/* ------------------------------------------------------------------------ */

void draw_popup(const paint::Target &t, const MenuBar &mb, const PopupLayout &lay)
{
    // The layout must have been made for mb.title, since rows and items are paired by index.
    const auto &items = items_of(mb, mb.title);
    const RECT &f = lay.frame;
    paint::fill_rect(t, RECT{f.right, f.top + kShadow, f.right + kShadow, f.bottom + kShadow}, kDarkGray);
    paint::fill_rect(t, RECT{f.left + kShadow, f.bottom, f.right, f.bottom + kShadow}, kDarkGray);
    paint::fill_rect(t, f, kWhite);
    paint::frame_rect(t, f, kBlack);
    int textDy = (kItemHeight - paint::font_height(kFont)) / 2;
    for (size_t i = 0; i < items.size(); ++i) {
        const RECT &row = lay.rows[i];
        const res::MenuItem &it = items[i];
        if (it.separator) {
            paint::hline(t, row.left, row.right, (row.top + row.bottom) / 2, kBlack);
            continue;
        }
        bool lit = int(i) == mb.item;
        uint32_t fg = lit ? kWhite : kBlack;
        if (lit) paint::fill_rect(t, row, kHighlight);
        // The row already starts one pixel inside the frame, hence the -1: the text begins
        // kItemPadLeft from the frame's edge, as the width was reckoned. The key below gets +1 for
        // the same reason and is aligned to the right.
        paint::draw_mnemonic_text(t, row.left + kItemPadLeft - 1, row.top + textDy, kFont, label_of(it.text), fg);
        std::string_view key = key_of(it.text);
        if (!key.empty()) {
            int kx = row.right - kItemPadRight + 1 - paint::text_width(kFont, key);
            paint::draw_text(t, kx, row.top + textDy, kFont, key, fg);
        }
    }
}

// Does nothing for -1, a separator or an item with its own pop-up, and the menu then stays open.
// Otherwise the menu closes first and the command is posted, not sent, so the window handles it
// later from its message queue.
void choose(Window &top, int item)
{
    MenuBar &mb = *top.menuBar;
    const auto &items = items_of(mb, mb.title);
    if (item < 0 || item >= int(items.size()) || !selectable(items[size_t(item)])) return;
    UINT id = items[size_t(item)].id;
    menu_close(top);
    PostMessage(top.self, WM_COMMAND, id, 0);
}

// Also switches from one open pop-up to another. The old rectangle has to be marked before mode
// and title change, because menu_popup_rect computes it from them; the new one is marked after.
// The backend may thus be told true several times before a false.
void open_popup(Window &top, int title, bool highlightFirst)
{
    MenuBar &mb = *top.menuBar;
    mark_changed(top, menu_popup_rect(top)); /* the one open before, if any */
    mb.mode = Mode::PopupOpen;
    backend().menu_open(true);
    mb.title = title;
    mb.item = highlightFirst ? first_selectable(mb, title) : -1;
    mark_changed(top, menu_popup_rect(top));
    menu_draw_bar(top);
}

// The letter must match exactly, with no case folding here; when two titles share a mnemonic the
// first one wins.
int title_with_mnemonic(const MenuBar &mb, char letter)
{
    for (int i = 0; i < title_count(mb); ++i)
        if (paint::mnemonic_of(mb.menu->items[size_t(i)].text) == letter) return i;
    return -1;
}

// Virtual-key codes of letters and digits equal their ASCII capitals and digits, so the code
// serves as the character; 0 means the key has none.
char key_letter(int vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return char(vk);
    return 0;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* What the window manager calls                                            */
/* ------------------------------------------------------------------------ */

int menu_bar_height(const Window &top) { return top.menuBar ? kMenuBarHeight : 0; }

void menu_draw_bar(Window &top)
{
    if (!top.menuBar || top.surface == nullptr) return;
    MenuBar &mb = *top.menuBar;
    paint::Target t{top.surface.get(), 0, 0, RECT{0, 0, top.surface->width, kMenuBarHeight}};
    paint::fill_rect(t, RECT{0, 0, top.surface->width, kMenuBarHeight - 1}, kWhite);
    paint::hline(t, 0, top.surface->width, kMenuBarHeight - 1, kBlack);
    std::vector<Span> spans = title_spans(mb);
    int textY = (kMenuBarHeight - 1 - paint::font_height(kFont)) / 2;
    for (size_t i = 0; i < spans.size(); ++i) {
        // A title is lit while it is selected or its pop-up is open, and also while it flashes,
        // which does not depend on the mode.
        bool lit = (mb.mode != Mode::Closed && mb.title == int(i)) || mb.flashTitle == int(i);
        if (lit) paint::fill_rect(t, RECT{spans[i].left, 0, spans[i].right, kMenuBarHeight - 1}, kHighlight);
        paint::draw_mnemonic_text(t, spans[i].left + kTitlePad, textY, kFont, mb.menu->items[i].text,
                                  lit ? kWhite : kBlack);
    }
    mark_changed(top, t.clip);
}

bool menu_popup_open(const Window &top) { return top.menuBar && top.menuBar->mode == Mode::PopupOpen; }

// Includes the shadow. It is empty when no pop-up is open, which lets callers mark it without
// testing the mode.
RECT menu_popup_rect(const Window &top)
{
    if (!menu_popup_open(top)) return RECT{0, 0, 0, 0};
    RECT f = popup_layout(top, *top.menuBar, top.menuBar->title).frame;
    return RECT{f.left, f.top, f.right + kShadow, f.bottom + kShadow};
}

void menu_draw_popup(const Window &top, const paint::Target &t)
{
    if (!menu_popup_open(top)) return;
    draw_popup(t, *top.menuBar, popup_layout(top, *top.menuBar, top.menuBar->title));
}

bool menu_active(const Window &top) { return top.menuBar && top.menuBar->mode != Mode::Closed; }

// Selects a title on the bar, with or without its pop-up. Without it, a pop-up that was open is
// taken down, which is how Esc steps back from the pop-up to the bar. The title is not checked
// against the range.
void menu_enter(Window &top, int title, bool openPopup)
{
    if (!top.menuBar || title_count(*top.menuBar) == 0) return;
    if (openPopup) {
        open_popup(top, title, true);
        return;
    }
    mark_changed(top, menu_popup_rect(top));
    top.menuBar->mode = Mode::BarSelected;
    backend().menu_open(true);
    top.menuBar->title = title;
    top.menuBar->item = -1;
    menu_draw_bar(top);
}

void menu_close(Window &top)
{
    if (!top.menuBar || top.menuBar->mode == Mode::Closed) return;
    // Must come before the mode changes: once Closed, menu_popup_rect is empty and the pop-up's
    // pixels would not be marked for renewal.
    mark_changed(top, menu_popup_rect(top));
    top.menuBar->mode = Mode::Closed;
    backend().menu_open(false);
    top.menuBar->item = -1;
    menu_draw_bar(top);
}

bool menu_mnemonic(Window &top, char letter)
{
    if (!top.menuBar) return false;
    int title = title_with_mnemonic(*top.menuBar, letter);
    if (title < 0) return false;
    open_popup(top, title, true);
    return true;
}

// Takes surface coordinates; true means the menu has used the event. Moves, presses and releases
// are all used whenever there is a bar, so the caller should pass only those meant for the menu.
bool menu_mouse(Window &top, EventKind kind, int sx, int sy)
{
    if (!top.menuBar) return false;
    MenuBar &mb = *top.menuBar;
    int title = title_at(mb, sx, sy);
    int item = -1;
    bool inPopup = false;
    if (mb.mode == Mode::PopupOpen) {
        PopupLayout lay = popup_layout(top, mb, mb.title);
        // The frame starts on the bar's bottom line, so at sy = kMenuBarHeight - 1 a point can be
        // in both title and pop-up. A move there counts as the pop-up's, a press as the title's.
        inPopup = inside(lay.frame, sx, sy) && !(title >= 0 && sy < kMenuBarHeight - 1);
        // Over a separator or the border item stays -1, which clears the highlight on a move and
        // chooses nothing on release.
        for (size_t i = 0; inPopup && i < lay.rows.size(); ++i)
            if (inside(lay.rows[i], sx, sy) && selectable(items_of(mb, mb.title)[i])) item = int(i);
    }
    switch (kind) {
    case EventKind::MouseMove:
        set_cursor_internal(arrow_cursor());
        if (mb.mode != Mode::PopupOpen) return true;
        if (inPopup) {
            if (item != mb.item) {
                mb.item = item;
                mark_changed(top, menu_popup_rect(top));
            }
        } else if (title >= 0 && title != mb.title) {
            // With a pop-up open, sliding along the bar opens the title under the pointer, with no
            // item highlighted; when the bar is merely selected, moving opens nothing.
            open_popup(top, title, false);
        }
        return true;
    case EventKind::ButtonDown:
        if (title >= 0) {
            if (mb.mode == Mode::PopupOpen && title == mb.title) menu_close(top);
            else
                open_popup(top, title, false);
        } else if (inPopup) {
            // A press only highlights; the choice is made on release, so the pointer can still be
            // moved to another item or away.
            mb.item = item;
            mark_changed(top, menu_popup_rect(top));
        } else {
            menu_close(top); /* a click elsewhere closes the menu and goes no further */
        }
        return true;
    case EventKind::ButtonUp:
        // Releasing on the title leaves the pop-up open. Both ways of working follow: click the
        // title and then an item, or hold the button, drag and let go on the item.
        if (mb.mode == Mode::PopupOpen && inPopup && item >= 0) choose(top, item);
        return true;
    default: return false;
    }
}

// Returns false while the menu is closed, leaving the key to the caller. While it is active every
// key is used up, with a beep for those that mean nothing, so none reaches the program.
bool menu_key(Window &top, int vk)
{
    if (!top.menuBar) return false;
    MenuBar &mb = *top.menuBar;
    int n = title_count(mb);
    if (mb.mode == Mode::Closed || n == 0) return false;
    if (vk == VK_SHIFT || vk == VK_CONTROL) return true;
    if (vk == VK_MENU || vk == VK_F10) {
        menu_close(top);
        return true;
    }
    if (mb.mode == Mode::BarSelected) {
        switch (vk) {
        // Left from the first title wraps to the last: with 5 titles, (0 + 5 - 1) % 5 = 4.
        case VK_LEFT: menu_enter(top, (mb.title + n - 1) % n, false); return true;
        case VK_RIGHT: menu_enter(top, (mb.title + 1) % n, false); return true;
        case VK_DOWN:
        case VK_RETURN: open_popup(top, mb.title, true); return true;
        case VK_ESCAPE: menu_close(top); return true;
        default:
            if (char letter = key_letter(vk); letter != 0 && menu_mnemonic(top, letter)) return true;
            MessageBeep(0);
            return true;
        }
    }
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
        mb.item = step_item(mb, mb.item, vk == VK_DOWN ? 1 : -1);
        mark_changed(top, menu_popup_rect(top));
        return true;
    case VK_LEFT: open_popup(top, (mb.title + n - 1) % n, true); return true;
    case VK_RIGHT: open_popup(top, (mb.title + 1) % n, true); return true;
    // With nothing highlighted the item is -1, which choose ignores, so the pop-up stays open.
    case VK_RETURN: choose(top, mb.item); return true;
    case VK_ESCAPE: menu_enter(top, mb.title, false); return true;
    default: {
        char letter = key_letter(vk);
        const auto &items = items_of(mb, mb.title);
        // A key without a letter skips the loop and ends in the beep. Of items sharing a mnemonic,
        // the first selectable one is chosen at once.
        for (size_t i = 0; letter != 0 && i < items.size(); ++i) {
            if (selectable(items[i]) && paint::mnemonic_of(label_of(items[i].text)) == letter) {
                choose(top, int(i));
                return true;
            }
        }
        MessageBeep(0);
        return true;
    }
    }
}

// Searches the titles in order and the first match wins. Only the items directly in each title's
// pop-up are looked at.
int menu_title_of_command(const Window &top, UINT id)
{
    if (!top.menuBar) return -1;
    for (int t = 0; t < title_count(*top.menuBar); ++t)
        for (const res::MenuItem &it : items_of(*top.menuBar, t))
            if (!it.separator && it.id == id) return t;
    return -1;
}

// Spells out the key presses that choose a command from a closed menu, taking F10 to select the
// first title. For the third selectable item under title 2: F10, Right, Right, Down, Down, Down,
// Enter. Empty if no title holds the command.
std::vector<int> menu_keys_of_command(const Window &top, UINT id)
{
    const int title = menu_title_of_command(top, id);
    if (title < 0) return {};
    std::vector<int> keys{VK_F10};
    keys.insert(keys.end(), size_t(title), VK_RIGHT);
    /* Down opens the pop-up on its first item; one more for each item before. */
    keys.push_back(VK_DOWN);
    for (const res::MenuItem &it : items_of(*top.menuBar, title)) {
        if (it.id == id) break;
        // Counts just the items step_item would stop at; a Down for a separator would overshoot
        // the command.
        if (selectable(it)) keys.push_back(VK_DOWN);
    }
    keys.push_back(VK_RETURN);
    return keys;
}

// Lights a title without opening or selecting it. It stays lit until another call changes the
// value; one that is no title's index, such as -1, puts it out.
void menu_flash(Window &top, int title)
{
    if (!top.menuBar) return;
    top.menuBar->flashTitle = title;
    menu_draw_bar(top);
}

} // namespace plat::wm
