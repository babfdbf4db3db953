/*
 * DESCRIPTION: gemlift-bare-window, the yardstick of the start-up and memory
 * figures: the least an SDL2 program does to show a window like the game's. It
 * opens a 500 x 280 window (times a whole-number scale, --scale N), presents
 * one picture (grey, with a darker band where the game has its menu bar) and
 * sleeps in SDL_WaitEvent until it is closed.
 * Like the game's backend on X11 it asks SDL for no OpenGL context (pixels
 * straight to the X server): left to its defaults SDL builds a software OpenGL
 * context the game never has, which would flatter the game's figures.
 */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int scale = 1;
    if (argc == 3 && std::strcmp(argv[1], "--scale") == 0) scale = std::atoi(argv[2]);
    if (scale < 1 || scale > 8 || (argc != 1 && argc != 3)) {
        std::fprintf(stderr, "usage: gemlift-bare-window [--scale N]   (N from 1 to 8)\n");
        return 2;
    }
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "gemlift-bare-window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("Bare", 60, 30, 500 * scale, 280 * scale, SDL_WINDOW_SHOWN);
    SDL_Surface *surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) {
        std::fprintf(stderr, "gemlift-bare-window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xC0, 0xC0, 0xC0));
    SDL_Rect band{0, 0, 500 * scale, 20 * scale};
    SDL_FillRect(surface, &band, SDL_MapRGB(surface->format, 0x80, 0x80, 0x80));
    SDL_UpdateWindowSurface(window);
    SDL_Event e;
    while (SDL_WaitEvent(&e))
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
