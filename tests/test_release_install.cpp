/*
 * DESCRIPTION: Tests of the install: `cmake --install` into a temporary prefix
 * puts the game in a folder of its own with its picture files, a launcher that
 * starts it from wherever the tree is moved, the desktop entry naming the
 * installed command by its absolute path, the icon at each size of the icon
 * theme (drawn from the icon resource), the AppStream file, the manual page,
 * the README and the licence; the desktop entry, the AppStream file and the
 * manual page pass their validators where those are installed.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal/resource.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;
    std::string output;
};

/* Runs a shell command line built only from this test's own paths, output and
   errors together. */
RunResult run(const std::string &command)
{
    RunResult r;
    FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::string quoted(const fs::path &p)
{
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string read_text(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/gemlift-install-test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        prefix_ = root_ / "prefix";
        RunResult r =
            run(quoted(GEMLIFT_CMAKE) + " --install " + quoted(GEMLIFT_BUILD_DIR) + " --prefix " + quoted(prefix_));
        installStatus_ = r.status;
        installOutput_ = r.output;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void SetUp() override { ASSERT_EQ(installStatus_, 0) << "cmake --install failed:\n" << installOutput_; }

    static fs::path root_, prefix_;
    static int installStatus_;
    static std::string installOutput_;
};
fs::path Install::root_, Install::prefix_;
int Install::installStatus_ = -1;
std::string Install::installOutput_;

TEST_F(Install, EveryFileLandsWhereTheProgramAndTheDesktopLookForIt)
{
    const struct {
        const char *path;
        bool executable;
    } cases[] = {
        {"lib/gemlift/gemlift", true},
        {"lib/gemlift/asp.bmp", false},
        {"lib/gemlift/gemlift.bmp", false},
        {"bin/gemlift", true},
        {"share/applications/io.github.gemlift.Gemlift.desktop", false},
        {"share/metainfo/io.github.gemlift.Gemlift.metainfo.xml", false},
        {"share/man/man6/gemlift.6.gz", false},
        {"share/doc/gemlift/README.md", false},
        {"share/doc/gemlift/LICENSE", false},
        {"share/doc/gemlift/fonts-OFL.txt", false},
        {"share/icons/hicolor/16x16/apps/gemlift.png", false},
        {"share/icons/hicolor/22x22/apps/gemlift.png", false},
        {"share/icons/hicolor/24x24/apps/gemlift.png", false},
        {"share/icons/hicolor/32x32/apps/gemlift.png", false},
        {"share/icons/hicolor/48x48/apps/gemlift.png", false},
        {"share/icons/hicolor/64x64/apps/gemlift.png", false},
        {"share/icons/hicolor/128x128/apps/gemlift.png", false},
        {"share/icons/hicolor/256x256/apps/gemlift.png", false},
        {"sbin/gemlift-hall", true},
        {"libexec/gemlift-hall/gemlift-replay", true},
        {"share/man/man8/gemlift-hall.8.gz", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        struct stat st {};
        ASSERT_EQ(::stat((prefix_ / c.path).c_str(), &st), 0) << "missing";
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_GT(st.st_size, 0);
        EXPECT_EQ((st.st_mode & S_IXUSR) != 0, c.executable);
    }
    /* The program's folder holds nothing a settings file could be mistaken for. */
    EXPECT_FALSE(fs::exists(prefix_ / "lib/gemlift/TOVARIN.INI"));
}

TEST_F(Install, ThePicturesBesideTheProgramAreThoseOfTheBuild)
{
    for (const char *name : {"asp.bmp", "gemlift.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_text(prefix_ / "lib/gemlift" / name), read_text(fs::path(GEMLIFT_BUILD_DIR) / name));
    }
}

std::map<std::string, std::string> desktop_keys(const fs::path &prefix, std::string *first = nullptr)
{
    std::istringstream in(read_text(prefix / "share/applications/io.github.gemlift.Gemlift.desktop"));
    std::string line;
    std::getline(in, line);
    if (first != nullptr) *first = line;
    std::map<std::string, std::string> keys;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

bool have_tool(const char *name) { return run(std::string("command -v ") + name).status == 0; }

/* The desktop starts the command by its absolute path, which works before the
   user's PATH holds the prefix's bin folder (the first login after a per-user
   install); TryExec hides the entry once that command is gone. */
TEST_F(Install, TheDesktopEntryNamesTheInstalledCommandTheIconAndTheWindowClass)
{
    std::string first;
    auto keys = desktop_keys(prefix_, &first);
    EXPECT_EQ(first, "[Desktop Entry]");
    const std::string command = (prefix_ / "bin/gemlift").string();
    const std::pair<const char *, std::string> expected[] = {
        {"Type", "Application"}, {"Name", "Gemlift"},           {"Exec", command},     {"TryExec", command},
        {"Icon", "gemlift"},     {"StartupWMClass", "gemlift"}, {"Terminal", "false"},
    };
    for (const auto &[key, value] : expected) EXPECT_EQ(keys[key], value) << "key " << key;
    EXPECT_NE(keys["Categories"].find("Game;"), std::string::npos) << keys["Categories"];
}

/* A prefix with characters the desktop entry format reserves: Exec quotes the
   path and escapes ", `, $ with a backslash, which the string level then
   doubles, and doubles % as the field codes need; TryExec, a plain string, is
   the path as it is. (CMake itself takes a backslash in a prefix for a
   separator, so none is tried.) */
TEST_F(Install, TheDesktopEntryQuotesAPrefixWithReservedCharacters)
{
    const fs::path odd = root_ / "my games $HOME \"100%\" `x`";
    RunResult r = run(quoted(GEMLIFT_CMAKE) + " --install " + quoted(GEMLIFT_BUILD_DIR) + " --prefix " + quoted(odd));
    ASSERT_EQ(r.status, 0) << r.output;
    auto keys = desktop_keys(odd);
    const std::string root = root_.string();
    EXPECT_EQ(keys["Exec"], "\"" + root + "/my games \\\\$HOME \\\\\"100%%\\\\\" \\\\`x\\\\`/bin/gemlift\"");
    EXPECT_EQ(keys["TryExec"], root + "/my games $HOME \"100%\" `x`/bin/gemlift");
    if (!have_tool("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
    r = run("desktop-file-validate " + quoted(odd / "share/applications/io.github.gemlift.Gemlift.desktop"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

/* The validators of the desktop, of software centres and of manual pages find
   nothing to say about the installed files. */
TEST_F(Install, TheDesktopEntryTheAppStreamFileAndTheManualPagePassTheirValidators)
{
    const struct {
        const char *tool;
        std::string command;
    } cases[] = {
        {"desktop-file-validate",
         "desktop-file-validate " + quoted(prefix_ / "share/applications/io.github.gemlift.Gemlift.desktop")},
        {"appstreamcli", "appstreamcli validate --no-net --explain " +
                             quoted(prefix_ / "share/metainfo/io.github.gemlift.Gemlift.metainfo.xml")},
        /* Warnings go to the error stream; the page itself is thrown away. */
        {"man", "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + quoted(prefix_ / "share/man/man6/gemlift.6.gz") +
                    " 2>&1 >/dev/null"},
        {"man", "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + quoted(prefix_ / "share/man/man8/gemlift-hall.8.gz") +
                    " 2>&1 >/dev/null"},
    };
    int checked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        if (!have_tool(c.tool)) continue;
        ++checked;
        RunResult r = run(c.command);
        EXPECT_EQ(r.status, 0) << r.output;
        if (std::string(c.tool) != "appstreamcli") {
            EXPECT_EQ(r.output, "");
        }
    }
    if (checked == 0) GTEST_SKIP() << "none of the validators is installed";
}

/* The launcher is found through its own path: the game it starts is the one in
   the tree it belongs to, also after the whole tree has moved. Without a
   display the game says so and stops: proof enough that it was started. */
TEST_F(Install, TheLauncherStartsTheInstalledGameFromWhereverTheTreeIs)
{
    const std::string launcher = read_text(prefix_ / "bin/gemlift");
    EXPECT_EQ(launcher.find(prefix_.string()), std::string::npos) << "the launcher names its prefix:\n" << launcher;

    const fs::path moved = root_ / "moved";
    std::error_code ec;
    fs::remove_all(moved, ec);
    fs::copy(prefix_, moved, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::remove(moved / "lib/gemlift/gemlift.bmp");
    /* A link to the launcher from elsewhere, as a user's own bin folder might hold. */
    fs::create_symlink(moved / "bin/gemlift", root_ / "link-to-gemlift", ec);
    ASSERT_FALSE(ec) << ec.message();

    for (const fs::path &start : {prefix_ / "bin/gemlift", moved / "bin/gemlift", root_ / "link-to-gemlift"}) {
        SCOPED_TRACE(start.string());
        RunResult r = run("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + quoted(start));
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find("gemlift: cannot open the display"), std::string::npos) << r.output;
    }
    /* The moved copy ran its own program: the original is still whole. */
    EXPECT_TRUE(fs::exists(prefix_ / "lib/gemlift/gemlift.bmp"));
}

/* One installed icon PNG as RGBA rows, checked to be size x size. */
std::vector<uint8_t> read_icon(const fs::path &prefix, int size)
{
    const fs::path path =
        prefix / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps/gemlift.png";
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    EXPECT_EQ(int(image.width), size);
    EXPECT_EQ(int(image.height), size);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (int(image.width) != size || int(image.height) != size ||
        !png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return rgba;
}

/* The sizes of menus and panels, below the icon's own 32: at 16 each pixel is
   the mean of the 2 x 2 icon pixels it covers (its colour weighted by their
   opacity); at 22 and 24, where a pixel covers parts of up to three icon pixels
   each way, a pixel over see-through icon pixels only is see-through and one
   over icon pixels of one colour only is that colour, opaque. */
TEST_F(Install, TheSmallIconSizesAreTheIconResourceShrunk)
{
    const plat::res::Icon *icon = plat::res::find_icon("funicon");
    ASSERT_NE(icon, nullptr);
    auto see_through = [&](int x, int y) { return icon->transparent[size_t(y) * 32 + size_t(x)] != 0; };
    auto colour = [&](int x, int y) { return icon->palette[icon->indices[size_t(y) * 32 + size_t(x)]] & 0xFFFFFF; };
    auto pixel = [](const std::vector<uint8_t> &rgba, int size, int x, int y) {
        const uint8_t *p = &rgba[(size_t(y) * size + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };

    {
        SCOPED_TRACE("size 16");
        const std::vector<uint8_t> rgba = read_icon(prefix_, 16);
        ASSERT_FALSE(rgba.empty());
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                int opaque = 0, sum[3] = {0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        if (see_through(2 * x + dx, 2 * y + dy)) continue;
                        const uint32_t c = colour(2 * x + dx, 2 * y + dy);
                        ++opaque;
                        sum[0] += int(c >> 16);
                        sum[1] += int((c >> 8) & 0xFF);
                        sum[2] += int(c & 0xFF);
                    }
                const std::array<int, 4> got = pixel(rgba, 16, x, y);
                bool ok = std::abs(got[3] - 255 * opaque / 4) <= 1;
                for (int k = 0; k < 3 && opaque > 0; ++k) ok = ok && std::abs(got[k] - sum[k] / opaque) <= 1;
                if (!ok && wrong++ == 0)
                    ADD_FAILURE() << "(" << x << "," << y << "): " << got[0] << "," << got[1] << "," << got[2]
                                  << " alpha " << got[3] << " over " << opaque << " opaque icon pixels of 4";
            }
        EXPECT_EQ(wrong, 0);
    }
    for (int size : {22, 24}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::vector<uint8_t> rgba = read_icon(prefix_, size);
        ASSERT_FALSE(rgba.empty());
        int clear = 0, solid = 0, wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The icon pixels under this pixel: [x * 32 / size, ((x + 1) * 32 - 1) / size].
                bool allClear = true, oneColour = true;
                const uint32_t first = colour(x * 32 / size, y * 32 / size);
                for (int iy = y * 32 / size; iy <= ((y + 1) * 32 - 1) / size; ++iy)
                    for (int ix = x * 32 / size; ix <= ((x + 1) * 32 - 1) / size; ++ix) {
                        allClear = allClear && see_through(ix, iy);
                        oneColour = oneColour && !see_through(ix, iy) && colour(ix, iy) == first;
                    }
                const std::array<int, 4> got = pixel(rgba, size, x, y);
                if (allClear) {
                    ++clear;
                    if (got[3] != 0 && wrong++ == 0)
                        ADD_FAILURE() << "(" << x << "," << y << ") is over see-through pixels but has alpha "
                                      << got[3];
                } else if (oneColour) {
                    ++solid;
                    const std::array<int, 4> want{int(first >> 16), int((first >> 8) & 0xFF), int(first & 0xFF), 255};
                    if (got != want && wrong++ == 0)
                        ADD_FAILURE() << "(" << x << "," << y << ") is over one colour 0x" << std::hex << first
                                      << " but is " << got[0] << "," << got[1] << "," << got[2] << "," << got[3];
                }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(clear, size) << "the corners are see-through";
        EXPECT_GT(solid, size) << "the jewel's faces are solid";
    }
}

/* A per-user install keeps the settings beside the program, where its player
   may write, and --help names that one place (the Debian package's build keeps
   them only in the player's folder: packaging/check-package.sh). */
TEST_F(Install, APerUserInstallKeepsTheSettingsBesideTheProgramAndTheHelpNamesIt)
{
    RunResult r =
        run("env -u XDG_CONFIG_HOME HOME=" + quoted(root_) + " " + quoted(prefix_ / "bin/gemlift") + " --help");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n  " + (prefix_ / "lib/gemlift/TOVARIN.INI").string() + "\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(".config"), std::string::npos) << "a second place is named:\n" << r.output;
}

/* Every pixel of each PNG is the icon resource's, enlarged by a whole factor and
   centred, see-through where the icon is. */
TEST_F(Install, EachIconSizeIsTheIconResourceEnlargedByAWholeFactor)
{
    const plat::res::Icon *icon = plat::res::find_icon("funicon");
    ASSERT_NE(icon, nullptr);
    for (int size : {32, 48, 64, 128, 256}) {
        SCOPED_TRACE("size " + std::to_string(size));
        const fs::path path =
            prefix_ / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps/gemlift.png";
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
        ASSERT_EQ(int(image.width), size);
        ASSERT_EQ(int(image.height), size);
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;

        const int factor = size / 32, offset = (size - 32 * factor) / 2;
        int wrong = 0;
        std::string first;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint8_t *p = &rgba[(size_t(y) * size + x) * 4];
                const int ix = (x - offset) / factor, iy = (y - offset) / factor;
                const bool inside = x >= offset && y >= offset && ix < 32 && iy < 32;
                const size_t i = size_t(iy) * 32 + size_t(ix);
                uint32_t want = 0; /* see-through */
                if (inside && !icon->transparent[i]) want = 0xFF000000u | (icon->palette[icon->indices[i]] & 0xFFFFFF);
                const uint32_t got = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if ((want >> 24) == 0 ? p[3] != 0 : got != want) {
                    if (wrong++ == 0) {
                        char text[96];
                        std::snprintf(text, sizeof text, "(%d,%d): 0x%08X, want 0x%08X", x, y, got, want);
                        first = text;
                    }
                }
            }
        EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
    }
}

} // namespace

/* The installed hall finds the verifier installed for it, from wherever the
   tree is moved, with no gemlift-replay beside it: it starts and says where it
   listens (without one it would stop at once, naming the one it looked for),
   and that verifier, alone in its folder, verifies a recording made by the
   build's. Every option of the hall's help is told in its manual page. */
TEST_F(Install, TheInstalledHallFindsItsVerifierAndItsManualPageTellsEveryOption)
{
    const fs::path moved = root_ / "moved-hall";
    std::error_code ec;
    fs::remove_all(moved, ec);
    fs::create_directories(moved / "sbin", ec);
    fs::create_directories(moved / "libexec/gemlift-hall", ec);
    fs::copy(prefix_ / "sbin/gemlift-hall", moved / "sbin/gemlift-hall", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy(prefix_ / "libexec/gemlift-hall/gemlift-replay", moved / "libexec/gemlift-hall/gemlift-replay", ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_FALSE(fs::exists(moved / "sbin/gemlift-replay"));

    /* Started in the background until it says where it listens (or ends),
       then sent SIGTERM, which ends it with status 0. */
    const fs::path out = root_ / "hall.out";
    RunResult r =
        run("cd " + quoted(root_) + " && { " + quoted(moved / "sbin/gemlift-hall") +
            " --listen 127.0.0.1:0 --workers 1 --db " + quoted(fs::path("sqlite:" + (root_ / "hall.db").string())) +
            " >" + quoted(out) + " 2>&1 & pid=$!; }; for _ in $(seq 300); do grep -q listening " + quoted(out) +
            " && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; kill -TERM $pid; wait $pid; "
            "echo status $?; cat " +
            quoted(out));
    EXPECT_NE(r.output.find("gemlift-hall: listening on http://127.0.0.1:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("no verifier"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.rfind("status 0\n", 0), 0u) << r.output;

    /* A game quit from the menu, recorded by the build's driver. */
    const fs::path game = root_ / "hall-game";
    fs::create_directories(game / "program", ec);
    {
        std::ofstream script(game / "script.txt");
        script << "move 200 100\ntick 2\nmove 210 110\ntick 1\ncommand 190\n";
    }
    r = run(quoted(fs::path(GEMLIFT_BUILD_DIR) / "gemlift-replay") + " --dir " + quoted(game / "program") +
            " --clock 1799064000 --record " + quoted(game / "game.rec") + " " + quoted(game / "script.txt"));
    ASSERT_EQ(r.status, 0) << r.output;
    r = run("cd " + quoted(game) + " && " + quoted(moved / "libexec/gemlift-hall/gemlift-replay") +
            " --verify game.rec");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\"clock\": 1799064000"), std::string::npos) << r.output;

    r = run(quoted(moved / "sbin/gemlift-hall") + " --help");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string manual = run("zcat " + quoted(prefix_ / "share/man/man8/gemlift-hall.8.gz")).output;
    for (size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.replace(at, 2, "-");
    int options = 0;
    std::istringstream help(r.output);
    for (std::string line; std::getline(help, line);) {
        for (size_t at = 0; (at = line.find("--", at)) != std::string::npos;) {
            size_t end = at + 2;
            while (end < line.size() && (std::islower(static_cast<unsigned char>(line[end])) || line[end] == '-'))
                ++end;
            const std::string option = line.substr(at, end - at);
            ++options;
            EXPECT_NE(manual.find(option), std::string::npos) << "the manual page does not tell " << option;
            at = end;
        }
    }
    EXPECT_GE(options, 11) << r.output;
}
