/*
 * DESCRIPTION: The records subsystem: the settings file, the high-score table and
 * its two boxes, the options box, and the About box with its picture control.
 * Also the identifiers shared with the dialog templates of resources/gemlift.rc.
 * Called by the game core (game/).
 */
#ifndef GEMLIFT_HIGHSCOR_H
#define GEMLIFT_HIGHSCOR_H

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

/* Called at start-up before the main window exists, and before every use of the table. */
int ReadHighScores(void);
int WriteHighScores(void);
/* Called once at the end of every game with the score in points. */
int CheckHighScore(long points);
int DisplayHighScores(void);
int DisplayOptions(void);
int DisplayTovarinAbout(void);

/* Settings readers: 0 Beginner, 1 Intermediate, 2 Expert; 1 when pausing is on. */
short GetSpeed(void);
short DisplayWait(void);

void INITSPLASHCLASS(HINSTANCE instance);

BOOL CALLBACK HighScoreDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK GetHighScorerDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK OptionsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK TovarinAbout(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SplashWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
