/*
 * DESCRIPTION: The frames of top-level windows: the edges a box's own frame and
 * caption take from its rectangle (CreateWindow, AdjustWindowRect), their
 * painting, active or not (a main window's frame is the desktop's; its menu bar
 * is drawn in its place), and the caption bar a box is dragged by.
 */
#include "platform/user/user_internal.h"

namespace plat::wm {

namespace {

// WS_CAPTION is the WS_BORDER and WS_DLGFRAME bits together, so both must be set; testing for
// either one would give a plain bordered box a caption.
bool has_caption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }
// The masked comparison holds only while the WS_BORDER bit is clear, so a captioned box gets the
// thick frame through DS_MODALFRAME alone.
bool has_dialog_frame(DWORD style) { return (style & DS_MODALFRAME) != 0 || (style & WS_CAPTION) == WS_DLGFRAME; }

} // namespace

// A captioned box without DS_MODALFRAME still carries the WS_BORDER bit, so it gets kBorder on
// each side and kBorder + kCaptionHeight on top. draw_frame must paint these same widths.
Insets popup_insets(DWORD style)
{
    int edge = has_dialog_frame(style) ? kDlgFrame : (style & WS_BORDER) ? kBorder : 0;
    Insets in{edge, edge, edge, edge};
    if (has_caption(style)) in.top += kCaptionHeight;
    return in;
}

void adjust_window_rect(RECT &rect, DWORD style, bool hasMenu)
{
    if (style & WS_CHILD) return;
    if (style & WS_POPUP) {
        Insets in = popup_insets(style);
        rect.left -= in.left;
        rect.top -= in.top;
        rect.right += in.right;
        rect.bottom += in.bottom;
        return;
    }
    // Other top-level windows grow upwards only; left, right and bottom stay as given.
    rect.top -= kDesktopCaption + (hasMenu ? kMenuBarHeight : 0);
}

void draw_frame(Window &top)
{
    if (top.surface == nullptr) return;
    paint::Target t{top.surface.get(), 0, 0, RECT{0, 0, top.surface->width, top.surface->height}};
    if (!(top.style & WS_POPUP)) {
        menu_draw_bar(top);
        return;
    }
    bool active = state().active == top.self;
    RECT r{0, 0, top.surface->width, top.surface->height};
    int edge = 0;
    if (has_dialog_frame(top.style)) {
        paint::frame_rect(t, r, kBlack);
        // Ring 0 and ring kDlgFrame - 1 are black; the rings between them show whether the box is
        // active.
        for (int i = 1; i < kDlgFrame - 1; ++i)
            paint::frame_rect(t, RECT{r.left + i, r.top + i, r.right - i, r.bottom - i}, active ? kHighlight : kWhite);
        paint::frame_rect(
            t, RECT{r.left + kDlgFrame - 1, r.top + kDlgFrame - 1, r.right - kDlgFrame + 1, r.bottom - kDlgFrame + 1},
            kBlack);
        edge = kDlgFrame;
    } else if (top.style & WS_BORDER) {
        paint::frame_rect(t, r, kBlack);
        edge = kBorder;
    }
    if (has_caption(top.style)) {
        // The fill stops one row short and the black line takes that row, so both together are
        // kCaptionHeight high, as popup_insets counts.
        RECT bar{edge, edge, r.right - edge, edge + kCaptionHeight - 1};
        paint::fill_rect(t, bar, active ? kHighlight : kWhite);
        paint::hline(t, bar.left, bar.right, bar.bottom, kBlack);
        paint::Target inside = t;
        // A title wider than the bar starts left of it (bar 100, text 140: 20 pixels before), so
        // the clip cuts both ends and keeps the frame intact.
        inside.clip = bar;
        int width = paint::text_width(paint::Font::System, top.text);
        int x = bar.left + ((bar.right - bar.left) - width) / 2;
        int y = bar.top + ((bar.bottom - bar.top) - paint::font_height(paint::Font::System)) / 2;
        paint::draw_text(inside, x, y, paint::Font::System, top.text, active ? kWhite : kBlack);
    }
    /* The frame's four sides, the caption with the top one. */
    int w = top.surface->width, h = top.surface->height;
    RECT client{top.clientX, top.clientY, top.clientX + top.clientW, top.clientY + top.clientH};
    mark_changed(top, RECT{0, 0, w, client.top});
    mark_changed(top, RECT{0, client.bottom, w, h});
    mark_changed(top, RECT{0, client.top, client.left, client.bottom});
    mark_changed(top, RECT{client.right, client.top, w, client.bottom});
}

// sx and sy are surface coordinates. The side edge comes from in.left because in.top already
// includes the caption.
bool on_caption(const Window &top, int sx, int sy)
{
    if (!(top.style & WS_POPUP) || !has_caption(top.style) || top.surface == nullptr) return false;
    Insets in = popup_insets(top.style);
    int edge = in.left;
    return sx >= edge && sx < top.surface->width - edge && sy >= edge && sy < edge + kCaptionHeight;
}

} // namespace plat::wm
