/*
 * DESCRIPTION: The "STATIC" control class of the dialog manager: text that is
 * word-wrapped inside its rectangle, left-aligned, centred or right-aligned,
 * with "&" mnemonics underlined unless SS_NOPREFIX. It never takes the focus and
 * lets clicks through to the box.
 */
#include <unordered_set>

#include "platform/user/control_paint.h"
#include "platform/user/dialog_internal.h"
#include "platform/user/user_internal.h"

namespace plat::dlg {

namespace {

// The live controls of this class, entered at WM_CREATE and dropped at WM_DESTROY, so that
// static_without_prefix can tell them from other classes, where the same style bit may mean
// something else.
std::unordered_set<HWND> &statics()
{
    static std::unordered_set<HWND> all;
    return all;
}

void draw_static(HWND hwnd, const paint::Target &t, const RECT &rc)
{
    DWORD style = DWORD(style_of(hwnd));
    bool prefix = !(style & SS_NOPREFIX);
    // The low four bits hold one value, not separate flags; anything but SS_CENTER or SS_RIGHT is
    // drawn from x 0.
    int align = int(style & 0x0F);
    paint::Font f = wm::font_of(hwnd);
    int lineHeight = paint::font_height(f);
    uint32_t color = text_colour(hwnd);

    int y = 0;
    for (const std::string &line : paint::wrap_text(f, wm::text_of(hwnd), rc.right)) {
        // A line that starts above the bottom is still drawn, even if cut off: with height 20 and
        // lines of 16, those at 0 and 16 appear and 32 stops the loop.
        if (y >= rc.bottom) break;
        // Measured the way it is drawn, or a hidden "&" would shift centred and right-aligned
        // lines.
        int width = prefix ? paint::mnemonic_text_width(f, line) : paint::text_width(f, line);
        int x = align == SS_CENTER ? (rc.right - width) / 2 : align == SS_RIGHT ? rc.right - width : 0;
        if (prefix) paint::draw_mnemonic_text(t, x, y, f, line, color);
        else
            paint::draw_text(t, x, y, f, line, color);
        y += lineHeight;
    }
}

LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: statics().insert(hwnd); return 0;
    case WM_DESTROY: statics().erase(hwnd); return 0;
    // This code makes can_focus refuse the control and press_mnemonic hand the focus to a later
    // one.
    case WM_GETDLGCODE: return DLGC_STATIC;
    // pass_transparent_mouse looks for this answer before sending the click to what lies beneath.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_PAINT:
        paint_window(hwnd, [hwnd](const paint::Target &t, const RECT &rc) { draw_static(hwnd, t, rc); });
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

void register_static_class()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = StaticWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "STATIC";
    wm::register_system_class(wc);
}

bool static_without_prefix(HWND hwnd)
{
    return statics().count(hwnd) != 0 && (DWORD(style_of(hwnd)) & SS_NOPREFIX) != 0;
}

} // namespace plat::dlg
