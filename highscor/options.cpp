/*
 * DESCRIPTION: The options box (dialog 400): the speed and whether to pause with
 * the "Get ready..." box, shown as the settings file holds them and written back
 * on "&OK", which also starts a new game. Opened by the Options menu command.
 */
#include "highscor.h"

#include "gemlift.h"

static FARPROC lpProcOptions;

int DisplayOptions(void)
{
    lpProcOptions = MakeProcInstance((FARPROC)OptionsDlgProc, hInst);
    DialogBox(hInst, MAKEINTRESOURCE(IDD_OPTIONS), hWnd, (DLGPROC)lpProcOptions);
    FreeProcInstance(lpProcOptions);
    return 1;
}

BOOL CALLBACK OptionsDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        /* The same first-character tests as GetSpeed and DisplayWait, so the box
           shows what the game plays with. */
        GetPrivateProfileString(INI_SECTION, "LevelWait", "0", levelWait, sizeof levelWait, INI_FileName_Path.c_str());
        if (lstrcmp(levelWait, "0") != 0) SendDlgItemMessage(hDlg, IDC_PAUSE, BM_SETCHECK, 1, 0);
        GetPrivateProfileString(INI_SECTION, "Speed", "", szSpeed, sizeof szSpeed, INI_FileName_Path.c_str());
        if (lstrcmp(szSpeed, "2") == 0) SendDlgItemMessage(hDlg, IDC_EXPERT, BM_SETCHECK, 1, 0);
        else if (lstrcmp(szSpeed, "0") == 0)
            SendDlgItemMessage(hDlg, IDC_BEGINNER, BM_SETCHECK, 1, 0);
        else
            SendDlgItemMessage(hDlg, IDC_INTERMEDIATE, BM_SETCHECK, 1, 0);
        return TRUE;

    case WM_COMMAND:
        if (wParam == IDOK) {
            /* Both settings in one write, so the file never holds one without
               the other. */
            LPCSTR keys[2] = {"LevelWait", "Speed"};
            LPCSTR values[2];
            values[0] = SendDlgItemMessage(hDlg, IDC_PAUSE, BM_GETCHECK, 0, 0) == 0 ? "0" : "1";
            if (SendDlgItemMessage(hDlg, IDC_BEGINNER, BM_GETCHECK, 0, 0) == 1) values[1] = "0";
            else if (SendDlgItemMessage(hDlg, IDC_INTERMEDIATE, BM_GETCHECK, 0, 0) == 1)
                values[1] = "1";
            else
                values[1] = "2";
            BOOL saved = WritePrivateProfileKeys(INI_SECTION, keys, values, 2, INI_FileName_Path.c_str());
            EndDialog(hDlg, 1);
            if (!saved) TellNotSaved("settings");
            Reset(hWnd);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            EndDialog(hDlg, 1);
            return TRUE;
        }
        /* The buttons' own notifications: they check themselves. */
        return TRUE;
    }
    return FALSE;
}
