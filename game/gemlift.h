/*
 * DESCRIPTION: The game core's shared declarations: the game state, the level
 * tables, the sprite slots and the routines the subsystems call on each other.
 * Declared once here, defined once in game/game.cpp (state, frame, turn) and
 * game/move.cpp (guards and jewels). Read by scene/ and highscor/.
 */
#ifndef GEMLIFT_GEMLIFT_H
#define GEMLIFT_GEMLIFT_H

#include "platform/api.h"

/* Menu commands. */
#define IDM_NEW 110
#define IDM_PLAYAGAIN 115
#define IDM_PAUSE 120
#define IDM_OPTIONS 130
#define IDM_HIGHSCORES 140
#define IDM_EXIT 190
#define IDM_STORY 210
#define IDM_INSTRUCTIONS 220
#define IDM_HINTS 230
#define IDM_ABOUT 240

#define MAXLEVEL 14 /* levels 0 to 13 */
#define MAXMEN 9
#define BONUSSTEP 300 /* hundreds of points: 30000 points */
#define MAXGUARDS 32
#define MAXJEWELS 32
#define STATUSHEIGHT 32

/* Guards and jewels are copied with destination = NOT (source XOR destination).
   Copying the same sprite twice at the same place gives back what lay under it,
   so a sprite is erased by drawing it again, whatever else overlaps it. */
#define SPRITEROP 0x00990066L

/* ------------------------------------------------------------------------ */
/* Records                                                                  */
/* ------------------------------------------------------------------------ */

typedef struct tagGUARD {
    short x, y;           /* top-left corner, client pixels; x < 0: free slot */
    short speedX, speedY; /* pixels per tick, positive */
    short dirX, dirY;     /* 1 = right / down, 0 = left / up */
} GUARD;

typedef struct tagJEWEL {
    short x, y;    /* top-left corner, client pixels */
    short present; /* 1 = still to collect, 0 = taken */
} JEWEL;

/* ------------------------------------------------------------------------ */
/* The game state (all signed 16-bit unless noted)                          */
/* ------------------------------------------------------------------------ */

extern short lives;      /* men left, 0..9 */
extern short level;      /* 0..13; 14 from the closing passage until the next game */
extern short score;      /* hundreds of points */
extern short bonusScore; /* hundreds of points at which the next bonus man is due */
extern short jewelsLeft; /* jewels of the level still to collect, 0..30 */
extern short guardCount; /* active guard slots 0..guardCount-1; 0..22 */
extern short playing;    /* 1 = contacts armed, 0 = not */
extern short inTimer;    /* 1 while a timer tick is handled, else 0 */
extern POINT player;     /* the thief's last position inside the field, client pixels */
extern RECT field;       /* the play field: client area less the status bar */
extern RECT statusBar;   /* the bottom 32 pixels of the client area */
extern GUARD guard[MAXGUARDS];
extern JEWEL jewel[MAXJEWELS];
extern WORD timer; /* the game timer's identifier: never assigned, so always 0 */

/* ------------------------------------------------------------------------ */
/* Handles                                                                  */
/* ------------------------------------------------------------------------ */

extern HINSTANCE hInst;
extern HWND hWnd; /* the main window; 0 while its creation runs */
extern HACCEL hAccTable;
extern HDC hDC; /* the context of the drawing under way */
extern HCURSOR rightcur, leftcur, waitCur;
extern HRGN background, playground;
extern HBRUSH hEraseBrush; /* the floor colour of the scene painted last; owned by scene/ */

/* ------------------------------------------------------------------------ */
/* Sprite slots: bitmap, memory context, saved bitmap, description          */
/* ------------------------------------------------------------------------ */

extern HBITMAP hGuard, hOldGuard;
extern HDC hGuardDC;
extern BITMAP guardBitmap;
extern HBITMAP hRock, hOldRock;
extern HDC hRockDC;
extern BITMAP rockBitmap;
extern HBITMAP hSam, hOldSam;
extern HDC hSamDC;
extern BITMAP samBitmap;
extern HBITMAP hBkgnd, hOldBkgnd;
extern HDC hBkgndDC;
extern BITMAP bkgndBitmap;

/* ------------------------------------------------------------------------ */
/* Level tables and polygons                                                */
/* ------------------------------------------------------------------------ */

extern const char *const jewelNames[MAXLEVEL];
extern const char *const guardNames[MAXLEVEL];
extern const char *const sceneNames[MAXLEVEL / 2];
extern const char *const statusStripName;
extern const POINT Points[6];    /* the far ground */
extern const POINT PlayField[6]; /* the floor */

/* The level whose tables a drawing may index: level, or 13 after the last level. */
short ShownLevel(void);

/* ------------------------------------------------------------------------ */
/* Random numbers: one stream for jewels, guards and stars                  */
/* ------------------------------------------------------------------------ */

void GameSrand(WORD seed);
short GameRand(void); /* 0..32767 */

/* ------------------------------------------------------------------------ */
/* Routines                                                                 */
/* ------------------------------------------------------------------------ */

/* Fills a sprite slot from a bitmap resource, releasing what it held. Called by
   InitGuards, InitJewels, DrawScene and the window's creation. */
int InstallBitmap(HWND *window, LPCSTR name, HBITMAP *bitmap, BITMAP *record, HDC *memoryDC, HBITMAP *savedBitmap);

/* Guards and jewels (move.cpp). InitGuards and InitJewels are called at window
   creation, by Reset and by the level advance; they draw nothing. DrawGuards is
   its own undo: the tick and the repaint call it in pairs. */
int InitGuards(HWND window, short lvl);
int DrawGuards(HWND window);
int MoveGuards(void); /* only between an erasing and a drawing DrawGuards */
int InitJewels(HWND window, short lvl);
int DrawJewel(HWND window, short index);

/* Contact tests: pure, called by the play turn. */
short InField(POINT p);
short GuardTouch(void);
short JewelTouch(void); /* index of the first touched present jewel, or -1 */

/* New game and the end of a game. Reset is also called by the options box. */
int Reset(HWND window);
int DrawPassage(HWND window);
int PlayAgain(HWND window); /* the play-again question that ends every game */

/* The game core's modal boxes and their dialog procedures. */
int DoDialogBox(HWND owner, LPCSTR templateName, DLGPROC dialogProc);
BOOL CALLBACK HELP(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK WAIT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

/* The frame. */
BOOL InitApplication(HINSTANCE instance);
BOOL InitInstance(HINSTANCE instance, int cmdShow);
LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
