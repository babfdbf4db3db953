/*
 * DESCRIPTION: Screen painting: the status bar with its three panes, the choice of
 * scene per level with the floor in the scene's colour, and the seven scene
 * painters. Called by the game core's repaint and by the play turn; reads the
 * game state and changes none of it but the scene slot and the erase brush.
 */
#include "scene.h"

#include "gemlift.h"

/* ------------------------------------------------------------------------ */
/* Status bar                                                               */
/* ------------------------------------------------------------------------ */

#define BARGREY RGB(192, 192, 192)
#define STRIPICONWIDTH 20 /* pixels per level in the status strip bitmap */

/*
 * The ground and the frame of the three sunken panes. A line leaves out its end
 * point, so the black left edges stop above the white bottom edges and the lower
 * left corner of each pane keeps the bar colour.
 */
int DrawStatusBar(HWND window)
{
    int L = statusBar.left, T = statusBar.top, R = statusBar.right, B = statusBar.bottom;
    HPEN blackPen, whitePen;
    HGDIOBJ oldPen;
    HBRUSH grey;

    hDC = GetDC(window);
    blackPen = (HPEN)GetStockObject(BLACK_PEN);
    whitePen = (HPEN)GetStockObject(WHITE_PEN);

    /* Asked of the device each time, so text boxes match the ground exactly. */
    grey = CreateSolidBrush(GetNearestColor(hDC, BARGREY));
    FillRect(hDC, &statusBar, grey);

    oldPen = SelectObject(hDC, blackPen);
    MoveTo(hDC, L, T);
    LineTo(hDC, R, T);
    MoveTo(hDC, L + 5, B - 5);
    LineTo(hDC, L + 5, T + 5);
    LineTo(hDC, L + 370, T + 5);
    MoveTo(hDC, L + 375, B - 5);
    LineTo(hDC, L + 375, T + 5);
    LineTo(hDC, L + 425, T + 5);
    MoveTo(hDC, L + 430, B - 5);
    LineTo(hDC, L + 430, T + 5);
    LineTo(hDC, R - 5, T + 5);

    SelectObject(hDC, whitePen);
    MoveTo(hDC, L, T + 1);
    LineTo(hDC, R, T + 1);
    MoveTo(hDC, L + 370, T + 5);
    LineTo(hDC, L + 370, B - 4);
    LineTo(hDC, L + 5, B - 4);
    MoveTo(hDC, L + 425, T + 5);
    LineTo(hDC, L + 425, B - 4);
    LineTo(hDC, L + 375, B - 4);
    MoveTo(hDC, R - 5, T + 5);
    LineTo(hDC, R - 5, B - 4);
    LineTo(hDC, L + 430, B - 4);

    SelectObject(hDC, oldPen);
    ReleaseDC(window, hDC);
    DeleteObject(grey);
    return 1;
}

/*
 * Pane 1: the jewel's name and one icon per level reached. The trailing spaces
 * blank out a longer name drawn before; the strip is drawn after the text and
 * covers what of it reaches under it. The strip is never cleared: within a game
 * the level only grows, and a new game repaints the whole bar.
 */
int UpdateStatusBar(HWND window)
{
    char line[26];
    short shown = ShownLevel();
    short k;

    lstrcpy(line, jewelNames[shown]);
    lstrcat(line, "              ");

    hDC = GetDC(window);
    SetBkColor(hDC, GetNearestColor(hDC, BARGREY));
    TextOut(hDC, statusBar.left + 10, statusBar.top + 8, line, lstrlen(line));
    for (k = 1; k <= shown + 1; k++)
        BitBlt(hDC, statusBar.left + 90, statusBar.top + 7, STRIPICONWIDTH * k, samBitmap.bmHeight, hSamDC, 0, 0,
               SRCCOPY);
    ReleaseDC(window, hDC);
    return 1;
}

/* Pane 2: the men left. */
int UpdateHealth(HWND window)
{
    char text[8];

    if (lives == 1) wsprintf(text, "%i man", lives);
    else
        wsprintf(text, "%i men", lives);

    hDC = GetDC(window);
    SetBkColor(hDC, GetNearestColor(hDC, BARGREY));
    TextOut(hDC, statusBar.left + 380, statusBar.top + 8, text, lstrlen(text));
    ReleaseDC(window, hDC);
    return 1;
}

/* Pane 3: the score in points. Nothing blanks out a longer text before it:
   within a game the score only grows. */
int UpdateScore(HWND window)
{
    char text[26];

    if (score > 0) wsprintf(text, "%i00", score);
    else
        wsprintf(text, "%i", score);

    hDC = GetDC(window);
    SetBkColor(hDC, GetNearestColor(hDC, BARGREY));
    TextOut(hDC, statusBar.left + 435, statusBar.top + 8, text, lstrlen(text));
    ReleaseDC(window, hDC);
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Scene selection                                                          */
/* ------------------------------------------------------------------------ */

/* By scene (level / 2): who paints the sky and far ground, and the floor's
   colour. The floor colours are exact palette colours, not matched first. */
static int (*const scenePainters[MAXLEVEL / 2])(HWND) = {
    DrawPlanet, DrawEgypt, DrawWater, DrawCave, DrawCastle, DrawCity, DrawRainbow,
};

static const COLORREF floorColours[MAXLEVEL / 2] = {
    RGB(128, 0, 0), RGB(255, 255, 0),   RGB(0, 0, 128),   RGB(128, 128, 0),
    RGB(0, 128, 0), RGB(128, 128, 128), RGB(0, 255, 255),
};

/*
 * Paints the level's scene over the play field. The floor is filled after the
 * painter has run, so nothing a painter draws inside it survives; in several
 * scenes the floor colour continues what the painter leaves at its edge.
 */
int DrawScene(HWND window, short lvl)
{
    short s;
    HGDIOBJ oldBrush;

    /* Only levels 0..13 have a scene; level 14 (the closing passage) shows 13's. */
    if (lvl < 0) lvl = 0;
    if (lvl > MAXLEVEL - 1) lvl = MAXLEVEL - 1;
    s = (short)(lvl / 2);

    /* Reloaded on every call, also for the scene already shown. */
    InstallBitmap(&window, sceneNames[s], &hBkgnd, &bkgndBitmap, &hBkgndDC, &hOldBkgnd);
    scenePainters[s](window);

    if (hEraseBrush) DeleteObject(hEraseBrush);
    hEraseBrush = CreateSolidBrush(floorColours[s]);

    hDC = GetDC(window);
    oldBrush = SelectObject(hDC, hEraseBrush);
    FillRgn(hDC, playground, hEraseBrush);
    SelectObject(hDC, oldBrush);
    ReleaseDC(window, hDC);
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Scene painters                                                           */
/* ------------------------------------------------------------------------ */

/* The sky band over the play field's full width, rows 0..91 (or to bottom). */
static RECT SkyRect(int bottom)
{
    RECT r;
    r.left = field.left;
    r.top = field.top;
    r.right = field.right;
    r.bottom = field.top + bottom;
    return r;
}

/* Copies the whole scene bitmap, unchanged, with its top left corner at (x, y). */
static void PutScene(int x, int y)
{
    BitBlt(hDC, x, y, bkgndBitmap.bmWidth, bkgndBitmap.bmHeight, hBkgndDC, 0, 0, SRCCOPY);
}

/*
 * Scene 0: stars in a black sky over the curved horizon of a dark red planet. Of
 * the ellipse only its upper arc shows; its inside merges with the floor. The
 * stars take two numbers each from the shared stream, x first, so every repaint
 * places them anew and changes what later placements draw.
 */
int DrawPlanet(HWND window)
{
    RECT sky = SkyRect(92);
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    HBRUSH planet;
    HGDIOBJ oldBrush;
    short n, x, y;

    hDC = GetDC(window);
    planet = CreateSolidBrush(RGB(128, 0, 0));
    FillRect(hDC, &sky, black);
    FillRgn(hDC, background, black);
    oldBrush = SelectObject(hDC, planet);
    Ellipse(hDC, -100, 90, 600, 200);
    SelectObject(hDC, oldBrush);
    for (n = 0; n < 10; n++) {
        x = (short)(GameRand() % (short)(field.right - 10));
        y = (short)(GameRand() % 82);
        PutScene(x, y);
    }
    ReleaseDC(window, hDC);
    DeleteObject(planet);
    return 1;
}

/* Scene 1: a sun in a cyan sky, two pyramids on an orange far ground, the sphinx
   resting on the floor's far edge. */
int DrawEgypt(HWND window)
{
    static const POINT bigLeftPts[3] = {{44, 50}, {5, 94}, {44, 125}};
    static const POINT bigRightPts[3] = {{44, 50}, {80, 94}, {44, 125}};
    static const POINT smallLeftPts[3] = {{454, 80}, {438, 99}, {454, 115}};
    static const POINT smallRightPts[3] = {{454, 80}, {470, 99}, {454, 115}};
    RECT sky = SkyRect(92);
    HBRUSH skyBrush, groundBrush, sunBrush, leftFace, rightFace;
    HPEN sunPen, edgePen;
    HRGN bigLeft, bigRight, smallLeft, smallRight;
    HGDIOBJ oldBrush, oldPen;

    hDC = GetDC(window);
    skyBrush = CreateSolidBrush(RGB(0, 255, 255));
    groundBrush = CreateSolidBrush(RGB(255, 128, 64));
    sunBrush = CreateSolidBrush(RGB(255, 255, 0));
    sunPen = CreatePen(PS_SOLID, 7, RGB(255, 255, 0));
    leftFace = CreateSolidBrush(RGB(225, 213, 125));
    rightFace = CreateSolidBrush(RGB(230, 185, 111));
    edgePen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    bigLeft = CreatePolygonRgn(bigLeftPts, 3, WINDING);
    bigRight = CreatePolygonRgn(bigRightPts, 3, WINDING);
    smallLeft = CreatePolygonRgn(smallLeftPts, 3, WINDING);
    smallRight = CreatePolygonRgn(smallRightPts, 3, WINDING);

    FillRect(hDC, &sky, skyBrush);
    FillRgn(hDC, background, groundBrush);

    oldBrush = SelectObject(hDC, sunBrush);
    oldPen = SelectObject(hDC, sunPen);
    Ellipse(hDC, 95, 25, 120, 50);

    FillRgn(hDC, bigLeft, leftFace);
    FillRgn(hDC, smallLeft, leftFace);
    FillRgn(hDC, bigRight, rightFace);
    FillRgn(hDC, smallRight, rightFace);

    /* Each pyramid's outline and the ridge from its apex to its front corner. */
    SelectObject(hDC, oldBrush);
    SelectObject(hDC, edgePen);
    MoveTo(hDC, 44, 50);
    LineTo(hDC, 80, 94);
    LineTo(hDC, 44, 125);
    LineTo(hDC, 44, 50);
    LineTo(hDC, 5, 94);
    LineTo(hDC, 44, 125);
    MoveTo(hDC, 454, 80);
    LineTo(hDC, 470, 99);
    LineTo(hDC, 454, 115);
    LineTo(hDC, 454, 80);
    LineTo(hDC, 438, 99);
    LineTo(hDC, 454, 115);
    SelectObject(hDC, oldPen);

    PutScene(300, 45);
    ReleaseDC(window, hDC);

    DeleteObject(bigLeft);
    DeleteObject(bigRight);
    DeleteObject(smallLeft);
    DeleteObject(smallRight);
    DeleteObject(skyBrush);
    DeleteObject(groundBrush);
    DeleteObject(sunBrush);
    DeleteObject(leftFace);
    DeleteObject(rightFace);
    DeleteObject(edgePen);
    DeleteObject(sunPen);
    return 1;
}

/* Scene 2: water tiles over sky and far ground. The extra tiles of the side
   columns cover the lower tips of the far ground's side triangles. */
int DrawWater(HWND window)
{
    int w = bkgndBitmap.bmWidth, h = bkgndBitmap.bmHeight;
    int c;

    hDC = GetDC(window);
    for (c = 0; c <= 6; c++) {
        PutScene(c * w, 0);
        PutScene(c * w, h);
        if (c == 0 || c == 6) PutScene(c * w, 2 * h);
    }
    ReleaseDC(window, hDC);
    return 1;
}

/* Scene 3: one bitmap covers sky and far ground; its olive rim along the floor's
   edge meets the floor of the same colour. */
int DrawCave(HWND window)
{
    hDC = GetDC(window);
    PutScene(0, 0);
    ReleaseDC(window, hDC);
    return 1;
}

/* Scene 4: a sun in a cyan sky over two green hills and the castle. The far
   ground is filled over the hills' outlines, so only their tops keep one. */
int DrawCastle(HWND window)
{
    RECT sky = SkyRect(92);
    HBRUSH skyBrush, sunBrush, hillBrush;
    HPEN sunPen, hillPen;
    HGDIOBJ oldBrush, oldPen;

    hDC = GetDC(window);
    skyBrush = CreateSolidBrush(RGB(0, 255, 255));
    sunBrush = CreateSolidBrush(RGB(255, 255, 0));
    sunPen = CreatePen(PS_SOLID, 7, RGB(255, 255, 0));
    hillBrush = CreateSolidBrush(RGB(0, 128, 0));
    hillPen = CreatePen(PS_SOLID, 1, RGB(0, 64, 0));

    FillRect(hDC, &sky, skyBrush);
    oldBrush = SelectObject(hDC, sunBrush);
    oldPen = SelectObject(hDC, sunPen);
    Ellipse(hDC, 75, 15, 100, 40);
    SelectObject(hDC, hillBrush);
    SelectObject(hDC, hillPen);
    Ellipse(hDC, -35, 80, 220, 150);
    Ellipse(hDC, 130, 75, 510, 125);
    FillRgn(hDC, background, hillBrush);
    SelectObject(hDC, oldBrush);
    SelectObject(hDC, oldPen);

    PutScene(300, 0);
    ReleaseDC(window, hDC);

    DeleteObject(skyBrush);
    DeleteObject(sunBrush);
    DeleteObject(hillBrush);
    DeleteObject(sunPen);
    DeleteObject(hillPen);
    return 1;
}

/* Scene 5: a night skyline over a black far ground. */
int DrawCity(HWND window)
{
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    HGDIOBJ oldBrush;

    hDC = GetDC(window);
    oldBrush = SelectObject(hDC, black);
    FillRgn(hDC, background, black);
    SelectObject(hDC, oldBrush);
    PutScene(0, 0);
    ReleaseDC(window, hDC);
    return 1;
}

/*
 * Scene 6: a sun and a rainbow in a cyan sky. Each band is the upper part of its
 * ellipse, from the ray through (400, 100) counterclockwise to the ray through
 * (100, 100). The floor has the sky's colour, so the rainbow stands on the
 * floor's far edge and the whole field is sky. The scene's cloud bitmap is
 * loaded but not drawn here.
 */
int DrawRainbow(HWND window)
{
    static const COLORREF bandColours[5] = {
        RGB(255, 0, 0), RGB(255, 255, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(128, 0, 255),
    };
    RECT sky = SkyRect(100);
    HBRUSH skyBrush, sunBrush;
    HPEN bands[5];
    HGDIOBJ oldBrush, oldPen;
    int b;

    hDC = GetDC(window);
    skyBrush = CreateSolidBrush(RGB(0, 255, 255));
    sunBrush = CreateSolidBrush(RGB(255, 255, 0));
    for (b = 0; b < 5; b++) bands[b] = CreatePen(PS_SOLID, 7, bandColours[b]);

    FillRect(hDC, &sky, skyBrush);
    FillRgn(hDC, background, skyBrush);

    /* The yellow band's pen also outlines the sun. */
    oldBrush = SelectObject(hDC, sunBrush);
    oldPen = SelectObject(hDC, bands[1]);
    Ellipse(hDC, 25, 25, 50, 50);

    for (b = 0; b < 5; b++) {
        SelectObject(hDC, bands[b]);
        Arc(hDC, 100 + 5 * b, 5 + 5 * b, 400 - 5 * b, 260 + 5 * b, 400, 100, 100, 100);
    }
    SelectObject(hDC, oldBrush);
    SelectObject(hDC, oldPen);
    ReleaseDC(window, hDC);

    DeleteObject(skyBrush);
    DeleteObject(sunBrush);
    for (b = 0; b < 5; b++) DeleteObject(bands[b]);
    return 1;
}
