/*
 * DESCRIPTION: Tests of the records subsystem's parts that need no window: the
 * Scores and Names values split into the table, names as the table stores them,
 * ranking and inserting a result, the Speed and LevelWait readers, writing the
 * table back, and the About box's picture check and file reading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "highscor/highscor.h"
#include "test_profile_support.h"

using profiletest::read_file;
using profiletest::ScratchDir;
using profiletest::write_file;

namespace {

/* A table filled with markers, so a test sees which entries a parser touched. */
struct Table {
    // There is one entry more than the table has ranks. In the ranking test below, that extra
    // place of HighScoreArray holds the new result, so a parser may fill ten entries at most and
    // must leave the eleventh as it was.
    HIGHSCORE entry[HIGHSCORES + 1];
    // The markers are values that no case expects: -7 as a score and "?" as a name. Zeros and
    // empty strings would not do, because 0 and "" are results a parser can really store, and an
    // untouched entry would look like a filled one.
    Table()
    {
        for (int k = 0; k <= HIGHSCORES; k++) {
            std::strcpy(entry[k].name, "?");
            entry[k].score = -7;
        }
    }
};

// A count of zero or less gives an empty string. A separator goes inside s, so repeat(k25 + ",",
// 9) + k25 makes ten names with nine commas and none at the end.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

/* ------------------------------------------------------------------------ */
/* The Scores value                                                         */
/* ------------------------------------------------------------------------ */

struct ScoresCase {
    const char *name;
    std::string text;
    std::vector<LONG> expected; /* entries 0.. ; the rest keep their marker */
};

// Commas and white space separate alike and runs of them collapse, so a score cannot be left out
// the way a name can. What follows the digits of a field is dropped: "3x4" gives 3, and the 4 does
// not become the next entry. Large numbers keep their low 32 bits: 4294967297 is 4294967296 + 1
// and reads as 1, while 2147483648 becomes the lowest LONG.
const ScoresCase kScoresCases[] = {
    {"ten numbers joined by commas", "9,8,7,6,5,4,3,2,1,0", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    {"spaces, tabs and newlines separate too", "100 200\t300\n400", {100, 200, 300, 400}},
    {"a run of separators is one", ",, 5 ,\t,6,,", {5, 6}},
    {"fewer than ten leave the rest alone", "1,2", {1, 2}},
    {"more than ten are ignored", "1,2,3,4,5,6,7,8,9,10,11,12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"nothing at all", "", {}},
    {"a field starting otherwise reads 0", "abc,7", {0, 7}},
    {"digits up to the first other character", "12abc,3x4", {12, 3}},
    {"signs", "-5,+7,-0", {-5, 7, 0}},
    {"beyond 32 bits wraps around", "4294967297,-4294967295,2147483648", {1, 1, INT32_MIN}},
    {"a carriage return before the digits is white space", "\r42", {42}},
    {"a million", "1000000", {1000000}},
};

TEST(ScoresValue, SplitsIntoTheTableInOrder)
{
    for (const ScoresCase &c : kScoresCases) {
        // A new table for each case brings the markers back; with a shared one, the values of a
        // longer case would show through in a shorter one.
        Table t;
        ParseScores(c.text.c_str(), t.entry);
        // The loop runs up to and including the extra entry. In the case of twelve numbers that is
        // where the 11 would land if the parser did not stop after ten.
        for (int k = 0; k <= HIGHSCORES; k++) {
            // The size is tested before the element is read, so expected is never indexed past its
            // end. The cast keeps the comparison between signed numbers.
            LONG want = k < (int)c.expected.size() ? c.expected[size_t(k)] : -7;
            EXPECT_EQ(t.entry[k].score, want) << c.name << ", entry " << k;
            // Scores and names share their entries but come from separate values, so reading one
            // must not disturb the other. The test of the Names value checks the opposite
            // direction.
            EXPECT_STREQ(t.entry[k].name, "?") << c.name;
        }
    }
}

/* ------------------------------------------------------------------------ */
/* The Names value                                                          */
/* ------------------------------------------------------------------------ */

struct NamesCase {
    const char *name;
    std::string text;
    std::vector<std::string> expected; /* entries 0.. ; the rest keep "?" */
};

// These strings have to stand above the case arrays built from them. Objects that are initialised
// at start-up are set up in the order of their definition within a source file, so an array placed
// higher would copy strings that do not exist yet.
const std::string k25 = "abcdefghijklmnopqrstuvwxy";
// The cases expect ParseNames to keep 49 bytes of a name. That is more than the 25 characters
// StoreName lets through from typing, so a file may hold longer names than the game itself would
// store.
const std::string k49 = repeat("x", 49);
const std::string kEuro = "\xE2\x82\xAC"; /* the UTF-8 of the euro sign: three characters of the code page */

// Each comma ends a name, even an empty one, so ",," gives three names and an empty text gives
// one. The cut counts bytes, not UTF-8 characters: 47 letters and two euro signs make 53 bytes, of
// which 49 stay, so the first sign loses its last byte and the second is gone. The ten names of 25
// characters make a value of 259 bytes, which must come through without being shortened.
const NamesCase kNamesCases[] = {
    {"ten names", "-,-,-,-,-,-,-,-,-,-", {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {"an empty name keeps its place", "a,,c", {"a", "", "c"}},
    {"two commas alone are three empty names", ",,", {"", "", ""}},
    {"a comma at the start", ",b", {"", "b"}},
    {"nothing is one empty name", "", {""}},
    {"names keep their spaces and tabs", " a , b ,\tc\t", {" a ", " b ", "\tc\t"}},
    {"more than ten are ignored", "1,2,3,4,5,6,7,8,9,10,11", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    {"ten names of 25 characters come back whole", repeat(k25 + ",", 9) + k25, std::vector<std::string>(10, k25)},
    {"49 bytes fit", k49 + ",z", {k49, "z"}},
    {"a longer name is cut to 49 bytes", k49 + "yyyy,z", {k49, "z"}},
    {"a Windows-1252 name is read as it is", "Zo\xEB,\x80uro", {"Zo\xEB", "\x80uro"}},
    {"bytes that would be UTF-8 are Windows-1252 characters all the same",
     "\xC3\xA9ric,Zo\xC3\xAB,na\xC3\xAFve caf\xC3\xA9," + kEuro,
     {"\xC3\xA9ric", "Zo\xC3\xAB", "na\xC3\xAFve caf\xC3\xA9", kEuro}},
    {"such a name is cut at 49 bytes, a byte a character",
     repeat("x", 47) + kEuro + kEuro + ",z",
     {repeat("x", 47) + "\xE2\x82", "z"}},
    {"UTF-8 of a character the code page lacks stays bytes", "\xE6\xBC\xA2,z", {"\xE6\xBC\xA2", "z"}},
    {"broken UTF-8 stays bytes", "Jos\xC3,\xC3\xA9\xE9", {"Jos\xC3", "\xC3\xA9\xE9"}},
    {"line breaks become spaces", "a\rb\nc,d\r\n", {"a b c", "d  "}},
    {"other control characters stay", "c\x01\x7F,\x1B", {"c\x01\x7F", "\x1B"}},
};

TEST(NamesValue, SplitsAtEveryCommaIntoTheTable)
{
    for (const NamesCase &c : kNamesCases) {
        Table t;
        ParseNames(c.text.c_str(), t.entry);
        for (int k = 0; k <= HIGHSCORES; k++) {
            // Past the expected names the marker must still be there. This tells an entry that was
            // never reached from one that was given an empty name, as after "a,,c".
            std::string want = k < (int)c.expected.size() ? c.expected[size_t(k)] : "?";
            EXPECT_EQ(std::string(t.entry[k].name), want) << c.name << ", entry " << k;
            EXPECT_EQ(t.entry[k].score, -7) << c.name;
        }
    }
}

/* ------------------------------------------------------------------------ */
/* Names as stored                                                          */
/* ------------------------------------------------------------------------ */

struct StoredNameCase {
    const char *name;
    std::string typed;
    std::string stored;
};

const std::string kUmlaut = "\xFC"; /* Windows-1252, a byte a character */

// A typed comma must not survive, because ParseNames would split the name there and move the later
// names down a rank. The replacement goes byte for byte: "Smith, John" ends up with two spaces,
// one from the comma and one that was typed, and "\r\n" gives two spaces as well.
const StoredNameCase kTypedCases[] = {
    {"a short name as typed", "Ann", "Ann"},
    {"an empty name", "", ""},
    {"25 characters are kept", k25, k25},
    {"a longer name keeps its first 25 characters", k25 + "zzz", k25},
    {"a comma becomes a space", "Smith, John", "Smith  John"},
    {"a tab stays", "Ann\tLee", "Ann\tLee"},
    {"line breaks become spaces", "Ann\r\nLee\n", "Ann  Lee "},
    {"25 accented letters are 25 bytes", repeat(kUmlaut, 30), repeat(kUmlaut, 25)},
};

TEST(StoredName, KeepsWhatFitsAndNothingThatSplitsTheTable)
{
    for (const StoredNameCase &c : kTypedCases) {
        char name[NAMESIZE];
        // The buffer starts without a single zero byte, so the comparison below can hold only if
        // StoreName writes the terminator itself, directly behind the last character it keeps.
        std::memset(name, '#', sizeof name);
        StoreName(c.typed.c_str(), TYPEDNAMECHARS, name);
        EXPECT_EQ(std::string(name), c.stored) << c.name;
        // The stored name and its terminator must fit an entry's name field, since such names are
        // later copied there and read as C strings.
        EXPECT_LE(std::strlen(name), size_t(NAMESIZE - 1)) << c.name;
    }
}

/* ------------------------------------------------------------------------ */
/* Ranking                                                                  */
/* ------------------------------------------------------------------------ */

struct RankCase {
    const char *name;
    std::vector<LONG> table;
    LONG points;
    // The rank counts from 0, so 0 is the top of the table and 9 its last line. A rank of 10,
    // equal to HIGHSCORES, means that the result is not entered.
    short rank;
    std::vector<LONG> after;
};

// The scores fall strictly, so a given number of points has one right place. Like the strings
// above, the vector must be defined before the cases that copy it.
const std::vector<LONG> kTable = {9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 500};

// A result goes below the scores equal to it: 7000 meets the 7000 at index 2 and gets rank 3. By
// the same rule 500 would belong behind the last entry and is turned away, and so is a result of 0
// points on a table of zeros.
const RankCase kRankCases[] = {
    {"above all goes first and moves every entry down",
     kTable,
     9100,
     0,
     {9100, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000}},
    {"equal to rank 3 goes below it, the old rank 10 drops out",
     kTable,
     7000,
     3,
     {9000, 8000, 7000, 7000, 6000, 5000, 4000, 3000, 2000, 1000}},
    {"just above rank 10 takes its place", kTable, 600, 9, {9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000, 600}},
    {"below all is not entered", kTable, 400, 10, kTable},
    {"equal to rank 10 is not entered", kTable, 500, 10, kTable},
    {"0 points on a table of zeros is not entered", std::vector<LONG>(10, 0), 0, 10, std::vector<LONG>(10, 0)},
    {"100 points on a table of zeros is first", std::vector<LONG>(10, 0), 100, 0, {100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(Ranking, PlacesAResultBelowEveryEqualScore)
{
    for (const RankCase &c : kRankCases) {
        // HighScoreArray is global and the insertion of the previous case has changed it, so
        // scores and names are both set again for every case.
        for (int k = 0; k < HIGHSCORES; k++) {
            HighScoreArray[k].score = c.table[size_t(k)];
            // The names carry their starting index, n0 to n9. They show which entry moved where
            // even when neighbouring scores are equal, as in the tables of zeros.
            std::snprintf(HighScoreArray[k].name, NAMESIZE, "n%d", k);
        }
        // The new result waits in the extra entry behind the table. InsertHighScore is given
        // nothing but the rank, so this is where its score and name come from, and both must be in
        // place before the call.
        HighScoreArray[HIGHSCORES].score = c.points;
        std::strcpy(HighScoreArray[HIGHSCORES].name, "new");
        short rank = FindRank(c.points);
        EXPECT_EQ(rank, c.rank) << c.name;
        // The call is made for rank 10 too. The table must then stay as it was, which the cases
        // check by expecting the same scores after it as before.
        InsertHighScore(rank);
        for (int k = 0; k < HIGHSCORES; k++) {
            EXPECT_EQ(HighScoreArray[k].score, c.after[size_t(k)]) << c.name << ", entry " << k;
            if (k == rank) {
                EXPECT_STREQ(HighScoreArray[k].name, "new") << c.name;
            }
        }
        /* Names move with their scores. */
        for (int k = 0; k < HIGHSCORES && rank < HIGHSCORES; k++) {
/* GCC 12 at -O2 sees an overlapping copy in the string concatenation's insert
   of a short literal into a fresh string (GCC bug 105329): a false positive. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
            std::string want = k < rank ? "n" + std::to_string(k) : k == rank ? "new" : "n" + std::to_string(k - 1);
#pragma GCC diagnostic pop
            // With rank 3, entries 0 to 2 keep n0 to n2, entry 3 is the new one, and entries 4 to
            // 9 hold n3 to n8. The old last name, n9, has dropped out. The loop is skipped for a
            // result that was not entered.
            EXPECT_EQ(std::string(HighScoreArray[k].name), want) << c.name << ", entry " << k;
        }
    }
}

/* ------------------------------------------------------------------------ */
/* Speed and LevelWait                                                      */
/* ------------------------------------------------------------------------ */

struct SettingCase {
    // A null pointer stands for a missing settings file, which is a different case from a file
    // whose section has no keys, although both must give the defaults 1 and 0.
    const char *file;
    short speed, wait;
};

// For Speed the characters 0, 1 and 2 count and anything else falls back to 1, so "25" reads as 2,
// "07" as 0 and "3" as 1. For LevelWait a leading 0 means no pause, and so does a missing key. A
// key that is present with an empty value means a pause.
const SettingCase kSettingCases[] = {
    {nullptr, 1, 0},
    {"[Gemlift]\n", 1, 0},
    {"[Gemlift]\nSpeed=2\nLevelWait=1\n", 2, 1},
    {"[Gemlift]\nSpeed=25\nLevelWait=5\n", 2, 1},
    {"[Gemlift]\nSpeed=0\nLevelWait=0\n", 0, 0},
    {"[Gemlift]\nSpeed=07\nLevelWait=00\n", 0, 0},
    {"[Gemlift]\nSpeed=1\nLevelWait=x\n", 1, 1},
    {"[Gemlift]\nSpeed=3\nLevelWait=\n", 1, 1},
    {"[Gemlift]\nSpeed=E\n", 1, 0},
    {"[Gemlift]\nSpeed=\n", 1, 0},
    {"[gemlift]\r\nspeed=2\r\nlevelwait=1\r\n", 2, 1},
};

TEST(Settings, SpeedAndPauseAreJudgedByTheirFirstCharacter)
{
    for (const SettingCase &c : kSettingCases) {
        // Each case gets a directory of its own, because the case without a file would otherwise
        // find the one written by an earlier case.
        ScratchDir dir;
        INI_FileName_Path = dir.file("TOVARIN.INI");
        if (c.file != nullptr) write_file(INI_FileName_Path, c.file);
        // A null pointer must not be turned into a std::string, so the case without a file gets a
        // text of its own for the messages.
        std::string name = c.file != nullptr ? c.file : "(no file)";
        EXPECT_EQ(GetSpeed(), c.speed) << name;
        EXPECT_EQ(DisplayWait(), c.wait) << name;
    }
}

/* ------------------------------------------------------------------------ */
/* Writing the table                                                        */
/* ------------------------------------------------------------------------ */

TEST(WriteTable, WritesAllScoresAndNamesWhole)
{
    ScratchDir dir;
    INI_FileName_Path = dir.file("TOVARIN.INI");
    // The names differ in their first letter only, from "Abcde..." to "Jbcde...", and have the
    // full typed length of 25. A swapped or shortened name therefore shows up in the comparison
    // with the file.
    for (int k = 0; k < HIGHSCORES; k++) {
/* The same GCC 12 false positive (bug 105329) as in the ranking test above. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        std::string name = std::string(1, char('A' + k)) + k25.substr(1);
#pragma GCC diagnostic pop
        std::strcpy(HighScoreArray[k].name, name.c_str());
        HighScoreArray[k].score = (HIGHSCORES - k) * 100000;
        // ScorePtr is a second way to the entries. It is set in the order of the array, so that
        // entry k is rank k + 1 whichever way the table is walked.
        ScorePtr[k] = &HighScoreArray[k];
    }
    // An empty name in the middle must leave two commas side by side, as between the names with C
    // and E below. Without its place, the six names after it would each move up a rank.
    std::strcpy(HighScoreArray[3].name, "");
    WriteHighScores();
    std::string names = "Abcdefghijklmnopqrstuvwxy,Bbcdefghijklmnopqrstuvwxy,Cbcdefghijklmnopqrstuvwxy,,"
                        "Ebcdefghijklmnopqrstuvwxy,Fbcdefghijklmnopqrstuvwxy,Gbcdefghijklmnopqrstuvwxy,"
                        "Hbcdefghijklmnopqrstuvwxy,Ibcdefghijklmnopqrstuvwxy,Jbcdefghijklmnopqrstuvwxy";
    // The whole file is compared, not just its values. This pins down the order of the two lines,
    // the spelling of the keys, the line ends, and that nothing else is written into a new file.
    EXPECT_EQ(read_file(INI_FileName_Path),
              "[Gemlift]\nScores=1000000,900000,800000,700000,600000,500000,400000,300000,200000,100000\n"
              "NAMES=" +
                  names + "\n");
    /* Read back, the empty name stays at rank 4. */
    Table t;
    char back[1024];
    // The key is asked for as "Names" although the file says "NAMES", since profile keys are found
    // without regard to case.
    GetPrivateProfileString("Gemlift", "Names", "", back, sizeof back, INI_FileName_Path.c_str());
    ParseNames(back, t.entry);
    for (int k = 0; k < HIGHSCORES; k++) EXPECT_STREQ(t.entry[k].name, HighScoreArray[k].name) << k;
}

// Ten names of 49 bytes and nine commas make 499 bytes, the longest value the table can give with
// such names. Only the names are read back, so the scores are left as they happen to be.
TEST(WriteTable, TenNamesOfFortyNineBytesFit)
{
    ScratchDir dir;
    INI_FileName_Path = dir.file("TOVARIN.INI");
    for (int k = 0; k < HIGHSCORES; k++) {
        std::strcpy(HighScoreArray[k].name, k49.c_str());
        ScorePtr[k] = &HighScoreArray[k];
    }
    WriteHighScores();
    char back[1024];
    GetPrivateProfileString("Gemlift", "Names", "", back, sizeof back, INI_FileName_Path.c_str());
    EXPECT_EQ(std::string(back), repeat(k49 + ",", 9) + k49);
}

/* ------------------------------------------------------------------------ */
/* The About box's pictures                                                 */
/* ------------------------------------------------------------------------ */

void put32(std::vector<BYTE> &b, size_t at, DWORD v)
{
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = BYTE(v >> (8 * i));
}
void put16(std::vector<BYTE> &b, size_t at, WORD v)
{
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
}

/* A well-formed bitmap file. */
std::vector<BYTE> make_bmp(int width, int height, int bits, int colors)
{
    // Rows are padded to a multiple of four bytes. A width of 76 at 4 bits is 304 bits, and (304 +
    // 31) / 32 * 4 gives 40 bytes, where 38 would hold the pixels. The division must come before
    // the multiplication for the rounding to work.
    size_t stride = (size_t(width) * size_t(bits) + 31) / 32 * 4;
    size_t offset = 54 + size_t(colors) * 4;
    // Header fields that are not set below, such as the image size at offset 34, keep the filler
    // 0x11. The pictures that are expected to be drawn thus also show that the check does not
    // depend on those fields.
    std::vector<BYTE> b(offset + stride * size_t(height), 0x11);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, DWORD(b.size()));
    put32(b, 10, DWORD(offset));
    put32(b, 14, 40);
    put32(b, 18, DWORD(width));
    put32(b, 22, DWORD(height));
    put16(b, 26, 1);
    put16(b, 28, WORD(bits));
    put32(b, 30, 0);
    // A full colour table is recorded as 0, which in this format means as many colours as the
    // depth allows. A shorter one gives its real number, such as 20 for the 8-bit case, and a
    // 24-bit picture without a table gets 0 as well.
    put32(b, 46, bits <= 8 && colors == (1 << bits) ? 0 : DWORD(colors));
    return b;
}

/* An 8 x 8 picture of 16 colours with one field of its headers, of 32 or 16
   bits at the offset at, set to v. */
std::function<std::vector<BYTE>()> changed_field32(size_t at, DWORD v)
{
    // Both values are captured by copy, because the function is called long after the parameters
    // are gone. The unchanged picture has rows of 4 bytes and 150 bytes in all, so a height of 9
    // already asks for 4 bytes too many.
    return [at, v] {
        auto b = make_bmp(8, 8, 4, 16);
        put32(b, at, v);
        return b;
    };
}
std::function<std::vector<BYTE>()> changed_field16(size_t at, WORD v)
{
    return [at, v] {
        auto b = make_bmp(8, 8, 4, 16);
        put16(b, at, v);
        return b;
    };
}

struct PictureCase {
    const char *name;
    std::function<std::vector<BYTE>()> make;
    bool drawn;
};

// Each rejected case spoils one thing, so a failure names the check that is missing. The offset of
// 0xFFFFFFFF and the huge width are there for sums and products that would wrap around in 32 bits
// and look small. The last picture is well formed, but its 66358 bytes are more than a 16-bit
// count can hold.
const PictureCase kPictureCases[] = {
    {"a 4-bit picture", [] { return make_bmp(76, 51, 4, 16); }, true},
    {"a 1-bit picture", [] { return make_bmp(33, 5, 1, 2); }, true},
    {"an 8-bit picture with a short colour table", [] { return make_bmp(10, 10, 8, 20); }, true},
    {"a 24-bit picture", [] { return make_bmp(7, 3, 24, 0); }, true},
    {"truncated in its pixels",
     [] {
         auto b = make_bmp(76, 51, 4, 16);
         b.resize(b.size() - 1);
         return b;
     },
     false},
    {"truncated in its header",
     [] {
         auto b = make_bmp(76, 51, 4, 16);
         b.resize(50);
         return b;
     },
     false},
    {"no data", [] { return std::vector<BYTE>(); }, false},
    {"bits offset past the end",
     [] {
         auto b = make_bmp(8, 8, 4, 16);
         put32(b, 10, DWORD(b.size() + 1));
         return b;
     },
     false},
    {"bits offset inside the header", changed_field32(10, 20), false},
    {"bits offset of 4 GB less one", changed_field32(10, 0xFFFFFFFFu), false},
    {"a 12-byte core header", changed_field32(14, 12), false},
    {"a 124-byte header", changed_field32(14, 124), false},
    {"a height beyond the data", changed_field32(22, 9), false},
    {"a huge width", changed_field32(18, 0x7FFFFFFF), false},
    {"a top-down picture", changed_field32(22, DWORD(-8)), false},
    {"zero width", changed_field32(18, 0), false},
    {"more colours than the depth has", changed_field32(46, 17), false},
    {"a colour table past the end",
     [] {
         // The pixels stay within the data here: they start at 56, need one row of 4 bytes and end
         // at 60, the size of the file. Only the 250 colours, 1000 bytes from offset 54, run past
         // the end.
         auto b = make_bmp(2, 1, 8, 0);
         b.resize(60);
         put32(b, 10, 56);
         put32(b, 46, 250);
         return b;
     },
     false},
    {"compressed", changed_field32(30, 2), false},
    {"an unknown depth", changed_field16(28, 5), false},
    {"two planes", changed_field16(26, 2), false},
    {"64 KB", [] { return make_bmp(256, 255, 8, 256); }, false},
};

TEST(SplashPicture, IsDrawnOnlyWhenEverythingLiesInsideTheData)
{
    for (const PictureCase &c : kPictureCases) {
        std::vector<BYTE> data = c.make();
        /* A copy of exactly the bytes, so a read past them is caught by the sanitizer. */
        std::unique_ptr<BYTE[]> exact(new BYTE[data.size() + 1]);
        // An empty vector may give a null pointer, which memcpy must not be handed even for a
        // length of zero.
        if (!data.empty()) std::memcpy(exact.get(), data.data(), data.size());
        SPLASHPICTURE picture;
        BOOL drawn = CheckSplashPicture(exact.get(), DWORD(data.size()), &picture);
        EXPECT_EQ(bool(drawn), c.drawn) << c.name << " (" << data.size() << " bytes)";
        if (drawn) {
            // The width is read from its two low bytes only, which is enough for the small
            // pictures that are drawn.
            EXPECT_EQ(picture.width, int(data[18] | data[19] << 8)) << c.name;
            // The picture must point into the caller's buffer and not at a copy, so the buffer has
            // to live as long as the picture is used.
            EXPECT_EQ(picture.bits, exact.get() + (data[10] | data[11] << 8)) << c.name;
            EXPECT_EQ(picture.info.bmiHeader.biSize, 40u) << c.name;
        }
    }
}

TEST(SplashPicture, AReadOnlyFileIsReadWhole)
{
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);
    std::string path = dir.file("asp.bmp");
    std::vector<BYTE> bmp = make_bmp(76, 51, 4, 16);
    write_file(path, std::string(bmp.begin(), bmp.end()));
    ::chmod(path.c_str(), 0444);
    // Permission bits do not hold back the superuser, so a read-only file proves something only
    // when it is read without those rights. The number returned tells which step failed: 1 the
    // opening, 2 the length, 3 the contents.
    int rc = profiletest::run_unprivileged([&] {
        static OFSTRUCT record;
        static BYTE buffer[65536];
        WORD got = 0;
        if (OpenFile(path.c_str(), &record, OF_EXIST) == HFILE_ERROR) return 1;
        LONG end = readFile(&record, buffer, WORD(bmp.size()), &got, 0);
        // The return value is the position after the read and got is the number of bytes. From
        // offset 0 both equal the size of the file.
        if (end != LONG(bmp.size()) || got != bmp.size()) return 2;
        return std::memcmp(buffer, bmp.data(), bmp.size()) == 0 ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
}

TEST(SplashPicture, ReadingAtAnOffsetAndFailing)
{
    ScratchDir dir;
    std::string path = dir.file("gemlift.bmp");
    // Each digit is its own offset, so the text that comes back shows where the reading began.
    write_file(path, "0123456789");
    OFSTRUCT record;
    ASSERT_NE(OpenFile(path.c_str(), &record, OF_EXIST), HFILE_ERROR);
    EXPECT_STREQ(record.szPathName, path.c_str());
    char buffer[16] = {};
    WORD got = 99;
    // Four bytes from offset 3 end at position 7. The buffer was cleared beforehand, so the four
    // digits can be compared as a string.
    EXPECT_EQ(readFile(&record, buffer, 4, &got, 3), 7);
    EXPECT_EQ(got, 4);
    EXPECT_STREQ(buffer, "3456");
    // The request is larger than the buffer, but the file has only ten bytes, so no more than ten
    // arrive.
    EXPECT_EQ(readFile(&record, buffer, 100, &got, -1), 10) << "-1 reads from the start";
    EXPECT_EQ(got, 10);

    OFSTRUCT missing;
    EXPECT_EQ(OpenFile(dir.file("asp.bmp").c_str(), &missing, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(missing.nErrCode, 2);
    // The path is filled in by hand, so that readFile gets a complete record whose file does not
    // exist. It must answer 0.
    std::strcpy(missing.szPathName, dir.file("asp.bmp").c_str());
    EXPECT_EQ(readFile(&missing, buffer, 4, &got, 0), 0);
}

TEST(SplashPicture, TheDirectorySearchGivesTheSizeOfOrdinaryFilesOnly)
{
    ScratchDir dir;
    // The size is chosen above 65535, so a size kept in 16 bits would come out as 4464.
    write_file(dir.file("asp.bmp"), std::string(70000, 'x'));
    struct find_t found;
    ASSERT_EQ(dos_findfirst(dir.file("asp.bmp").c_str(), A_NORMAL, &found), 0u);
    EXPECT_EQ(found.size, 70000u);
    EXPECT_STREQ(found.name, "asp.bmp");
    EXPECT_NE(dos_findfirst(dir.file("none.bmp").c_str(), A_NORMAL, &found), 0u);
    EXPECT_NE(dos_findfirst(dir.path().c_str(), A_NORMAL, &found), 0u) << "a directory";
}

} // namespace
