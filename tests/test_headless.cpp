/*
 * DESCRIPTION: The headless backend itself: a fresh install forgets the earlier
 * run, the idle hook is asked with the next timer's deadline and ends the run by
 * declining, the virtual calendar, keys as a desktop gives them, and screenshots.
 */
#include "test_user_fixture.h"

#include <png.h>

#include <cstdio>
#include <unistd.h>

using namespace usertest;

// Each test drives the headless backend through the ordinary window calls and compares what comes
// out with fixed expectations. The backend's state is global: windows, timers, the virtual clock,
// counters and the idle hook live in it until install() runs again. When GetMessage has nothing to
// hand out it calls the idle hook, which either gives it something to continue with and returns
// true, or returns false, and then ScriptEnded is thrown out of GetMessage.
TEST_F(UserTest, InstallForgetsEverythingOfTheEarlierRun)
{
    HWND w = make_main();
    SetTimer(w, 0, 5, nullptr);
    MessageBeep(0);
    HBRUSH leaked = CreateSolidBrush(RGB(1, 2, 3));
    (void)leaked;
    ASSERT_EQ(plat::headless::object_counts().brush, 1);
    plat::headless::install(plat::headless::Options{});
    EXPECT_TRUE(plat::headless::windows().empty());
    EXPECT_EQ(plat::headless::main_window(), nullptr);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(plat::headless::next_timer_due_us().has_value());
    EXPECT_EQ(plat::headless::beep_count(), 0);
    EXPECT_EQ(plat::headless::object_counts().brush, 0);
    EXPECT_EQ(plat::headless::now_us(), 0u);
    EXPECT_EQ(plat::headless::cursor_name(), "arrow");
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "UserTestMain";
    // RegisterClass returns 0 for a name that is still registered, so a nonzero atom shows that
    // the class table was emptied too.
    EXPECT_NE(RegisterClass(&wc), 0) << "the class of the earlier run is gone";
}

TEST_F(UserTest, TheIdleHookIsAskedWithTheNextTimersDeadline)
{
    HWND w = make_main();
    pump();
    SetTimer(w, 0, 5, nullptr);
    std::vector<uint64_t> asked;
    plat::headless::set_idle_hook([&asked](uint64_t deadline) {
        asked.push_back(deadline);
        // The third call declines, so only the first two deadlines are ever reached: three entries
        // in asked, but two WM_TIMER messages.
        if (asked.size() > 2) return false;
        // The clock is virtual, so the hook itself has to move it to the deadline for the timer to
        // fall due.
        plat::headless::set_now_us(deadline);
        return true;
    });
    int ticks = 0;
    try {
        MSG msg;
        for (int n = 0; GetMessage(&msg, nullptr, 0, 0); ++n) {
            // Bounds a loop that keeps getting messages and so never reaches the hook that would
            // end it.
            ASSERT_LT(n, 1000) << "the loop never waited; the last message " << msg.message;
            if (msg.message == WM_TIMER) ++ticks;
        }
    } catch (const plat::headless::ScriptEnded &) {}
    EXPECT_EQ(asked, (std::vector<uint64_t>{54925, 109850, 164775}));
    EXPECT_EQ(ticks, 2);
}

TEST_F(UserTest, WithNothingAtAllToWaitForTheRunEnds)
{
    make_main();
    pump();
    plat::headless::set_idle_hook(nullptr);
    MSG msg;
    EXPECT_THROW(GetMessage(&msg, nullptr, 0, 0), plat::headless::ScriptEnded);
}

TEST_F(UserTest, AMessagePostedByTheHookIsHandedOut)
{
    HWND w = make_main();
    // The first message fetched below must be the posted one, so the queue has to be drained
    // before the hook is set.
    pump();
    bool posted = false;
    plat::headless::set_idle_hook([&](uint64_t) {
        // A second call means the posted message was not delivered; declining then ends the run
        // instead of looping.
        if (posted) return false;
        posted = true;
        PostMessage(w, WM_COMMAND, 110, 0);
        return true;
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_COMMAND));
    EXPECT_EQ(msg.wParam, 110u);
}

TEST_F(UserTest, TheCalendarRunsWithTheVirtualClock)
{
    plat::headless::Options o;
    o.calendarSeconds = 1700000000;
    plat::headless::install(o);
    EXPECT_EQ(dos_time(), 1700000000);
    // 2.5 seconds of virtual time count as 2 whole calendar seconds, the fraction being dropped.
    plat::headless::set_now_us(2500000);
    EXPECT_EQ(dos_time(), 1700000002);
}

TEST_F(UserTest, KeysComeAsADesktopGivesThem)
{
    HWND w = make_main();
    pump();
    struct Case {
        const char *name;
        int vk;
        unsigned mods;
        // A modifier adds its own key-down before the key and its own key-up after it, so Shift+K
        // gives two of each around one WM_CHAR.
        std::vector<UINT> messages;
        std::vector<WPARAM> chars;
    } cases[] = {
        {"a letter", 'K', 0, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, {'k'}},
        {"a shifted letter", 'K', plat::kModShift, {WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP}, {'K'}},
        {"Alt+letter is a system key",
         'Q',
         plat::kModAlt,
         {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_SYSKEYUP},
         {'q'}},
        {"Enter's character comes from TranslateMessage", VK_RETURN, 0, {WM_KEYDOWN, WM_CHAR, WM_KEYUP}, {'\r'}},
        {"a function key types nothing", VK_F12, 0, {WM_KEYDOWN, WM_KEYUP}, {}},
    };
    for (const Case &c : cases) {
        seen().clear();
        plat::headless::key(c.vk, c.mods);
        pump();
        EXPECT_EQ(input_messages(w), c.messages) << c.name;
        std::vector<WPARAM> chars;
        for (const Seen &s : seen())
            if (s.message == WM_CHAR || s.message == WM_SYSCHAR) chars.push_back(s.wParam);
        EXPECT_EQ(chars, c.chars) << c.name;
    }
}

TEST_F(UserTest, AScreenshotIsAPngOfTheClientArea)
{
    HWND w = make_main();
    pump();
    HDC dc = GetDC(w);
    // The right and bottom edges are excluded, so this covers the single pixel (0, 0).
    RECT r{0, 0, 1, 1};
    HBRUSH b = CreateSolidBrush(RGB(10, 20, 30));
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(w, dc);
    plat::Surface s = plat::headless::client_pixels(w);
    EXPECT_EQ(s.width, 500);
    EXPECT_EQ(s.height, 260);
    char path[] = "/tmp/gemlift-headless-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(plat::headless::write_png(path, s));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path));
    // Must be set before the buffer is sized: PNG_IMAGE_SIZE depends on the format, here 500 * 260
    // * 3 = 390000 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 500u);
    EXPECT_EQ(image.height, 260u);
    EXPECT_EQ(rgb[0], 10);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 30);
    // Byte 3 is the red of pixel (1, 0), still the white background, which shows that the fill
    // stopped after one pixel.
    EXPECT_EQ(rgb[3], 255);
    std::remove(path);
    EXPECT_FALSE(plat::headless::write_png("/nonexistent-dir/x.png", s));
}
