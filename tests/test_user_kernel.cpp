/*
 * DESCRIPTION: The KERNEL helpers the window manager's owner provides: wsprintf's
 * formats as the program writes them, its 1024-byte limit, the string helpers,
 * global memory handles and the module file name.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/api.h"
#include "platform/testing/headless.h"

namespace {

// got already holds the formatted text when the table is built, so the loop over the cases only
// compares strings.
struct Format {
    const char *name;
    std::string got;
    std::string want;
};

// Formats through wsprintf and also checks its return value against the text's length up to the
// terminator, so a wrong count fails even where the text is right.
template <class... A> std::string ws(const char *format, A... args)
{
    char buf[1100];
    int n = wsprintf(buf, format, args...);
    EXPECT_EQ(n, int(std::string(buf).size())) << format;
    return buf;
}

} // namespace

TEST(UserKernel, WsprintfWritesTheFormatsTheProgramUses)
{
    // Given 0x1FFFFFFFF, %ld must keep only the low 32 bits, 0xFFFFFFFF, which read as signed give
    // -1, even where the compiler's long is 64 bits wide. In %05d the sign counts towards the
    // width: -42 becomes -0042.
    const Format cases[] = {
        {"score zero-padded", ws("%06ld", 4200L), "004200"},
        {"hundreds", ws("%i00", 57), "5700"},
        {"men", ws("%i men", 9), "9 men"},
        {"table line", ws("%d.    %06ld          %s", 3, 120000L, "Bob"), "3.    120000          Bob"},
        {"characters", ws("%s%c%c%s", "a", 13, 10, "b"), "a\r\nb"},
        {"negative", ws("%d|%ld", -12, -7L), "-12|-7"},
        {"zero pad keeps the sign first", ws("%05d", -42), "-0042"},
        {"left aligned", ws("[%-5d][%-4s]", 7, "ab"), "[7    ][ab  ]"},
        {"width", ws("[%5s][%3d]", "ab", 5), "[   ab][  5]"},
        {"unsigned and hex", ws("%u %x %X %lx", 65535u, 255u, 255u, 0xABCDEFul), "65535 ff FF abcdef"},
        {"a long is 32 bits", ws("%ld", 0x1FFFFFFFFL), "-1"},
        {"percent", ws("100%%"), "100%"},
        {"unknown stays", ws("%q%"), "%q%"},
        {"null string", ws("%s", static_cast<const char *>(nullptr)), "(null)"},
    };
    for (const Format &c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(UserKernel, WsprintfStopsAt1024BytesWithTheTerminator)
{
    std::string longText(2000, 'x');
    // Larger than 1024, so the cut comes from wsprintf's own limit: 1023 characters and the
    // terminator.
    char buf[1100];
    int n = wsprintf(buf, "%s", longText.c_str());
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(std::string(buf), std::string(1023, 'x'));
}

TEST(UserKernel, StringHelpers)
{
    char buf[32];
    // Compares addresses, not text: lstrcpy returns its destination.
    EXPECT_EQ(lstrcpy(buf, "Gem"), buf);
    lstrcat(buf, "lift");
    EXPECT_STREQ(buf, "Gemlift");
    EXPECT_EQ(lstrlen(buf), 7);
    EXPECT_EQ(lstrlen(nullptr), 0);
    // The results are exactly -1, 1 and 0, not just any value of the right sign.
    EXPECT_EQ(lstrcmp("a", "b"), -1);
    EXPECT_EQ(lstrcmp("b", "a"), 1);
    EXPECT_EQ(lstrcmp("same", "same"), 0);
}

TEST(UserKernel, GlobalMemoryIsReachedThroughItsHandle)
{
    plat::headless::install(plat::headless::Options{});
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    ASSERT_NE(h, nullptr);
    auto *p = static_cast<unsigned char *>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
    p[15] = 7;
    // FALSE here means the lock count fell to zero, not that the call failed.
    EXPECT_FALSE(GlobalUnlock(h));
    // Locking again must reach the same contents, so the 7 written before the unlock is still
    // there. This lock is still held when the block is freed.
    EXPECT_EQ(static_cast<unsigned char *>(GlobalLock(h))[15], 7);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalLock(h), nullptr) << "a freed handle gives nothing";
    EXPECT_EQ(GlobalFree(h), h) << "freeing twice fails";
}

TEST(UserKernel, TheModuleFileNameIsTheBackendsPath)
{
    plat::headless::Options o;
    o.modulePath = "/opt/games/gemlift/gemlift";
    plat::headless::install(o);
    char buf[64];
    EXPECT_EQ(GetModuleFileName(nullptr, buf, sizeof buf), int(o.modulePath.size()));
    EXPECT_EQ(std::string(buf), o.modulePath);
    // Room for four characters and the terminator: the path is cut to fit, and the count returned
    // leaves the terminator out.
    char small[5];
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 4);
    EXPECT_STREQ(small, "/opt");
}
