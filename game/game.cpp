/*
 * DESCRIPTION: The game core's frame and rules: the game state and level tables,
 * the random generator, the sprite slots, the contact tests, the play turn, new
 * games and the closing passage, the information boxes, and the program's entry,
 * main window and command dispatch. Guards and jewels themselves are in move.cpp.
 */
#include "gemlift.h"
#include "highscor.h"
#include "scene.h"

/* ------------------------------------------------------------------------ */
/* The game state: units and ranges where gemlift.h declares it             */
/* ------------------------------------------------------------------------ */

short lives;
short level;
short score;
short bonusScore;
short jewelsLeft;
short guardCount;
short playing;
short inTimer;
POINT player;
RECT field;
RECT statusBar;
GUARD guard[MAXGUARDS];
JEWEL jewel[MAXJEWELS];
WORD timer;

/* ------------------------------------------------------------------------ */
/* Handles                                                                  */
/* ------------------------------------------------------------------------ */

HINSTANCE hInst;
HWND hWnd;
HACCEL hAccTable;
HDC hDC;
HCURSOR rightcur, leftcur, waitCur;
HRGN background, playground;
HBRUSH hEraseBrush;

/* ------------------------------------------------------------------------ */
/* Sprite slots                                                             */
/* ------------------------------------------------------------------------ */

HBITMAP hGuard, hOldGuard;
HDC hGuardDC;
BITMAP guardBitmap;
HBITMAP hRock, hOldRock;
HDC hRockDC;
BITMAP rockBitmap;
HBITMAP hSam, hOldSam;
HDC hSamDC;
BITMAP samBitmap;
HBITMAP hBkgnd, hOldBkgnd;
HDC hBkgndDC;
BITMAP bkgndBitmap;

/* ------------------------------------------------------------------------ */
/* Level tables and polygons                                                */
/* ------------------------------------------------------------------------ */

/* The jewel names are also the texts of the status bar. */
const char *const jewelNames[MAXLEVEL] = {
    "Emerald",    "Opal", "Sapphire", "Garnet",  "Pearl", "Onyx",    "Ruby",
    "Aquamarine", "Gold", "Amethyst", "Peridot", "Topaz", "Citrine", "Diamond",
};

const char *const guardNames[MAXLEVEL] = {
    "Ogre",   "Nazgul",  "Camel",  "Mask",       "Clipper", "Battleship", "Bat",
    "Spider", "Soldier", "Wizard", "Helicopter", "Apache",  "Raindrop",   "Cloud",
};

const char *const sceneNames[MAXLEVEL / 2] = {
    "star", "sphinx", "water", "cave", "castle", "city", "cloud",
};

const char *const statusStripName = "statusBr";

/* The far ground: a band under the sky widening into a triangle at each side. */
const POINT Points[6] = {
    {0, 92}, {500, 92}, {500, 150}, {400, 100}, {100, 100}, {0, 150},
};

/* The floor: a trapezoid in perspective, straight down at the sides. */
const POINT PlayField[6] = {
    {0, 228}, {0, 150}, {100, 100}, {400, 100}, {500, 150}, {500, 228},
};

/*
 * After the last level, level is 14 until the next game starts; a repaint in that
 * time shows level 13, because no per-level table has a row for 14.
 */
short ShownLevel(void)
{
    if (level >= MAXLEVEL) return MAXLEVEL - 1;
    if (level < 0) return 0;
    return level;
}

/* ------------------------------------------------------------------------ */
/* Random numbers                                                           */
/* ------------------------------------------------------------------------ */

/* One stream for the whole program: jewel and guard placement and the stars of
   the first scene all draw from it, in the order in which they happen. */
static DWORD randState;

void GameSrand(WORD seed) { randState = seed; }

short GameRand(void)
{
    randState = randState * 214013u + 2531011u;
    return (short)((randState >> 16) & 0x7FFF);
}

/* ------------------------------------------------------------------------ */
/* Sprite slots                                                             */
/* ------------------------------------------------------------------------ */

/*
 * Empties a slot: the bitmap saved when it was filled goes back into the memory
 * context, and the slot's own bitmap, so selected out, is deleted with the
 * context. The members are cleared, as at program start; an empty slot is left
 * as it is.
 */
static void ReleaseSlot(HBITMAP *bitmap, HDC *memoryDC, HBITMAP *savedBitmap)
{
    if (*memoryDC) {
        *bitmap = (HBITMAP)SelectObject(*memoryDC, *savedBitmap);
        DeleteObject(*bitmap);
        DeleteDC(*memoryDC);
    }
    *bitmap = *savedBitmap = NULL;
    *memoryDC = NULL;
}

/*
 * Fills a slot: its bitmap selected into a memory context compatible with the
 * window's, ready to be copied at any time. A filled slot is released first, so
 * refilling it every level or every repaint piles nothing up.
 */
int InstallBitmap(HWND *window, LPCSTR name, HBITMAP *bitmap, BITMAP *record, HDC *memoryDC, HBITMAP *savedBitmap)
{
    ReleaseSlot(bitmap, memoryDC, savedBitmap);

    hDC = GetDC(*window);
    *memoryDC = CreateCompatibleDC(hDC);
    ReleaseDC(*window, hDC);

    *bitmap = LoadBitmap(hInst, name);
    GetObject(*bitmap, sizeof(BITMAP), record);
    *savedBitmap = (HBITMAP)SelectObject(*memoryDC, *bitmap);
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Contact tests                                                            */
/* ------------------------------------------------------------------------ */

/* The cursor's hot spot is the thief's top-left corner; the figure is 32 x 32. */
short InField(POINT p)
{
    if (p.x - 2 >= field.left && p.x + 24 <= field.right && p.y - 2 >= field.top && p.y + 24 <= field.bottom) return 1;
    return 0;
}

/* The thief's hit box runs from player + 8 to player + 24, both included. */
short GuardTouch(void)
{
    short w = (short)guardBitmap.bmWidth;
    short h = (short)guardBitmap.bmHeight;
    short i;

    if (!InField(player)) return 0;
    for (i = 0; i < guardCount; i++) {
        if (guard[i].x <= player.x + 24 && guard[i].x + w >= player.x + 8 && guard[i].y <= player.y + 24 &&
            guard[i].y + h >= player.y + 8)
            return 1;
    }
    return 0;
}

/* The scan stops at the level's jewel count, not at jewelsLeft: taken jewels
   are skipped by their flag, and slots beyond the count belong to no level. */
short JewelTouch(void)
{
    short w = (short)rockBitmap.bmWidth;
    short h = (short)rockBitmap.bmHeight;
    short count = (short)((ShownLevel() + 2) * 2);
    short i;

    if (!InField(player)) return -1;
    for (i = 0; i < count; i++) {
        if (!jewel[i].present) continue;
        if (jewel[i].x <= player.x + 24 && jewel[i].x + w >= player.x + 8 && jewel[i].y <= player.y + 24 &&
            jewel[i].y + h >= player.y + 8)
            return i;
    }
    return -1;
}

/* ------------------------------------------------------------------------ */
/* Information and pause boxes                                              */
/* ------------------------------------------------------------------------ */

int DoDialogBox(HWND owner, LPCSTR templateName, DLGPROC dialogProc)
{
    FARPROC lpProc;
    int result;

    lpProc = MakeProcInstance((FARPROC)dialogProc, hInst);
    result = DialogBox(hInst, templateName, owner, (DLGPROC)lpProc);
    FreeProcInstance(lpProc);
    return result;
}

/* The story, instructions, hints and pause boxes: contacts are disarmed while
   one is open, and armed again the moment it closes, wherever the cursor is. */
BOOL CALLBACK HELP(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG: playing = 0; return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(hDlg, 1);
            playing = 1;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

/* "Get ready...": closes itself after three seconds and cannot be closed early. */
BOOL CALLBACK WAIT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        playing = 0;
        /* The box has no other way out: without its timer it closes at once
           rather than holding the game for good. */
        if (!SetTimer(hDlg, 1, 3000, NULL)) {
            EndDialog(hDlg, 1);
            playing = 1;
        }
        return TRUE;
    case WM_TIMER:
        KillTimer(hDlg, 1);
        EndDialog(hDlg, 1);
        playing = 1;
        return TRUE;
    }
    return FALSE;
}

/* ------------------------------------------------------------------------ */
/* New game, the end of a game, the closing passage                         */
/* ------------------------------------------------------------------------ */

/*
 * Starts a new game at level 0. The jewels are placed before the guard slots are
 * freed and placed, so a new game takes its first 8 numbers for the jewels and
 * the next 18 for the guards.
 */
int Reset(HWND window)
{
    short i;

    lives = MAXMEN;
    bonusScore = BONUSSTEP;
    level = 0;
    score = 0;
    InitJewels(window, level);
    for (i = 0; i < MAXGUARDS; i++) guard[i].x = -1;
    InitGuards(window, level);
    InvalidateRect(window, NULL, TRUE);
    UpdateWindow(window);
    SetTimer(window, timer, 5, NULL);
    inTimer = 0;
    if (DisplayWait()) DoDialogBox(window, "WaitBox", WAIT);
    return 1;
}

/*
 * The question that ends every game. It changes no state: the answer is posted
 * as a command, handled after the message that asked has returned.
 */
int PlayAgain(HWND window)
{
    CheckHighScore((long)score * 100);
    if (MessageBox(window, "Play again?", "Gemlift", MB_YESNO) == IDYES)
        PostMessage(window, WM_COMMAND, IDM_PLAYAGAIN, 0);
    else
        PostMessage(window, WM_COMMAND, IDM_EXIT, 0);
    return 1;
}

/* After the last jewel of the last level: the guards stop for good, until the
   next game starts the timer again. */
int DrawPassage(HWND window)
{
    char line1[70], line2[70], line3[70], line4[70], line5[70];
    char text[370];

    KillTimer(window, timer);
    if (GetSpeed() >= 2) {
        wsprintf(line1, "The kingdom of heaven is like a merchant looking for fine jewels.");
        wsprintf(line2, "When he found one of great value, he went away and sold everything");
        wsprintf(line3, "and bought it.");
        wsprintf(line4, "                                                 -- Matt. 13:45-46");
        wsprintf(line5, "Congratulations!  You found the jewel of great price.");
        wsprintf(text, "%s%c%c%s%c%c%s%c%c%s%c%c%c%c                   %s", line1, 13, 10, line2, 13, 10, line3, 13, 10,
                 line4, 13, 10, 13, 10, line5);
    } else {
        lstrcpy(text, "Congratulations!  Now try it at the 'Expert' speed.");
    }
    MessageBox(window, text, "Gemlift", MB_OK);
    PlayAgain(window);
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Play turn                                                                */
/* ------------------------------------------------------------------------ */

/*
 * One timer tick: erase, move, draw, test. A box opened from inside a tick (the
 * play-again question and its high-score entry) runs a message loop of its own
 * that goes on delivering ticks; inTimer makes those return at once, so a tick
 * is never entered again from inside itself and the guards stand still.
 */
static void GameTimer(HWND hwnd)
{
    if (inTimer) return;
    inTimer++;
    DrawGuards(hwnd);
    MoveGuards();
    DrawGuards(hwnd);
    if (GuardTouch() && playing) {
        if (lives > 0) {
            MessageBeep(0);
            lives--;
            UpdateHealth(hwnd);
            /* One contact costs one man: the thief is disarmed until it moves. */
            playing = 0;
        } else {
            PlayAgain(hwnd);
        }
    }
    inTimer--;
}

/* The last jewel of a level: set up the next one, with a new scene on even levels. */
static void LevelAdvance(HWND hwnd)
{
    short i;
    short newScene;

    level++;
    if (level > MAXLEVEL - 1) {
        DrawPassage(hwnd);
        return;
    }
    SetCursor(waitCur);
    /* Erased with the old level's picture and count, before the slot is refilled. */
    DrawGuards(hwnd);
    newScene = (short)(level / 2 == (level + 1) / 2);
    if (newScene) DrawScene(hwnd, level);
    UpdateStatusBar(hwnd);
    UpdateHealth(hwnd);
    UpdateScore(hwnd);
    InitGuards(hwnd, level);
    InitJewels(hwnd, level);
    for (i = 0; i < jewelsLeft; i++) DrawJewel(hwnd, i);
    DrawGuards(hwnd);
    if (newScene && DisplayWait()) DoDialogBox(hwnd, "WaitBox", WAIT);
    SetCursor(rightcur);
}

/* The thief moves: the cursor position is the thief. */
static void GameMouseMove(HWND hwnd, short x, short y)
{
    POINT p;
    short i;

    p.x = x;
    p.y = y;
    if (InField(p)) {
        playing = 1;
        SetCursor(player.x > x ? leftcur : rightcur);
        player = p;
        i = JewelTouch();
        if (i < 0) return;
        DrawJewel(hwnd, i);
        jewel[i].present = 0;
        jewelsLeft--;
        score = (short)(score + level + 1);
        UpdateScore(hwnd);
        /* With 9 men the bonus waits, bonusScore unchanged, for the next jewel
           after a loss. */
        if (score >= bonusScore && lives < MAXMEN) {
            lives++;
            UpdateHealth(hwnd);
            bonusScore = (short)(bonusScore + BONUSSTEP);
        }
        if (jewelsLeft <= 0) LevelAdvance(hwnd);
    } else if (lives <= 0) {
        PlayAgain(hwnd);
    } else if (playing) {
        MessageBeep(0);
        lives--;
        UpdateHealth(hwnd);
        playing = 0;
    }
}

/* ------------------------------------------------------------------------ */
/* Main window                                                              */
/* ------------------------------------------------------------------------ */

/* On WM_CREATE, with the handle that comes with the message: hWnd is still 0. */
static void GameCreate(HWND hwnd)
{
    short i;

    hAccTable = LoadAccelerators(hInst, "GemliftMenu");

    GetClientRect(hwnd, &field);
    statusBar = field;
    field.bottom -= STATUSHEIGHT;
    statusBar.top = field.bottom;

    background = CreatePolygonRgn(Points, 6, WINDING);
    playground = CreatePolygonRgn(PlayField, 6, WINDING);

    rightcur = LoadCursor(hInst, "rightcur");
    leftcur = LoadCursor(hInst, "leftcur");
    waitCur = LoadCursor(NULL, IDC_WAIT);

    GameSrand((WORD)dos_time());

    lives = MAXMEN;
    level = 0;
    score = 0;
    InstallBitmap(&hwnd, statusStripName, &hSam, &samBitmap, &hSamDC, &hOldSam);
    /* All of level 0's jewels draw their numbers before its guards. */
    InitJewels(hwnd, level);
    for (i = 0; i < MAXGUARDS; i++) guard[i].x = -1;
    InitGuards(hwnd, level);
    SetTimer(hwnd, timer, 5, NULL);
    inTimer = 0;
    bonusScore = BONUSSTEP;
}

/* Releases every slot in the order guard, status strip, jewel, scene, then the
   brush and the regions. The members are cleared so that the slots are empty
   again, as at program start. */
static void GameDestroy(HWND hwnd)
{
    KillTimer(hwnd, timer);

    ReleaseSlot(&hGuard, &hGuardDC, &hOldGuard);
    ReleaseSlot(&hSam, &hSamDC, &hOldSam);
    ReleaseSlot(&hRock, &hRockDC, &hOldRock);
    ReleaseSlot(&hBkgnd, &hBkgndDC, &hOldBkgnd);

    if (hEraseBrush) DeleteObject(hEraseBrush);
    hEraseBrush = NULL;

    DeleteObject(background);
    DeleteObject(playground);
    background = playground = NULL;

    PostQuitMessage(0);
}

/*
 * The whole picture, whatever part was invalid. The guards are taken off the
 * picture still on the screen first and drawn again last, so each ends up drawn
 * once, on top of the scene, the status bar and the jewels.
 */
static void GamePaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    short shown = ShownLevel();
    short count = (short)((shown + 2) * 2);
    short i;

    hDC = BeginPaint(hwnd, &ps);
    DrawGuards(hwnd);
    DrawScene(hwnd, shown);
    DrawStatusBar(hwnd);
    UpdateStatusBar(hwnd);
    UpdateHealth(hwnd);
    UpdateScore(hwnd);
    for (i = 0; i < count; i++) {
        if (jewel[i].present) DrawJewel(hwnd, i);
    }
    DrawGuards(hwnd);
    EndPaint(hwnd, &ps);
}

/*
 * Commands are 110 to 240 in steps of 5; the ones without an action, and every
 * other identifier, take the default path with the message's own parameters.
 */
static LRESULT GameCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WORD c = (WORD)(wParam - IDM_NEW);

    if (c > 130 || c % 5 != 0) return DefWindowProc(hwnd, message, wParam, lParam);

    switch (c / 5) {
    case (IDM_NEW - IDM_NEW) / 5:
        if (MessageBox(hwnd, "Trade in all your jewels for nine lives?", "Gemlift", MB_YESNO) == IDYES) Reset(hwnd);
        break;
    case (IDM_PLAYAGAIN - IDM_NEW) / 5:
        KillTimer(hwnd, timer);
        Reset(hwnd);
        SetTimer(hwnd, timer, 5, NULL);
        inTimer = 0;
        break;
    case (IDM_PAUSE - IDM_NEW) / 5: DoDialogBox(hwnd, "PauseBox", HELP); break;
    case (IDM_OPTIONS - IDM_NEW) / 5: DisplayOptions(); break;
    case (IDM_HIGHSCORES - IDM_NEW) / 5: DisplayHighScores(); break;
    case (IDM_EXIT - IDM_NEW) / 5: DestroyWindow(hwnd); break;
    case (IDM_STORY - IDM_NEW) / 5: DoDialogBox(hwnd, "StoryBox", HELP); break;
    case (IDM_INSTRUCTIONS - IDM_NEW) / 5: DoDialogBox(hwnd, "InstrBox", HELP); break;
    case (IDM_HINTS - IDM_NEW) / 5: DoDialogBox(hwnd, "HintsBox", HELP); break;
    case (IDM_ABOUT - IDM_NEW) / 5: DisplayTovarinAbout(); break;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
    return 0;
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: GameCreate(hwnd); return 0;
    case WM_DESTROY: GameDestroy(hwnd); return 0;
    case WM_SETFOCUS: playing = 1; return 0;
    case WM_KILLFOCUS: playing = 0; return 0;
    case WM_PAINT: GamePaint(hwnd); return 0;
    case WM_COMMAND: return GameCommand(hwnd, message, wParam, lParam);
    case WM_TIMER: GameTimer(hwnd); return 0;
    case WM_MOUSEMOVE: GameMouseMove(hwnd, (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

/* ------------------------------------------------------------------------ */
/* Program start                                                            */
/* ------------------------------------------------------------------------ */

BOOL InitApplication(HINSTANCE instance)
{
    WNDCLASS wc;

    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, "funicon");
    wc.hCursor = LoadCursor(instance, "rightcur");
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = "GemliftMenu";
    wc.lpszClassName = "GemliftWClass";
    return RegisterClass(&wc);
}

/* The high scores and the settings file come first: the set-up inside the
   window's creation already reads the stored speed. */
BOOL InitInstance(HINSTANCE instance, int cmdShow)
{
    hInst = instance;
    ReadHighScores();
    hWnd = CreateWindow("GemliftWClass", "Gemlift", WS_SYSMENU | WS_MINIMIZEBOX, 60, 30, 500, 300, NULL, NULL, instance,
                        NULL);
    if (!hWnd) return FALSE;
    ShowWindow(hWnd, cmdShow);
    UpdateWindow(hWnd);
    if (DisplayWait()) DoDialogBox(hWnd, "WaitBox", WAIT);
    return TRUE;
}

int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow)
{
    MSG msg;

    (void)cmdLine;
    if (!previous) {
        if (!InitApplication(instance)) return 0;
    }
    if (!InitInstance(instance, cmdShow)) return 0;

    /* The accelerators are offered every message first, so F2 and F3 act only
       here and never inside a modal box's own loop. */
    while (GetMessage(&msg, NULL, 0, 0)) {
        if (!TranslateAccelerator(hWnd, hAccTable, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return (int)msg.wParam;
}
