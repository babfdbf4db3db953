/*
 * DESCRIPTION: The desktop's copies of the program's icon: PNG files of a
 * square size made from the icon resource, for the install's icon theme.
 * Called by gemlift-rc's --icon-png mode.
 */
#pragma once

#include <string>

#include "tools/rc/rc.h"

namespace rc {

/* Writes the icon resource `name` of the script as a size x size RGBA PNG:
   scaled by the largest whole factor that fits, centred, see-through where the
   icon is. Throws Error when the icon is missing, the size is smaller than the
   icon, or the file cannot be written. */
void write_icon_png(const Script &script, const std::string &name, int size, const std::string &path);

} // namespace rc
