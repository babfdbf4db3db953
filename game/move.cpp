/*
 * DESCRIPTION: Guards and jewels: placing a level's guards and jewels, drawing
 * them with the self-inverse sprite operation, and bouncing the guards across the
 * play field one step per timer tick. Called by the window's set-up, Reset, the
 * repaint and the play turn in game.cpp.
 */
#include "gemlift.h"
#include "highscor.h"

/* ------------------------------------------------------------------------ */
/* Guards                                                                   */
/* ------------------------------------------------------------------------ */

/*
 * Installs the level's guard picture, sets the level's guard count and places a
 * new guard in every active slot that is free (x < 0). Slots that still hold a
 * guard keep it, speeds and all, so only guards placed at later levels get the
 * faster speed base. Six numbers per placed guard, in the order of the fields
 * below: the shared stream must be consumed in exactly this order.
 */
int InitGuards(HWND window, short lvl)
{
    short base;
    short i;

    InstallBitmap(&window, guardNames[lvl], &hGuard, &guardBitmap, &hGuardDC, &hOldGuard);

    if (lvl == 7 || lvl == 12) guardCount = (short)(lvl + 10);
    else
        guardCount = (short)((lvl + 1) / 2 + 3);

    /* Read anew at every call: the options box may have changed the speed. */
    base = (short)(2 * GetSpeed() + 2 + lvl / 2);

    for (i = 0; i < guardCount; i++) {
        if (guard[i].x < 0) {
            guard[i].x = (short)(GameRand() % (short)(field.right - 20) + 10);
            guard[i].y = (short)(GameRand() % (short)(field.bottom - 20) + 10);
            guard[i].dirX = (short)(GameRand() % 2);
            guard[i].dirY = (short)(GameRand() % 2);
            guard[i].speedX = (short)(GameRand() % 4 + base);
            guard[i].speedY = (short)(GameRand() % 4 + base);
        }
    }
    return 1;
}

/*
 * Draws every active guard, or erases them if they are on the screen: the sprite
 * operation is its own inverse and the order of the copies does not change its
 * result, so guards that overlap each other or a jewel come off cleanly.
 */
int DrawGuards(HWND window)
{
    short i;

    hDC = GetDC(window);
    for (i = 0; i < guardCount; i++)
        BitBlt(hDC, guard[i].x, guard[i].y, guardBitmap.bmWidth, guardBitmap.bmHeight, hGuardDC, 0, 0, SPRITEROP);
    ReleaseDC(window, hDC);
    return 1;
}

/*
 * One bounce test and one step for every active guard. The tests look at the
 * position before the step, so a guard may stand up to one step beyond a bound
 * before it turns. The right and bottom tests use the far edge of the sprite,
 * the left and top tests subtract its size from the near edge, which keeps
 * guards about one sprite clear of the left edge and of the top bound.
 */
int MoveGuards(void)
{
    short top;
    short w = (short)guardBitmap.bmWidth;
    short h = (short)guardBitmap.bmHeight;
    short i;

    /* On these levels the guards keep to the lower part of the field. */
    if (level == 0 || level == 2 || level == 8 || level == 9) top = (short)(field.top + 82);
    else
        top = (short)(field.top - 10);

    for (i = 0; i < guardCount; i++) {
        GUARD *g = &guard[i];

        if (g->x + w >= field.right) g->dirX = 0;
        else if (g->x - w <= field.left)
            g->dirX = 1;

        if (g->y + h >= field.bottom) {
            if (level == 12) {
                /* Raindrops fall through the floor and start again at the top. */
                g->y = 0;
                g->dirY = 1;
            } else {
                g->dirY = 0;
            }
        } else if (g->y - h <= top) {
            g->dirY = 1;
        }

        if (g->dirX > 0) g->x = (short)(g->x + g->speedX);
        else
            g->x = (short)(g->x - g->speedX);
        if (g->dirY > 0) g->y = (short)(g->y + g->speedY);
        else
            g->y = (short)(g->y - g->speedY);
    }
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Jewels                                                                   */
/* ------------------------------------------------------------------------ */

/*
 * Installs the level's jewel picture and scatters (level + 2) x 2 jewels over the
 * floor. Two numbers per jewel, y first. Above y = 150 the floor is the
 * trapezoid whose left edge is x = 300 - 2y and right edge x = 200 + 2y; the x
 * range keeps the jewel's corner on or inside the left slope and at least 21
 * pixels inside the right one. Below it the floor spans the whole width.
 */
int InitJewels(HWND window, short lvl)
{
    short i;
    short x, y;

    InstallBitmap(&window, jewelNames[lvl], &hRock, &rockBitmap, &hRockDC, &hOldRock);

    jewelsLeft = (short)((lvl + 2) * 2);
    for (i = 0; i < jewelsLeft; i++) {
        y = (short)(GameRand() % (short)(field.bottom - 120) + 100);
        if (y <= 150) x = (short)(GameRand() % (short)(4 * (y - 30)) + 2 * (150 - y));
        else
            x = (short)(GameRand() % (short)(field.right - 20));
        jewel[i].x = x;
        jewel[i].y = y;
        jewel[i].present = 1;
    }
    return 1;
}

/* Draws the jewel, or erases it if it is shown; present is not looked at. */
int DrawJewel(HWND window, short index)
{
    hDC = GetDC(window);
    BitBlt(hDC, jewel[index].x, jewel[index].y, rockBitmap.bmWidth, rockBitmap.bmHeight, hRockDC, 0, 0, SPRITEROP);
    ReleaseDC(window, hDC);
    return 1;
}
