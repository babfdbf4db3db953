/*
 * DESCRIPTION: The one program instance handle the layer hands to WinMain.
 */
#pragma once

#include "platform/api.h"
#include "platform/internal/handles.h"

namespace plat {
inline HINSTANCE program_instance() { return static_cast<HINSTANCE>(make_handle(Kind::Instance, 1)); }
} // namespace plat
