/*
 * DESCRIPTION: Puts a running game at the start of a level as the level advance
 * leaves it, for the allocation test and the release benchmarks, which measure
 * ticks and repaints of a chosen level without playing up to it.
 */
#pragma once

#include "game/gemlift.h"
#include "platform/api.h"

namespace gametest {

/* New guards in every slot and the level's jewels, painted; the thief stands
   disarmed inside the field, so every tick runs the whole contact test without
   costing a man. */
inline void enter_level(HWND main, short lvl)
{
    DrawGuards(main);
    level = lvl;
    for (GUARD &g : guard) g.x = -1;
    InitGuards(main, level);
    InitJewels(main, level);
    InvalidateRect(main, nullptr, TRUE);
    UpdateWindow(main);
    player.x = 240;
    player.y = 100;
    playing = 0;
}

} // namespace gametest
