/*
 * DESCRIPTION: Tests of the private profile functions: what a read finds (case,
 * defaults, the cut at the buffer size, bad input of every kind), what a write
 * changes and keeps, that a killed writer leaves the old or the new file, the
 * settings lock between processes, and the directories a settings file may live in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/api.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/profile_file.h"
#include "test_profile_support.h"

using profiletest::read_file;
using profiletest::ScratchDir;
using profiletest::write_file;

namespace {

// Reads one key through GetPrivateProfileString into a buffer of its own and hands back the text
// up to the terminator, with the call's count in *returned when asked for. Callers pass a size of
// at least 1: the string is built from the terminator the call writes, and a size of 0 is tested
// separately on a raw buffer.
std::string read_value(const std::string &file, const char *section, const char *key, const char *def, int size = 256,
                       int *returned = nullptr)
{
    // The buffer is filled with '#' and not with zeros, so bytes the call did not write cannot
    // pass for a terminator.
    std::vector<char> buffer(size_t(size > 0 ? size : 1), '#');
    int n = GetPrivateProfileString(section, key, def, buffer.data(), size, file.c_str());
    if (returned != nullptr) *returned = n;
    return std::string(buffer.data());
}

/* ------------------------------------------------------------------------ */
/* Reading                                                                  */
/* ------------------------------------------------------------------------ */

struct ReadCase {
    const char *name;
    std::string file;
    const char *section, *key, *def;
    // The buffer size given to the call, terminator included: size 5 on "123456789" leaves room
    // for "1234".
    int size;
    // The text expected in the buffer. Its length is also the count the call must return, so the
    // terminator is not counted.
    std::string expected;
};

// Defined above the table because objects at namespace scope in one file are built in order, and
// the table copies this string while it is being built.
const std::string kLong(100000, 'x');

// Each row is one file and one lookup in it. The row with binary bytes gives its length, 6,
// because a plain literal would be taken to end at the \x00 inside it. The row with the long value
// asks for 200000 bytes, twice the value's length, so that nothing is cut.
const ReadCase kReadCases[] = {
    {"the value of the key", "[Gemlift]\nSpeed=2\n", "Gemlift", "Speed", "", 256, "2"},
    {"section and key regardless of case", "[gEMLIFT]\nnames=a,b\n", "Gemlift", "NAMES", "-", 256, "a,b"},
    {"a missing key gives the default", "[Gemlift]\nSpeed=2\n", "Gemlift", "LevelWait", "0", 256, "0"},
    {"a missing section gives the default", "[Other]\nSpeed=2\n", "Gemlift", "Speed", "dflt", 256, "dflt"},
    {"an empty value is a value", "[Gemlift]\nSpeed=\n", "Gemlift", "Speed", "dflt", 256, ""},
    {"the value is cut at the buffer size less one", "[Gemlift]\nScores=123456789\n", "Gemlift", "Scores", "", 5,
     "1234"},
    {"a buffer of two holds the first character", "[Gemlift]\nSpeed=25\n", "Gemlift", "Speed", "", 2, "2"},
    {"the default is cut like a value", "", "Gemlift", "Speed", "abcdef", 3, "ab"},
    {"a buffer of one holds the terminator only", "[Gemlift]\nSpeed=2\n", "Gemlift", "Speed", "", 1, ""},
    {"spaces around the key are ignored", "[Gemlift]\n  Speed\t =2\n", "Gemlift", "Speed", "", 256, "2"},
    {"the value keeps its own spaces", "[Gemlift]\nNames= a , b \n", "Gemlift", "Names", "", 256, " a , b "},
    {"spaces around the section name are ignored", "  [ Gemlift ] trailing\nSpeed=0\n", "Gemlift", "Speed", "", 256,
     "0"},
    {"CRLF line ends", "[Gemlift]\r\nSpeed=2\r\nLevelWait=1\r\n", "Gemlift", "Speed", "", 256, "2"},
    {"a byte-order mark before the section", "\xEF\xBB\xBF[Gemlift]\nSpeed=0\n", "Gemlift", "Speed", "", 256, "0"},
    {"keys before any section belong to none", "Speed=2\n[Gemlift]\nLevelWait=1\n", "Gemlift", "Speed", "d", 256, "d"},
    {"a key without '=' is not a key", "[Gemlift]\nSpeed\nSpeed 2\n", "Gemlift", "Speed", "d", 256, "d"},
    {"the first of duplicate keys wins", "[Gemlift]\nSpeed=0\nSpeed=2\n", "Gemlift", "Speed", "", 256, "0"},
    {"the first section's key wins over a repeated section", "[Gemlift]\nSpeed=0\n[Gemlift]\nSpeed=2\n", "Gemlift",
     "Speed", "", 256, "0"},
    {"a key only in a repeated section is found", "[Gemlift]\nA=1\n[X]\nSpeed=5\n[gemlift]\nSpeed=2\n", "Gemlift",
     "Speed", "", 256, "2"},
    {"a key of another section is not found", "[Other]\nSpeed=2\n[Gemlift]\nA=1\n", "Gemlift", "Speed", "d", 256, "d"},
    {"a comment line is not a key", "[Gemlift]\n;Speed=2\n", "Gemlift", "Speed", "d", 256, "d"},
    {"a '[' line without ']' starts no section", "[Gemlift\nSpeed=2\n", "Gemlift", "Speed", "d", 256, "d"},
    {"binary bytes around the key", std::string("\x01\xFF\x00\x80[\n", 6) + "[Gemlift]\n\xFE\xFF=\x01\nSpeed=2\n",
     "Gemlift", "Speed", "", 256, "2"},
    {"a value holding a NUL reads up to it", std::string("[Gemlift]\nSpeed=1\0002\n", 18), "Gemlift", "Speed", "", 256,
     "1"},
    {"a last line without its line end", "[Gemlift]\nSpeed=2", "Gemlift", "Speed", "", 256, "2"},
    {"the first '=' splits key and value", "[Gemlift]\nNames=a=b\n", "Gemlift", "Names", "", 256, "a=b"},
    {"a very long line is read whole", "[Gemlift]\nNames=" + kLong + "\nSpeed=2\n", "Gemlift", "Names", "", 200000,
     kLong},
    {"a very long line before the key", "[Gemlift]\n" + kLong + "\nSpeed=2\n", "Gemlift", "Speed", "", 256, "2"},
};

// Each row gets a scratch folder of its own, so no row can find a file written by the one before
// it.
TEST(ProfileRead, FindsTheValueOrTheDefault)
{
    for (const ReadCase &c : kReadCases) {
        ScratchDir dir;
        std::string file = dir.file("TOVARIN.INI");
        write_file(file, c.file);
        // Starts at -1, which no expected length can equal, so a count that was never set fails
        // the comparison below.
        int n = -1;
        std::string got = read_value(file, c.section, c.key, c.def, c.size, &n);
        EXPECT_EQ(got, c.expected) << c.name;
        // For the row cut at size 5 the count must be 4, the length of "1234", and not the 9
        // characters the file holds.
        EXPECT_EQ(n, int(c.expected.size())) << c.name << ": the count returned";
    }
}

/* Files of every shape up to the size the reader takes, and beyond it: below
   and at the limit every key is found and a write keeps every other line;
   above it the file reads as missing, says why, and is never written. */
struct SizeCase {
    const char *name;
    // Writes the file under the given name. It is a function, not a string, so the large contents
    // are built only when the row's turn comes.
    std::function<void(const std::string &file)> make;
    // Whether the file is within the limit. The test derives every expectation from it: values or
    // defaults, TRUE or FALSE, changed or untouched.
    bool taken;
};

std::string blank_lines(size_t bytes) { return std::string(bytes, '\n'); }

// 24 bytes, with the value "Ann,Ben" and its line end as the last 8. The write test finds the
// value by counting back from the end of this string, so a change here must be matched there.
const std::string kHead = "[Gemlift]\nNames=Ann,Ben\n";
// The key after the filling: finding it shows that the reader went through to the end of the file.
const std::string kTail = "Speed=2\n";
/* Filled with blank lines up to size bytes, the key after them. */
std::string file_of(size_t size) { return kHead + blank_lines(size - kHead.size() - kTail.size()) + kTail; }

// The rows sit on both sides of PROFILE_MAX_SIZE, including exactly on it and one byte past it,
// and vary the shape as well: many empty lines, one huge line, many keys.
const SizeCase kSizeCases[] = {
    {"blank lines below the limit", [](const std::string &f) { write_file(f, file_of(PROFILE_MAX_SIZE / 2)); }, true},
    {"exactly the limit", [](const std::string &f) { write_file(f, file_of(PROFILE_MAX_SIZE)); }, true},
    {"one huge line below the limit",
     [](const std::string &f) {
         // The head takes 24 bytes, "Huge=" 5, the line end 1 and the tail 8, so with 100 taken
         // off the value the file ends 62 bytes below the limit. The row above the limit leaves
         // out the 100 and ends 38 bytes past it.
         write_file(f, kHead + "Huge=" + std::string(PROFILE_MAX_SIZE - 100, 'x') + "\n" + kTail);
     },
     true},
    {"many keys below the limit",
     [](const std::string &f) {
         std::string text = kHead;
         // The last pass starts below the limit less 100 and adds one short line, so the 8 bytes
         // of the tail still fit under the limit.
         for (int i = 0; text.size() < PROFILE_MAX_SIZE - 100; i++) text += "Key" + std::to_string(i) + "=v\n";
         write_file(f, text + kTail);
     },
     true},
    {"a byte above the limit", [](const std::string &f) { write_file(f, file_of(PROFILE_MAX_SIZE + 1)); }, false},
    {"one huge line above the limit",
     [](const std::string &f) { write_file(f, kHead + "Huge=" + std::string(PROFILE_MAX_SIZE, 'x') + "\n" + kTail); },
     false},
    {"50 MB of blank lines",
     [](const std::string &f) {
         // The head is written first and the filling appended to it: fifty writes of the same 1
         // MiB chunk, then the tail. The text is never put together as one string here.
         write_file(f, kHead);
         int fd = ::open(f.c_str(), O_WRONLY | O_APPEND);
         const std::string chunk = blank_lines(1 << 20);
         // The "!" uses the result of write, which a cast to void alone does not do for GCC when
         // the function is marked as one whose result must be used.
         for (int i = 0; i < 50; i++) (void)!::write(fd, chunk.data(), chunk.size());
         (void)!::write(fd, kTail.data(), kTail.size());
         ::close(fd);
     },
     false},
};

// Takes each file through a single read, a read of two keys at once and a write, and expects all
// three to agree on whether the file is taken. For a refused file the reason is asked for after
// the read and again after the write.
TEST(ProfileRead, AFileAboveTheLimitIsRefusedAndNeverWritten)
{
    const std::string tooLarge = "It is larger than 1 MiB, far more than a settings file holds";
    for (const SizeCase &c : kSizeCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string file = dir.file("TOVARIN.INI");
        c.make(file);
        const std::string before = read_file(file);

        EXPECT_EQ(read_value(file, "Gemlift", "Speed", "d"), c.taken ? "2" : "d");
        // The buffer for Names is larger than any file that is taken, while the one for Speed
        // holds one character and the terminator. Each key is thus read with a size of its own.
        std::vector<char> names(PROFILE_MAX_SIZE + 1), speed(2);
        // The default "1" for Speed differs from the "2" in the file, so the result tells which of
        // them was delivered.
        LPCSTR keys[2] = {"Names", "Speed"}, defaults[2] = {"-", "1"};
        const LPSTR buffers[2] = {names.data(), speed.data()};
        const int sizes[2] = {int(names.size()), int(speed.size())};
        // A refused file makes the call answer FALSE, yet the buffers must still be filled with
        // the defaults, as the next lines check.
        BOOL read = GetPrivateProfileKeys("Gemlift", keys, defaults, buffers, sizes, 2, file.c_str());
        EXPECT_EQ(read != FALSE, c.taken);
        EXPECT_EQ(std::string(names.data()), c.taken ? "Ann,Ben" : "-");
        EXPECT_EQ(std::string(speed.data()), c.taken ? "2" : "1");
        char why[256] = "";
        if (!c.taken) {
            GetProfileErrorText(why, sizeof why);
            EXPECT_EQ(std::string(why), tooLarge);
        }

        // "Cy" is shorter than "Ann,Ben", so the file that lies exactly on the limit shrinks by 5
        // bytes and the write is not refused for its size.
        const BOOL written = WritePrivateProfileString("Gemlift", "Names", "Cy", file.c_str());
        EXPECT_EQ(written != FALSE, c.taken);
        const std::string after = read_file(file);
        if (c.taken) {
            std::string expected = before;
            // The head is 24 bytes long, so the value starts at 24 - 8 = 16, just after
            // "[Gemlift]\n" (10) and "Names=" (6), and its 7 characters are replaced. Everything
            // else must equal the old text.
            expected.replace(kHead.size() - 8, 7, "Cy");
            // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts on a failure,
            // and they run to a megabyte here.
            EXPECT_TRUE(after == expected) << "a write changed more than its value";
        } else {
            GetProfileErrorText(why, sizeof why);
            EXPECT_EQ(std::string(why), tooLarge);
            EXPECT_TRUE(after == before) << "a refused file was written";
            // The folder must hold the settings file alone: a refused write leaves no temporary
            // file behind.
            EXPECT_EQ(profiletest::names_in(dir.path()), std::vector<std::string>{"TOVARIN.INI"});
        }
    }
}

// Checks the size a write would produce, not the size the file has. The file starts 2 bytes below
// the limit; the first write keeps its length and is accepted, the second adds the 3 characters of
// ",Cy", would end 1 byte past the limit and is refused.
TEST(ProfileWrite, AWriteThatWouldPassTheLimitIsRefused)
{
    ScratchDir dir;
    const std::string file = dir.file("TOVARIN.INI");
    const std::string before = file_of(PROFILE_MAX_SIZE - 2);
    write_file(file, before);
    EXPECT_TRUE(WritePrivateProfileString("Gemlift", "Speed", "1", file.c_str())) << "the same size";
    EXPECT_FALSE(WritePrivateProfileString("Gemlift", "Names", "Ann,Ben,Cy", file.c_str()));
    char why[256];
    GetProfileErrorText(why, sizeof why);
    EXPECT_STREQ(why, "It would grow larger than 1 MiB, far more than a settings file holds");
    // Only the sizes are compared, because the accepted write has already turned Speed=2 into
    // Speed=1 and the text no longer equals the one before.
    EXPECT_EQ(read_file(file).size(), before.size());
}

TEST(ProfileRead, AMissingFileGivesTheDefault)
{
    ScratchDir dir;
    EXPECT_EQ(read_value(dir.file("TOVARIN.INI"), "Gemlift", "Scores", "0,0"), "0,0");
    // A null default counts as the empty string.
    EXPECT_EQ(read_value(dir.file("TOVARIN.INI"), "Gemlift", "Speed", nullptr), "");
}

// Opening a pipe for reading normally blocks until somebody opens it for writing. Nobody does
// here, so a reader that waited would hang this test instead of failing it.
TEST(ProfileRead, ADirectoryOrPipeUnderTheNameGivesTheDefaultWithoutWaiting)
{
    ScratchDir dir;
    std::string asDir = dir.file("dir.ini");
    ::mkdir(asDir.c_str(), 0700);
    EXPECT_EQ(read_value(asDir, "Gemlift", "Speed", "d"), "d");
    std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_value(fifo, "Gemlift", "Speed", "d"), "d");
}

// With no room even for a terminator the call must return 0 and leave the buffer alone. A null
// buffer gives 0 too, whatever size is claimed for it.
TEST(ProfileRead, ASizeOfZeroWritesNothing)
{
    ScratchDir dir;
    // The default "abc" would cover the three marks exactly, so a call that copied it regardless
    // of the size would show. The terminator is there for the string comparison.
    char buffer[4] = {'#', '#', '#', '\0'};
    EXPECT_EQ(GetPrivateProfileString("Gemlift", "Speed", "abc", buffer, 0, dir.file("x").c_str()), 0);
    EXPECT_STREQ(buffer, "###");
    EXPECT_EQ(GetPrivateProfileString("Gemlift", "Speed", "abc", nullptr, 10, dir.file("x").c_str()), 0);
}

// Both texts have the same length, so a copy kept from the first read and checked against the
// file's size alone would still answer "0".
TEST(ProfileRead, EveryReadReadsTheFileAfresh)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    EXPECT_EQ(read_value(file, "Gemlift", "Speed", ""), "0");
    write_file(file, "[Gemlift]\nSpeed=2\n");
    EXPECT_EQ(read_value(file, "Gemlift", "Speed", ""), "2");
}

/* ------------------------------------------------------------------------ */
/* Writing                                                                  */
/* ------------------------------------------------------------------------ */

struct WriteCase {
    const char *name;
    // The file's text before the write; empty means that no file is created at all.
    std::string before;
    const char *key, *value;
    // The whole file expected afterwards, compared byte for byte, so a changed line end or a lost
    // comment line fails too.
    std::string after;
};

// The value begins right after the '='. That is why "Speed = 1" becomes "Speed =2": the space
// before the sign belongs to the line and stays, the one after it belonged to the old value and
// goes with it. A new key goes above the blank line that closes its section, and a new section is
// set off by a blank line.
const WriteCase kWriteCases[] = {
    {"a new file holds the section and the key", "", "NAMES", "a,b", "[Gemlift]\nNAMES=a,b\n"},
    {"a value is replaced in its line, its key spelling kept", "[Gemlift]\nNames=old\nSpeed=1\n", "NAMES", "new",
     "[Gemlift]\nNames=new\nSpeed=1\n"},
    {"spaces before '=' stay", "[Gemlift]\nSpeed = 1\n", "Speed", "2", "[Gemlift]\nSpeed =2\n"},
    {"a key is added at the end of its section, before the next", "[Gemlift]\nSpeed=1\n\n[Other]\nX=1\n", "LevelWait",
     "1", "[Gemlift]\nSpeed=1\nLevelWait=1\n\n[Other]\nX=1\n"},
    {"a section is added after the others", "[Other]\nX=1\n", "Speed", "2", "[Other]\nX=1\n\n[Gemlift]\nSpeed=2\n"},
    {"a file without its last line end", "[Gemlift]\nSpeed=1", "LevelWait", "0", "[Gemlift]\nSpeed=1\nLevelWait=0\n"},
    {"a section line without its line end", "[Gemlift]", "Speed", "0", "[Gemlift]\nSpeed=0\n"},
    {"CRLF files keep CRLF, also in new lines", "[Gemlift]\r\nSpeed=1\r\n", "LevelWait", "1",
     "[Gemlift]\r\nSpeed=1\r\nLevelWait=1\r\n"},
    {"a replaced value keeps the CRLF", "[Gemlift]\r\nSpeed=1\r\nX=2\r\n", "Speed", "2",
     "[Gemlift]\r\nSpeed=2\r\nX=2\r\n"},
    {"the first of duplicate keys is replaced", "[Gemlift]\nSpeed=0\nSpeed=1\n", "Speed", "2",
     "[Gemlift]\nSpeed=2\nSpeed=1\n"},
    {"comments, junk and binary lines stay as they were",
     "\xEF\xBB\xBF; settings\n junk line\n[Gemlift]\n\x01\xFF garbage\nSpeed=1\n;end\n", "Speed", "0",
     "\xEF\xBB\xBF; settings\n junk line\n[Gemlift]\n\x01\xFF garbage\nSpeed=0\n;end\n"},
    {"a value's own spaces are written", "", "NAMES", " a , b ", "[Gemlift]\nNAMES= a , b \n"},
};

TEST(ProfileWrite, ReplacesOrAddsAndKeepsEveryOtherLine)
{
    for (const WriteCase &c : kWriteCases) {
        ScratchDir dir;
        std::string file = dir.file("TOVARIN.INI");
        if (!c.before.empty()) write_file(file, c.before);
        EXPECT_TRUE(WritePrivateProfileString("Gemlift", c.key, c.value, file.c_str())) << c.name;
        EXPECT_EQ(read_file(file), c.after) << c.name;
        // The default "?" is not a value of any row, so a key that was written but cannot be found
        // again shows up here.
        EXPECT_EQ(read_value(file, "Gemlift", c.key, "?"), c.value) << c.name << ": read back";
    }
}

// The second write must find the key whatever its case and replace the value in its line. The
// spelling of the first write stays in the file, and no second line appears.
TEST(ProfileWrite, AWriteUnderNamesIsReadUnderAnySpelling)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    ASSERT_TRUE(WritePrivateProfileString("Gemlift", "Names", "first", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Gemlift", "NAMES", "second", file.c_str()));
    EXPECT_EQ(read_value(file, "gemlift", "names", ""), "second");
    EXPECT_EQ(read_file(file), "[Gemlift]\nNames=second\n");
}

TEST(ProfileWrite, ValuesThatWouldBreakTheLinesAreRefused)
{
    // Each pair would read back as something else: a line break in the value starts a new line,
    // "Sp=eed" would be split at its first '=', "[Speed" would look like a section and ";Speed"
    // like a comment, and an empty name names no key.
    const char *bad[][2] = {{"Speed", "1\nSpeed=2"}, {"Speed", "1\r"}, {"Sp=eed", "1"},
                            {"[Speed", "1"},         {"", "1"},        {";Speed", "1"}};
    for (auto &c : bad) {
        ScratchDir dir;
        std::string file = dir.file("TOVARIN.INI");
        write_file(file, "[Gemlift]\nSpeed=0\n");
        EXPECT_FALSE(WritePrivateProfileString("Gemlift", c[0], c[1], file.c_str())) << c[0] << " / " << c[1];
        EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=0\n") << c[0];
    }
    ScratchDir dir;
    // The ']' inside the name would end the section line early, so "Gem]lift" would be read back
    // as "Gem".
    EXPECT_FALSE(WritePrivateProfileString("Gem]lift", "Speed", "1", dir.file("x").c_str()));
    // A null value is refused here, whereas the Windows function of this name deletes the key for
    // it.
    EXPECT_FALSE(WritePrivateProfileString("Gemlift", "Speed", nullptr, dir.file("x").c_str()));
    // Neither of the two refused writes may create the file, not even an empty one.
    EXPECT_FALSE(profiletest::exists(dir.file("x")));
}

/* Several keys in one write: all of them or, when one cannot be written,
   none; a reader never finds some of them new and others old. */
TEST(ProfileWrite, SeveralKeysReachTheFileInOneWrite)
{
    struct Case {
        const char *name;
        std::string before;
        // The two lists go by position, keys[i] with values[i], and must be of equal length: the
        // count given to the call is that of the keys.
        std::vector<const char *> keys, values;
        bool written;
        std::string after;
    } cases[] = {
        {"both keys into a new file",
         "",
         {"Scores", "NAMES"},
         {"1,2", "a,b"},
         true,
         "[Gemlift]\nScores=1,2\nNAMES=a,b\n"},
        {"both keys replaced in their lines",
         "[Gemlift]\nNames=x\nSpeed=1\nScores=9\n",
         {"Scores", "NAMES"},
         {"1,2", "a,b"},
         true,
         "[Gemlift]\nNames=a,b\nSpeed=1\nScores=1,2\n"},
        {"one replaced, one added",
         "[Gemlift]\r\nSpeed=1\r\n",
         {"LevelWait", "Speed"},
         {"1", "2"},
         true,
         "[Gemlift]\r\nSpeed=2\r\nLevelWait=1\r\n"},
        {"a value that cannot be written stops both",
         "[Gemlift]\nSpeed=1\n",
         {"LevelWait", "Speed"},
         {"1", "2\n[X]"},
         false,
         "[Gemlift]\nSpeed=1\n"},
    };
    // In the last row the first pair, LevelWait, could be written and only the second is bad. A
    // writer that stored pair after pair would leave LevelWait=1 in the file.
    for (const Case &c : cases) {
        ScratchDir dir;
        std::string file = dir.file("TOVARIN.INI");
        if (!c.before.empty()) write_file(file, c.before);
        BOOL ok = WritePrivateProfileKeys("Gemlift", c.keys.data(), c.values.data(), int(c.keys.size()), file.c_str());
        EXPECT_EQ(ok != FALSE, c.written) << c.name;
        EXPECT_EQ(read_file(file), c.after) << c.name;
        // Builds a list of one name, or an empty list when no file is expected. Every row here
        // expects a file, so a temporary file beside it makes the lists differ.
        EXPECT_EQ(profiletest::names_in(dir.path()), std::vector<std::string>(c.after.empty() ? 0 : 1, "TOVARIN.INI"))
            << c.name;
    }
}

/* Every way a write can fail: it answers FALSE, says why, leaves the file as it
   was and no temporary file beside it. */
TEST(ProfileWrite, AFailedWriteIsToldAndLeavesTheFileAsItWas)
{
    const std::string kept = "[Gemlift]\nSpeed=0\n";
    struct Case {
        const char *name;
        std::function<std::string(const ScratchDir &)> make; /* the settings name */
        // Root is not held back by permission bits, so the two read-only rows must run without
        // root's rights; otherwise the write would succeed.
        bool unprivileged;
        // The exact text GetProfileErrorText must give: the system's own words for a system error,
        // the library's sentence for something that is not an ordinary file.
        const char *reason;
    } cases[] = {
        {"a folder that does not exist", [](const ScratchDir &d) { return d.file("no/such/dir/TOVARIN.INI"); }, false,
         "No such file or directory"},
        {"a folder under the name",
         [](const ScratchDir &d) {
             ::mkdir(d.file("TOVARIN.INI").c_str(), 0700);
             return d.file("TOVARIN.INI");
         },
         false, "It is not an ordinary file"},
        {"a pipe under the name",
         [](const ScratchDir &d) {
             ::mkfifo(d.file("TOVARIN.INI").c_str(), 0600);
             return d.file("TOVARIN.INI");
         },
         false, "It is not an ordinary file"},
        {"the user's own link to /dev/zero",
         [](const ScratchDir &d) {
             (void)!::symlink("/dev/zero", d.file("TOVARIN.INI").c_str());
             return d.file("TOVARIN.INI");
         },
         false, "It is not an ordinary file"},
        {"a read-only file",
         [&](const ScratchDir &d) {
             ::chmod(d.path().c_str(), 0777);
             // The folder is open to everyone, so the file's own mode 0444 is the one obstacle.
             // Replacing a file by renaming another over it needs rights on the folder only, so
             // this row makes sure the mode of the file counts as well.
             write_file(d.file("TOVARIN.INI"), kept);
             ::chmod(d.file("TOVARIN.INI").c_str(), 0444);
             return d.file("TOVARIN.INI");
         },
         true, "Permission denied"},
        {"a read-only folder",
         [&](const ScratchDir &d) {
             // The reverse of the row above: anyone may write the file, but nothing can be created
             // in its folder. The file has to be written before the folder is closed.
             write_file(d.file("TOVARIN.INI"), kept);
             ::chmod(d.file("TOVARIN.INI").c_str(), 0666);
             ::chmod(d.path().c_str(), 0555);
             return d.file("TOVARIN.INI");
         },
         true, "Permission denied"},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        std::string file = c.make(dir);
        // State and names are taken after make has set up its obstacle and before the write, so
        // the comparison below covers the write alone.
        std::string before = profiletest::state_of(file);
        std::vector<std::string> names = profiletest::names_in(dir.path());
        // The child answers with an empty string when all went as expected, and otherwise with
        // what went wrong. The parent can then show the reason in its own failure message.
        std::string report = profiletest::in_child(
            [&]() -> std::string {
                if (WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str())) return "written";
                char why[256];
                GetProfileErrorText(why, sizeof why);
                return std::string(why) == c.reason ? "" : std::string("told: ") + why;
            },
            c.unprivileged);
        EXPECT_EQ(report, "") << c.name;
        EXPECT_EQ(profiletest::state_of(file), before) << c.name;
        EXPECT_EQ(profiletest::names_in(dir.path()), names) << c.name;
    }
}

// Writes more than the old file holds: Scores grows from 5 to 19 characters and the line for NAMES
// adds 26 bytes, 40 more in all. The write must fail with the disk's own error and leave the old
// text whole.
TEST(ProfileWrite, AFullDiskFailsTheWriteAndKeepsTheOldFile)
{
    ScratchDir dir;
    const std::string kept = "[Gemlift]\nSpeed=0\nScores=1,2,3\n";
    std::string report = profiletest::in_child([&]() -> std::string {
        // Lives until the child's function returns, so the file and the folder are examined while
        // the disk is still full.
        profiletest::FullDisk full(dir.path(), "TOVARIN.INI", kept);
        std::string file = dir.file("TOVARIN.INI");
        const char *keys[] = {"Scores", "NAMES"};
        const char *values[] = {"9,9,9,9,9,9,9,9,9,9", "a,b,c,d,e,f,g,h,i,j"};
        if (WritePrivateProfileKeys("Gemlift", keys, values, 2, file.c_str())) return "written";
        char why[256];
        GetProfileErrorText(why, sizeof why);
        // The expected reason is asked of the helper and not written out here, so the test follows
        // whatever error that disk gives.
        if (std::string(why) != full.reason()) return std::string("told: ") + why + ", not " + full.reason();
        if (read_file(file) != kept) return "the old file changed: " + read_file(file);
        if (full.names() != std::vector<std::string>{"TOVARIN.INI"})
            return "left: " + profiletest::joined(full.names());
        return "";
    });
    EXPECT_EQ(report, "");
}

/* The replacement keeps what the old file was: its mode, and its owner and
   group where the writer may give them (root may). A new file gets the mode
   the umask leaves of 0666. */
TEST(ProfileWrite, TheReplacementKeepsTheOwnerAndTheMode)
{
    struct Case {
        const char *name;
        bool exists;
        uid_t uid;
        gid_t gid;
        // The mode is set on the old file and the umask is in force during the write. The private
        // row uses umask 0, which takes nothing away, so its 0600 can come only from the old file.
        mode_t mode, umask;
        uid_t uidAfter;
        gid_t gidAfter;
        // For a new file this is 0666 without the bits of the umask: 022 leaves 0644, 077 leaves
        // 0600.
        mode_t modeAfter;
    } cases[] = {
        {"root replacing a user's file keeps it the user's", true, profiletest::kNobody, profiletest::kNogroup, 0640,
         022, profiletest::kNobody, profiletest::kNogroup, 0640},
        {"root's own file stays root's", true, 0, 0, 0600, 022, 0, 0, 0600},
        {"a private file stays private", true, profiletest::kNobody, 0, 0600, 0, profiletest::kNobody, 0, 0600},
        {"a new file under umask 022", false, 0, 0, 0, 022, 0, 0, 0644},
        {"a new file under umask 077", false, 0, 0, 0, 077, 0, 0, 0600},
    };
    // Giving a file to another user takes root's rights, so without them the rows could not even
    // be set up. The test stops here with that message.
    ASSERT_EQ(::geteuid(), 0u) << "these cases need root";
    for (const Case &c : cases) {
        ScratchDir dir;
        std::string file = dir.file("TOVARIN.INI");
        if (c.exists) {
            write_file(file, "[Gemlift]\nSpeed=0\n");
            ASSERT_EQ(::chown(file.c_str(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        }
        // The umask belongs to the whole process. It is put back straight after the write, so
        // later files are created under the usual one.
        mode_t saved = ::umask(c.umask);
        EXPECT_TRUE(WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str())) << c.name;
        ::umask(saved);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_uid, c.uidAfter) << c.name;
        EXPECT_EQ(st.st_gid, c.gidAfter) << c.name;
        // The mask 07777 keeps the permission bits and drops the file type, which st_mode holds as
        // well.
        EXPECT_EQ(st.st_mode & 07777, c.modeAfter) << c.name;
        EXPECT_EQ(read_value(file, "Gemlift", "Speed", ""), "2") << c.name;
    }
}

// The same rule without root's rights. The folder is open to all so that the child can create the
// replacement in it, and 0604 is used because the common umask 022 would give a new file 0644.
TEST(ProfileWrite, AUsersReplacementOfTheirOwnFileKeepsItsMode)
{
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    ::chown(file.c_str(), profiletest::kNobody, profiletest::kNogroup);
    ::chmod(file.c_str(), 0604);
    std::string report = profiletest::in_child(
        [&]() -> std::string {
            return WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str()) ? "" : "not written";
        },
        true);
    EXPECT_EQ(report, "");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(st.st_uid, profiletest::kNobody);
}

// The new text must reach the file the link points at. A replacement put in place under the link's
// own name would remove the link and leave real.ini with its old value.
TEST(ProfileWrite, ASymbolicLinkStaysALink)
{
    ScratchDir dir;
    std::string target = dir.file("real.ini");
    std::string link = dir.file("TOVARIN.INI");
    write_file(target, "[Gemlift]\nSpeed=0\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("Gemlift", "Speed", "2", link.c_str()));
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report an ordinary file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(target), "[Gemlift]\nSpeed=2\n");
    EXPECT_EQ(profiletest::names_in(dir.path()), (std::vector<std::string>{"TOVARIN.INI", "real.ini"}));
}

/* Another user who may write the folder plants links where the game writes:
   the settings name, a chain through one of theirs, the lock and temporary
   names of earlier versions. The file the links point at, which the player
   may write, is never written. */
TEST(ProfileWrite, LinksOfAnotherUserAreNeverWrittenThrough)
{
    struct Case {
        const char *name;
        // A leading '!' marks a link that stays the player's own; the others are given to another
        // user. "@pid" stands for the number of this process.
        std::vector<std::pair<std::string, std::string>> links; /* name -> target ("@victim" for the victim) */
        bool written;
    } cases[] = {
        {"at the settings name", {{"TOVARIN.INI", "@victim"}}, false},
        {"the player's own link to another user's link", {{"!TOVARIN.INI", "theirs"}, {"theirs", "@victim"}}, false},
        {"at the lock name of earlier versions", {{"TOVARIN.INI.lock", "@victim"}}, true},
        {"at temporary names",
         {{"TOVARIN.INI.tmp.@pid.1", "@victim"},
          {"TOVARIN.INI.tmp.@pid.2", "@victim"},
          {"TOVARIN.INI.tmp-XXXXXX", "@victim"}},
         true},
    };
    for (const Case &c : cases) {
        // The victim lies in a second folder, so the names planted in the settings folder cannot
        // clash with it.
        ScratchDir dir, elsewhere;
        ::chmod(dir.path().c_str(), 01777);
        std::string victim = elsewhere.file("victim");
        write_file(victim, "[Gemlift]\nSpeed=0\nprecious\n");
        ::chmod(victim.c_str(), 0600);
        // Name and target are taken as copies, because the marks are replaced in them before the
        // link is made.
        for (auto [name, target] : c.links) {
            bool mine = name.front() == '!';
            if (mine) name.erase(0, 1);
            // The write below runs in this same process, so its number gives the temporary names
            // that a scheme based on process numbers would use.
            if (size_t at = name.find("@pid"); at != std::string::npos) name.replace(at, 4, std::to_string(::getpid()));
            if (target == "@victim") target = victim;
            std::string path = dir.file(name);
            ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << c.name;
            if (!mine) {
                // lchown changes the owner of the link. chown would follow it and give away the
                // file it points at.
                ASSERT_EQ(::lchown(path.c_str(), profiletest::kNobody, profiletest::kNogroup), 0);
            }
        }
        std::string file = dir.file("TOVARIN.INI");
        // The victim holds Speed=0, so "0" would show that a foreign link was followed. In the
        // rows where the write succeeds there is no settings file yet, and the default is expected
        // for that reason.
        EXPECT_EQ(read_value(file, "Gemlift", "Speed", "d"), "d") << c.name << ": nor is it read through";
        BOOL ok = WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str());
        EXPECT_EQ(ok != FALSE, c.written) << c.name;
        if (!c.written) {
            char why[256];
            GetProfileErrorText(why, sizeof why);
            EXPECT_STREQ(why, "It is a link that belongs to another user") << c.name;
        }
        EXPECT_EQ(read_file(victim), "[Gemlift]\nSpeed=0\nprecious\n") << c.name;
    }
}

/* A child rewrites a large value again and again, alternating between two
   versions; killed at some moment, it must leave one of them whole, and the
   next holder of the lock clears away the temporary file it may have left. */
TEST(ProfileWrite, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    // Long values make each write take longer, so that a kill can land in the middle of one. With
    // about 300 kB the file stays below the size limit.
    const std::string a(300000, 'a'), b(300000, 'b');
    const std::string fileA = "[Gemlift]\nNames=" + a + "\nSpeed=1\n";
    const std::string fileB = "[Gemlift]\nNames=" + b + "\nSpeed=1\n";
    // Each round kills 1.7 ms later than the one before, from 1 ms in round 0 to 19.7 ms in round
    // 11, so that the kills fall at different points of a write.
    for (int round = 0; round < 12; ++round) {
        write_file(file, fileA);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never leaves this loop; the kill ends it. Its first write stores b, so it
            // changes the file from the version the round began with.
            for (int i = 0;; ++i) WritePrivateProfileString("Gemlift", "Names", (i % 2 ? a : b).c_str(), file.c_str());
        }
        ::usleep(useconds_t(1000 + round * 1700));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string left = read_file(file);
        // The texts are compared as a whole, but the message shows only the size and the first 40
        // characters, not 300 kB.
        EXPECT_TRUE(left == fileA || left == fileB)
            << "round " << round << ": " << left.size() << " bytes, starting " << left.substr(0, 40);
        // The kernel drops the lock of a killed process, so this call can get it. Taking it is
        // what triggers the clearing checked below.
        ASSERT_TRUE(LockProfile(file.c_str()));
        UnlockProfile(file.c_str());
        EXPECT_EQ(profiletest::names_in(dir.path()), std::vector<std::string>{"TOVARIN.INI"}) << "round " << round;
    }
}

TEST(ProfileWrite, TheNextHolderOfTheLockRemovesOnlyStaleTemporaryFiles)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    // A child that ends at once and is waited for gives a process number that no longer belongs to
    // a running process, which a temporary name can then carry as its dead owner.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // Names that may go: the settings name with a suffix of six characters, the old lock name, and
    // a temporary name whose process has ended.
    const std::vector<std::string> stale = {"TOVARIN.INI.tmp-a1B2c3", "TOVARIN.INI.lock",
                                            "TOVARIN.INI.tmp." + std::to_string(gone) + ".4"};
    // Names that look similar and must stay: one of another settings file, a backup, a suffix of
    // eight characters instead of six, and a temporary name whose process, this test, is still
    // running.
    const std::vector<std::string> kept = {"OTHER.INI.tmp-a1B2c3", "TOVARIN.INI.bak", "TOVARIN.INI.tmp-toolong1",
                                           "TOVARIN.INI.tmp." + std::to_string(::getpid()) + ".1"};
    for (auto &name : stale) write_file(dir.file(name), "x");
    for (auto &name : kept) write_file(dir.file(name), "x");
    ASSERT_TRUE(LockProfile(file.c_str()));
    UnlockProfile(file.c_str());
    std::vector<std::string> expected = kept;
    expected.push_back("TOVARIN.INI");
    // The list is sorted to match the order in which names_in gives the folder's names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(profiletest::names_in(dir.path()), expected);
}

/* ------------------------------------------------------------------------ */
/* A settings file that moved                                               */
/* ------------------------------------------------------------------------ */

TEST(ProfileOrigin, AMissingFileReadsItsOriginAndItsFirstWriteStartsFromIt)
{
    struct Case {
        const char *name;
        std::string origin, file; /* empty: missing */
        std::string speedRead, fileAfter;
    } cases[] = {
        {"the origin stands in for the missing file", "[Gemlift]\nSpeed=2\nScores=5,4\n", "", "2",
         "[Gemlift]\nSpeed=2\nScores=5,4\nLevelWait=1\n"},
        {"an existing file is read alone", "[Gemlift]\nSpeed=2\n", "[Gemlift]\nSpeed=0\n", "0",
         "[Gemlift]\nSpeed=0\nLevelWait=1\n"},
        {"without an origin the file starts empty", "", "", "d", "[Gemlift]\nLevelWait=1\n"},
    };
    for (const Case &c : cases) {
        // Two folders, the old place beside the program and the new one, so that both files can
        // carry the same name.
        ScratchDir program, config;
        std::string origin = program.file("TOVARIN.INI"), file = config.file("TOVARIN.INI");
        if (!c.origin.empty()) write_file(origin, c.origin);
        if (!c.file.empty()) write_file(file, c.file);
        // Must come before the read: it ties the origin to this file name, and both the read and
        // the write below depend on it.
        SetProfileOrigin(file.c_str(), origin.c_str());
        EXPECT_EQ(read_value(file, "Gemlift", "Speed", "d"), c.speedRead) << c.name;
        // When the file is missing, this first write starts from the origin's text, so Speed and
        // Scores move over together with the new LevelWait. When the file exists, nothing of the
        // origin enters it.
        EXPECT_TRUE(WritePrivateProfileString("Gemlift", "LevelWait", "1", file.c_str())) << c.name;
        EXPECT_EQ(read_file(file), c.fileAfter) << c.name;
        EXPECT_EQ(read_file(origin), c.origin) << c.name << ": the origin stays as it was";
        // Takes the link between the two names away again, so that it does not outlast the folders
        // of this row.
        SetProfileOrigin(file.c_str(), nullptr);
    }
}

/* ------------------------------------------------------------------------ */
/* The settings lock                                                        */
/* ------------------------------------------------------------------------ */

/* In a child, as another process would: is the settings folder's lock free? */
bool lock_is_free(const std::string &file)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child opens the folder itself. An flock lock belongs to the open file and not to the
        // process, so a descriptor inherited from the parent would share the parent's lock and
        // always look free. LOCK_NB answers at once instead of waiting, and the child's end
        // releases what it took.
        int fd = ::open(std::filesystem::path(file).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was ended by a signal counts as "not free", like one that could not get the
    // lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Locks are counted within a process: two calls of LockProfile need two of UnlockProfile, and
// other processes are kept out until the second one.
TEST(ProfileLock, HeldUntilTheLastUnlockOfThisProcess)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    EXPECT_TRUE(lock_is_free(file));
    ASSERT_TRUE(LockProfile(file.c_str()));
    EXPECT_FALSE(lock_is_free(file)) << "held";
    ASSERT_TRUE(LockProfile(file.c_str()));
    /* A write inside the lock takes it again without waiting for itself. */
    EXPECT_TRUE(WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str()));
    UnlockProfile(file.c_str());
    EXPECT_FALSE(lock_is_free(file)) << "still held once";
    UnlockProfile(file.c_str());
    EXPECT_TRUE(lock_is_free(file)) << "released";
    EXPECT_EQ(profiletest::names_in(dir.path()), std::vector<std::string>{"TOVARIN.INI"}) << "no lock file stays";
}

TEST(ProfileLock, AWriterOfAnotherProcessWaitsForTheLock)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    ASSERT_TRUE(LockProfile(file.c_str()));
    // The child sends one byte just before its write, and the parent's read waits for it. Without
    // this the check below could pass merely because the child had not started yet.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The fork happens while the lock is held, so the child starts with a copy of the parent's
    // memory, which says that the lock is held. It must still wait like any other process.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::write(ready[1], "x", 1);
        ::_exit(WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str()) ? 0 : 1);
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    /* The child is now in, or about to enter, its write: it cannot finish while
       the lock is held, whatever the scheduler does. */
    int status = 0;
    ::usleep(50000);
    // With WNOHANG waitpid returns 0 while the child is still running. The 50 ms before it give a
    // writer that ignored the lock time to finish and be noticed.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the writer finished inside the lock";
    EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=0\n");
    UnlockProfile(file.c_str());
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=2\n");
}

/* A lock another user keeps: the wait ends, nothing is written, and the reason
   is told; later attempts do not wait again until the lock is free. */
TEST(ProfileLock, ALockKeptByAnotherProcessEndsTheWaitAndStoresNothing)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    std::string report;
    {
        // Holds the folder's lock until this block ends, which is what lets the last child write.
        profiletest::LockHolder other(dir.path());
        ASSERT_TRUE(other.held());
        report = profiletest::in_child([&]() -> std::string {
            // Shortens the wait to one second. It is set in the child, so the other tests of this
            // process keep their own.
            plat::profile::set_lock_wait(std::chrono::milliseconds(1000));
            auto started = std::chrono::steady_clock::now();
            if (WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str())) return "written inside the lock";
            auto first = std::chrono::steady_clock::now() - started;
            char why[256];
            GetProfileErrorText(why, sizeof why);
            if (std::string(why) != "The file is locked by another program") return std::string("told: ") + why;
            // The limit is 900 ms for a wait of 1000, to leave some room for the clock.
            if (first < std::chrono::milliseconds(900)) return "the first attempt did not wait";
            started = std::chrono::steady_clock::now();
            if (LockProfile(file.c_str())) return "locked inside the other's lock";
            // Having waited in vain once, the process must be told at once the next time: half a
            // second is well below another full wait and still leaves room for a slow machine.
            if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500))
                return "the second attempt waited again";
            return "";
        });
    }
    EXPECT_EQ(report, "");
    EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=0\n");
    EXPECT_EQ(profiletest::names_in(dir.path()), std::vector<std::string>{"TOVARIN.INI"});
    /* Once the other lets go, the lock is had again. */
    report = profiletest::in_child([&]() -> std::string {
        // This is a new child, forked from a parent that never tried the lock, so it carries no
        // memory of the failed wait.
        plat::profile::set_lock_wait(std::chrono::milliseconds(1000));
        return WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str()) ? "" : "not written after the release";
    });
    EXPECT_EQ(report, "");
}

/* ------------------------------------------------------------------------ */
/* Where a settings file may live                                           */
/* ------------------------------------------------------------------------ */

TEST(SettingsDirectories, AWritableDirectoryIsFoundWithoutCreatingAnything)
{
    ScratchDir dir;
    // Written before the first stat, because creating an entry changes the folder's modification
    // time.
    write_file(dir.file("file"), "x");
    struct stat before {
    }, after{};
    ::stat(dir.path().c_str(), &before);
    EXPECT_TRUE(CanWriteDirectory(dir.path().c_str()));
    EXPECT_TRUE(CanWriteDirectory((dir.path() + "/").c_str()));
    EXPECT_FALSE(CanWriteDirectory(dir.file("missing").c_str()));
    EXPECT_FALSE(CanWriteDirectory(dir.file("file").c_str())) << "a file is no directory";
    ::stat(dir.path().c_str(), &after);
    // Creating or removing an entry updates the folder's modification time, so a trial file would
    // show here even if it was deleted again. The seconds are compared as well, since the
    // nanoseconds alone could agree by chance.
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec) << "nothing was created and removed in it";
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    ::chmod(dir.path().c_str(), 0555);
    // Asked without root's rights, because root may write a folder of mode 0555 all the same.
    EXPECT_EQ(profiletest::run_unprivileged([&] { return CanWriteDirectory(dir.path().c_str()) ? 1 : 0; }), 0);
}

// Saves the two environment variables that decide the settings folder and puts them back
// afterwards, since the environment is shared by all tests of the process. Each test gets a
// scratch folder of its own.
class ConfigHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char *v = std::getenv(name);
            // A variable that is not set is kept as an empty optional, distinct from one set to
            // the empty string, so that TearDown can restore either state.
            saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (auto &[name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Gives the folder, or an empty string when the call reports 0 or less.
    static std::string config_directory()
    {
        char buffer[4096];
        int n = GetUserConfigDirectory(buffer, sizeof buffer);
        return n > 0 ? std::string(buffer) : std::string();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    ScratchDir dir;
};

// Neither "config" nor "deeper" exists, so the whole chain of folders must be created. The answer
// ends in a slash, so a file name can be appended to it directly.
TEST_F(ConfigHome, AnAbsoluteXdgConfigHomeIsUsedAndCreated)
{
    std::string xdg = dir.file("config/deeper");
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    EXPECT_EQ(config_directory(), xdg + "/gemlift/");
    struct stat st {};
    ASSERT_EQ(::stat((xdg + "/gemlift").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(ConfigHome, WithoutAnAbsoluteXdgConfigHomeTheHomeConfigIsUsed)
{
    ::setenv("HOME", dir.path().c_str(), 1);
    // A relative path, an empty string and no variable at all must each fall back to .config under
    // HOME.
    for (const char *xdg : {"relative/config", "", static_cast<const char *>(nullptr)}) {
        if (xdg != nullptr) ::setenv("XDG_CONFIG_HOME", xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(config_directory(), dir.path() + "/.config/gemlift/") << (xdg ? xdg : "(unset)");
    }
}

// A result that does not fit is cut like a profile value: 8 bytes take 7 characters and the
// terminator. The return value is the full length without the terminator, so a caller can tell
// from it that the text was cut and how much room it needs.
TEST_F(ConfigHome, AShortBufferGetsTheLengthNeeded)
{
    std::string xdg = dir.file("c");
    ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    char small[8];
    int n = GetUserConfigDirectory(small, sizeof small);
    EXPECT_EQ(n, int((xdg + "/gemlift/").size()));
    EXPECT_EQ(std::string(small), (xdg + "/gemlift/").substr(0, 7));
}

} // namespace
