/*
 * DESCRIPTION: Tests of the dialog manager, its controls and message boxes on the
 * headless backend: boxes opened over a main window of the test's own, driven by
 * keys and clicks from the idle hook while the box's modal loop waits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/internal/backend.h"
#include "platform/internal/instance.h"
#include "platform/internal/resource.h"
#include "platform/internal/wm.h"
#include "platform/testing/checks.h"
#include "platform/testing/headless.h"
#include "platform/user/user_internal.h"
#include "test_dialog_fixture.h"

using plat::kModAlt;
using plat::kModShift;
namespace hl = plat::headless;

namespace {

/* ------------------------------------------------------------------------ */
/* Fixture: a main window that logs what it hears, and a scripted idle hook  */
/* ------------------------------------------------------------------------ */

struct MainLog {
    int timers = 0;
    int paints = 0;
    std::vector<std::string> focus; /* "kill" and "set", in order */
};
// A window procedure gets no pointer to the test, so what it hears goes into an object of the
// whole file, which SetUp clears.
MainLog mainLog;

LRESULT CALLBACK TestMainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER: ++mainLog.timers; return 0;
    case WM_PAINT: {
        ++mainLog.paints;
        // BeginPaint marks the window as painted. Without the pair the paint would stay due, and
        // WM_PAINT would come again and again while a box waits.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFOCUS: mainLog.focus.push_back("set"); return 0;
    case WM_KILLFOCUS: mainLog.focus.push_back("kill"); return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

/* What the test's dialog procedures saw. */
struct BoxLog {
    std::vector<int> commands;
    int clicksOnBox = 0;
    // The backend's clock at WM_INITDIALOG, from which the timer test works out when the box has
    // to close.
    uint64_t openedUs = 0;
    std::string line;     /* the edit field's line 0 when the box was closed with OK */
    WORD lineBuffer = 64; /* the size EM_GETLINE is told */
    int limit = 0;        /* EM_LIMITTEXT for the edit field, 0 for none */
    int checkAtInit = 0;  /* the radio button checked by WM_INITDIALOG, 0 for none */
};
// Serves both ways: a test sets lineBuffer, limit and checkAtInit before it opens the box, and
// reads the rest after the box has closed. SetUp puts everything back to the defaults, so settings
// have to be made after it.
BoxLog boxLog;

/* Ends the box with 1 on OK and Cancel, as the game's boxes do. */
BOOL CALLBACK CloseOnOkProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        boxLog.openedUs = hl::now_us();
        if (boxLog.checkAtInit) SendDlgItemMessage(hDlg, boxLog.checkAtInit, BM_SETCHECK, 1, 0);
        if (boxLog.limit) SendDlgItemMessage(hDlg, 801, EM_LIMITTEXT, WPARAM(boxLog.limit), 0);
        // TRUE leaves the choice of the first focus to the dialog manager, which the keyboard
        // tests rely on.
        return TRUE;
    case WM_LBUTTONDOWN: ++boxLog.clicksOnBox; return TRUE;
    case WM_COMMAND:
        // Logged before anything is decided, so the last entry is the command that closed the box.
        // Commands of radio buttons and check boxes are logged too but close nothing.
        boxLog.commands.push_back(int(LOWORD(wParam)));
        if (wParam == IDOK || wParam == IDCANCEL) {
            // Only some boxes have the edit field 801, and its text must be fetched before
            // EndDialog, while the field still exists.
            if (wParam == IDOK && GetDlgItem(hDlg, 801) != nullptr) {
                char buffer[256];
                // EM_GETLINE reads the room it may use from the first WORD of the buffer and then
                // writes the text over it. It adds no terminator, so the line is taken by the
                // length returned.
                std::memcpy(buffer, &boxLog.lineBuffer, sizeof(WORD));
                LRESULT n = SendDlgItemMessage(hDlg, 801, EM_GETLINE, 0, LPARAM(buffer));
                boxLog.line.assign(buffer, size_t(n));
            }
            // OK and Cancel give the same result 1, so a test that has to tell them apart looks at
            // the logged commands.
            EndDialog(hDlg, 1);
        }
        return TRUE;
    }
    return FALSE;
}

/* The "Get ready..." kind: closes on its own timer and nothing else. */
BOOL CALLBACK TimerOnlyProc(HWND hDlg, UINT message, WPARAM, LPARAM)
{
    // WM_COMMAND is not handled, so Enter and Esc end in the FALSE at the bottom and leave the box
    // open.
    switch (message) {
    case WM_INITDIALOG:
        boxLog.openedUs = hl::now_us();
        SetTimer(hDlg, 1, 3000, nullptr);
        return TRUE;
    case WM_TIMER:
        // The timer would otherwise repeat every 3000 ms for as long as the window lives.
        KillTimer(hDlg, 1);
        EndDialog(hDlg, 1);
        return TRUE;
    }
    return FALSE;
}

/* A picture-like control class of the program's own, as the About box has. */
LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Tells the dialog manager that this is a static control, to be passed over when it looks for
    // one to take the focus.
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Makes the mouse see through the control, so a click on it reaches the box underneath, where
    // CloseOnOkProc counts it.
    case WM_NCHITTEST: return HTTRANSPARENT;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The resource table lasts for the whole process while SetUp runs for every test and often for
// every case, so a name already in the table is left alone. The first template under a name
// therefore stays.
void add_template(const plat::res::Dialog &d)
{
    auto &dialogs = plat::res::table().dialogs;
    for (auto &existing : dialogs)
        if (existing.name == d.name) return;
    dialogs.push_back(d);
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

void add_test_templates()
{
    plat::res::Dialog picture;
    // The test opens it as "TestPictureBox", so the lookup has to ignore case.
    picture.name = "TESTPICTUREBOX";
    picture.cx = 120;
    picture.cy = 60;
    picture.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    picture.caption = "Picture";
    picture.fontName = "Helv";
    picture.fontPoints = 8;
    // Neither control has WS_TABSTOP, so the opening focus has to be found in another way. The
    // picture's style word of 1 is there to be read back. The button's number 2 is IDCANCEL, so
    // pressing it closes the box as Esc does.
    picture.controls = {
        {0, "TESTPICTURE", "", 0, 0, 60, 40, kChild | 1},
        {2, "BUTTON", "&Continue", 70, 10, 42, 16, kChild | WS_GROUP},
    };
    add_template(picture);

    plat::res::Dialog wide;
    wide.name = "TESTWIDEEDIT";
    wide.cx = 150;
    wide.cy = 50;
    wide.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    wide.caption = "Scrolling";
    wide.fontName = "Helv";
    wide.fontPoints = 8;
    // The field is only 40 units wide, far too narrow for the sixty letters typed into it, so they
    // fit only because ES_AUTOHSCROLL lets the text scroll.
    wide.controls = {
        {801, "EDIT", "", 10, 10, 40, 13, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {1, "BUTTON", "&OK", 60, 30, 40, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    };
    add_template(wide);
}

// Input is queued before a box is opened: key, type, click_item, then and let_time_pass add steps,
// and the steps run one by one while dialog or message_box waits inside the box's loop. What has
// to be seen while the box is open must therefore be recorded in a then step, because the code
// after the call runs when the box has gone.
class DialogTest : public dialogtest::BoxFixture {
public:
    // The tests also call this themselves between cases, to begin each with empty logs and a new
    // main window.
    void SetUp() override
    {
        mainLog = MainLog{};
        boxLog = BoxLog{};
        open_main("DialogTestMain", TestMainProc, WHITE_BRUSH);
        add_test_templates();
        WNDCLASS pic{};
        pic.lpfnWndProc = PictureProc;
        pic.hInstance = plat::program_instance();
        pic.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        pic.lpszClassName = "TESTPICTURE";
        RegisterClass(&pic);
        // Opening the main window gives it the focus, which it logs. Cleared last, the log holds
        // only what the boxes cause.
        mainLog.focus.clear();
    }

    void click_item(int id, int x = 4, int y = 4)
    {
        // The control is looked up when the step runs, since no box exists yet when it is queued.
        // The numbers are captured by value because this call has long returned by then.
        then([id, x, y] { hl::click(GetDlgItem(box(), id), x, y); });
    }
    // Gives 0 when nothing has the focus or when a window without a parent has it. The cast to
    // short keeps the sign of a 16-bit number: 0xFFFF comes out as -1 and not as 65535.
    static int focus_id()
    {
        HWND f = GetFocus();
        return f != nullptr && GetParent(f) != nullptr ? int(short(GetWindowLong(f, GWL_ID))) : 0;
    }

    // Returns when the box has closed. If the steps run out first, ScriptEnded comes up through
    // the box's loop; it is turned into a failure naming the box and a result that no procedure
    // here gives, so that the test goes on instead of hanging.
    int dialog(LPCSTR name, DLGPROC proc = CloseOnOkProc)
    {
        try {
            return DialogBox(plat::program_instance(), name, main, proc);
        } catch (const hl::ScriptEnded &) {
            ADD_FAILURE() << "the box " << name << " was still open when the script ran out";
            return -999;
        }
    }
    int message_box(LPCSTR text, UINT type)
    {
        try {
            return MessageBox(main, text, "Gemlift", type);
        } catch (const hl::ScriptEnded &) {
            ADD_FAILURE() << "the message box was still open when the script ran out";
            return -999;
        }
    }
};

/* ------------------------------------------------------------------------ */
/* Opening and closing                                                       */
/* ------------------------------------------------------------------------ */

struct CloseCase {
    const char *how;
    // Only queues the input; the box is opened afterwards by the loop over the cases.
    std::function<void(DialogTest &)> act;
    int command; /* what the procedure hears */
};

TEST_F(DialogTest, EscEnterTheButtonAndItsMnemonicAllCloseTheStoryBoxWithResultOne)
{
    // The letter O works without Alt because the focus is on a button, which has no use for
    // letters. In the box with the edit field the same letter is text.
    std::vector<CloseCase> cases = {
        {"Esc", [](DialogTest &t) { t.key(VK_ESCAPE); }, IDCANCEL},
        {"Enter", [](DialogTest &t) { t.key(VK_RETURN); }, IDOK},
        {"a click on OK", [](DialogTest &t) { t.click_item(IDOK, 10, 10); }, IDOK},
        {"Space on the focused button", [](DialogTest &t) { t.key(VK_SPACE); }, IDOK},
        {"Alt+O", [](DialogTest &t) { t.key('O', kModAlt); }, IDOK},
        {"the letter O alone", [](DialogTest &t) { t.key('O'); }, IDOK},
        {"Alt+F4", [](DialogTest &t) { t.key(VK_F4, kModAlt); }, IDCANCEL},
    };
    for (auto &c : cases) {
        SetUp();
        c.act(*this);
        // The result is 1 on every way out, so the last command is what tells Esc and Alt+F4 from
        // the rest.
        EXPECT_EQ(dialog("StoryBox"), 1) << c.how;
        ASSERT_FALSE(boxLog.commands.empty()) << c.how;
        EXPECT_EQ(boxLog.commands.back(), c.command) << c.how;
        EXPECT_EQ(hl::windows().size(), 1u) << c.how << ": the box is gone";
    }
}

TEST_F(DialogTest, WhileABoxIsOpenItsOwnerIsDisabledAndListedUnderIt)
{
    std::vector<hl::WindowInfo> seen;
    BOOL mainEnabled = TRUE;
    // The step may refer to the local variables because it runs inside the call of dialog below,
    // while they still exist.
    then([&] {
        seen = hl::windows();
        mainEnabled = IsWindowEnabled(main);
    });
    key(VK_ESCAPE);
    EXPECT_EQ(dialog("StoryBox"), 1);
    // The list runs from the front window to the back, so the box is at 0 and the disabled owner
    // at 1.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, "dialog");
    EXPECT_EQ(seen[0].title, "Gemlift - Our Story");
    EXPECT_TRUE(seen[0].focus);
    ASSERT_EQ(seen[0].texts.size(), 4u);
    EXPECT_EQ(seen[0].texts[3], "&OK");
    EXPECT_EQ(seen[1].kind, "main");
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetFocus(), main);
}

TEST_F(DialogTest, OpeningTakesTheFocusFromTheOwnerAndClosingGivesItBack)
{
    std::vector<std::string> whileOpen;
    // Copied while the box is open, as the log has grown by the "set" of the closing once dialog
    // returns.
    then([&] { whileOpen = mainLog.focus; });
    key(VK_RETURN);
    dialog("StoryBox");
    EXPECT_EQ(whileOpen, std::vector<std::string>{"kill"});
    EXPECT_EQ(mainLog.focus, (std::vector<std::string>{"kill", "set"}));
}

TEST_F(DialogTest, AMissingTemplateGivesMinusOneAndShowsNothing)
{
    EXPECT_EQ(dialog("NoSuchBox"), -1);
    EXPECT_EQ(dialog(MAKEINTRESOURCE(4321)), -1);
    EXPECT_EQ(hl::windows().size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(main));
    // The owner heard nothing of the focus, so the failure came before the owner was touched.
    EXPECT_TRUE(mainLog.focus.empty());
}

TEST_F(DialogTest, NumberedTemplatesOpenByTheirNumber)
{
    std::string title;
    then([&] { title = hl::windows().front().title; });
    key(VK_ESCAPE);
    EXPECT_EQ(dialog(MAKEINTRESOURCE(400)), 1);
    EXPECT_EQ(title, "Gemlift Options");
}

TEST_F(DialogTest, AQuitSeenByTheBoxEndsItAndReachesTheOuterLoop)
{
    // The box's loop takes the quit first. It has to end the box and post the quit again, or the
    // program's outer loop would wait for ever. The result IDCANCEL is 2 and not the procedure's
    // 1, which shows that the loop ended the box and not the procedure.
    then([] { PostQuitMessage(7); });
    EXPECT_EQ(dialog("StoryBox"), IDCANCEL);
    EXPECT_EQ(hl::windows().size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(main));
    MSG msg{};
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(DialogTest, ABoxIsPlacedByDialogUnitsOfItsFontFromTheOwnersClientOrigin)
{
    struct Case {
        LPCSTR name;
        const char *what;
        // A unit is a quarter of the font's base width across and an eighth of its height down.
        // With 6 x 13 that is 1.5 and 1.625 pixels, so sizes come out as fractions: 3 units across
        // are 4.5 pixels, which is why rounding matters.
        int x, y, cx, cy; /* pixels of the client area, from the owner's client origin */
    };
    /* The system font has 8 x 16 base units, 2 pixels a unit each way; 8-point
       "MS Sans Serif" 6 x 13, converted with rounding. */
    std::vector<Case> cases = {
        {"StoryBox", "StoryBox", 56, 0, 362, 208},
        {"WaitBox", "WaitBox", 182, 90, 110, 38},
        {MAKEINTRESOURCE(400), "the options box", 9, 29, 209, 184},
    };
    for (auto &c : cases) {
        SetUp();
        RECT client{};
        POINT ownerOrigin{}, boxOrigin{};
        then([&] {
            GetClientRect(box(), &client);
            // Both origins are taken in the same step and subtracted below, so it does not matter
            // where the main window stands on the screen.
            ownerOrigin = plat::wm::client_origin_on_screen(main);
            boxOrigin = plat::wm::client_origin_on_screen(box());
        });
        key(VK_RETURN);
        // WaitBox has no button, yet Enter closes it here, because this procedure acts on the IDOK
        // that Enter sends when there is no default button.
        dialog(c.name);
        EXPECT_EQ(boxOrigin.x - ownerOrigin.x, c.x) << c.what;
        EXPECT_EQ(boxOrigin.y - ownerOrigin.y, c.y) << c.what;
        EXPECT_EQ(client.right, c.cx) << c.what;
        EXPECT_EQ(client.bottom, c.cy) << c.what;
    }
}

TEST_F(DialogTest, ABoxThatWouldReachPastTheVisibleAreaIsKeptInside)
{
    /* The options box's window rectangle, as placed from its template, is
       measured first; then visible areas around it, from that rectangle. */
    RECT placed{};
    then([&] { GetWindowRect(box(), &placed); });
    key(VK_RETURN);
    dialog(MAKEINTRESOURCE(400));
    // Taken from the first opening, so the cases hold for any font or frame width: they are all
    // offsets from this rectangle.
    const int w = placed.right - placed.left, h = placed.bottom - placed.top;
    struct Case {
        RECT area;
        int left, top;
        const char *what;
    } cases[] = {
        {RECT{0, 0, 0, 0}, placed.left, placed.top, "no visible area: where the template puts it"},
        {RECT{placed.left - 50, placed.top - 50, placed.right + 50, placed.bottom + 50}, placed.left, placed.top,
         "wholly inside: where the template puts it"},
        {RECT{placed.left - 50, placed.top - 50, placed.right + 50, placed.bottom - 30}, placed.left, placed.top - 30,
         "past the bottom: moved up"},
        {RECT{placed.left - 50, placed.top - 50, placed.right - 20, placed.bottom}, placed.left - 20, placed.top,
         "past the right: moved left"},
        {RECT{placed.left + 10, placed.top + 5, placed.right + 50, placed.bottom + 50}, placed.left + 10,
         placed.top + 5, "past the top-left: moved in"},
        {RECT{placed.left, placed.top + 10, placed.right, placed.top + 10 + h / 2}, placed.left, placed.top + 10,
         "taller than the area: its caption at the area's top"},
    };
    for (const Case &c : cases) {
        SetUp();
        // Has to come before the box opens, since that is when its place is chosen.
        hl::set_work_area(c.area);
        RECT r{};
        then([&] { GetWindowRect(box(), &r); });
        key(VK_RETURN);
        dialog(MAKEINTRESOURCE(400));
        EXPECT_EQ(r.left, c.left) << c.what;
        EXPECT_EQ(r.top, c.top) << c.what;
        EXPECT_EQ(r.right - r.left, w) << c.what << ": the same size";
        EXPECT_EQ(r.bottom - r.top, h) << c.what << ": the same size";
    }
}

/* ------------------------------------------------------------------------ */
/* Timers and paints while a box is open                                     */
/* ------------------------------------------------------------------------ */

TEST_F(DialogTest, ABoxTimerOf3000MsClosesAtTheFirstTickAtOrAfterItAndEnterAndEscDoNothing)
{
    // The timer asks for 5 ms but can only fire once a tick, about every 55 ms. In the 3000 ms of
    // the box that is some 54 times, hence the 50 expected below.
    SetTimer(main, 0, 5, nullptr);
    hl::set_now_us(1000000); /* open between two ticks */
    key(VK_RETURN);
    key(VK_ESCAPE);
    key(' ');
    then([] { hl::click(box(), 5, 5); });
    int paintsBefore = 0;
    then([&] {
        paintsBefore = mainLog.paints;
        // Makes a paint of the main window due while the box is open; the box's loop has to
        // deliver it.
        InvalidateRect(main, nullptr, TRUE);
    });
    // The steps have to last beyond the 3000 ms, or the script would run out with the box still
    // open.
    let_time_pass(200);
    EXPECT_EQ(dialog("WaitBox", TimerOnlyProc), 1);

    const uint64_t tick = 54925;
    uint64_t due = boxLog.openedUs + 3000000;
    // Rounds up to a whole tick. Due at 4000000, the division gives 73, and 73 x 54925 is 4009525;
    // the tick before, at 3954600, would be too early.
    uint64_t expected = (due + tick - 1) / tick * tick;
    EXPECT_EQ(boxLog.openedUs, 1000000u);
    EXPECT_EQ(hl::now_us(), expected) << "closed at the first tick at or after 3000 ms, not before";
    EXPECT_GE(mainLog.timers, 50) << "the main window's timer kept running";
    EXPECT_GT(mainLog.paints, paintsBefore) << "the main window kept painting";
    EXPECT_EQ(hl::windows().size(), 1u);
}

/* ------------------------------------------------------------------------ */
/* The keyboard: Tab, groups, mnemonics                                      */
/* ------------------------------------------------------------------------ */

TEST_F(DialogTest, TabAndShiftTabWalkTheTabStopsOfTheOptionsBox)
{
    boxLog.checkAtInit = 402;
    struct Step {
        int vk;
        unsigned mods;
        int focus; /* expected afterwards */
    };
    /* The box opens on its first tab stop, "&Beginner", though "&Intermediate" is
       checked; the radio group is one tab stop, entered by Tab at its checked button. */
    std::vector<Step> walk = {
        {VK_TAB, 0, 404},
        {VK_TAB, 0, IDOK},
        {VK_TAB, 0, IDCANCEL},
        {VK_TAB, 0, 402},
        {VK_TAB, kModShift, IDCANCEL},
        {VK_TAB, kModShift, IDOK},
        {VK_TAB, kModShift, 404},
        {VK_TAB, kModShift, 402},
    };
    int initial = 0;
    std::vector<int> seen;
    then([&] { initial = focus_id(); });
    for (auto &s : walk) {
        key(s.vk, s.mods);
        // One recording step follows each key, so seen[i] belongs to walk[i].
        then([&] { seen.push_back(focus_id()); });
    }
    key(VK_ESCAPE);
    dialog(MAKEINTRESOURCE(400));
    EXPECT_EQ(initial, 401);
    ASSERT_EQ(seen.size(), walk.size());
    for (size_t i = 0; i < walk.size(); ++i)
        EXPECT_EQ(seen[i], walk[i].focus) << "after key " << i + 1 << (walk[i].mods ? " (Shift+Tab)" : " (Tab)");
}

TEST_F(DialogTest, RadioButtonsKeepOneCheckedWhetherClickedArrowedOrChosenByMnemonic)
{
    boxLog.checkAtInit = 402;
    struct Step {
        const char *what;
        std::function<void(DialogTest &)> act;
        int checked; /* the one radio button checked afterwards */
    };
    /* The focus starts on "&Beginner" (the first tab stop), not on the checked one. */
    std::vector<Step> script = {
        {"Down", [](DialogTest &t) { t.key(VK_DOWN); }, 402},
        {"Down again", [](DialogTest &t) { t.key(VK_DOWN); }, 403},
        {"Up", [](DialogTest &t) { t.key(VK_UP); }, 402},
        {"Left", [](DialogTest &t) { t.key(VK_LEFT); }, 401},
        {"a click on Expert", [](DialogTest &t) { t.click_item(403, 3, 5); }, 403},
        {"Alt+I", [](DialogTest &t) { t.key('I', kModAlt); }, 402},
        {"the letter B", [](DialogTest &t) { t.key('B'); }, 401},
        {"Right", [](DialogTest &t) { t.key(VK_RIGHT); }, 402},
    };
    std::vector<std::vector<int>> states;
    std::vector<int> focusAfter;
    for (auto &s : script) {
        s.act(*this);
        then([&] {
            // All three buttons are asked and not only the expected one, so two checked at once
            // would show, as would none.
            std::vector<int> checked;
            for (int id : {401, 402, 403})
                if (SendDlgItemMessage(box(), id, BM_GETCHECK, 0, 0)) checked.push_back(id);
            states.push_back(checked);
            focusAfter.push_back(focus_id());
        });
    }
    key(VK_ESCAPE);
    dialog(MAKEINTRESOURCE(400));
    ASSERT_EQ(states.size(), script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        EXPECT_EQ(states[i], std::vector<int>{script[i].checked}) << "after " << script[i].what;
        EXPECT_EQ(focusAfter[i], script[i].checked) << "focus after " << script[i].what;
    }
}

TEST_F(DialogTest, TheCheckBoxFlipsByClickSpaceAndMnemonic)
{
    std::vector<LRESULT> states;
    // Refers to the local list, and is itself copied into each step that uses it.
    auto record = [&] { states.push_back(SendDlgItemMessage(box(), 404, BM_GETCHECK, 0, 0)); };
    click_item(404, 3, 5);
    then(record);
    key(VK_SPACE); /* the click gave it the focus */
    then(record);
    key('P', kModAlt);
    then(record);
    // Sets the state by message and not by input, to see that the program can clear what the
    // mnemonic has just checked.
    then([] { SendDlgItemMessage(box(), 404, BM_SETCHECK, 0, 0); });
    then(record);
    key(VK_ESCAPE);
    dialog(MAKEINTRESOURCE(400));
    EXPECT_EQ(states, (std::vector<LRESULT>{1, 0, 1, 0}));
}

TEST_F(DialogTest, EnterGoesToTheFocusedPushButtonElseTheDefaultOne)
{
    key(VK_TAB); /* 401 -> 404 */
    // The focus is on a check box, which is no push button, so Enter falls to the default button,
    // OK.
    key(VK_RETURN);
    EXPECT_EQ(dialog(MAKEINTRESOURCE(400)), 1);
    ASSERT_FALSE(boxLog.commands.empty());
    EXPECT_EQ(boxLog.commands.back(), IDOK);

    // Clears the logged commands as well; the check below would otherwise look at a log that still
    // holds the first box's OK.
    SetUp();
    key(VK_TAB, kModShift); /* 401 -> Cancel */
    key(VK_RETURN);
    dialog(MAKEINTRESOURCE(400));
    ASSERT_FALSE(boxLog.commands.empty());
    EXPECT_EQ(boxLog.commands.back(), IDCANCEL);
}

TEST_F(DialogTest, APictureControlNeverTakesTheFocusAndLetsClicksThroughToTheBox)
{
    int initial = 0, afterTab = 0;
    LONG style = 0;
    then([&] {
        initial = focus_id();
        // Read inside the step because the control is gone once the box closes.
        style = GetWindowLong(GetDlgItem(box(), 0), GWL_STYLE);
    });
    key(VK_TAB);
    then([&] { afterTab = focus_id(); });
    then([] { hl::click(GetDlgItem(box(), 0), 10, 10); });
    key(VK_ESCAPE);
    dialog("TestPictureBox");
    EXPECT_EQ(initial, 2) << "no tab stop: the first control that can hold the focus";
    EXPECT_EQ(afterTab, 2);
    // WS_CHILD and WS_VISIBLE lie in the upper half of the style, so the mask leaves only the word
    // that the control's class gives a meaning to.
    EXPECT_EQ(style & 0xFFFF, 1) << "the class's own style word is kept";
    EXPECT_EQ(boxLog.clicksOnBox, 1);
}

/* ------------------------------------------------------------------------ */
/* The edit field                                                            */
/* ------------------------------------------------------------------------ */

struct EditCase {
    const char *what;
    // Run in order before the box opens; each one queues its own input.
    std::vector<std::function<void(DialogTest &)>> acts;
    // The bytes the field should hold, in Windows-1252, while the input is typed in UTF-8.
    std::string expected;
    int limit = 0;
};

TEST_F(DialogTest, TheEditFieldTypesAtItsCaretAndEditsWithItsKeys)
{
    // These two hide the fixture's functions of the same names: they return an action to be put
    // into the table instead of queueing the input at once.
    auto type = [](const char *s) { return [s](DialogTest &t) { t.type(s); }; };
    auto key = [](int vk) { return [vk](DialogTest &t) { t.key(vk); }; };
    // Counts are in characters and not in typed bytes: the six bytes of the ñ and € row become
    // three in the field, and a limit of 3 lets three of four é through although they came as six
    // bytes. Some literals are split because a hex escape would swallow a following a, b or c as
    // another digit.
    std::vector<EditCase> cases = {
        {"typing", {type("Ann Lee")}, "Ann Lee"},
        {"letters of the buttons' mnemonics are text here", {type("oc")}, "oc"},
        {"Home then typing", {type("abc"), key(VK_HOME), type("X")}, "Xabc"},
        {"Backspace", {type("abc"), key(VK_BACK)}, "ab"},
        {"Backspace at the start", {type("abc"), key(VK_HOME), key(VK_BACK)}, "abc"},
        {"Delete", {type("abc"), key(VK_HOME), key(VK_DELETE)}, "bc"},
        {"Delete at the end", {type("abc"), key(VK_DELETE)}, "abc"},
        {"Left then typing", {type("abc"), key(VK_LEFT), key(VK_LEFT), type("X")}, "aXbc"},
        {"Right then typing", {type("abc"), key(VK_HOME), key(VK_RIGHT), type("X")}, "aXbc"},
        {"End then typing", {type("abc"), key(VK_HOME), key(VK_END), type("X")}, "abcX"},
        {"typed UTF-8 arrives in Windows-1252", {type("n\xC3\xB1\xE2\x82\xAC")}, "n\xF1\x80"},
        {"Left and Backspace take one character", {type("n\xC3\xB1\xE2\x82\xAC"), key(VK_LEFT), key(VK_BACK)}, "n\x80"},
        {"Delete takes one character",
         {type("\xC3\xA9"
               "a"),
          key(VK_HOME), key(VK_DELETE)},
         "a"},
        {"characters the code page lacks are refused",
         {type("a\xE6\xBC\xA2"
               "b\xF0\x9F\x92\x8E"
               "c")},
         "abc"},
        {"the limit counts characters", {type("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")}, "\xE9\xE9\xE9", 3},
        {"the limit refuses further typing", {type("abcdefg")}, "abcde", 5},
    };
    for (auto &c : cases) {
        SetUp();
        // After SetUp, which clears it, and before the box opens, since WM_INITDIALOG passes it to
        // the field.
        boxLog.limit = c.limit;
        for (auto &a : c.acts) a(*this);
        // The first call makes the action, the second one queues it.
        key(VK_RETURN)(*this);
        EXPECT_EQ(dialog(MAKEINTRESOURCE(800)), 1) << c.what;
        EXPECT_EQ(boxLog.line, c.expected) << c.what;
    }
}

TEST_F(DialogTest, WithoutAutoScrollTheFieldRefusesTextWiderThanItself)
{
    type(std::string(60, 'W'));
    key(VK_RETURN);
    dialog(MAKEINTRESOURCE(800));
    // How many letters fit depends on the font and the field, so only the limits are checked: some
    // went in, and not all of them.
    EXPECT_GT(boxLog.line.size(), 3u);
    EXPECT_LT(boxLog.line.size(), 60u);
    EXPECT_EQ(boxLog.line, std::string(boxLog.line.size(), 'W'));

    SetUp();
    type(std::string(60, 'W'));
    key(VK_RETURN);
    dialog("TestWideEdit");
    EXPECT_EQ(boxLog.line, std::string(60, 'W')) << "with ES_AUTOHSCROLL the text scrolls instead";
}

TEST_F(DialogTest, ACharacterTheCodePageLacksIsRefusedWithTheBeep)
{
    int beeps = 0;
    // The counter may already stand above zero, so its value is kept here and subtracted after the
    // typing.
    then([&] { beeps = hl::beep_count(); });
    type("Zo\xC3\xAB\xE6\xBC\xA2");
    then([&] { beeps = hl::beep_count() - beeps; });
    key(VK_RETURN);
    dialog(MAKEINTRESOURCE(800));
    EXPECT_EQ(boxLog.line, "Zo\xEB");
    EXPECT_EQ(beeps, 1) << "one beep for the one character refused";
}

TEST_F(DialogTest, GetLineCopiesUpToTheBufferSize)
{
    struct Case {
        WORD size;
        std::string expected;
    };
    /* "ñé€", typed in UTF-8: a byte each in the field. */
    std::vector<Case> cases = {{64, "\xF1\xE9\x80"}, {2, "\xF1\xE9"}, {1, "\xF1"}, {0, ""}};
    for (auto &c : cases) {
        SetUp();
        boxLog.lineBuffer = c.size;
        type("\xC3\xB1\xC3\xA9\xE2\x82\xAC");
        key(VK_RETURN);
        dialog(MAKEINTRESOURCE(800));
        EXPECT_EQ(boxLog.line, c.expected) << "buffer of " << c.size << " bytes";
    }
}

TEST_F(DialogTest, AClickInTheEditFieldPutsTheCaretThere)
{
    type("abcdef");
    click_item(801, 3, 5); /* the left margin: before the first character */
    // Typing left the caret at the end, so without the click this would give "abcdefX".
    type("X");
    key(VK_RETURN);
    dialog(MAKEINTRESOURCE(800));
    EXPECT_EQ(boxLog.line, "Xabcdef");
}

TEST_F(DialogTest, SetAndGetDlgItemTextReachTheControls)
{
    std::string got;
    UINT length = 0;
    then([&] {
        SetDlgItemText(box(), 802, "12300");
        SetDlgItemText(box(), 801, "Preset");
        char buffer[8];
        // The length returned leaves out the terminator: 5 for "12300", which fits the 8 bytes
        // together with it.
        length = GetDlgItemText(box(), 802, buffer, sizeof buffer);
        got = buffer;
    });
    type("!");
    key(VK_RETURN);
    dialog(MAKEINTRESOURCE(800));
    EXPECT_EQ(got, "12300");
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(boxLog.line, "!Preset") << "a text the program sets puts the caret at its start";
}

/* ------------------------------------------------------------------------ */
/* Message boxes                                                             */
/* ------------------------------------------------------------------------ */

struct AnswerCase {
    const char *how;
    std::function<void(DialogTest &)> act;
    int answer;
};

TEST_F(DialogTest, PlayAgainIsAnsweredByYNEnterTabAndClicksAndEscDoesNothing)
{
    // A Yes/No box has no Cancel for Esc to choose. The row with Esc followed by N shows that the
    // box was still open and took the next key. Tab and Right both go from Yes, which has the
    // focus at first, to No.
    std::vector<AnswerCase> cases = {
        {"Y", [](DialogTest &t) { t.key('Y'); }, IDYES},
        {"N", [](DialogTest &t) { t.key('N'); }, IDNO},
        {"Alt+N", [](DialogTest &t) { t.key('N', kModAlt); }, IDNO},
        {"Enter takes the default, Yes", [](DialogTest &t) { t.key(VK_RETURN); }, IDYES},
        {"Tab then Enter",
         [](DialogTest &t) {
             t.key(VK_TAB);
             t.key(VK_RETURN);
         },
         IDNO},
        {"Right then Space",
         [](DialogTest &t) {
             t.key(VK_RIGHT);
             t.key(VK_SPACE);
         },
         IDNO},
        {"Esc does nothing, then N",
         [](DialogTest &t) {
             t.key(VK_ESCAPE);
             t.key('N');
         },
         IDNO},
        {"a click on Yes", [](DialogTest &t) { t.click_item(IDYES, 20, 10); }, IDYES},
        {"a click on No", [](DialogTest &t) { t.click_item(IDNO, 20, 10); }, IDNO},
    };
    for (auto &c : cases) {
        SetUp();
        c.act(*this);
        EXPECT_EQ(message_box("Play again?", MB_YESNO), c.answer) << c.how;
        EXPECT_EQ(hl::windows().size(), 1u) << c.how;
        // The focus has to be back with the owner, or the keys that follow would reach no window
        // of the game.
        EXPECT_EQ(GetFocus(), main) << c.how;
    }
}

TEST_F(DialogTest, AnOkBoxAnswersOkToEnterAndEscAndAnOkCancelBoxCancelsOnEsc)
{
    // Esc on a box with only OK answers IDOK, as there is nothing else to answer; with a Cancel
    // button it answers IDCANCEL.
    std::vector<std::pair<UINT, int>> cases = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}};
    for (auto &[type, answer] : cases) {
        SetUp();
        key(VK_ESCAPE);
        EXPECT_EQ(message_box("Congratulations!", type), answer) << "Esc, type " << type;
        SetUp();
        key(VK_RETURN);
        EXPECT_EQ(message_box("Congratulations!", type), IDOK) << "Enter, type " << type;
    }
}

TEST_F(DialogTest, AMessageBoxListsItsTextThenItsButtonsAndSitsOverItsOwner)
{
    hl::WindowInfo info;
    RECT boxRect{}, mainRect{};
    then([&] {
        info = hl::windows().front();
        GetWindowRect(box(), &boxRect);
        GetWindowRect(main, &mainRect);
    });
    // Queued after the measuring step, because it closes the box.
    key('N');
    message_box("Trade in all your jewels for nine lives?", MB_YESNO);
    EXPECT_EQ(info.kind, "message");
    EXPECT_EQ(info.title, "Gemlift");
    EXPECT_EQ(info.texts, (std::vector<std::string>{"Trade in all your jewels for nine lives?", "&Yes", "&No"}));
    // The middle may be one pixel off, since halving an odd width or height rounds.
    EXPECT_NEAR((boxRect.left + boxRect.right) / 2, (mainRect.left + mainRect.right) / 2, 1);
    EXPECT_NEAR((boxRect.top + boxRect.bottom) / 2, (mainRect.top + mainRect.bottom) / 2, 1);
}

/* A backend with a screen reader to tell (the browser's page, whose canvas has
   no words) is told what a box says as it opens, each text as it reads: the
   mnemonics' ampersands out of the buttons and the box's statics, a message's
   text (which marks no mnemonic) as it is. */
TEST_F(DialogTest, AShownBoxTellsTheBackendItsWordsAsTheyRead)
{
    struct Case {
        const char *what;
        std::function<void(DialogTest &)> open;
        // The story closes with Esc, but the message box is of the Yes/No kind, which Esc leaves
        // open, so it gets N.
        int closeKey;
        plat::WindowWords words;
    } cases[] = {
        {"a message box",
         [](DialogTest &t) { t.message_box("Fish && chips: play again?", MB_YESNO); },
         'N',
         {"Gemlift", {"Fish && chips: play again?"}, {"Yes", "No"}}},
        {"the story",
         [](DialogTest &t) { t.dialog("StoryBox"); },
         VK_ESCAPE,
         {"Gemlift - Our Story",
          {"The National Museum is in a tissy.  The country's jewel collection has been stolen and scattered all "
           "over creation.",
           "Your mission is to travel to far away places and steal back the jewels from their unrightful owners.",
           "As you leave your mother wishes you well and reminds you to be careful."},
          {"OK"}}},
    };
    for (const Case &c : cases) {
        SetUp();
        plat::WindowWords told;
        // Asked for while the box is open, as its window is needed for the question.
        then([&] { told = hl::words_told(box()); });
        key(c.closeKey);
        c.open(*this);
        EXPECT_EQ(told.title, c.words.title) << c.what;
        EXPECT_EQ(told.texts, c.words.texts) << c.what;
        EXPECT_EQ(told.buttons, c.words.buttons) << c.what;
    }
}

/* Text drawn with TextOut on a window is told with where it starts in the
   window's surface. */
TEST_F(DialogTest, TextDrawnOnAWindowIsToldTheBackend)
{
    HDC dc = GetDC(main);
    TextOut(dc, 10, 5, "3 men", 5);
    ReleaseDC(main, dc);
    const std::vector<hl::TextDrawn> drawn = hl::texts_drawn(main);
    ASSERT_EQ(drawn.size(), 1u);
    int x = 0, y = 0;
    plat::NativeId window = 0;
    // Starting from 0, 0 the call turns the two numbers into the client area's origin within the
    // surface. The text drawn at 10, 5 is therefore expected at that origin plus 10 and 5.
    ASSERT_TRUE(plat::wm::client_to_surface(main, x, y, window));
    EXPECT_EQ(drawn[0].x, x + 10);
    EXPECT_EQ(drawn[0].y, y + 5);
    EXPECT_EQ(drawn[0].text, "3 men");
}

TEST_F(DialogTest, AMessageBoxKeepsItsLineBreaksAndFitsItsLongestLine)
{
    // Six lines, of which the fifth is empty. It has to count as a line all the same, or the box
    // would come out one line short.
    const char *passage = "The kingdom of heaven is like a merchant looking for fine jewels.\r\n"
                          "When he found one of great value, he went away and sold everything\r\n"
                          "and bought it.\r\n"
                          "                                                 -- Matt. 13:45-46\r\n"
                          "\r\n"
                          "                   Congratulations!  You found the jewel of great price.";
    // The first box, with one line, is the measure for the second, so margins and button drop out
    // of the comparison. Five more lines at 16 pixels make at least 80 pixels of extra height.
    RECT oneLine{}, sixLines{};
    then([&] { GetClientRect(box(), &oneLine); });
    key(VK_RETURN);
    message_box("Play again?", MB_OK);
    then([&] { GetClientRect(box(), &sixLines); });
    key(VK_RETURN);
    message_box(passage, MB_OK);
    EXPECT_GE(sixLines.bottom - oneLine.bottom, 5 * 16) << "five more lines of the system font";
    EXPECT_GT(sixLines.right, oneLine.right);
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Boxes within boxes, and a script that ends inside one                     */
/* ------------------------------------------------------------------------ */

namespace {

/* As the options box does: its OK ends it and then starts what opens the next box. */
BOOL CALLBACK OpensWaitBoxOnOkProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && wParam == IDOK) {
        // Only marks the box as ended, and the procedure runs on. The next box has a loop of its
        // own inside this call, so the first DialogBox returns only after WaitBox has closed.
        EndDialog(hDlg, 1);
        // The new box goes on the ended box's parent, or on the main window if it has none, and
        // not on the box that is about to vanish.
        DialogBox(plat::program_instance(), "WaitBox", GetParent(hDlg) ? GetParent(hDlg) : hl::main_window(),
                  TimerOnlyProc);
        return TRUE;
    }
    return CloseOnOkProc(hDlg, message, wParam, lParam);
}

TEST_F(DialogTest, ABoxOpenedAfterEndDialogSitsOnTheOwnerAndBothGiveItBack)
{
    std::vector<hl::WindowInfo> during;
    BOOL mainEnabledDuring = TRUE;
    key(VK_RETURN);
    // Runs once WaitBox is in front: the Enter before it has closed the options box and opened
    // this one.
    then([&] {
        during = hl::windows();
        mainEnabledDuring = IsWindowEnabled(hl::main_window());
    });
    let_time_pass(100);
    EXPECT_EQ(dialog(MAKEINTRESOURCE(400), OpensWaitBoxOnOkProc), 1);
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.front().texts, std::vector<std::string>{"Get ready..."});
    EXPECT_TRUE(during.front().focus);
    // The end of the first box must not leave the main window enabled under the second.
    EXPECT_FALSE(mainEnabledDuring);
    EXPECT_EQ(hl::windows().size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetFocus(), main);
    ASSERT_FALSE(mainLog.focus.empty());
    EXPECT_EQ(mainLog.focus.back(), "set");
}

TEST_F(DialogTest, AScriptEndingInsideABoxLeavesNoBoxAndTheOwnerEnabled)
{
    // No step is queued, so the script ends at the first wait. DialogBox is called directly
    // because the fixture's dialog would catch the exception. On its way out the exception has to
    // take the box down and enable the owner, or the main window would stay deaf to all input.
    EXPECT_THROW(DialogBox(plat::program_instance(), "StoryBox", main, CloseOnOkProc), hl::ScriptEnded);
    EXPECT_EQ(hl::windows().size(), 1u);
    EXPECT_TRUE(IsWindowEnabled(main));
}

/* ------------------------------------------------------------------------ */
/* The picture check of a box                                               */
/* ------------------------------------------------------------------------ */

/* The check that a box shows its state (platform/testing/checks.h) names the control
   whose picture is not its state's: one whose check changed without a repaint,
   and one painted over behind the layer's back. Once the control is painted
   again the box passes (the fixture checks it before the next step). */
TEST_F(DialogTest, ThePictureCheckNamesAControlThatDoesNotShowItsState)
{
    struct Case {
        const char *what;
        // Brings the control's picture and its state apart; it runs while the box is open.
        std::function<void(HWND control)> spoil;
    } cases[] = {
        {"checked without a repaint",
         [](HWND control) {
             SendMessage(control, BM_SETCHECK, 1, 0);
             // The message marks the control for painting. Taking the mark away leaves the old,
             // unchecked picture on the surface while the state already says checked.
             plat::wm::get(control)->invalid = false;
         }},
        {"painted over",
         [](HWND control) {
             // The control has no surface of its own, so its rectangle is worked out within the
             // top window's surface and filled there, without the control hearing of it.
             RECT r = plat::wm::client_in_surface(*plat::wm::get(control));
             plat::Surface &s = *plat::wm::top_window(control)->surface;
             for (int y = r.top; y < r.bottom; ++y)
                 for (int x = r.left; x < r.right; ++x) s.row(y)[x] = 0x000000;
         }},
    };
    for (const Case &c : cases) {
        SetUp();
        std::string found;
        then([&] {
            HWND control = GetDlgItem(box(), 402);
            c.spoil(control);
            // The check is run within the same step as the damage, before a paint can put the
            // picture right.
            found = plat::checks::boxes_match_their_state();
            InvalidateRect(control, nullptr, TRUE);
        });
        key(VK_ESCAPE);
        EXPECT_EQ(dialog(MAKEINTRESOURCE(400)), 1) << c.what;
        EXPECT_NE(found.find("the box \"Gemlift Options\" shows another picture than its state paints"),
                  std::string::npos)
            << c.what << ": " << found;
        EXPECT_NE(found.find("in its control 402 \"&Intermediate\""), std::string::npos) << c.what << ": " << found;
    }
}

} // namespace
