/*
 * DESCRIPTION: The pointer's crossing out of a window as SDL reports it. Called by
 * sdl_backend.cpp for every mouse motion.
 */
#include "sdl_backend.h"

#include <SDL.h>

namespace plat::sdl {

bool is_leave_crossing(const SDL_Event &e)
{
    // When the pointer leaves a window SDL reports the crossing as one last
    // motion, pulled in to the window's edge, and the window's leave right
    // after it. The pointer was never at that edge pixel: a pointer leaving
    // to the right would seem to stop at the last column, a place on the
    // status bar for a pointer leaving downwards. While the mouse is captured
    // (a button held) positions are true ones, outside the window too.
    if (e.type != SDL_MOUSEMOTION) return false;
    SDL_Window *window = SDL_GetWindowFromID(e.motion.windowID);
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_MOUSE_CAPTURE)) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const bool onEdge = e.motion.x <= 0 || e.motion.y <= 0 || e.motion.x >= w - 1 || e.motion.y >= h - 1;
    if (!onEdge) return false;
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
    return next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_LEAVE &&
           next.window.windowID == e.motion.windowID;
}

} // namespace plat::sdl
