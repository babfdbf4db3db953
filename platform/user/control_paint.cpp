/*
 * DESCRIPTION: What the controls' painting shares (control_paint.h).
 */
#include "platform/user/control_paint.h"

#include "platform/user/dialog_internal.h"
#include "platform/user/user_internal.h"

namespace plat::dlg {

uint32_t text_colour(HWND hwnd) { return IsWindowEnabled(hwnd) ? wm::kBlack : wm::kDarkGray; }

paint::Target inside(const paint::Target &t, const RECT &r)
{
    paint::Target c = t;
    // The origin is left alone, so callers go on drawing in the control's coordinates. The clip is
    // kept in the target's coordinates, so the origin is added first: with originX 100, a left of
    // 3 clips at 103. Intersecting keeps the part within the old clip.
    c.clip = intersect(t.clip, RECT{t.originX + r.left, t.originY + r.top, t.originX + r.right, t.originY + r.bottom});
    return c;
}

Label label_of(HWND hwnd)
{
    Label l;
    l.font = wm::font_of(hwnd);
    l.text = wm::text_of(hwnd);
    l.width = paint::mnemonic_text_width(l.font, l.text);
    l.height = paint::font_height(l.font);
    return l;
}

void draw_label(HWND hwnd, const paint::Target &t, const Label &label, int x, int y)
{
    paint::draw_mnemonic_text(t, x, y, label.font, label.text, text_colour(hwnd));
}

} // namespace plat::dlg
