/*
 * DESCRIPTION: The records subsystem: the settings file, the high-score table and
 * its two boxes, the options box, and the About box with its picture control.
 * Also the identifiers shared with the dialog templates of resources/gemlift.rc.
 * Called by the game core (game/); the parsers and checks in the middle part
 * need no window and are called by the tests and fuzz targets too.
 * Defined in highscor.cpp (paths, settings, table), options.cpp, splash.cpp.
 */
#ifndef GEMLIFT_HIGHSCOR_H
#define GEMLIFT_HIGHSCOR_H

#include <string>

#include "platform/api.h"

/* Dialog templates and their controls. */
#define IDD_OPTIONS 400
#define IDC_BEGINNER 401
#define IDC_INTERMEDIATE 402
#define IDC_EXPERT 403
#define IDC_PAUSE 404
#define IDC_SPEEDGROUP 405
#define IDD_HIGHSCORES 700
#define IDC_SCORE1 701
#define IDD_GETNAME 800
#define IDC_NAME 801
#define IDC_YOURSCORE 802
#define IDD_ABOUT 900
#define IDC_TITLEPICTURE 901

/* ------------------------------------------------------------------------ */
/* The settings file                                                        */
/* ------------------------------------------------------------------------ */

#define INI_SECTION "Gemlift"
#define INI_NAME "TOVARIN.INI"

/* The program's directory with its trailing '/', and the settings file's full
   path: beside the program where the user may write there, else in the user's
   settings directory (GetUserConfigDirectory), which starts from the file beside
   the program. A build that keeps the settings only in the user's folder (the
   Debian package) uses that folder alone, and the path is empty when it cannot
   be made. Any length. Set by every ReadHighScores. */
extern std::string ExecutionPath;
extern std::string INI_FileName_Path;

/* Read buffers of the Speed and LevelWait values: the first character only. */
extern char szSpeed[2];
extern char levelWait[2];

/* ------------------------------------------------------------------------ */
/* The high-score table                                                     */
/* ------------------------------------------------------------------------ */

#define HIGHSCORES 10     /* ranks 1 to 10 */
#define NAMESIZE 50       /* bytes of a name with its terminator */
#define TYPEDNAMECHARS 25 /* characters the name box keeps */

typedef struct tagHIGHSCORE {
    char name[NAMESIZE]; /* Windows-1252, at most 49 characters, never a comma or a line break */
    LONG score;          /* points */
} HIGHSCORE;

/* Entries 0..9 are ranks 1..10, best first; entry 10 is the scratch entry of
   CheckHighScore (the new score and the name typed for it). */
extern HIGHSCORE HighScoreArray[HIGHSCORES + 1];
extern HIGHSCORE *ScorePtr[HIGHSCORES + 1];
extern short IDC_ARRAY[HIGHSCORES]; /* 701..710: the table box's lines */
/* The records subsystem's formatting buffer: written values, box lines, the name
   read from the name box. Ten names of 49 bytes and nine commas fit. */
extern char temp_string[512];

/* Called at start-up before the main window exists, and before every use of the table. */
int ReadHighScores(void);
/* 1 when the table reached the file, 0 when the file was left as it was. */
int WriteHighScores(void);
/* Called once at the end of every game with the score in points. */
int CheckHighScore(long points);
int DisplayHighScores(void);
int DisplayOptions(void);
int DisplayTovarinAbout(void);

/* Settings readers: 0 Beginner, 1 Intermediate, 2 Expert; 1 when pausing is on. */
short GetSpeed(void);
short DisplayWait(void);
/* Tells the player that their "score" or "settings" (what) could not be kept:
   one message box naming each place tried (the user's folder that could not be
   made, the file that could not be written) and why, the same line on standard
   error; nothing for a file already told of as unreadable. Called only after a
   write or the lock failed. */
void TellNotSaved(LPCSTR what);

/* ------------------------------------------------------------------------ */
/* Parsers and checks (no window needed)                                    */
/* ------------------------------------------------------------------------ */

/* The scores of table[0..9] from a Scores value: numbers separated by runs of
   spaces, commas, tabs and newlines, as a decimal reader takes them (32-bit,
   wrapping); missing ones stay as they are. */
void ParseScores(LPCSTR text, HIGHSCORE *table);
/* The names of table[0..9] from a Names value, split at every comma: an empty
   field is an empty name in its place. Missing ones stay as they are. The bytes
   are Windows-1252 characters, read as they are. */
void ParseNames(LPCSTR text, HIGHSCORE *table);
/* A name as the table stores it: the first maxChars characters that fit an
   entry, commas and line breaks turned into spaces. */
void StoreName(LPCSTR text, int maxChars, char *name);
/* The rank index 0..9 points reach in HighScoreArray (strictly above the entry
   it displaces), or 10. */
short FindRank(LONG points);
/* Puts entry 10 at index rank, moving the entries below down; rank 10 drops out. */
void InsertHighScore(short rank);

/* A picture file checked against the bytes read: everything the drawing reads
   lies inside them. */
typedef struct tagSPLASHPICTURE {
    struct {
        BITMAPINFOHEADER bmiHeader;
        RGBQUAD bmiColors[256];
    } info; /* an aligned copy: the file's header sits at offset 14 */
    const BYTE *bits;
    int width, height;
} SPLASHPICTURE;
#define SPLASHMAXSIZE 65535u

BOOL CheckSplashPicture(const BYTE *data, DWORD size, SPLASHPICTURE *picture);

/* ------------------------------------------------------------------------ */
/* The About box's picture control                                          */
/* ------------------------------------------------------------------------ */

extern const char *const splashList[2]; /* "asp.bmp", "gemlift.bmp", by style */
extern std::string splashFilename;      /* the picture file being drawn */

void INITSPLASHCLASS(HINSTANCE instance);
BOOL DrawSplash(HWND hwnd);
/* Reads count bytes of the file the record names, from offset (-1: where the
   open leaves it); the position after the read, or 0 when it cannot. */
LONG readFile(OFSTRUCT *record, void *buffer, WORD count, WORD *countRead, LONG offset);

BOOL CALLBACK HighScoreDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK GetHighScorerDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK OptionsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK TovarinAbout(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SplashWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
