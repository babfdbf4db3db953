/*
 * DESCRIPTION: The look of the dialog manager's boxes and controls: pixels of the
 * Windows 3.1 push button, default button, radio button, check box, edit field and
 * message box, read from the headless framebuffers. With GEMLIFT_DIALOG_SHOTS set
 * to a directory, every box looked at is also written there as a PNG.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/api.h"
#include "platform/internal/instance.h"
#include "platform/internal/paint.h"
#include "platform/testing/headless.h"
#include "platform/testing/inspect.h"
#include "test_dialog_fixture.h"

namespace hl = plat::headless;

namespace {

// The tests here open dialogs and message boxes on the headless backend, copy their pixels while
// they are open, and compare single pixels with expected colours after they close. Each test
// queues its steps first, because DialogBox and MessageBox block and the idle hook runs the steps
// inside their modal loop. A step calls look(), which fills pixels and rects, and a later step
// sends Escape or Enter so that LookProc or the message box ends the loop. Only then do at() and
// rect_of() read the saved copy.
LRESULT CALLBACK LookMainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Serves several templates, so the setup below touches a control only if the open box has it. OK
// and Cancel both end the box with 1, which is why either Enter or Escape can close it from a
// step.
BOOL CALLBACK LookProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        if (GetDlgItem(hDlg, 402)) SendDlgItemMessage(hDlg, 402, BM_SETCHECK, 1, 0);
        if (GetDlgItem(hDlg, 404)) SendDlgItemMessage(hDlg, 404, BM_SETCHECK, 1, 0);
        if (GetDlgItem(hDlg, 802)) SetDlgItemText(hDlg, 802, "12300");
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) EndDialog(hDlg, 1);
        return TRUE;
    }
    return FALSE;
}

// Holds the last look at a box, so that checks can run once the box is gone. Each look() replaces
// the one before.
class DialogLook : public dialogtest::BoxFixture {
public:
    void SetUp() override { open_main("DialogLookMain", LookMainProc, LTGRAY_BRUSH); }

    /* The whole surface of the box, frame included, and its client area. */
    void look(const std::string &name)
    {
        // box() takes the topmost window, so this must run as a step while the box is open;
        // afterwards it would find the main window.
        HWND b = box();
        pixels = hl::client_pixels(b);
        rects.clear();
        POINT o = plat::inspect::client_origin_on_screen(b);
        for (HWND c : plat::inspect::children(b)) {
            RECT r;
            GetWindowRect(c, &r);
            // The rectangle moves from screen to client coordinates to match pixels: with the
            // client origin at (100, 80), a left top corner at (110, 95) is stored as (10, 15).
            // The cast through short turns an id of 65535 into -1. Controls that share an id
            // overwrite each other, and the last one stays.
            rects[int(short(GetWindowLong(c, GWL_ID)))] =
                RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
        }
        if (const char *dir = std::getenv("GEMLIFT_DIALOG_SHOTS")) {
            hl::write_png(std::string(dir) + "/" + name + ".png", pixels);
            hl::write_png(std::string(dir) + "/" + name + "-framed.png", plat::inspect::surface_pixels(b));
        }
    }
    /* Pixel of a control as last looked at, in the control's coordinates. */
    uint32_t at(int id, int x, int y)
    {
        // Throws std::out_of_range if the last box looked at had no control with this id.
        RECT r = rects.at(id);
        x += r.left;
        y += r.top;
        if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) {
            ADD_FAILURE() << "pixel " << x << ", " << y << " is outside the box";
            // Matches none of the colours below, whose top byte is zero, so the caller's
            // comparison fails as well.
            return 0xDEADBEEF;
        }
        return pixels.at(x, y);
    }
    RECT rect_of(int id) { return rects.at(id); }

    plat::Surface pixels;
    std::map<int, RECT> rects;
};

// The three colour bytes are equal in each value, so the order of red and blue does not matter.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kFace = 0xC0C0C0, kShadow = 0x808080;

TEST_F(DialogLook, PushButtonsHaveRoundedBlackBordersAndABevelAndTheDefaultAThickerBorder)
{
    then([&] { look("options"); });
    then([] { hl::key(VK_ESCAPE, 0); });
    DialogBox(plat::program_instance(), MAKEINTRESOURCE(400), main, LookProc);
    RECT ok = rect_of(IDOK), cancel = rect_of(IDCANCEL);
    int w = ok.right - ok.left, h = ok.bottom - ok.top;
    struct Probe {
        const char *what;
        int id, x, y;
        uint32_t color;
    };
    // Probes at w / 2 stay clear of the rounded corners. The second border moves the default
    // button's highlight from row 1 to row 2, and its shadow is read at h - 3, inside the two
    // border rows h - 1 and h - 2.
    std::vector<Probe> probes = {
        {"a corner pixel shows the ground", IDOK, 0, 0, kWhite},
        {"the outer border", IDOK, w / 2, 0, kBlack},
        {"the default button's second border", IDOK, w / 2, 1, kBlack},
        {"the default button's highlight inside it", IDOK, w / 2, 2, kWhite},
        {"the shadow along the bottom", IDOK, w / 2, h - 3, kShadow},
        {"the face", IDOK, 4, h / 2, kFace},
        {"a plain button's single border", IDCANCEL, w / 2, 0, kBlack},
        {"a plain button's highlight right inside it", IDCANCEL, w / 2, 1, kWhite},
        {"a plain button's face", IDCANCEL, 3, h / 2, kFace},
    };
    for (auto &p : probes) EXPECT_EQ(at(p.id, p.x, p.y), p.color) << p.what;
    // The Cancel probes above reuse the height of OK, which holds only if both are equally tall.
    EXPECT_EQ(cancel.bottom - cancel.top, h);
}

TEST_F(DialogLook, APushButtonHeldDownLooksPushedIn)
{
    // Sets the pushed state without a click, so the box stays open. The look is a separate step,
    // which runs only once the loop has nothing left to do.
    then([] { SendMessage(GetDlgItem(box(), IDCANCEL), BM_SETSTATE, TRUE, 0); });
    then([&] { look("options-pressed"); });
    then([] { hl::key(VK_ESCAPE, 0); });
    DialogBox(plat::program_instance(), MAKEINTRESOURCE(400), main, LookProc);
    RECT cancel = rect_of(IDCANCEL);
    int w = cancel.right - cancel.left, h = cancel.bottom - cancel.top;
    EXPECT_EQ(at(IDCANCEL, w / 2, 1), kShadow) << "the shadow falls inside the top edge";
    EXPECT_EQ(at(IDCANCEL, 1, h / 2), kShadow) << "and inside the left edge";
    EXPECT_EQ(at(IDCANCEL, w / 2, h - 3), kFace) << "no shadow at the bottom";
}

TEST_F(DialogLook, RadioButtonsCheckBoxesAndTheGroupBoxDrawTheirMarks)
{
    then([&] { look("options-marks"); });
    then([] { hl::key(VK_ESCAPE, 0); });
    DialogBox(plat::program_instance(), MAKEINTRESOURCE(400), main, LookProc);
    RECT radio = rect_of(402);
    int mid = (radio.bottom - radio.top) / 2;
    // The marks are 12 rows high and centred: in a control 20 high, mid is 10 and the mark covers
    // rows 4 to 15. The same top is used for 401 and 404, so they must be as tall as 402.
    int top = mid - 6;
    EXPECT_EQ(at(402, 5, top + 5), kBlack) << "the checked radio button's dot";
    EXPECT_EQ(at(401, 5, top + 5), kWhite) << "an unchecked radio button is empty";
    EXPECT_EQ(at(401, 0, top + 5), kBlack) << "the ring";
    for (int x = 4; x < 8; ++x) {
        EXPECT_EQ(at(401, x, top), kBlack) << "the ring is closed at its top, column " << x;
        EXPECT_EQ(at(401, x, top + 11), kBlack) << "the ring is closed at its bottom, column " << x;
    }
    EXPECT_EQ(at(404, 0, top), kBlack) << "the check box's square";
    EXPECT_EQ(at(404, 5, top + 5), kBlack) << "the X of the checked box";
    EXPECT_EQ(at(405, 0, 20), kBlack) << "the group box's frame";
}

TEST_F(DialogLook, TheEditFieldHasABorderAndACaretWhileFocused)
{
    // No step picks the field first; the text reaches it only if it has the focus when the box
    // opens.
    then([] { hl::type_text("Ann"); });
    then([&] { look("name"); });
    then([] { hl::key(VK_ESCAPE, 0); });
    DialogBox(plat::program_instance(), MAKEINTRESOURCE(800), main, LookProc);
    RECT edit = rect_of(801);
    int h = edit.bottom - edit.top;
    EXPECT_EQ(at(801, 0, h / 2), kBlack) << "border";
    EXPECT_EQ(at(801, 1, 1), kWhite) << "the field is white";
    // Measuring the text gives the caret's column: a width of 17 would put it at 3 + 17 = 20.
    int text = plat::paint::text_width(plat::paint::Font::Helv8, "Ann");
    EXPECT_EQ(at(801, 3 + text, h / 2), kBlack) << "the caret after the text";
}

TEST_F(DialogLook, MessageBoxesAndTheGamesBoxesLookRight)
{
    then([&] { look("playagain"); });
    then([] { hl::key(VK_RETURN, 0); });
    MessageBox(main, "Play again?", "Gemlift", MB_YESNO);
    then([&] { look("passage"); });
    then([] { hl::key(VK_RETURN, 0); });
    MessageBox(main,
               "The kingdom of heaven is like a merchant looking for fine jewels.\r\n"
               "When he found one of great value, he went away and sold everything\r\n"
               "and bought it.\r\n"
               "                                                 -- Matt. 13:45-46\r\n"
               "\r\n"
               "                   Congratulations!  You found the jewel of great price.",
               "Gemlift", MB_OK);
    // These boxes have no pixel probes of their own; the fixture's picture check before each step
    // covers them. Each pass blocks until its box closes, so the two steps queued belong to that
    // box.
    for (const char *name : {"StoryBox", "InstrBox", "HintsBox", "PauseBox", "WaitBox"}) {
        then([&, name] { look(name); });
        then([] { hl::key(VK_RETURN, 0); });
        DialogBox(plat::program_instance(), name, main, LookProc);
    }
    then([&] { look("highscores"); });
    then([] { hl::key(VK_RETURN, 0); });
    DialogBox(plat::program_instance(), MAKEINTRESOURCE(700), main, LookProc);
    // Only the main window may be left, so every box was closed.
    EXPECT_EQ(hl::windows().size(), 1u);
    EXPECT_TRUE(steps.empty()) << "every box was looked at";
}

} // namespace
