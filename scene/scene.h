/*
 * DESCRIPTION: Screen painting: the status bar and its panes, the choice of scene
 * per level with the floor, and the seven scene painters. Called by the game core's
 * repaint and play turn.
 */
#ifndef GEMLIFT_SCENE_H
#define GEMLIFT_SCENE_H

#include "platform/api.h"

int DrawScene(HWND window, short lvl);
int DrawStatusBar(HWND window);
int UpdateStatusBar(HWND window);
int UpdateHealth(HWND window);
int UpdateScore(HWND window);

int DrawPlanet(HWND window);
int DrawEgypt(HWND window);
int DrawWater(HWND window);
int DrawCave(HWND window);
int DrawCastle(HWND window);
int DrawCity(HWND window);
int DrawRainbow(HWND window);

#endif
