/*
 * DESCRIPTION: Tests of the private profile functions: what a read finds (case,
 * defaults, the cut at the buffer size, bad input of every kind), what a write
 * changes and keeps, that a killed writer leaves the old or the new file, the
 * settings lock between processes, and the directories a settings file may live in.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/api.h"
#include "platform/kernel/profile.h"
#include "test_profile_support.h"

using profiletest::read_file;
using profiletest::ScratchDir;
using profiletest::write_file;

namespace {

std::string read_value(const std::string &file, const char *section, const char *key,
                       const char *def, int size = 256, int *returned = nullptr)
{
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
    int size;
    std::string expected;
};

const std::string kLong(100000, 'x');

const ReadCase kReadCases[] = {
    {"the value of the key", "[Gemlift]\nSpeed=2\n", "Gemlift", "Speed", "", 256, "2"},
    {"section and key regardless of case", "[gEMLIFT]\nnames=a,b\n", "Gemlift", "NAMES", "-", 256, "a,b"},
    {"a missing key gives the default", "[Gemlift]\nSpeed=2\n", "Gemlift", "LevelWait", "0", 256, "0"},
    {"a missing section gives the default", "[Other]\nSpeed=2\n", "Gemlift", "Speed", "dflt", 256, "dflt"},
    {"an empty value is a value", "[Gemlift]\nSpeed=\n", "Gemlift", "Speed", "dflt", 256, ""},
    {"the value is cut at the buffer size less one", "[Gemlift]\nScores=123456789\n", "Gemlift", "Scores", "", 5, "1234"},
    {"a buffer of two holds the first character", "[Gemlift]\nSpeed=25\n", "Gemlift", "Speed", "", 2, "2"},
    {"the default is cut like a value", "", "Gemlift", "Speed", "abcdef", 3, "ab"},
    {"a buffer of one holds the terminator only", "[Gemlift]\nSpeed=2\n", "Gemlift", "Speed", "", 1, ""},
    {"spaces around the key are ignored", "[Gemlift]\n  Speed\t =2\n", "Gemlift", "Speed", "", 256, "2"},
    {"the value keeps its own spaces", "[Gemlift]\nNames= a , b \n", "Gemlift", "Names", "", 256, " a , b "},
    {"spaces around the section name are ignored", "  [ Gemlift ] trailing\nSpeed=0\n", "Gemlift", "Speed", "", 256, "0"},
    {"CRLF line ends", "[Gemlift]\r\nSpeed=2\r\nLevelWait=1\r\n", "Gemlift", "Speed", "", 256, "2"},
    {"a byte-order mark before the section", "\xEF\xBB\xBF[Gemlift]\nSpeed=0\n", "Gemlift", "Speed", "", 256, "0"},
    {"keys before any section belong to none", "Speed=2\n[Gemlift]\nLevelWait=1\n", "Gemlift", "Speed", "d", 256, "d"},
    {"a key without '=' is not a key", "[Gemlift]\nSpeed\nSpeed 2\n", "Gemlift", "Speed", "d", 256, "d"},
    {"the first of duplicate keys wins", "[Gemlift]\nSpeed=0\nSpeed=2\n", "Gemlift", "Speed", "", 256, "0"},
    {"the first section's key wins over a repeated section", "[Gemlift]\nSpeed=0\n[Gemlift]\nSpeed=2\n", "Gemlift", "Speed", "", 256, "0"},
    {"a key only in a repeated section is found", "[Gemlift]\nA=1\n[X]\nSpeed=5\n[gemlift]\nSpeed=2\n", "Gemlift", "Speed", "", 256, "2"},
    {"a key of another section is not found", "[Other]\nSpeed=2\n[Gemlift]\nA=1\n", "Gemlift", "Speed", "d", 256, "d"},
    {"a comment line is not a key", "[Gemlift]\n;Speed=2\n", "Gemlift", "Speed", "d", 256, "d"},
    {"a '[' line without ']' starts no section", "[Gemlift\nSpeed=2\n", "Gemlift", "Speed", "d", 256, "d"},
    {"binary bytes around the key", std::string("\x01\xFF\x00\x80[\n", 6) + "[Gemlift]\n\xFE\xFF=\x01\nSpeed=2\n", "Gemlift", "Speed", "", 256, "2"},
    {"a value holding a NUL reads up to it", std::string("[Gemlift]\nSpeed=1\0002\n", 18), "Gemlift", "Speed", "", 256, "1"},
    {"a last line without its line end", "[Gemlift]\nSpeed=2", "Gemlift", "Speed", "", 256, "2"},
    {"the first '=' splits key and value", "[Gemlift]\nNames=a=b\n", "Gemlift", "Names", "", 256, "a=b"},
    {"a very long line is read whole", "[Gemlift]\nNames=" + kLong + "\nSpeed=2\n", "Gemlift", "Names", "", 200000, kLong},
    {"a very long line before the key", "[Gemlift]\n" + kLong + "\nSpeed=2\n", "Gemlift", "Speed", "", 256, "2"},
};

TEST(ProfileRead, FindsTheValueOrTheDefault)
{
    for (const ReadCase &c : kReadCases) {
        ScratchDir dir;
        std::string file = dir.file("TOVARIN.INI");
        write_file(file, c.file);
        int n = -1;
        std::string got = read_value(file, c.section, c.key, c.def, c.size, &n);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(n, int(c.expected.size())) << c.name << ": the count returned";
    }
}

TEST(ProfileRead, AMissingFileGivesTheDefault)
{
    ScratchDir dir;
    EXPECT_EQ(read_value(dir.file("TOVARIN.INI"), "Gemlift", "Scores", "0,0"), "0,0");
    EXPECT_EQ(read_value(dir.file("TOVARIN.INI"), "Gemlift", "Speed", nullptr), "");
}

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

TEST(ProfileRead, ASizeOfZeroWritesNothing)
{
    ScratchDir dir;
    char buffer[4] = {'#', '#', '#', '\0'};
    EXPECT_EQ(GetPrivateProfileString("Gemlift", "Speed", "abc", buffer, 0, dir.file("x").c_str()), 0);
    EXPECT_STREQ(buffer, "###");
    EXPECT_EQ(GetPrivateProfileString("Gemlift", "Speed", "abc", nullptr, 10, dir.file("x").c_str()), 0);
}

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
    std::string before;
    const char *key, *value;
    std::string after;
};

const WriteCase kWriteCases[] = {
    {"a new file holds the section and the key", "", "NAMES", "a,b", "[Gemlift]\nNAMES=a,b\n"},
    {"a value is replaced in its line, its key spelling kept",
     "[Gemlift]\nNames=old\nSpeed=1\n", "NAMES", "new", "[Gemlift]\nNames=new\nSpeed=1\n"},
    {"spaces before '=' stay", "[Gemlift]\nSpeed = 1\n", "Speed", "2", "[Gemlift]\nSpeed =2\n"},
    {"a key is added at the end of its section, before the next",
     "[Gemlift]\nSpeed=1\n\n[Other]\nX=1\n", "LevelWait", "1",
     "[Gemlift]\nSpeed=1\nLevelWait=1\n\n[Other]\nX=1\n"},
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
        EXPECT_EQ(read_value(file, "Gemlift", c.key, "?"), c.value) << c.name << ": read back";
    }
}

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
    const char *bad[][2] = {{"Speed", "1\nSpeed=2"}, {"Speed", "1\r"}, {"Sp=eed", "1"}, {"[Speed", "1"},
                            {"", "1"}, {";Speed", "1"}};
    for (auto &c : bad) {
        ScratchDir dir;
        std::string file = dir.file("TOVARIN.INI");
        write_file(file, "[Gemlift]\nSpeed=0\n");
        EXPECT_FALSE(WritePrivateProfileString("Gemlift", c[0], c[1], file.c_str())) << c[0] << " / " << c[1];
        EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=0\n") << c[0];
    }
    ScratchDir dir;
    EXPECT_FALSE(WritePrivateProfileString("Gem]lift", "Speed", "1", dir.file("x").c_str()));
    EXPECT_FALSE(WritePrivateProfileString("Gemlift", "Speed", nullptr, dir.file("x").c_str()));
    EXPECT_FALSE(profiletest::exists(dir.file("x")));
}

TEST(ProfileWrite, AFailedWriteIsReportedAndChangesNothing)
{
    ScratchDir dir;
    EXPECT_FALSE(WritePrivateProfileString("Gemlift", "Speed", "1", dir.file("no/such/dir/TOVARIN.INI").c_str()));
    std::string asDir = dir.file("TOVARIN.INI");
    ::mkdir(asDir.c_str(), 0700);
    EXPECT_FALSE(WritePrivateProfileString("Gemlift", "Speed", "1", asDir.c_str()));
}

TEST(ProfileWrite, AReadOnlySettingsFileIsNotReplaced)
{
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    ::chmod(file.c_str(), 0444);
    int rc = profiletest::run_unprivileged([&] {
        return WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str()) ? 1 : 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=0\n");
}

TEST(ProfileWrite, TheFileKeepsItsPermissionsAndNoTemporaryFileStays)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileString("Gemlift", "Speed", "2", file.c_str()));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int others = 0;
    for (auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != "TOVARIN.INI" && entry.path().filename() != "TOVARIN.INI.lock") ++others;
    EXPECT_EQ(others, 0);
}

TEST(ProfileWrite, ASymbolicLinkStaysALink)
{
    ScratchDir dir;
    std::string target = dir.file("real.ini");
    std::string link = dir.file("TOVARIN.INI");
    write_file(target, "[Gemlift]\nSpeed=0\n");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("Gemlift", "Speed", "2", link.c_str()));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(target), "[Gemlift]\nSpeed=2\n");
}

/* A child rewrites a large value again and again, alternating between two
   versions; killed at some moment, it must leave one of them whole. */
TEST(ProfileWrite, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    const std::string a(300000, 'a'), b(300000, 'b');
    const std::string fileA = "[Gemlift]\nNames=" + a + "\nSpeed=1\n";
    const std::string fileB = "[Gemlift]\nNames=" + b + "\nSpeed=1\n";
    for (int round = 0; round < 12; ++round) {
        write_file(file, fileA);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) WritePrivateProfileString("Gemlift", "Names", (i % 2 ? a : b).c_str(), file.c_str());
        }
        ::usleep(useconds_t(1000 + round * 1700));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string left = read_file(file);
        EXPECT_TRUE(left == fileA || left == fileB)
            << "round " << round << ": " << left.size() << " bytes, starting " << left.substr(0, 40);
    }
}

/* ------------------------------------------------------------------------ */
/* The settings lock                                                        */
/* ------------------------------------------------------------------------ */

/* In a child, as another process would: is the lock file free to take? */
bool lock_is_free(const std::string &file)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT, 0666);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
}

TEST(ProfileLock, AWriterOfAnotherProcessWaitsForTheLock)
{
    ScratchDir dir;
    std::string file = dir.file("TOVARIN.INI");
    write_file(file, "[Gemlift]\nSpeed=0\n");
    ASSERT_TRUE(LockProfile(file.c_str()));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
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
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the writer finished inside the lock";
    EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=0\n");
    UnlockProfile(file.c_str());
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(file), "[Gemlift]\nSpeed=2\n");
}

/* ------------------------------------------------------------------------ */
/* Where a settings file may live                                           */
/* ------------------------------------------------------------------------ */

TEST(SettingsDirectories, AWritableDirectoryIsFoundByCreatingAFile)
{
    ScratchDir dir;
    EXPECT_TRUE(CanWriteDirectory(dir.path().c_str()));
    EXPECT_TRUE(CanWriteDirectory((dir.path() + "/").c_str()));
    EXPECT_FALSE(CanWriteDirectory(dir.file("missing").c_str()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << "the probe is removed";
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_EQ(profiletest::run_unprivileged([&] { return CanWriteDirectory(dir.path().c_str()) ? 1 : 0; }), 0);
}

class ConfigHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char *v = std::getenv(name);
            saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (auto &[name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    static std::string config_directory()
    {
        char buffer[4096];
        int n = GetUserConfigDirectory(buffer, sizeof buffer);
        return n > 0 ? std::string(buffer) : std::string();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    ScratchDir dir;
};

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
    for (const char *xdg : {"relative/config", "", static_cast<const char *>(nullptr)}) {
        if (xdg != nullptr) ::setenv("XDG_CONFIG_HOME", xdg, 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(config_directory(), dir.path() + "/.config/gemlift/") << (xdg ? xdg : "(unset)");
    }
}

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
