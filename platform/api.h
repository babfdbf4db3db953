/*
 * DESCRIPTION: The platform's face, as the program sees it. Types, constants and
 * functions of the windowing, drawing and system services the game calls, in the
 * C style and with the names of the 16-bit platform they stand in for; every
 * function does what the platform's documentation says of it and no more.
 * Implemented under platform/ (user, gdi, kernel). Nothing is here that nobody
 * uses, but not all of it is the program's: the messages, styles and codes the
 * layer's own controls answer with, a few functions that the layer's dialog
 * manager and the tests call to act and look as a user would (IsWindow,
 * EnableWindow, IsWindowEnabled, SetFocus, GetFocus, GetParent, SendMessage,
 * GetDlgItem, GetDlgItemText, SetTextColor, GetPixel), and the one-key
 * WritePrivateProfileString, which the tests call (the program writes its keys
 * with WritePrivateProfileKeys).
 */
#ifndef GEMLIFT_PLATFORM_API_H
#define GEMLIFT_PLATFORM_API_H

#include <cstddef>
#include <cstdint>

/* ------------------------------------------------------------------------ */
/* Basic types                                                              */
/* ------------------------------------------------------------------------ */

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef uint32_t WPARAM;
/* Wide enough for a pointer, as a far pointer fitted the 16-bit platform's LPARAM:
   EM_GETLINE hands the edit field the caller's buffer through it. */
typedef intptr_t LPARAM;
typedef int32_t LRESULT;
typedef uint16_t ATOM;
typedef DWORD COLORREF; /* 0x00BBGGRR */
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef int HFILE;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL nullptr
#endif
#define HFILE_ERROR (-1)

#define PASCAL
#define CALLBACK

/* Handles are opaque; each kind has its own type so they cannot be mixed up. */
typedef struct HWND__ *HWND;
typedef struct HDC__ *HDC;
typedef struct HINSTANCE__ *HINSTANCE;
typedef struct HMENU__ *HMENU;
typedef struct HACCEL__ *HACCEL;
typedef struct HCURSOR__ *HCURSOR;
typedef struct HICON__ *HICON;
typedef struct HGLOBAL__ *HGLOBAL;
typedef void *HGDIOBJ;
typedef struct HBITMAP__ *HBITMAP;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HPEN__ *HPEN;
typedef struct HRGN__ *HRGN;
typedef HINSTANCE HMODULE;
typedef HGLOBAL HANDLE;

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK *TIMERPROC)(HWND, UINT, UINT, DWORD);
typedef void *FARPROC;

#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKELPARAM(lo, hi) ((LPARAM)MAKELONG(lo, hi))
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

/* A resource named by number rather than by text, as the platform does it. */
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)((WORD)(i)))
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)

typedef struct tagPOINT {
    int x;
    int y;
} POINT;

typedef struct tagRECT {
    int left;
    int top;
    int right;
    int bottom;
} RECT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
} PAINTSTRUCT;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS;

typedef struct tagBITMAP {
    int bmType;
    int bmWidth;
    int bmHeight;
    int bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    void *bmBits;
} BITMAP;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

#define OFS_MAXPATHNAME 4096
typedef struct tagOFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    BYTE reserved[4];
    char szPathName[OFS_MAXPATHNAME];
} OFSTRUCT;

/* ------------------------------------------------------------------------ */
/* Messages                                                                 */
/* ------------------------------------------------------------------------ */

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SETCURSOR 0x0020
#define WM_NCHITTEST 0x0084
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_USER 0x0400

/* Button, edit and static control messages. */
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)
#define EM_GETLINE (WM_USER + 20)
#define EM_LIMITTEXT (WM_USER + 21)
#define DM_GETDEFID (WM_USER + 0)

#define SC_CLOSE 0xF060

/* WM_NCHITTEST results and WM_GETDLGCODE answers. */
#define HTTRANSPARENT (-1)
#define HTCLIENT 1
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

/* ------------------------------------------------------------------------ */
/* Styles                                                                   */
/* ------------------------------------------------------------------------ */

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

#define DS_MODALFRAME 0x80L

#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_GROUPBOX 0x07L
#define BS_AUTORADIOBUTTON 0x09L

#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L

#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L

#define GWL_STYLE (-16)
#define GWL_ID (-12)

#define CW_USEDEFAULT ((int)0x8000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_YESNO 0x0004
#define MB_ICONEXCLAMATION 0x0030

/* ------------------------------------------------------------------------ */
/* Resources, cursors, keys                                                 */
/* ------------------------------------------------------------------------ */

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

/* Accelerator flags. */
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

/* Virtual keys. Letters and digits are their upper-case ASCII codes. */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_F12 0x7B

/* ------------------------------------------------------------------------ */
/* Drawing                                                                  */
/* ------------------------------------------------------------------------ */

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

#define ALTERNATE 1
#define WINDING 2

#define OPAQUE 2
#define TRANSPARENT 1

#define SRCCOPY 0x00CC0020L
#define SRCPAINT 0x00EE0086L
#define SRCAND 0x008800C6L
#define SRCINVERT 0x00660046L
#define NOTSRCCOPY 0x00330008L
#define DSTINVERT 0x00550009L
#define PATCOPY 0x00F00021L
#define BLACKNESS 0x00000042L
#define WHITENESS 0x00FF0062L

#define DIB_RGB_COLORS 0
#define BI_RGB 0L

/* ------------------------------------------------------------------------ */
/* Files and memory                                                         */
/* ------------------------------------------------------------------------ */

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

/* One file found by a directory search. */
struct find_t {
    DWORD size;
    char name[256];
};
#define A_NORMAL 0x00

/* ------------------------------------------------------------------------ */
/* USER: windows, messages, timers, input, boxes                           */
/* ------------------------------------------------------------------------ */

ATOM RegisterClass(const WNDCLASS *wc);
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmdShow);
void UpdateWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus(void);
HWND GetParent(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LONG GetWindowLong(HWND hwnd, int index);
void GetClientRect(HWND hwnd, RECT *rect);
void GetWindowRect(HWND hwnd, RECT *rect);
void SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);

BOOL GetMessage(MSG *msg, HWND hwnd, UINT first, UINT last);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessage(const MSG *msg);

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG *msg);

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);

HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT *ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT *ps);
void InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase);

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
void MessageBeep(UINT type);

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
void EndDialog(HWND hDlg, int result);
HWND GetDlgItem(HWND hDlg, int id);
void SetDlgItemText(HWND hDlg, int id, LPCSTR text);
UINT GetDlgItemText(HWND hDlg, int id, LPSTR buffer, int size);
LRESULT SendDlgItemMessage(HWND hDlg, int id, UINT message, WPARAM wParam, LPARAM lParam);

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);

int wsprintf(LPSTR buffer, LPCSTR format, ...);

/* ------------------------------------------------------------------------ */
/* GDI: device contexts, objects, drawing                                   */
/* ------------------------------------------------------------------------ */

HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
int GetObject(HGDIOBJ object, int size, void *out);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HRGN CreatePolygonRgn(const POINT *points, int count, int fillMode);

int FillRect(HDC hdc, const RECT *rect, HBRUSH brush);
BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int destX, int destY, int width, int height, int srcX, int srcY, UINT startScan,
                      UINT scanLines, const void *bits, const BITMAPINFO *info, UINT colorUse);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
COLORREF GetNearestColor(HDC hdc, COLORREF color);
BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length);
DWORD MoveTo(HDC hdc, int x, int y);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
COLORREF GetPixel(HDC hdc, int x, int y);

/* ------------------------------------------------------------------------ */
/* KERNEL and runtime                                                       */
/* ------------------------------------------------------------------------ */

int GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size);
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size, LPCSTR fileName);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

HFILE OpenFile(LPCSTR fileName, OFSTRUCT *record, UINT mode);
UINT _lread(HFILE file, void *buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);

/* Fills found with the one ordinary file at path; returns 0 when found. */
unsigned dos_findfirst(LPCSTR path, unsigned attributes, struct find_t *found);

/* The runtime's calendar clock, time(NULL): seconds since 1970 (the backend's clock,
   so the headless one gives its virtual calendar). The game seeds its generator with it. */
LONG dos_time(void);

HGLOBAL GlobalAlloc(UINT flags, DWORD size);
void *GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);

LPSTR lstrcpy(LPSTR dest, LPCSTR src);
LPSTR lstrcat(LPSTR dest, LPCSTR src);
int lstrlen(LPCSTR text);
int lstrcmp(LPCSTR a, LPCSTR b);

/* ---- Settings file: lock, several keys, failures, place (platform/kernel/profile*.cpp, files_dirs.cpp) ----
   Not of the 16-bit platform: what a settings file shared by several running
   copies and other users, and a program installed where the user may not write,
   need on Linux. */

/* Exclusive lock of a settings file between processes: flock on the folder that
   holds it. Waits about two seconds for a lock another process holds (after one
   such wait in vain, later attempts of this process do not wait until one
   succeeds). Nests within one process (the profile writer takes it too); each
   LockProfile that returned TRUE needs one UnlockProfile. FALSE when the lock
   could not be had (nothing is held; GetProfileErrorText says why). On a file
   system that keeps no locks, TRUE without keeping others out. */
BOOL LockProfile(LPCSTR fileName);
void UnlockProfile(LPCSTR fileName);
/* WritePrivateProfileString for count keys of one section at once: all of them
   reach the file in one replacement, so no reader ever sees some of the new
   values without the others. FALSE when nothing was written. */
BOOL WritePrivateProfileKeys(LPCSTR section, const LPCSTR *keys, const LPCSTR *values, int count, LPCSTR fileName);
/* A settings file larger than this, in bytes, is refused: it reads as missing
   (every key its default) and is never written. No value is longer. */
#define PROFILE_MAX_SIZE 1048576
/* GetPrivateProfileString for count keys of one section, from one reading of
   the file, so the values are of one moment: buffers[i], of sizes[i] bytes,
   takes keys[i]'s value, or defaults[i] where the key is missing. FALSE when
   the file exists but was not read (larger than PROFILE_MAX_SIZE, not an
   ordinary file, unreadable): every buffer then holds its default, and
   GetProfileErrorText says why. */
BOOL GetPrivateProfileKeys(LPCSTR section, const LPCSTR *keys, const LPCSTR *defaults, const LPSTR *buffers,
                           const int *sizes, int count, LPCSTR fileName);
/* Why the last profile read, write or lock that failed failed, as a short sentence
   without its full stop ("No space left on device"). Returns its length; when
   that is size or more only size - 1 bytes were copied. */
int GetProfileErrorText(LPSTR buffer, int size);
/* Until fileName exists, its reads read origin instead, and its first write
   starts from origin's text: a settings file moved to another folder keeps what
   the old one held. A null origin forgets it. */
void SetProfileOrigin(LPCSTR fileName, LPCSTR origin);
/* TRUE when the user may create files in directory. */
BOOL CanWriteDirectory(LPCSTR directory);
/* TRUE in a build that keeps the settings file only in the user's settings
   directory, never beside the program, whoever runs it (the Debian package:
   nothing is written under /usr, even by root). */
BOOL SettingsInUserFolderOnly(void);
/* The user's settings directory, $XDG_CONFIG_HOME/gemlift/ or ~/.config/gemlift/,
   created as needed, with its trailing '/'. Returns the length of the path; when
   that is size or more only size - 1 bytes were copied. 0 when there is none,
   and GetProfileErrorText names the folder that could not be made and why. */
int GetUserConfigDirectory(LPSTR buffer, int size);

/* The program's entry, defined by the game and called by the platform's main. */
int PASCAL WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int cmdShow);

#endif
