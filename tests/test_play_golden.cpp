/*
 * DESCRIPTION: The seven scenes as the game paints them, compared pixel for pixel
 * with the golden pictures in tests/golden/. Each scene is reached by the replay
 * script tests/scripts/sceneN.txt (the thief collecting jewels up to the scene's
 * first level); a picture that differs is written to golden-actual/ in the build
 * directory. When a picture changes on purpose, run tools/make-golden.sh.
 */
#include "test_play_driver.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using playtest::Picture;

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

/* The clock a script was made at, from its "--clock N" comment. */
long clock_of(const std::string &script)
{
    size_t at = script.find("--clock ");
    return at == std::string::npos ? 0 : std::stol(script.substr(at + 8));
}

class GoldenScene : public ::testing::TestWithParam<int> {};

TEST_P(GoldenScene, IsPaintedAsItsGoldenPicture)
{
    const std::string source = GEMLIFT_SOURCE_DIR;
    const std::string actualDir = std::string(GEMLIFT_BUILD_DIR) + "/golden-actual";
    const int scene = GetParam();
    {
        std::string name = "scene" + std::to_string(scene);
        std::string script = slurp(source + "/tests/scripts/" + name + ".txt");
        ASSERT_FALSE(script.empty()) << name << ": no script tests/scripts/" << name << ".txt";
        Picture golden = playtest::read_png(source + "/tests/golden/" + name + ".png");
        ASSERT_GT(golden.width, 0) << name << ": no golden picture tests/golden/" << name << ".png";

        testreplay::ProgramDir shots;
        std::string shot = shots.path() + "/" + name + ".png";
        testreplay::Run r = testreplay::run(script + "state\nscreenshot " + shot + " main\n", clock_of(script));
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        ASSERT_EQ(r.states.size(), 1u) << name << ": " << r.out << r.err;
        ASSERT_EQ(r.states[0]["level"].as_int(), scene * 2)
            << name << ": the script no longer reaches level " << scene * 2
            << " (the jewels lie elsewhere now); run tools/make-golden.sh";
        Picture actual = playtest::read_png(shot);
        ASSERT_GT(actual.width, 0) << name << ": no screenshot: " << r.err;

        bool sameSize = actual.width == golden.width && actual.height == golden.height;
        int differ = 0, firstX = -1, firstY = -1;
        if (sameSize) {
            for (int y = 0; y < golden.height; ++y)
                for (int x = 0; x < golden.width; ++x)
                    if (actual.at(x, y) != golden.at(x, y) && differ++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
        }
        if (!sameSize || differ > 0) {
            std::filesystem::create_directories(actualDir);
            std::filesystem::copy_file(shot, actualDir + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        EXPECT_TRUE(sameSize) << name << ": " << actual.width << " x " << actual.height << " instead of "
                              << golden.width << " x " << golden.height << "; see " << actualDir << "/" << name
                              << ".png";
        if (sameSize) {
            EXPECT_EQ(differ, 0) << name << ": " << differ << " pixels differ, the first at " << firstX << ", "
                                 << firstY << " (" << std::hex << actual.at(std::max(firstX, 0), std::max(firstY, 0))
                                 << " instead of " << golden.at(std::max(firstX, 0), std::max(firstY, 0)) << std::dec
                                 << "); see " << actualDir << "/" << name << ".png";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenScene, ::testing::Range(0, 7), [](const ::testing::TestParamInfo<int> &info) {
    return "scene" + std::to_string(info.param);
});

} // namespace
