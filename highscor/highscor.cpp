/*
 * DESCRIPTION: The settings file and the high-score table: where the file is,
 * the Speed and LevelWait readers, loading, ranking, naming and writing back the
 * ten best results, and the table and name boxes (dialogs 700 and 800).
 * Called by the game core at start-up and at the end of every game.
 */
#include "highscor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gemlift.h"

std::string ExecutionPath;
std::string INI_FileName_Path;
char szSpeed[2];
char levelWait[2];

HIGHSCORE HighScoreArray[HIGHSCORES + 1];
HIGHSCORE *ScorePtr[HIGHSCORES + 1];
short IDC_ARRAY[HIGHSCORES];
char temp_string[512];

static FARPROC lpProcHighScore;
static FARPROC lpProcGetHighScorer;

#define SCORES_DEFAULT "0,0,0,0,0,0,0,0,0,0"
#define NAMES_DEFAULT "-,-,-,-,-,-,-,-,-,-"

/* ------------------------------------------------------------------------ */
/* Paths                                                                    */
/* ------------------------------------------------------------------------ */

/* Why the player's settings folder could not be had at the last ComputePaths,
   as the layer tells it ("The folder ... could not be made: ..."); empty when it
   was had or not needed. */
static std::string userFolderTrouble;
/* The file and the reason last told as "will not be saved": a file that cannot
   be read stays so at every read and write of the run, and is told of once. */
static std::string toldNotStored;

/* The layer's reason for the last failure, whole. */
static std::string ProfileErrorText(void)
{
    std::string reason(256, '\0');
    int n = GetProfileErrorText(reason.data(), (int)reason.size());
    if (n >= (int)reason.size()) {
        reason.resize((size_t)n + 1);
        n = GetProfileErrorText(reason.data(), (int)reason.size());
    }
    reason.resize(n > 0 && n < (int)reason.size() ? (size_t)n : 0);
    return reason;
}

/* The program's directory, and the settings file beside it where the user may
   write there. Where not (a system-wide install), the file lives in the user's
   own settings directory instead, and until it exists there the one beside the
   program stands in for it: it is read, and the first write starts from it. A
   build that keeps the settings only in the user's folder (the Debian package)
   never looks beside the program, and has no settings file at all when that
   folder cannot be made. The choice is made here, once per read, so every
   reader and writer of the run agrees on one file. */
static void ComputePaths(void)
{
    std::string module(256, '\0');
    for (;;) {
        int n = GetModuleFileName(hInst, module.data(), (int)module.size());
        if (n < 0) n = 0;
        /* A path that fills the buffer may have been cut: ask again with more room. */
        if ((size_t)n + 1 < module.size() || module.size() >= (1u << 20)) {
            module.resize((size_t)n);
            break;
        }
        module.resize(module.size() * 2);
    }
    size_t slash = module.rfind('/');
    ExecutionPath = slash == std::string::npos ? std::string("./") : module.substr(0, slash + 1);

    const BOOL userFolderOnly = SettingsInUserFolderOnly();
    const std::string beside = ExecutionPath + INI_NAME;
    INI_FileName_Path = userFolderOnly ? std::string() : beside;
    userFolderTrouble.clear();
    if (!userFolderOnly && CanWriteDirectory(ExecutionPath.c_str())) return;
    std::string config(256, '\0');
    int n = GetUserConfigDirectory(config.data(), (int)config.size());
    if (n >= (int)config.size()) {
        config.resize((size_t)n + 1);
        n = GetUserConfigDirectory(config.data(), (int)config.size());
    }
    if (n > 0 && n < (int)config.size()) {
        INI_FileName_Path = config.substr(0, (size_t)n) + INI_NAME;
        if (!userFolderOnly) SetProfileOrigin(INI_FileName_Path.c_str(), beside.c_str());
    } else {
        userFolderTrouble = ProfileErrorText();
    }
}

/* A path as the player knows it: the home folder shown as "~". Every such path
   in text is shown so. */
static std::string Shown(const std::string &text)
{
    const char *home = std::getenv("HOME");
    size_t n = home != NULL ? std::strlen(home) : 0;
    while (n > 1 && home[n - 1] == '/') n--;
    if (n <= 1) return text;
    const std::string prefix = std::string(home, n) + "/";
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, from)) {
        /* Only where a path starts: the start of the text or after a space. */
        if (at != 0 && text[at - 1] != ' ') {
            out.append(text, from, at + 1 - from);
            from = at + 1;
            continue;
        }
        out.append(text, from, at - from).append("~/");
        from = at + prefix.size();
    }
    return out.append(text, from, std::string::npos);
}

static void Tell(const std::string &text)
{
    std::fprintf(stderr, "gemlift: %s\n", text.c_str());
    MessageBox(hWnd, text.c_str(), "Gemlift", MB_OK | MB_ICONEXCLAMATION);
}

/* Each place the program tried, with why it failed: the player's folder that
   could not be made, and the file that could not be written. */
void TellNotSaved(LPCSTR what)
{
    const std::string reason = ProfileErrorText();
    if (!INI_FileName_Path.empty() && INI_FileName_Path + '\n' + reason == toldNotStored) return;
    std::string text = std::string("Your ") + what + " could not be saved";
    if (userFolderTrouble.empty()) {
        text += " in " + Shown(INI_FileName_Path) + ": " + reason + ".";
    } else {
        text += ". " + Shown(userFolderTrouble) + ".";
        if (!INI_FileName_Path.empty())
            text += " The file " + Shown(INI_FileName_Path) + " could not be written either: " + reason + ".";
    }
    Tell(text);
}

/* A file that exists and cannot be read (too large, not an ordinary file) is
   never written: the game plays with the defaults and says so once. */
static void TellNotStored(const std::string &reason)
{
    const std::string told = INI_FileName_Path + '\n' + reason;
    if (told == toldNotStored) return;
    toldNotStored = told;
    Tell("Your scores and settings will not be saved in " + Shown(INI_FileName_Path) + ": " + reason +
         ". The game plays with the defaults and leaves the file as it is.");
}

/* ------------------------------------------------------------------------ */
/* Speed and LevelWait                                                      */
/* ------------------------------------------------------------------------ */

/* Only the first character counts: the read asks for one character. */
short GetSpeed(void)
{
    GetPrivateProfileString(INI_SECTION, "Speed", "", szSpeed, sizeof szSpeed, INI_FileName_Path.c_str());
    if (lstrcmp(szSpeed, "2") == 0) return 2;
    if (lstrcmp(szSpeed, "0") == 0) return 0;
    return 1;
}

short DisplayWait(void)
{
    GetPrivateProfileString(INI_SECTION, "LevelWait", "0", levelWait, sizeof levelWait, INI_FileName_Path.c_str());
    return lstrcmp(levelWait, "0") != 0 ? 1 : 0;
}

/* ------------------------------------------------------------------------ */
/* Parsers                                                                  */
/* ------------------------------------------------------------------------ */

static int IsScoreSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n'; }

/* A decimal reader's number: leading white space, a sign, digits; the digits
   accumulate modulo 2^32 and a minus sign negates the result. */
static LONG ScoreOf(const char *field, const char *end)
{
    const char *p = field;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) p++;
    int negative = 0;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    DWORD value = 0;
    while (p < end && *p >= '0' && *p <= '9') value = value * 10u + (DWORD)(*p++ - '0');
    if (negative) value = 0u - value;
    return (LONG)value;
}

void ParseScores(LPCSTR text, HIGHSCORE *table)
{
    const char *p = text;
    for (int k = 0; k < HIGHSCORES && p != NULL; k++) {
        while (*p != '\0' && IsScoreSeparator(*p)) p++;
        if (*p == '\0') break;
        const char *field = p;
        while (*p != '\0' && !IsScoreSeparator(*p)) p++;
        table[k].score = ScoreOf(field, p);
    }
}

void StoreName(LPCSTR text, int maxChars, char *name)
{
    /* Windows-1252: a byte is a character. */
    int n = 0;
    while (n < maxChars && n < NAMESIZE - 1 && text[n] != '\0') n++;
    for (int i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        /* A comma would split the name in two at the next read; a line break
           would make the value unwritable. Tabs and the rest belong to the name. */
        name[i] = (c == ',' || c == '\r' || c == '\n') ? ' ' : (char)c;
    }
    name[n] = '\0';
}

void ParseNames(LPCSTR text, HIGHSCORE *table)
{
    std::string field;
    const char *p = text;
    for (int k = 0; k < HIGHSCORES; k++) {
        const char *start = p;
        while (*p != '\0' && *p != ',') p++;
        /* The file's bytes are the name's characters, Windows-1252 as typed:
           no other encoding is guessed, so every name reads back as it was written. */
        field.assign(start, (size_t)(p - start));
        StoreName(field.c_str(), NAMESIZE - 1, table[k].name);
        if (*p == '\0') break;
        p++; /* every comma ends a field, so ",," holds an empty name */
    }
}

/* ------------------------------------------------------------------------ */
/* The table                                                                */
/* ------------------------------------------------------------------------ */

int ReadHighScores(void)
{
    INITSPLASHCLASS(hInst);
    ComputePaths();
    for (short k = 0; k < HIGHSCORES; k++) IDC_ARRAY[k] = (short)(IDC_SCORE1 + k);

    /* Both values from one reading of the file, under the lock, so the scores
       and names that another copy of the game writes together are never read
       half old, half new. Each is read whole: no value is longer than the
       largest file the layer reads. */
    std::unique_ptr<char[]> scores(new char[PROFILE_MAX_SIZE + 1]);
    std::unique_ptr<char[]> names(new char[PROFILE_MAX_SIZE + 1]);
    LPCSTR keys[2] = {"Scores", "Names"};
    LPCSTR defaults[2] = {SCORES_DEFAULT, NAMES_DEFAULT};
    const LPSTR buffers[2] = {scores.get(), names.get()};
    const int sizes[2] = {PROFILE_MAX_SIZE + 1, PROFILE_MAX_SIZE + 1};
    std::string lockedFile = INI_FileName_Path;
    BOOL locked = !lockedFile.empty() && LockProfile(lockedFile.c_str());
    BOOL read = GetPrivateProfileKeys(INI_SECTION, keys, defaults, buffers, sizes, 2, INI_FileName_Path.c_str());
    std::string why = read ? std::string() : ProfileErrorText();
    if (locked) UnlockProfile(lockedFile.c_str());
    if (!read) TellNotStored(why);

    for (int k = 0; k <= HIGHSCORES; k++) {
        HighScoreArray[k].name[0] = '\0';
        HighScoreArray[k].score = 0;
    }
    ParseScores(scores.get(), HighScoreArray);
    ParseNames(names.get(), HighScoreArray);
    for (int k = 0; k <= HIGHSCORES; k++) ScorePtr[k] = &HighScoreArray[k];
    return 1;
}

/* Scores and names in one write: a crash or another copy of the game never sees
   the new scores beside the old names. */
int WriteHighScores(void)
{
    char scores[128];
    wsprintf(scores, "%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld", (long)ScorePtr[0]->score, (long)ScorePtr[1]->score,
             (long)ScorePtr[2]->score, (long)ScorePtr[3]->score, (long)ScorePtr[4]->score, (long)ScorePtr[5]->score,
             (long)ScorePtr[6]->score, (long)ScorePtr[7]->score, (long)ScorePtr[8]->score, (long)ScorePtr[9]->score);
    /* Names are at most 49 bytes each, so the ten of them and their commas fit. */
    wsprintf(temp_string, "%s,%s,%s,%s,%s,%s,%s,%s,%s,%s", ScorePtr[0]->name, ScorePtr[1]->name, ScorePtr[2]->name,
             ScorePtr[3]->name, ScorePtr[4]->name, ScorePtr[5]->name, ScorePtr[6]->name, ScorePtr[7]->name,
             ScorePtr[8]->name, ScorePtr[9]->name);
    LPCSTR keys[2] = {"Scores", "NAMES"};
    LPCSTR values[2] = {scores, temp_string};
    return WritePrivateProfileKeys(INI_SECTION, keys, values, 2, INI_FileName_Path.c_str()) ? 1 : 0;
}

short FindRank(LONG points)
{
    short i = 0;
    while (i < HIGHSCORES && HighScoreArray[i].score >= points) i++;
    return i;
}

void InsertHighScore(short rank)
{
    if (rank < 0 || rank >= HIGHSCORES) return;
    for (short j = HIGHSCORES - 2; j >= rank; j--) HighScoreArray[j + 1] = HighScoreArray[j];
    HighScoreArray[rank] = HighScoreArray[HIGHSCORES];
}

int CheckHighScore(long points)
{
    LONG p = (LONG)points;
    ReadHighScores();
    short i = FindRank(p);
    HIGHSCORE entered = {};
    if (i < HIGHSCORES) {
        HighScoreArray[HIGHSCORES].score = p;
        lpProcGetHighScorer = MakeProcInstance((FARPROC)GetHighScorerDlgProc, hInst);
        DialogBox(hInst, MAKEINTRESOURCE(IDD_GETNAME), hWnd, (DLGPROC)lpProcGetHighScorer);
        FreeProcInstance(lpProcGetHighScorer);
        entered = HighScoreArray[HIGHSCORES];
    }

    /* Another copy of the game may have finished while the name box was open:
       rank again in what the file holds now, and insert and write under the
       file's lock, so neither result is lost. Without the lock nothing is
       written. A result that entered the table and could not be kept is told;
       without one, the write only puts back what the file held. */
    std::string lockedFile = INI_FileName_Path;
    if (LockProfile(lockedFile.c_str())) {
        ReadHighScores();
        if (i < HIGHSCORES) {
            HighScoreArray[HIGHSCORES] = entered;
            i = FindRank(p);
            InsertHighScore(i);
        }
        int saved = WriteHighScores();
        UnlockProfile(lockedFile.c_str());
        if (!saved && i < HIGHSCORES) TellNotSaved("score");
    } else if (i < HIGHSCORES) {
        TellNotSaved("score");
    }

    DisplayHighScores();
    return 1;
}

/* ------------------------------------------------------------------------ */
/* The boxes                                                                */
/* ------------------------------------------------------------------------ */

int DisplayHighScores(void)
{
    lpProcHighScore = MakeProcInstance((FARPROC)HighScoreDlgProc, hInst);
    DialogBox(hInst, MAKEINTRESOURCE(IDD_HIGHSCORES), hWnd, (DLGPROC)lpProcHighScore);
    FreeProcInstance(lpProcHighScore);
    return 1;
}

BOOL CALLBACK HighScoreDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        /* The box shows the file as it is now, not the table as last read. */
        ReadHighScores();
        for (int k = 0; k < HIGHSCORES; k++) {
            wsprintf(temp_string, k < 9 ? "%d.    %06ld          %s" : "%d.  %06ld          %s", k + 1,
                     (long)ScorePtr[k]->score, ScorePtr[k]->name);
            SetDlgItemText(hDlg, IDC_ARRAY[k], temp_string);
        }
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(hDlg, 1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

BOOL CALLBACK GetHighScorerDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        wsprintf(temp_string, "%ld", (long)HighScoreArray[HIGHSCORES].score);
        SetDlgItemText(hDlg, IDC_YOURSCORE, temp_string);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK) {
            /* The line comes as bytes, a byte a character, without a terminator;
               the room for it is the buffer's first WORD. */
            WORD room = sizeof temp_string - 1;
            std::memcpy(temp_string, &room, sizeof room);
            LRESULT n = SendDlgItemMessage(hDlg, IDC_NAME, EM_GETLINE, 0, (LPARAM)temp_string);
            if (n < 0) n = 0;
            if (n > (LRESULT)room) n = room;
            temp_string[n] = '\0';
            EndDialog(hDlg, 1);
            StoreName(temp_string, TYPEDNAMECHARS, HighScoreArray[HIGHSCORES].name);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            EndDialog(hDlg, 1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
