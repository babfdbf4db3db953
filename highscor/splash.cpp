/*
 * DESCRIPTION: The About box (dialog 900) and its picture control, the window
 * class SPLASH: each paint reads a bitmap file from the program's directory,
 * checks that everything it will draw lies inside the bytes read, and draws it
 * unscaled. The class is registered by ReadHighScores at start-up.
 */
#include "highscor.h"

#include <cstring>

#include "gemlift.h"

const char *const splashList[2] = {"asp.bmp", "gemlift.bmp"};
std::string splashFilename;

static FARPROC lpProcAbout;

#define FILEHEADERSIZE 14
#define INFOHEADERSIZE 40

/* ------------------------------------------------------------------------ */
/* The About box                                                            */
/* ------------------------------------------------------------------------ */

int DisplayTovarinAbout(void)
{
    lpProcAbout = MakeProcInstance((FARPROC)TovarinAbout, hInst);
    DialogBox(hInst, MAKEINTRESOURCE(IDD_ABOUT), hWnd, (DLGPROC)lpProcAbout);
    FreeProcInstance(lpProcAbout);
    return 1;
}

BOOL CALLBACK TovarinAbout(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        if (wParam == IDCANCEL || wParam == IDOK) EndDialog(hDlg, 1);
        return TRUE;
    }
    return FALSE;
}

/* ------------------------------------------------------------------------ */
/* The picture control                                                      */
/* ------------------------------------------------------------------------ */

void INITSPLASHCLASS(HINSTANCE instance)
{
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SplashWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = NULL;
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    /* Erases nothing: where no picture covers the control, the box shows. */
    wc.hbrBackground = (HBRUSH)GetStockObject(NULL_BRUSH);
    wc.lpszMenuName = NULL;
    wc.lpszClassName = "SPLASH";
    RegisterClass(&wc);
}

LRESULT CALLBACK SplashWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_PAINT: DrawSplash(hwnd); return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

static DWORD Field32(const BYTE *p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }
static WORD Field16(const BYTE *p) { return (WORD)(p[0] | p[1] << 8); }

/* Only uncompressed pictures of 1, 4, 8 or 24 bits per pixel, bottom-up, whose
   colour table and every scan line lie inside the data; anything else is not
   drawn. */
BOOL CheckSplashPicture(const BYTE *data, DWORD size, SPLASHPICTURE *picture)
{
    if (data == NULL || size < FILEHEADERSIZE + INFOHEADERSIZE || size > SPLASHMAXSIZE) return FALSE;
    const BYTE *h = data + FILEHEADERSIZE;
    DWORD bitsOffset = Field32(data + 10);
    DWORD headerSize = Field32(h);
    LONG width = (LONG)Field32(h + 4);
    LONG height = (LONG)Field32(h + 8);
    WORD planes = Field16(h + 12);
    WORD bitCount = Field16(h + 14);
    DWORD compression = Field32(h + 16);
    DWORD colorsUsed = Field32(h + 32);

    if (headerSize != INFOHEADERSIZE || planes != 1 || compression != BI_RGB) return FALSE;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return FALSE;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return FALSE;

    DWORD maxColors = bitCount <= 8 ? (1u << bitCount) : 256u;
    DWORD colors = colorsUsed != 0 ? colorsUsed : (bitCount <= 8 ? maxColors : 0u);
    if (colors > maxColors) return FALSE;
    DWORD tableEnd = FILEHEADERSIZE + INFOHEADERSIZE + colors * 4u;
    if (tableEnd > size || bitsOffset < tableEnd || bitsOffset > size) return FALSE;

    uint64_t stride = ((uint64_t)width * bitCount + 31u) / 32u * 4u;
    if (stride * (uint64_t)height > (uint64_t)(size - bitsOffset)) return FALSE;

    if (picture != NULL) {
        std::memset(&picture->info, 0, sizeof picture->info);
        std::memcpy(&picture->info.bmiHeader, h, INFOHEADERSIZE);
        std::memcpy(picture->info.bmiColors, h + INFOHEADERSIZE, colors * 4u);
        picture->bits = data + bitsOffset;
        picture->width = (int)width;
        picture->height = (int)height;
    }
    return TRUE;
}

/* Opens the file for reading only: a picture file marked read-only is shown. */
LONG readFile(OFSTRUCT *record, void *buffer, WORD count, WORD *countRead, LONG offset)
{
    HFILE file = OpenFile(record->szPathName, record, OF_REOPEN | OF_READ);
    if (file == HFILE_ERROR) return 0;
    if (offset != -1 && _llseek(file, offset, 0) != offset) {
        _lclose(file);
        return 0;
    }
    UINT n = _lread(file, buffer, count);
    *countRead = n == (UINT)HFILE_ERROR ? 0 : (WORD)n;
    LONG position = _llseek(file, 0, 1);
    _lclose(file);
    return position;
}

/* Every paint finds, reads and frees the file again; whatever fails, the paint
   is still begun and ended so the request is not repeated. */
BOOL DrawSplash(HWND hwnd)
{
    PAINTSTRUCT ps;
    SPLASHPICTURE picture;
    BOOL valid = FALSE;
    HGLOBAL memory = NULL;
    BYTE *data = NULL;
    /* A style with no name in splashList shows only the box behind it. */
    WORD index = LOWORD(GetWindowLong(hwnd, GWL_STYLE));

    if (index < sizeof splashList / sizeof splashList[0]) {
        splashFilename = ExecutionPath + splashList[index];
        struct find_t found;
        /* Pictures of 64 KB and more are refused rather than read in part. */
        if (dos_findfirst(splashFilename.c_str(), A_NORMAL, &found) == 0 && found.size > 0 &&
            found.size <= SPLASHMAXSIZE) {
            memory = GlobalAlloc(GMEM_MOVEABLE, found.size);
            if (memory != NULL) data = (BYTE *)GlobalLock(memory);
            OFSTRUCT record;
            WORD got = 0;
            if (data != NULL && OpenFile(splashFilename.c_str(), &record, OF_EXIST) != HFILE_ERROR &&
                readFile(&record, data, (WORD)found.size, &got, 0) == (LONG)found.size && got == found.size)
                valid = CheckSplashPicture(data, found.size, &picture);
        }
    }

    HDC hdc = BeginPaint(hwnd, &ps);
    if (valid)
        SetDIBitsToDevice(hdc, 0, 0, picture.width, picture.height, 0, 0, 0, (UINT)picture.height, picture.bits,
                          (const BITMAPINFO *)&picture.info, DIB_RGB_COLORS);
    EndPaint(hwnd, &ps);

    if (data != NULL) GlobalUnlock(memory);
    if (memory != NULL) GlobalFree(memory);
    return TRUE;
}
