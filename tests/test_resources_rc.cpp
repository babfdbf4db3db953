/*
 * DESCRIPTION: Tests of the resource compiler gemlift-rc as the build runs it:
 * pictures of the wrong size, depth or colours and faulty scripts stop it with a
 * message naming the file at fault; faces that leave a byte of the code page
 * without a glyph, do not fit their cell or are not well-formed BDF stop it too;
 * strings keep their quotes and tabs; the picture files it writes are exact 4-bit
 * bitmap files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The starting status of -1 is a value the checks for 0 and 1 both reject, so a run that never
// started or was killed cannot pass for a success or for an orderly refusal.
struct Result {
    int status = -1;
    std::string output; /* standard output and error together */
};

// Each test gets its own instance and with it its own directory. write() puts the inputs there,
// run() starts the compiler on a script in it, and read() fetches what the compiler wrote, so
// tests do not see each other's files.
class RcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/gemlift-rc-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test. If SetUp stopped early, dir_ is empty and there is nothing to
        // remove.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void write(const std::string &name, const std::string &text) const
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before run() starts the compiler. Binary mode keeps the bytes exactly as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // Saves the script as test.rc, the name the expected messages quote with a line number, then
    // runs the compiler through the shell. `args` is pasted in as it stands, so callers put their
    // own quotes round paths.
    Result run(const std::string &script, const std::string &args = "") const
    {
        write("test.rc", script);
        // popen reads standard output only; the closing 2>&1 sends the error messages down the
        // same pipe. GEMLIFT_BUILD_DIR must expand to a string.
        std::string cmd = std::string("'") + GEMLIFT_BUILD_DIR + "/gemlift-rc' '" + (dir_ / "test.rc").string() + "' " +
                          args + " 2>&1";
        Result r;
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) return r;
        // The pipe is read to its end before pclose; otherwise a compiler with much to say could
        // block on a full pipe or be cut off. Appending by count keeps short reads and zero bytes
        // intact.
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        int raw = pclose(p);
        // pclose returns a wait status, not the exit code itself. A shell that cannot find the
        // compiler exits with 127, which is not mistaken for the 1 of a refused script.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return r;
    }

    // A file that does not exist reads as an empty string, so a missing output shows up as a
    // failed search or size check in the test.
    std::string read(const std::string &name) const
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
};

/* An XPM of the given rows with the colour lines given. */
std::string xpm(const std::vector<std::string> &colours, const std::vector<std::string> &rows)
{
    // The header gives columns, rows, colours and characters per pixel. Rows {"kkw", "wwk"} in two
    // colours give "3 2 2 1". The width comes from the first row alone, and the last number is
    // fixed at 1.
    std::string s = "/* XPM */\nstatic char *p[] = {\n\"" + std::to_string(rows.empty() ? 0 : rows[0].size()) + " " +
                    std::to_string(rows.size()) + " " + std::to_string(colours.size()) + " 1\",\n";
    for (const std::string &c : colours) s += "\"" + c + "\",\n";
    // Commas go between the rows only; the last one ends in a plain newline before the closing
    // brace.
    for (size_t i = 0; i < rows.size(); ++i) s += "\"" + rows[i] + "\"" + (i + 1 < rows.size() ? ",\n" : "\n");
    return s + "};\n";
}

// The first character of each entry is the one that stands for the colour in the rows.
const std::vector<std::string> kBlackWhite = {"k c #000000", "w c #FFFFFF"};

std::vector<std::string> square(int n, char c)
{
    return std::vector<std::string>(static_cast<size_t>(n), std::string(static_cast<size_t>(n), c));
}

/* ------------------------------------------------------------------------ */
/* Pictures that do not fit their statement stop the build                  */
/* ------------------------------------------------------------------------ */

TEST_F(RcTest, PicturesThatBreakTheirDeclarationFailNamingTheFile)
{
    // One faulty picture with the statement that uses it. An empty `picture` means that no file is
    // written, and the statement then names nowhere.xpm.
    struct Case {
        const char *what;
        std::string statement;
        std::string picture;
        std::string expected; /* part of the message */
    };
    // The first entry begins with two spaces: the first is the pixel character itself, the second
    // separates it from the `c` key. A blank in a row is therefore a None pixel.
    const std::vector<std::string> cursorColours = {"  c None", "k c #000000", "w c #FFFFFF"};
    // Apart from its one fault a case should be valid, so that the expected message is the one
    // that appears: the red cursor is a full 32 x 32, and the 16 x 16 one uses allowed colours.
    // Rows and pixels in the messages count from 0, so "row 1" is the second row. The case with
    // two characters a pixel is written out by hand because xpm() can only declare one.
    const Case cases[] = {
        {"a bitmap a column short", "OGRE BITMAP \"pic.xpm\" 4, 2, 16", xpm(kBlackWhite, {"kkw", "wwk"}),
         "the picture is 3x2, but OGRE"},
        {"a bitmap a row short", "OGRE BITMAP \"pic.xpm\" 3, 3, 16", xpm(kBlackWhite, {"kkw", "wwk"}), "must be 3x3"},
        {"a colour outside the 16", "OGRE BITMAP \"pic.xpm\" 2, 1, 16", xpm({"k c #000000", "x c #123456"}, {"kx"}),
         "#123456, which is not one of the 16 colours"},
        {"grey in a monochrome bitmap", "STAR BITMAP \"pic.xpm\" 2, 1, 2", xpm({"k c #000000", "d c #808080"}, {"kd"}),
         "#808080, which is not one of the 2 colours"},
        {"None in a bitmap", "OGRE BITMAP \"pic.xpm\" 2, 1, 16", xpm({"k c #000000", "  c None"}, {"k "}),
         "pixel (1, 0) is None"},
        {"red in a cursor", "RIGHTCUR CURSOR \"pic.xpm\" 0, 0", xpm({"  c None", "r c #FF0000"}, square(32, 'r')),
         "a cursor is black, white and None only"},
        {"a cursor of 16 x 16", "RIGHTCUR CURSOR \"pic.xpm\" 0, 0", xpm(cursorColours, square(16, 'k')),
         "the picture is 16x16, but RIGHTCUR"},
        {"an icon of 31 x 31", "FUNICON ICON \"pic.xpm\"", xpm(cursorColours, square(31, 'k')), "must be 32x32"},
        {"a picture file the wrong size", "\"x.bmp\" PICTUREFILE \"pic.xpm\" 3, 2", xpm(kBlackWhite, {"kk", "ww"}),
         "the picture is 2x2"},
        {"a row too short", "OGRE BITMAP \"pic.xpm\" 3, 2, 16",
         "/* XPM */\nstatic char *p[] = {\"3 2 1 1\", \"k c #000000\", \"kkk\", \"kk\"};", "row 1 has 2 pixels, not 3"},
        {"an undefined pixel character", "OGRE BITMAP \"pic.xpm\" 2, 1, 16", xpm(kBlackWhite, {"kq"}),
         "undefined character 'q'"},
        {"a colour given by name", "OGRE BITMAP \"pic.xpm\" 1, 1, 16", xpm({"k c black"}, {"k"}),
         "neither #RRGGBB nor None"},
        {"two characters a pixel", "OGRE BITMAP \"pic.xpm\" 1, 1, 16",
         "/* XPM */\nstatic char *p[] = {\"1 1 1 2\", \"kk c #000000\", \"kk\"};", "only one character per pixel"},
        {"a missing picture", "OGRE BITMAP \"nowhere.xpm\" 1, 1, 16", "", "cannot open the picture"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The directory lasts for the whole loop, so the previous case's picture is cleared first.
        // Removing a file that is not there is no error, which covers the first round.
        fs::remove(dir_ / "pic.xpm");
        if (!c.picture.empty()) write("pic.xpm", c.picture);
        Result r = run(c.statement + "\n", "--cpp '" + (dir_ / "out.cpp").string() + "'");
        // Exactly 1 is required: a crash or a compiler that did not start gives another status and
        // fails here.
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.picture.empty() ? "nowhere.xpm" : "pic.xpm"), std::string::npos)
            << "the message names the file: " << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
}

/* ------------------------------------------------------------------------ */
/* Faces that are not whole, or do not fit their cell, stop the build       */
/* ------------------------------------------------------------------------ */

/* A BDF face of a 6 x 4 cell (ascent 3) with a glyph for every byte from 0x20 to
   0xFF: a 2 x 2 block, or the one glyph `special` for the byte `code`. A byte in
   `skip` gets no glyph. */
std::string bdf(int code = -1, const std::string &special = "", int skip = -1,
                const std::string &charset = "CHARSET_REGISTRY \"microsoft\"\nCHARSET_ENCODING \"cp1252\"\n")
{
    // The numbers must agree: ascent 3 plus descent 1 make the cell height of 4, and the -1 is the
    // descent below the baseline. STARTPROPERTIES 4 counts ascent, descent and two lines of
    // `charset`, so a replacement for `charset` needs two properties as well.
    std::string s = "STARTFONT 2.1\nFONT -test-face\nSIZE 4 72 72\nFONTBOUNDINGBOX 6 4 0 -1\n"
                    "STARTPROPERTIES 4\nFONT_ASCENT 3\nFONT_DESCENT 1\n" +
                    charset + "ENDPROPERTIES\n";
    // Counts bytes served, not glyphs: 224 for 0x20 to 0xFF, 223 when one is skipped. `special`
    // adds one even when it holds two glyphs.
    int chars = 0;
    std::string glyphs;
    for (int c = 0x20; c <= 0xFF; ++c) {
        // The defaults of -1 match no byte, so a plain bdf() skips and replaces nothing.
        if (c == skip) continue;
        ++chars;
        if (c == code) {
            glyphs += special;
            continue;
        }
        // Each row is a byte with the leftmost pixel in the top bit: C0 sets both pixels, 40 only
        // the right one. Starting one column in and 2 wide, the glyph ends at column 3, inside its
        // advance of 4.
        glyphs += "STARTCHAR g" + std::to_string(c) + "\nENCODING " + std::to_string(c) +
                  "\nSWIDTH 1000 0\nDWIDTH 4 0\nBBX 2 2 1 0\nBITMAP\nC0\n40\nENDCHAR\n";
    }
    // The CHARS line comes before the glyphs in the file but its number is known only after the
    // loop, which is why the glyphs are gathered in a string of their own.
    return s + "CHARS " + std::to_string(chars) + "\n" + glyphs + "ENDFONT\n";
}

// `metrics` holds the DWIDTH and BBX lines without a final newline. Every line of `rows` must
// bring its own, since ENDCHAR follows directly.
std::string glyph(int code, const std::string &metrics, const std::string &rows)
{
    return "STARTCHAR x\nENCODING " + std::to_string(code) + "\n" + metrics + "\nBITMAP\n" + rows + "ENDCHAR\n";
}

// The cell runs from 3 above the baseline to 1 below. BBX 2 2 0 2 reaches 2 + 2 = 4 and is too
// high, and an offset of -2 is too low. With DWIDTH 2, an offset of 1 and a width of 2 end at
// column 3, past the advance. E0 sets three pixels in a glyph 2 wide.
TEST_F(RcTest, FacesThatAreNotWholeOrOutgrowTheirCellFailNamingTheFile)
{
    const struct {
        const char *what;
        std::string statement;
        std::string face;
        // For the file cut short this is just the file name: the cut at 3000 bytes falls among the
        // glyphs, and the case asks only for a failure that names the face.
        const char *expected;
    } cases[] = {
        {"a byte without a glyph", "F FONT \"face.bdf\" 4, 4", bdf(-1, "", 0xE9),
         "no glyph for 0xE9: a face has one for every byte from 0x20 to 0xFF"},
        {"a cell taller than the base unit", "F FONT \"face.bdf\" 4, 5", bdf(),
         "test.rc:1 gives the face a vertical base unit of 5"},
        {"another code page", "F FONT \"face.bdf\" 4, 4",
         bdf(-1, "", -1, "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"),
         "the program's text is Windows-1252"},
        {"a glyph above the ascent", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41, glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 2", "C0\nC0\n")), "reaches outside its cell"},
        {"a glyph below the descent", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41, glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 -2", "C0\nC0\n")), "reaches outside its cell"},
        {"a glyph wider than its advance", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41, glyph(0x41, "DWIDTH 2 0\nBBX 2 2 1 0", "C0\nC0\n")), "reaches outside its cell"},
        {"a glyph left of the pen", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41, glyph(0x41, "DWIDTH 4 0\nBBX 2 2 -1 0", "C0\nC0\n")), "reaches outside its cell"},
        {"a row short", "F FONT \"face.bdf\" 4, 4", bdf(0x41, glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 0", "C0\n")),
         "has 1 of the 2 rows its BBX gives"},
        {"a pixel past the width", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41, glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 0", "C0\nE0\n")), "sets pixels past the glyph's width"},
        {"a row not hexadecimal", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41, glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 0", "C0\nZZ\n")), "is not hexadecimal"},
        {"a code outside the code page", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41,
             glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 0", "C0\nC0\n") + glyph(0x20AC, "DWIDTH 4 0\nBBX 2 2 0 0", "C0\nC0\n")),
         "holds the bytes 0x20 to 0xFF only"},
        {"a second glyph for a code", "F FONT \"face.bdf\" 4, 4",
         bdf(0x41,
             glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 0", "C0\nC0\n") + glyph(0x41, "DWIDTH 4 0\nBBX 2 2 0 0", "C0\nC0\n")),
         "a second glyph for the code 65"},
        {"a file cut short", "F FONT \"face.bdf\" 4, 4", bdf().substr(0, 3000), "face.bdf"},
        {"a missing face", "F FONT \"nowhere.bdf\" 4, 4", "", "cannot open the face"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "face.bdf");
        if (!c.face.empty()) write("face.bdf", c.face);
        Result r = run(c.statement + "\n", "--cpp '" + (dir_ / "out.cpp").string() + "'");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.face.empty() ? "nowhere.bdf" : "face.bdf"), std::string::npos)
            << "the message names the file: " << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
}

TEST_F(RcTest, TwoFacesOfOneFileShareTheirGlyphTables)
{
    // This 'A' touches the limits without crossing them: its bottom is at -1, its top at -1 + 4 =
    // 3, and its right edge at 1 + 3 = 4 within an advance of 5.
    write("face.bdf", bdf(0x41, glyph(0x41, "DWIDTH 5 0\nBBX 3 4 1 -1", "E0\nA0\nE0\n80\n")));
    Result r =
        run("A FONT \"face.bdf\" 4, 4\nB FONT \"face.bdf\" 4, 4\n", "--cpp '" + (dir_ / "out.cpp").string() + "'");
    // Stops the test here on failure, with the compiler's message, since the checks below need the
    // output file.
    ASSERT_EQ(r.status, 0) << r.output;
    std::string cpp = read("out.cpp");
    // Finding table 0 first gives the next check its meaning: an empty or differently named output
    // would also lack table 1.
    EXPECT_NE(cpp.find("kFaceGlyphs0[]"), std::string::npos) << cpp;
    EXPECT_EQ(cpp.find("kFaceGlyphs1[]"), std::string::npos) << "one table for both faces";
    /* 'A': advance 5, one column in, its top row 3 above the baseline, 3 x 4. */
    EXPECT_NE(cpp.find("{5, 1, 3, 3, 4, "), std::string::npos) << cpp;
    // Height is ascent 3 plus descent 1 from the face file; baseX and baseY are the 4, 4 of the
    // statement.
    EXPECT_NE(cpp.find(".name = \"A\", .height = 4, .ascent = 3, .baseX = 4, .baseY = 4"), std::string::npos);
    EXPECT_NE(cpp.find(".name = \"B\""), std::string::npos);
}

/* ------------------------------------------------------------------------ */
/* Faulty scripts stop the build at the line at fault                       */
/* ------------------------------------------------------------------------ */

TEST_F(RcTest, ScriptFaultsFailWithTheLineAtFault)
{
    // The line reported is where the compiler notices the fault. An unclosed string counts at the
    // line where it opens, but the missing comma after `3` is noticed at END, one line further
    // down. Names are compared without regard to case and reported in capitals. A hot spot of 32
    // is the first value outside a cursor 32 wide, whose columns are 0 to 31.
    const struct {
        const char *what;
        const char *script;
        const char *expected;
    } cases[] = {
        {"an unknown style name", "B DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_FOO\nBEGIN\nEND\n",
         "test.rc:2: unknown name 'WS_FOO'"},
        {"a block never closed", "M MENU\nBEGIN\n  POPUP \"&Game\"\n  BEGIN\n", "block not closed"},
        {"an unknown escape", "M MENU\nBEGIN\n POPUP \"a\\qb\"\n BEGIN\n MENUITEM \"x\", 1\n END\nEND\n",
         "test.rc:3: unknown escape \\q"},
        {"a string across lines", "M MENU\nBEGIN\n POPUP \"ab\ncd\"\nEND\n", "test.rc:3: string not closed"},
        {"a menu item on the bar itself", "M MENU\nBEGIN\n MENUITEM \"x\", 1\nEND\n", "put it in a POPUP"},
        {"two dialogs of one number", "400 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n400 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
         "test.rc:4: a second dialog 400"},
        {"two bitmaps of one name in different case",
         "ogre BITMAP \"a.xpm\" 1, 1, 16\nOgre BITMAP \"b.xpm\" 1, 1, 16\n", "a second picture named OGRE"},
        {"a numbered bitmap", "12 BITMAP \"a.xpm\" 1, 1, 16\n", "only dialogs are numbered"},
        {"an unknown resource type", "X STRINGTABLE\n", "unknown resource type STRINGTABLE"},
        {"a control without its box", "B DIALOG 0, 0, 10, 10\nBEGIN\n LTEXT \"a\", 1, 2, 3\nEND\n",
         "test.rc:4: expected a comma"},
        {"a cursor hot spot outside the cursor", "C CURSOR \"c.xpm\" 32, 0\n", "hot spot x 32 is out of range"},
        {"SHIFT on a character key", "A ACCELERATORS\nBEGIN\n \"a\", 1, SHIFT\nEND\n",
         "SHIFT and CONTROL apply to VIRTKEY"},
        {"a picture file written into a folder", "\"../x.bmp\" PICTUREFILE \"p.xpm\" 1, 1\n", "plain file name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Result r = run(c.script, "--cpp '" + (dir_ / "out.cpp").string() + "'");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
}

TEST_F(RcTest, DoubledQuotesAndTabsReachTheTableAsOneQuoteAndATab)
{
    // After C++ has read these literals, the script holds doubled quotes round `hiding` and a
    // backslash followed by t in the menu item.
    Result r = run("B DIALOG 0, 0, 10, 10\nBEGIN\n"
                   " LTEXT \"This includes \"\"hiding\"\" here\", 1, 0, 0, 5, 5\n"
                   "END\nM MENU\nBEGIN\n POPUP \"&Game\"\n BEGIN\n"
                   "  MENUITEM \"&New...\\tF2\", 110\n END\nEND\n",
                   "--cpp '" + (dir_ / "out.cpp").string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string cpp = read("out.cpp");
    // The raw strings match the generated source text, not the string it compiles to: each quote
    // must appear there with a backslash before it, and the tab as \t.
    EXPECT_NE(cpp.find(R"("This includes \"hiding\" here")"), std::string::npos) << cpp;
    EXPECT_NE(cpp.find(R"("&New...\tF2")"), std::string::npos) << cpp;
}

/* ------------------------------------------------------------------------ */
/* Picture files                                                            */
/* ------------------------------------------------------------------------ */

TEST_F(RcTest, APictureFileIsA4BitBitmapWithBottomUpRowsPaddedTo4Bytes)
{
    /* 5 x 2: 3 bytes of pixels a row, padded to 4; the bottom row comes first. */
    write("pic.xpm", xpm({"k c #000000", "m c #800000", "r c #FF0000", "w c #FFFFFF"}, {"kmrwk", "wwwwr"}));
    // --pictures takes a folder; the file name comes from the statement.
    Result r = run("\"p.bmp\" PICTUREFILE \"pic.xpm\" 5, 2\n", "--pictures '" + dir_.string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string f = read("p.bmp");
    // File header, info header, 16 palette entries of 4 bytes and two rows of 4 bytes: 126 in all.
    // The fixed offsets below rely on this size, so a mismatch ends the test.
    ASSERT_EQ(f.size(), 14u + 40u + 64u + 8u);
    // Reads four bytes, lowest first. Going through uint8_t keeps bytes from 0x80 up from being
    // sign-extended, and the last one is widened before its shift because it could overflow an
    // int.
    auto u32 = [&f](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8 |
                                     static_cast<uint8_t>(f[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(f[at + 3])) << 24);
    };
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), f.size());
    // The pixels start after both headers and the palette: 14 + 40 + 64.
    EXPECT_EQ(u32(10), 118u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 5u);
    // A positive height is what marks the rows as stored bottom-up.
    EXPECT_EQ(u32(22), 2u);
    // The depth is a 16-bit field; the mask drops the two bytes of the next field that u32 reads
    // along with it.
    EXPECT_EQ(u32(28) & 0xFFFF, 4u);
    EXPECT_EQ(u32(34), 8u) << "image size";
    EXPECT_EQ(u32(46), 16u) << "colours used";
    // Entry 1 lies at 58 and holds the bytes 00 00 80 00, which read lowest first give 0x00800000.
    EXPECT_EQ(u32(54 + 4 * 1), 0x00800000u) << "maroon is entry 1, stored blue, green, red";
    EXPECT_EQ(u32(54 + 4 * 9), 0x00FF0000u) << "red is entry 9";
    // The length is given because the data holds a zero byte, where a plain literal would end.
    // White is entry 15 and red entry 9, so wwwwr packs as FF FF 9 with a zero half-byte after it.
    const std::string bottom = std::string("\xFF\xFF\x90\x00", 4); /* w w w w r, then padding */
    // The left pixel takes the high half of each byte: k and m give 01, r and w give 9F, and the
    // last k shares its byte with padding.
    const std::string top = std::string("\x01\x9F\x00\x00", 4);    /* k m r w k */
    EXPECT_EQ(f.substr(118, 4), bottom);
    EXPECT_EQ(f.substr(122, 4), top);
}

// Checks that a sheet is made from a bitmap and a cursor together and starts with the PNG
// signature; the drawing itself is not compared.
TEST_F(RcTest, TheContactSheetIsAPngOfThePictures)
{
    write("pic.xpm", xpm(kBlackWhite, {"kw", "wk"}));
    // Every pixel of this cursor is None, so the sheet must also cope with a picture that has
    // nothing to draw.
    write("cur.xpm", xpm({"  c None", "k c #000000", "w c #FFFFFF"}, square(32, ' ')));
    Result r = run("STAR BITMAP \"pic.xpm\" 2, 2, 2\nC CURSOR \"cur.xpm\" 3, 4\n",
                   "--contact-sheet '" + (dir_ / "sheet.png").string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string png = read("sheet.png");
    // Guards the comparison below, which needs the eight signature bytes.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

} // namespace
