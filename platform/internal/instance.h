/*
 * DESCRIPTION: The one program instance handle the layer hands to WinMain.
 */
#pragma once

#include "../api.h"
#include "handles.h"

namespace plat {
inline HINSTANCE program_instance() { return static_cast<HINSTANCE>(make_handle(Kind::Instance, 1)); }
} // namespace plat
