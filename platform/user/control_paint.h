/*
 * DESCRIPTION: What the controls' painting shares (control_button.cpp,
 * control_static.cpp, control_edit.cpp): the colour of a control's text,
 * drawing clipped to a part of the control, and a control's text as a label
 * with its "&" mnemonic underlined.
 */
#ifndef GEMLIFT_PLATFORM_USER_CONTROL_PAINT_H
#define GEMLIFT_PLATFORM_USER_CONTROL_PAINT_H

#include <string>

#include "platform/api.h"
#include "platform/internal/paint.h"

namespace plat::dlg {

/* Black, or dark gray while the control is disabled. */
uint32_t text_colour(HWND hwnd);

/* Drawing clipped to a rectangle of the control, in the control's coordinates. */
paint::Target inside(const paint::Target &t, const RECT &r);

/* A control's text as a label: its font, the text, and their size with the
   mnemonic's "&" left out. */
struct Label {
    paint::Font font = paint::Font::System;
    std::string text;
    int width = 0;
    int height = 0;
};
Label label_of(HWND hwnd);
/* Draws the label with its top left at x, y, in the control's text colour. */
void draw_label(HWND hwnd, const paint::Target &t, const Label &label, int x, int y);

} // namespace plat::dlg

#endif
