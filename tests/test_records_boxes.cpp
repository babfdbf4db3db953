/*
 * DESCRIPTION: Tests of the records subsystem on the running program (headless):
 * the end of a game with the name box and the table box, the table box's lines,
 * names that must not shift or split, two copies finishing at once, the options
 * box, the About box's pictures, and where the settings file is found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <chrono>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "highscor/highscor.h"
#include "platform/checks.h"
#include "platform/headless.h"
#include "platform/internal/instance.h"
#include "platform/kernel/profile_file.h"
#include "test_game_harness.h"
#include "test_profile_support.h"

using profiletest::read_file;
using profiletest::ScratchDir;
using profiletest::write_file;

namespace {

/* ------------------------------------------------------------------------ */
/* Answering the boxes                                                      */
/* ------------------------------------------------------------------------ */

/* What to do when a box of a given title is on top; any other box (the
   "Get ready..." box of a new game) is left to close itself as time passes,
   for at most kMaxWaitUs of program time: a box that outstays that fails the
   test with its title instead of running the clock for ever. */
constexpr uint64_t kMaxWaitUs = 10000000;

// The title must equal that of the top box exactly. act is called once, from the idle hook, while
// the box's own loop is waiting, so its keys take effect after it has returned.
struct Step {
    std::string title;
    std::function<void(HWND box)> act;
};

/* The user's keys and typing, given one at a time: each waits until the box
   has handled the one before, as a person's keys do, so the pictures are
   checked between them. Outside a script they go at once. */
class BoxScript;
// Set while a script lives, so that press and type, called from a step, can find the queue without
// being handed the script.
BoxScript *runningScript = nullptr;
void give(std::function<void()> input);

class BoxScript {
public:
    explicit BoxScript(std::vector<Step> steps) : steps_(std::move(steps))
    {
        // The hook keeps a pointer to this object. That is why a script can't be copied and why
        // the destructor must put another hook in its place.
        plat::headless::set_idle_hook([this](uint64_t deadline) { return idle(deadline); });
        runningScript = this;
    }
    ~BoxScript()
    {
        // Without this the next idle moment would call into a destroyed script. The replacement
        // answers that there is nothing to do.
        plat::headless::set_idle_hook([](uint64_t) { return false; });
        runningScript = nullptr;
    }
    BoxScript(const BoxScript &) = delete;
    BoxScript &operator=(const BoxScript &) = delete;

    /* Runs f, which opens the boxes; true when every step was taken. */
    bool run(const std::function<void()> &f)
    {
        // The boxes are modal, so f returns only once they are closed. ScriptEnded is the way out
        // when the script has no more answers and a box is still waiting.
        try {
            f();
        } catch (const plat::headless::ScriptEnded &) {
            return false;
        }
        // f may come back by itself without having opened every expected box, so leftover steps
        // count as a failure too, as does a picture that was wrong on the way.
        return next_ == steps_.size() && pictures_.empty();
    }
    /* The boxes as each step found them; the one of step i (an empty one, with
       no title and no texts, when the script did not get that far). */
    const std::vector<plat::headless::WindowInfo> &seen() const { return seen_; }
    const plat::headless::WindowInfo &seen(size_t i) const
    {
        // Static, so the returned reference stays valid after the call. Callers can look at the
        // texts of a missing box, find none, and report that instead of reading past the vector.
        static const plat::headless::WindowInfo none{};
        return i < seen_.size() ? seen_[i] : none;
    }
    /* What the picture checks found wrong, if anything. */
    const std::string &pictures() const { return pictures_; }
    // The input is only stored here; idle hands out one at a time.
    void give(std::function<void()> input) { inputs_.push_back(std::move(input)); }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> t;
        for (auto &w : seen_) t.push_back(w.title);
        return t;
    }

private:
    // True means something was done and the program should go on; false means the script has
    // nothing to offer. The order matters: check the pictures, then deliver one waiting input, and
    // only with none left look at which box is on top.
    bool idle(uint64_t deadline)
    {
        /* What the last input did has settled: the boxes show their state, and
           the backend was shown what the windows hold. */
        if (std::string wrong = plat::checks::pictures(); !wrong.empty() && pictures_.empty()) {
            // Only the first fault is kept and reported, or the same wrong picture would be
            // reported again at every later idle moment.
            pictures_ = wrong;
            ADD_FAILURE() << "with the boxes " << joined(titles()) << " answered: " << wrong;
        }
        // All inputs of one step go out before the next step is considered. Otherwise a box still
        // waiting for its Enter could be taken for the next one when two steps share a title.
        if (!inputs_.empty()) {
            // Taken off the queue before it runs, so if the input leads to another idle call, that
            // call does not deliver it a second time.
            auto input = std::move(inputs_.front());
            inputs_.pop_front();
            input();
            return true;
        }
        auto windows = plat::headless::windows();
        // With the main window in front no box is open, and there is nothing for the script to
        // answer.
        if (windows.empty() || windows.front().kind == "main") return false;
        const auto &top = windows.front();
        if (next_ < steps_.size() && top.title == steps_[next_].title) {
            // Recorded before act runs, so seen() shows the box as it opened and not as the step
            // left it.
            seen_.push_back(top);
            // next_ moves on before act is called, so an idle call made from inside act can't take
            // the same step twice.
            steps_[next_++].act(top.hwnd);
            waitingSince_.reset();
            return true;
        }
        // There is no later moment to move the clock to, so waiting can't close this box.
        if (deadline == UINT64_MAX) return false;
        // Counted from the first unexpected box since the last step. A different box coming on top
        // does not restart it, so a chain of such boxes is bounded too.
        if (!waitingSince_) waitingSince_ = plat::headless::now_us();
        // The test is on the time about to be set, so the clock is not moved past the 10 s first.
        if (deadline - *waitingSince_ > kMaxWaitUs) {
            ADD_FAILURE() << "the box \"" << top.title << "\" (" << top.kind << ") stayed on top for "
                          << kMaxWaitUs / 1000000 << " s of program time; waiting for "
                          << (next_ < steps_.size() ? "\"" + steps_[next_].title + "\"" : "the end");
            return false;
        }
        // The clock jumps straight to the next deadline, so a box that closes by a timer costs
        // program time but no real waiting.
        plat::headless::set_now_us(deadline);
        return true;
    }

    // Puts the titles in quotes, so an empty title can still be seen in a message.
    static std::string joined(const std::vector<std::string> &titles)
    {
        std::string out;
        for (const std::string &t : titles) out += (out.empty() ? "\"" : ", \"") + t + "\"";
        return out.empty() ? "(none)" : out;
    }

    std::vector<Step> steps_;
    // Index of the step waited for. It equals the number of steps taken, and so the size of seen_.
    size_t next_ = 0;
    // Empty while no unexpected box is being waited out.
    std::optional<uint64_t> waitingSince_;
    std::vector<plat::headless::WindowInfo> seen_;
    std::deque<std::function<void()>> inputs_;
    std::string pictures_;
};

// The closures made by press and type hold copies of their values, because in a script they run
// after the step that gave them has returned.
void give(std::function<void()> input)
{
    if (runningScript != nullptr) runningScript->give(std::move(input));
    else
        input();
}
void press(int vk)
{
    give([vk] { plat::headless::key(vk, 0); });
}
// The whole text is one input, so the pictures are checked after it and not after each character.
void type(const std::string &text)
{
    give([text] { plat::headless::type_text(text); });
}
// Text and Enter are two inputs, so the box has shown the typed name before Enter closes it. An
// empty typed text leaves the box's field as it is.
Step name_box(const std::string &typed)
{
    return {"New High Score", [typed](HWND) {
                if (!typed.empty()) type(typed);
                press(VK_RETURN);
            }};
}
// Escape stands for Cancel. The score is still entered then, with an empty name.
Step name_box_cancelled()
{
    return {"New High Score", [](HWND) { press(VK_ESCAPE); }};
}
Step table_box()
{
    return {"High Scores", [](HWND) { press(VK_RETURN); }};
}
/* A box's first text (a message box's message), or "nothing". */
std::string first_text(const plat::headless::WindowInfo &box) { return box.texts.empty() ? "nothing" : box.texts[0]; }

// LevelWait is included so that every file made here has the pause between levels off. The key is
// written as NAMES, the way the game writes it.
std::string ini(const std::string &scores, const std::string &names)
{
    return "[Gemlift]\nLevelWait=0\nScores=" + scores + "\nNAMES=" + names + "\n";
}

std::string value_of(const std::string &key)
{
    char buffer[2048];
    // The default "(none)" tells a missing key from one with an empty value. The path is the
    // global the running game set, so this reads the file the game really uses.
    GetPrivateProfileString("Gemlift", key.c_str(), "(none)", buffer, sizeof buffer, INI_FileName_Path.c_str());
    return buffer;
}

/* ------------------------------------------------------------------------ */
/* The end of a game                                                        */
/* ------------------------------------------------------------------------ */

struct EndCase {
    const char *name;
    std::string scores, names;
    long points;
    // Both the script and the expectation: the titles of these steps must be exactly the boxes
    // that appeared, in this order.
    std::vector<Step> steps;
    // The values as they stand in the file afterwards. They are also parsed to work out the lines
    // of the table box.
    std::string scoresAfter, namesAfter;
};

// Falling by 1000 except for the last, so the points of a case show at once between which two
// entries they belong.
const std::string kScores = "9000,8000,7000,6000,5000,4000,3000,2000,1000,500";
const std::string kNames = "a,b,c,d,e,f,g,h,i,j";

TEST(EndOfGame, RanksNamesWritesAndShowsTheTable)
{
    // Names are typed as UTF-8 and stored as Windows-1252, so C3 A9 becomes the single byte E9 and
    // the limit of 25 counts characters. Five such letters and a long run of i therefore keep 5 +
    // 20. A score of 501 beats only the 500 at rank 10, and an equal 500 opens no name box, though
    // the table is written all the same.
    const EndCase cases[] = {
        {"above all goes to rank 1",
         kScores,
         kNames,
         9100,
         {name_box("Zed"), table_box()},
         "9100,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         "Zed,a,b,c,d,e,f,g,h,i"},
        {"equal to rank 3 goes to rank 4",
         kScores,
         kNames,
         7000,
         {name_box("Zed"), table_box()},
         "9000,8000,7000,7000,6000,5000,4000,3000,2000,1000",
         "a,b,c,Zed,d,e,f,g,h,i"},
        {"below all: no name box, the table is written back and shown",
         kScores,
         kNames,
         400,
         {table_box()},
         kScores,
         kNames},
        {"0 points on a table of zeros: no name box, the file is still written",
         "0,0,0,0,0,0,0,0,0,0",
         "-,-,-,-,-,-,-,-,-,-",
         0,
         {table_box()},
         "0,0,0,0,0,0,0,0,0,0",
         "-,-,-,-,-,-,-,-,-,-"},
        {"Cancel enters the score with an empty name in its place",
         kScores,
         kNames,
         7500,
         {name_box_cancelled(), table_box()},
         "9000,8000,7500,7000,6000,5000,4000,3000,2000,1000",
         "a,b,,c,d,e,f,g,h,i"},
        {"a comma typed into the name becomes a space",
         kScores,
         kNames,
         9500,
         {name_box("Smith, John"), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         "Smith  John,a,b,c,d,e,f,g,h,i"},
        {"a score equal to rank 10 is not entered", kScores, kNames, 500, {table_box()}, kScores, kNames},
        {"a point above rank 10 enters at rank 10",
         kScores,
         kNames,
         501,
         {name_box("Zed"), table_box()},
         "9000,8000,7000,6000,5000,4000,3000,2000,1000,501",
         "a,b,c,d,e,f,g,h,i,Zed"},
        {"24 characters are kept whole",
         kScores,
         kNames,
         9500,
         {name_box(std::string(24, 'i')), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         std::string(24, 'i') + ",a,b,c,d,e,f,g,h,i"},
        {"the 25th character is kept",
         kScores,
         kNames,
         9500,
         {name_box(std::string(25, 'i')), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         std::string(25, 'i') + ",a,b,c,d,e,f,g,h,i"},
        {"the 26th character is cut",
         kScores,
         kNames,
         9500,
         {name_box(std::string(26, 'i')), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         std::string(25, 'i') + ",a,b,c,d,e,f,g,h,i"},
        {"a 25th character of two UTF-8 bytes is kept as its one byte",
         kScores,
         kNames,
         9500,
         {name_box(std::string(24, 'i') + "\xC3\xA9"), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         std::string(24, 'i') + "\xE9,a,b,c,d,e,f,g,h,i"},
        {"a 26th character of two UTF-8 bytes is cut",
         kScores,
         kNames,
         9500,
         {name_box(std::string(25, 'i') + "\xC3\xA9"), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         std::string(25, 'i') + ",a,b,c,d,e,f,g,h,i"},
        {"a long name keeps 25 characters",
         kScores,
         kNames,
         9500,
         {name_box("iiiiiiiiiiiiiiiiiiiiiiiiiiiiii"), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         "iiiiiiiiiiiiiiiiiiiiiiiii,a,b,c,d,e,f,g,h,i"},
        {"25 characters are counted as characters",
         kScores,
         kNames,
         9500,
         {name_box("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9iiiiiiiiiiiiiiiiiiiiiiiii"), table_box()},
         "9500,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         "\xE9\xE9\xE9\xE9\xE9iiiiiiiiiiiiiiiiiiii,a,b,c,d,e,f,g,h,i"},
        {"a fresh file gets the section and both keys",
         "",
         "",
         100,
         {name_box("Ann"), table_box()},
         "100,0,0,0,0,0,0,0,0,0",
         "Ann,-,-,-,-,-,-,-,-,-"},
        {"tabs in the file's names stay theirs",
         kScores,
         "a\tA,b,c,d,e,f,g,h,i,\tj",
         9100,
         {name_box("Zed"), table_box()},
         "9100,9000,8000,7000,6000,5000,4000,3000,2000,1000",
         "Zed,a\tA,b,c,d,e,f,g,h,i"},
    };
    for (const EndCase &c : cases) {
        // An empty scores text stands for a file without either key, where the game starts from
        // ten zeros and dashes.
        gametest::RunningGame game(c.scores.empty() ? "[Gemlift]\nLevelWait=0\n" : ini(c.scores, c.names));
        BoxScript script(c.steps);
        EXPECT_TRUE(script.run([&] { CheckHighScore(c.points); })) << c.name;
        // run already fails on a missing box; comparing the titles also shows in the message which
        // boxes did come.
        std::vector<std::string> titles;
        for (auto &s : c.steps) titles.push_back(s.title);
        EXPECT_EQ(script.titles(), titles) << c.name;
        EXPECT_EQ(value_of("Scores"), c.scoresAfter) << c.name;
        EXPECT_EQ(value_of("Names"), c.namesAfter) << c.name;
        // Two boxes mean the name box was shown. Its second text is the score, without leading
        // zeros, unlike the lines of the table.
        if (script.titles().size() == 2 && script.seen(0).texts.size() >= 2) {
            EXPECT_EQ(script.seen(0).texts[1], std::to_string(c.points)) << c.name << ": the name box's score";
        }
        /* The table box shows the written table, names against their scores. A
           case whose boxes went wrong has said so above; the next one still runs. */
        const auto &table = script.seen(c.steps.size() - 1);
        // A script that ended early gives an empty box here, so the ten lines must be known to
        // exist before they are indexed.
        if (table.texts.size() < 10u) {
            ADD_FAILURE() << c.name << ": the table box was not seen with its ten lines";
            continue;
        }
        // Both parsers fill the same array, each its own field, which pairs every name with the
        // score of its rank.
        HIGHSCORE expected[HIGHSCORES + 1] = {};
        ParseScores(c.scoresAfter.c_str(), expected);
        ParseNames(c.namesAfter.c_str(), expected);
        for (int k = 0; k < HIGHSCORES; k++) {
            char line[128];
            // Four spaces follow the point for ranks 1 to 9, but two for rank 10, whose number is
            // a digit longer. Scores are padded to six digits: 500 at rank 10 gives "10.  000500"
            // and then ten spaces before the name.
            std::snprintf(line, sizeof line, k < 9 ? "%d.    %06ld          %s" : "%d.  %06ld          %s", k + 1,
                          long(expected[k].score), expected[k].name);
            EXPECT_EQ(table.texts[size_t(k)], line) << c.name << ", rank " << k + 1;
        }
    }
}

TEST(EndOfGame, TheFreshFileHoldsTheNamesKeyAsNAMES)
{
    // An empty text starts the game without a settings file, so everything in the file afterwards
    // was written by the game.
    gametest::RunningGame game("");
    BoxScript script({name_box("Ann"), table_box()});
    ASSERT_TRUE(script.run([] { CheckHighScore(100); }));
    std::string text = read_file(INI_FileName_Path);
    EXPECT_NE(text.find("[Gemlift]"), std::string::npos) << text;
    // Searched in the raw text, because reading the key through the profile functions would match
    // any case. The line break before it makes sure it is a key of its own and not the tail of
    // another.
    EXPECT_NE(text.find("\nNAMES=Ann,"), std::string::npos) << text;
    EXPECT_NE(text.find("\nScores=100,"), std::string::npos) << text;
}

/* Another copy of the game writes its result while this one's name box is open. */
TEST(EndOfGame, TwoCopiesFinishingAtOnceLoseNoEntry)
{
    // The other copy's values replace the whole file while the name is being typed. The values
    // after are what this copy must make of them.
    struct Case {
        const char *name;
        std::string otherScores, otherNames;
        std::string scoresAfter, namesAfter;
    } cases[] = {
        {"both results stay, each at its rank", "9000,8500,8000,7000,6000,5000,4000,3000,2000,1000",
         "a,Other,b,c,d,e,f,g,h,i", "9000,8800,8500,8000,7000,6000,5000,4000,3000,2000", "a,Me,Other,b,c,d,e,f,g,h"},
        {"a result pushed out of the ten by the others is not entered",
         "99000,98000,97000,96000,95000,94000,93000,92000,91000,90000", "A,B,C,D,E,F,G,H,I,J",
         "99000,98000,97000,96000,95000,94000,93000,92000,91000,90000", "A,B,C,D,E,F,G,H,I,J"},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game(ini(kScores, kNames));
        // By the time this step runs the game has ranked 8800 on the old table, at rank 2. The
        // file changes before Enter, so the result comes out right only if the table is read and
        // ranked again before the write. In the first case 8800 then goes below 9000 and above
        // 8500, and the 1000 at the end drops out.
        Step named = {"New High Score", [&](HWND) {
                          write_file(INI_FileName_Path, ini(c.otherScores, c.otherNames));
                          type("Me");
                          press(VK_RETURN);
                      }};
        // The second case shows these same two boxes: the name is asked for on the strength of the
        // old table, even though the score no longer finds a place.
        BoxScript script({named, table_box()});
        EXPECT_TRUE(script.run([] { CheckHighScore(8800); })) << c.name;
        EXPECT_EQ(value_of("Scores"), c.scoresAfter) << c.name;
        EXPECT_EQ(value_of("Names"), c.namesAfter) << c.name;
    }
}

/* ------------------------------------------------------------------------ */
/* Results that cannot be kept                                              */
/* ------------------------------------------------------------------------ */

/* Something that keeps the settings file in the folder from being written,
   for as long as the object it gives lives; reason is what the player is told.
   A file that cannot even be read is told of at the read, once, and then never
   written. */
using Trouble = std::function<std::shared_ptr<void>(const std::string &folder, std::string &reason)>;

struct TroubleCase {
    const char *name;
    // The object it returns must be kept for as long as the trouble is to last: letting it go
    // unmounts the disk or ends the process with the lock.
    Trouble make;
    // Decides where the message comes. If true, it is shown at the read, before the name box; if
    // false, reading works and it is shown after the name box, when the write fails.
    bool unreadable = false;
};

// The name must be free first, since mkdir, mkfifo and symlink fail on one that exists. There is
// nothing to undo, so the null pointer is enough: what was made goes with the game's folder.
std::shared_ptr<void> replace_by(const std::string &folder, const std::function<void(const std::string &)> &make)
{
    std::string file = folder + "/TOVARIN.INI";
    ::unlink(file.c_str());
    make(file);
    return nullptr;
}

// Reading is where the first four differ from the last two: a pipe with no writer would block, and
// /dev/zero has no end, so the game must look at the kind of file before it reads. The full disk
// and the lock leave a readable file and stop the write alone.
const TroubleCase kTroubles[] = {
    {"a folder under the settings name",
     [](const std::string &folder, std::string &reason) {
         reason = "It is not an ordinary file";
         return replace_by(folder, [](const std::string &f) { ::mkdir(f.c_str(), 0700); });
     },
     true},
    {"a pipe under the settings name",
     [](const std::string &folder, std::string &reason) {
         reason = "It is not an ordinary file";
         return replace_by(folder, [](const std::string &f) { ::mkfifo(f.c_str(), 0600); });
     },
     true},
    {"the player's link to /dev/zero",
     [](const std::string &folder, std::string &reason) {
         reason = "It is not an ordinary file";
         return replace_by(folder, [](const std::string &f) { (void)!::symlink("/dev/zero", f.c_str()); });
     },
     true},
    {"another user's link",
     [](const std::string &folder, std::string &reason) {
         reason = "It is a link that belongs to another user";
         // The link's target is an ordinary, readable file, so the link's owner is the one reason
         // left to refuse it. lchown changes the owner of the link itself and leaves the target's
         // alone.
         write_file(folder + "/victim", "[Gemlift]\nSpeed=0\n");
         return replace_by(folder, [&](const std::string &f) {
             (void)!::symlink((folder + "/victim").c_str(), f.c_str());
             (void)!::lchown(f.c_str(), profiletest::kNobody, profiletest::kNogroup);
         });
     },
     true},
    {"a full disk",
     [](const std::string &folder, std::string &reason) -> std::shared_ptr<void> {
         // A mounted disk hides the folder's old content, so the settings file is handed over to
         // be put on it before the rest is filled up.
         auto full = std::make_shared<profiletest::FullDisk>(folder, "TOVARIN.INI", ini(kScores, kNames));
         // The text depends on whether a file system could be mounted or a file size limit stands
         // in for it, so it is asked for after the object is made.
         reason = full->reason();
         return full;
     }},
    {"a lock another program keeps",
     [](const std::string &folder, std::string &reason) -> std::shared_ptr<void> {
         // Shortens the wait for the lock so that the write gives up after 0.3 s. The setting
         // belongs to the process, and each case runs in a child, so later tests keep the usual
         // wait.
         plat::profile::set_lock_wait(std::chrono::milliseconds(300));
         reason = "The file is locked by another program";
         return std::make_shared<profiletest::LockHolder>(folder);
     }},
};

/* Standard error of this process, caught in a pipe while it lives. */
class CaughtStderr {
public:
    // Descriptor 2 is pointed at the pipe, which catches output from any code of the process.
    // Nothing reads the pipe meanwhile, so the output must fit into it.
    CaughtStderr()
    {
        if (::pipe(fds_) != 0) return;
        // A second descriptor for the real standard error, which the destructor needs to put it
        // back.
        saved_ = ::dup(2);
        ::dup2(fds_[1], 2);
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    // Descriptor 2 goes back to its old target before the pipe is closed, so nothing written later
    // meets a closed pipe.
    ~CaughtStderr()
    {
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // This process holds the writing end itself, so the end of the data would not come; the
    // reading end is non-blocking and the loop stops when the pipe is empty. What has been read is
    // gone from the pipe.
    std::string text()
    {
        std::string out;
        char chunk[1024];
        ssize_t n;
        while ((n = ::read(fds_[0], chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
        return out;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// Messages carry the program's name as their title, which tells them from the other boxes.
Step message_box()
{
    return {"Gemlift", [](HWND) { press(VK_RETURN); }};
}

/* Each case in a child process: it mounts, locks and changes owners. */
TEST(EndOfGame, AResultThatCannotBeKeptIsToldOnceAndTheFileStaysAsItWas)
{
    for (const TroubleCase &c : kTroubles) {
        // A failed expectation in a forked child would not count in this process, so the child
        // returns a text, and an empty one means that it passed.
        std::string report = profiletest::in_child([&]() -> std::string {
            gametest::RunningGame game(ini(kScores, kNames));
            std::string reason;
            // Made after the game has started, so the start reads a good file and shows no message
            // that the script would have to answer.
            auto trouble = c.make(game.dir(), reason);
            std::string file = game.dir() + "/TOVARIN.INI";
            // Taken after the trouble is in place, because "as it was" means the pipe, link or
            // folder and not the file it replaced. state_of neither follows a link nor opens a
            // pipe.
            std::string before = profiletest::state_of(file);
            // The full disk's filler and the linked file are in this list too, so the comparison
            // at the end finds just what the game has added or removed.
            auto names = profiletest::names_in(game.dir());
            CaughtStderr caught;
            // One message box and no more: a second one would come on top where the script expects
            // another title, and the run would fail.
            BoxScript script(c.unreadable ? std::vector<Step>{message_box(), name_box("Zed"), table_box()}
                                          : std::vector<Step>{name_box("Zed"), message_box(), table_box()});
            if (!script.run([] { CheckHighScore(9100); }))
                return "the boxes were " + profiletest::joined(script.titles());
            std::string told = c.unreadable ? "Your scores and settings will not be saved in " + file + ": " + reason +
                                                  ". The game plays with the defaults and leaves the file as it is."
                                            : "Your score could not be saved in " + file + ": " + reason + ".";
            // The message is the first box when the file can't be read and the second when only
            // the write fails.
            const auto &box = script.seen(c.unreadable ? 0 : 1);
            if (first_text(box) != told) return "told: " + first_text(box);
            // Comparing the whole output shows that the line was printed once and that nothing
            // else came with it.
            if (caught.text() != "gemlift: " + told + "\n") return "on standard error: " + caught.text();
            if (profiletest::state_of(file) != before) return "the file changed: " + profiletest::state_of(file);
            // A lock file or a half-written temporary file left behind would show up here.
            if (profiletest::names_in(game.dir()) != names)
                return "left: " + profiletest::joined(profiletest::names_in(game.dir()));
            return "";
        });
        EXPECT_EQ(report, "") << c.name;
    }
}

TEST(EndOfGame, AResultBelowTheTableIsNotToldWhenTheWriteFails)
{
    for (const TroubleCase &c : kTroubles) {
        std::string report = profiletest::in_child([&]() -> std::string {
            gametest::RunningGame game(ini(kScores, kNames));
            std::string reason;
            auto trouble = c.make(game.dir(), reason);
            // A file that can't be read is still announced, because that concerns the settings as
            // a whole. A failed write of a table that 0 points did not change loses nothing of the
            // player's, so only the table box appears.
            BoxScript script(c.unreadable ? std::vector<Step>{message_box(), table_box()}
                                          : std::vector<Step>{table_box()});
            if (!script.run([] { CheckHighScore(0); })) return "the boxes were " + profiletest::joined(script.titles());
            return "";
        });
        EXPECT_EQ(report, "") << c.name;
    }
}

TEST(EndOfGame, TheMessageShowsTheHomeFolderAsATilde)
{
    // HOME is changed in the child only, so the tests that follow keep theirs.
    std::string report = profiletest::in_child([&]() -> std::string {
        gametest::RunningGame game(ini(kScores, kNames));
        std::string file = game.dir() + "/TOVARIN.INI";
        ::setenv("HOME", std::filesystem::path(game.dir()).parent_path().c_str(), 1);
        ::unlink(file.c_str());
        ::mkfifo(file.c_str(), 0600);
        // The message comes first because a pipe can't be read as a settings file.
        BoxScript script({message_box(), name_box("Zed"), table_box()});
        if (!script.run([] { CheckHighScore(9100); })) return "the boxes were " + profiletest::joined(script.titles());
        // HOME is the parent of the game's folder, so just that part of the path turns into the
        // tilde and the folder's own name stays.
        std::string told = "Your scores and settings will not be saved in ~/" +
                           std::filesystem::path(game.dir()).filename().string() +
                           "/TOVARIN.INI: It is not an ordinary file. The game plays with the defaults and leaves the "
                           "file as it is.";
        return first_text(script.seen(0)) == told ? "" : "told: " + first_text(script.seen(0));
    });
    EXPECT_EQ(report, "");
}

TEST(OptionsBox, SettingsThatCannotBeKeptAreToldAndTheNewGameStarts)
{
    for (const TroubleCase &c : kTroubles) {
        std::string report = profiletest::in_child([&]() -> std::string {
            gametest::RunningGame game(ini(kScores, kNames));
            std::string reason;
            auto trouble = c.make(game.dir(), reason);
            std::string file = game.dir() + "/TOVARIN.INI";
            std::string before = profiletest::state_of(file);
            // Not 0, so that the reset done by a new game can be seen at the end.
            score = 77;
            // The message follows the options box for every trouble, also where the file can't be
            // read, because here the player has asked for something to be saved.
            BoxScript script({{"Gemlift Options",
                               [](HWND) {
                                   // Picks Expert, so the choice differs from the default that the
                                   // file's missing Speed key gives.
                                   press('E');
                                   press(VK_RETURN);
                               }},
                              message_box()});
            if (!script.run([] { DisplayOptions(); })) return "the boxes were " + profiletest::joined(script.titles());
            std::string told = "Your settings could not be saved in " + file + ": " + reason + ".";
            if (first_text(script.seen(1)) != told) return "told: " + first_text(script.seen(1));
            if (profiletest::state_of(file) != before) return "the file changed";
            // The failed save must not hold up the game: OK still starts a new one, which sets the
            // score to 0.
            if (score != 0) return "no new game";
            return "";
        });
        EXPECT_EQ(report, "") << c.name;
    }
}

/* A settings file far larger than the game writes: told of once, at the start;
   the game plays with the defaults, and neither the end of a game nor the
   options box writes it or tells of it again. */
TEST(SettingsPlace, AFileAboveTheLimitIsToldOnceAtTheStartAndKeptWhole)
{
    std::string report = profiletest::in_child([&]() -> std::string {
        // The file begins with a good table and goes over the limit through empty lines only. If
        // it were read in part, the scores would be 9000 and so on, so the defaults prove that it
        // was refused as a whole.
        const std::string text = ini(kScores, kNames) + std::string(2 * PROFILE_MAX_SIZE, '\n');
        std::vector<std::string> told;
        // The message appears while the game is being constructed, before a BoxScript could be set
        // up, so this hook answers it. told is declared ahead of the game because the hook writes
        // to it.
        gametest::RunningGame game(text, 1234, [&told](uint64_t) {
            auto windows = plat::headless::windows();
            if (windows.empty() || windows.front().kind == "main" || windows.front().title != "Gemlift") return false;
            told.push_back(windows.front().texts.empty() ? "" : windows.front().texts[0]);
            // No script is running yet, so the key goes out at once instead of into a queue.
            press(VK_RETURN);
            return true;
        });
        const std::string file = game.dir() + "/TOVARIN.INI";
        const std::string expected = "Your scores and settings will not be saved in " + file +
                                     ": It is larger than 1 MiB, far more than a settings file holds. The game "
                                     "plays with the defaults and leaves the file as it is.";
        // Compared as a list, so a second message at the start fails as well as a wrong text.
        if (told != std::vector<std::string>{expected}) return "told at the start: " + profiletest::joined(told);
        if (HighScoreArray[0].score != 0 || std::string(HighScoreArray[0].name) != "-") return "not the defaults";
        // No step for a message: if the game told of the file again, the unexpected box would end
        // the run with false.
        BoxScript end({name_box("Zed"), table_box()});
        if (!end.run([] { CheckHighScore(9100); })) return "at the end: " + profiletest::joined(end.titles());
        // This script takes over the hook while the first one still exists. It is destroyed first,
        // and by then both have done their work.
        BoxScript options({{"Gemlift Options", [](HWND) { press(VK_RETURN); }}});
        if (!options.run([] { DisplayOptions(); })) return "options: " + profiletest::joined(options.titles());
        // The whole text of more than 2 MiB is compared, so a file cut short or written anew would
        // be noticed.
        if (read_file(file) != text) return "the file changed";
        if (profiletest::names_in(game.dir()) != std::vector<std::string>{"TOVARIN.INI"})
            return "left: " + profiletest::joined(profiletest::names_in(game.dir()));
        return "";
    });
    EXPECT_EQ(report, "");
}

/* The settings folder holds nothing of the game's but the settings file, and
   that only once something was written. */
TEST(SettingsPlace, StartingLeavesTheFolderEmptyAndAGameLeavesTheSettingsFileAlone)
{
    {
        // Inside a block, so that this game and its folder are gone before the next one starts.
        gametest::RunningGame game("");
        EXPECT_EQ(profiletest::names_in(game.dir()), std::vector<std::string>{}) << "after the start";
        // Leaving through the menu command runs the program's own exit path, which must not write
        // settings nobody changed.
        SendMessage(game.window(), WM_COMMAND, IDM_EXIT, 0);
        EXPECT_EQ(profiletest::names_in(game.dir()), std::vector<std::string>{}) << "after the exit";
    }
    gametest::RunningGame game("");
    BoxScript script({name_box("Ann"), table_box()});
    ASSERT_TRUE(script.run([] { CheckHighScore(100); }));
    EXPECT_EQ(profiletest::names_in(game.dir()), std::vector<std::string>{"TOVARIN.INI"});
}

/* ------------------------------------------------------------------------ */
/* The table box                                                            */
/* ------------------------------------------------------------------------ */

TEST(TableBox, LinesOfRanksOneNineAndTen)
{
    // The scores are padded to six digits but not cut to them, so 1000000 takes seven and moves
    // its name one column to the right. Ranks 9 and 10 are both checked because the spacing
    // changes between them.
    struct Case {
        std::string scores;
        std::string first, ninth, tenth;
    } cases[] = {
        {"1000000,0,0,0,0,0,0,0,700,0", "1.    1000000          a", "9.    000700          i",
         "10.  000000          j"},
        {"0,0,0,0,0,0,0,0,0,1000000", "1.    000000          a", "9.    000000          i", "10.  1000000          j"},
        {"700,0,0,0,0,0,0,0,0,700", "1.    000700          a", "9.    000000          i", "10.  000700          j"},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game(ini(c.scores, kNames));
        BoxScript script({table_box()});
        /* A case that goes wrong reports and lets the next one run. */
        bool ran = script.run([] { DisplayHighScores(); });
        EXPECT_TRUE(ran) << c.scores;
        const auto &texts = script.seen(0).texts;
        EXPECT_GE(texts.size(), 10u) << c.scores;
        // Without this, a box with fewer lines would be indexed past its end below.
        if (!ran || texts.size() < 10u) continue;
        EXPECT_EQ(texts[0], c.first) << c.scores;
        EXPECT_EQ(texts[8], c.ninth) << c.scores;
        EXPECT_EQ(texts[9], c.tenth) << c.scores;
    }
}

TEST(TableBox, WithoutASettingsFileTenZerosAndDashes)
{
    gametest::RunningGame game("");
    // Closed with Escape, where table_box uses Enter, so both keys are covered.
    BoxScript script({{"High Scores", [](HWND) { press(VK_ESCAPE); }}});
    ASSERT_TRUE(script.run([] { DisplayHighScores(); }));
    const auto &texts = script.seen(0).texts;
    ASSERT_GE(texts.size(), 10u);
    // Rank 10 is checked separately because its line has two spaces after the point and not four.
    for (int k = 0; k < 9; k++) EXPECT_EQ(texts[size_t(k)], std::to_string(k + 1) + ".    000000          -");
    EXPECT_EQ(texts[9], "10.  000000          -");
    EXPECT_FALSE(profiletest::exists(INI_FileName_Path)) << "showing the table writes nothing";
}

TEST(TableBox, AnEmptyNameInTheFileKeepsItsPlace)
{
    gametest::RunningGame game(ini(kScores, "a,,c,d,e,f,g,h,i,j"));
    BoxScript script({table_box()});
    ASSERT_TRUE(script.run([] { DisplayHighScores(); }));
    const auto &texts = script.seen(0).texts;
    ASSERT_GE(texts.size(), 10u);
    // The line keeps the spaces before the missing name, and rank 3 still shows "c": the empty
    // field was not skipped.
    EXPECT_EQ(texts[1], "2.    008000          ");
    EXPECT_EQ(texts[2], "3.    007000          c");
    EXPECT_EQ(texts[9], "10.  000500          j");
}

/* ------------------------------------------------------------------------ */
/* The options box                                                          */
/* ------------------------------------------------------------------------ */

struct OptionsState {
    // A button answers 0 or 1 here, so a -1 left over means that the box was never asked.
    int beginner = -1, intermediate = -1, expert = -1, pause = -1;
};
OptionsState states_of(HWND box)
{
    // The braces fill the fields in the order they are declared, so the order of the four
    // questions matters.
    return {int(SendDlgItemMessage(box, IDC_BEGINNER, BM_GETCHECK, 0, 0)),
            int(SendDlgItemMessage(box, IDC_INTERMEDIATE, BM_GETCHECK, 0, 0)),
            int(SendDlgItemMessage(box, IDC_EXPERT, BM_GETCHECK, 0, 0)),
            int(SendDlgItemMessage(box, IDC_PAUSE, BM_GETCHECK, 0, 0))};
}

// The cases also show how odd values are cleaned up: OK writes the choice the box shows, so
// Speed=25 opens as Expert and is saved as 2, and Speed=x opens as Intermediate and is saved as 1.
TEST(OptionsBox, OpensWithTheFilesValuesAndOkWritesBothAndStartsANewGame)
{
    struct Case {
        const char *file;
        int checked; /* 401..403 */
        int pause;
        std::string speedAfter, waitAfter;
    } cases[] = {
        {"[Gemlift]\n", IDC_INTERMEDIATE, 0, "1", "0"},
        {"[Gemlift]\nSpeed=2\nLevelWait=0\n", IDC_EXPERT, 0, "2", "0"},
        {"[Gemlift]\nSpeed=0\nLevelWait=1\n", IDC_BEGINNER, 1, "0", "1"},
        {"[Gemlift]\nSpeed=25\nLevelWait=5\n", IDC_EXPERT, 1, "2", "1"},
        {"[Gemlift]\nSpeed=07\nLevelWait=00\n", IDC_BEGINNER, 0, "0", "0"},
        {"[Gemlift]\nSpeed=x\nLevelWait=x\n", IDC_INTERMEDIATE, 1, "1", "1"},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game(c.file);
        // Score and level get values that a new game does not have, or the checks for 0 would pass
        // without one.
        score = 77;
        level = 3;
        OptionsState seen;
        BoxScript script({{"Gemlift Options", [&](HWND box) {
                               // Read before Enter is given, so these are the choices made from
                               // the file and not by any key.
                               seen = states_of(box);
                               press(VK_RETURN);
                           }}});
        if (!script.run([] { DisplayOptions(); })) {
            ADD_FAILURE() << c.file << ": the boxes were " << profiletest::joined(script.titles());
            continue;
        }
        // Each comparison gives 1 for the expected button and 0 for the two others, so together
        // they demand exactly one checked button.
        EXPECT_EQ(seen.beginner, c.checked == IDC_BEGINNER) << c.file;
        EXPECT_EQ(seen.intermediate, c.checked == IDC_INTERMEDIATE) << c.file;
        EXPECT_EQ(seen.expert, c.checked == IDC_EXPERT) << c.file;
        EXPECT_EQ(seen.pause, c.pause) << c.file;
        EXPECT_EQ(value_of("Speed"), c.speedAfter) << c.file;
        EXPECT_EQ(value_of("LevelWait"), c.waitAfter) << c.file;
        EXPECT_EQ(score, 0) << c.file << ": a new game";
        EXPECT_EQ(level, 0) << c.file;
        EXPECT_EQ(lives, 9) << c.file;
    }
}

TEST(OptionsBox, ChangedChoicesAreWrittenOnOk)
{
    gametest::RunningGame game("[Gemlift]\nSpeed=1\nLevelWait=0\n");
    BoxScript script({{"Gemlift Options", [](HWND) {
                           press('E'); /* the mnemonics of "&Expert" and "&Pause after each level" */
                           press('P');
                           press(VK_RETURN);
                       }}});
    ASSERT_TRUE(script.run([] { DisplayOptions(); }));
    EXPECT_EQ(value_of("Speed"), "2");
    EXPECT_EQ(value_of("LevelWait"), "1");
    // The readers must agree with the raw values, which shows that what the box wrote takes effect
    // at the next read.
    EXPECT_EQ(GetSpeed(), 2);
    EXPECT_EQ(DisplayWait(), 1);
}

/* The box opens with the focus on "&Beginner", its first tab stop, whichever
   button the file checks. Down then moves to "&Intermediate" and checks it;
   Space checks the focused "&Beginner"; Tab goes on to the check box (the
   group's one tab stop is left), Space flips that, and the speed stays. */
TEST(OptionsBox, TheFirstKeysActOnBeginnerWhateverTheFileChecks)
{
    struct Keys {
        const char *name;
        std::vector<int> keys;
    };
    // Named objects and not temporaries, because the cases below hold references to them.
    const Keys downEnter{"Down, Enter", {VK_DOWN, VK_RETURN}};
    const Keys spaceEnter{"Space, Enter", {VK_SPACE, VK_RETURN}};
    const Keys tabSpaceEnter{"Tab, Space, Enter", {VK_TAB, VK_SPACE, VK_RETURN}};
    struct Case {
        const char *fileName;
        std::string file; /* empty: no settings file yet */
        // A reference, so one key sequence can serve three files without being copied.
        const Keys &keys;
        std::string speedAfter, waitAfter;
    } cases[] = {
        {"no file", "", downEnter, "1", "0"},
        {"no file", "", spaceEnter, "0", "0"},
        {"no file", "", tabSpaceEnter, "1", "1"},
        {"Speed=0", "[Gemlift]\nSpeed=0\nLevelWait=0\n", downEnter, "1", "0"},
        {"Speed=0", "[Gemlift]\nSpeed=0\nLevelWait=0\n", spaceEnter, "0", "0"},
        {"Speed=0", "[Gemlift]\nSpeed=0\nLevelWait=0\n", tabSpaceEnter, "0", "1"},
        {"Speed=2", "[Gemlift]\nSpeed=2\nLevelWait=0\n", downEnter, "1", "0"},
        {"Speed=2", "[Gemlift]\nSpeed=2\nLevelWait=0\n", spaceEnter, "0", "0"},
        {"Speed=2", "[Gemlift]\nSpeed=2\nLevelWait=0\n", tabSpaceEnter, "2", "1"},
    };
    for (const Case &c : cases) {
        std::string what = std::string(c.fileName) + ", " + c.keys.name;
        gametest::RunningGame game(c.file);
        int focusAtOpen = 0;
        std::vector<int> keys = c.keys.keys;
        BoxScript script({{"Gemlift Options", [&](HWND) {
                               // The focused control's id is taken before any key is given, since
                               // the first key may move the focus.
                               focusAtOpen = GetWindowLong(GetFocus(), GWL_ID);
                               // Each key is queued separately, so the box has dealt with Down or
                               // Tab before Space or Enter arrives.
                               for (int vk : keys) press(vk);
                           }}});
        if (!script.run([] { DisplayOptions(); })) {
            ADD_FAILURE() << what << ": the boxes were " << profiletest::joined(script.titles());
            continue;
        }
        EXPECT_EQ(focusAtOpen, IDC_BEGINNER) << what;
        EXPECT_EQ(value_of("Speed"), c.speedAfter) << what;
        EXPECT_EQ(value_of("LevelWait"), c.waitAfter) << what;
    }
}

TEST(OptionsBox, CancelWritesNothingAndKeepsTheGame)
{
    // Carriage returns, a comment and a missing LevelWait would all be easy to lose in a rewrite,
    // so comparing the whole text shows that nothing was written.
    const std::string file = "[Gemlift]\r\nSpeed=0\r\n; mine\r\n";
    gametest::RunningGame game(file);
    score = 55;
    BoxScript script({{"Gemlift Options", [](HWND) {
                           // Both choices are changed first, or a box that wrongly saved on Cancel
                           // might write back the values it had read.
                           press('E');
                           press('P');
                           press(VK_ESCAPE);
                       }}});
    ASSERT_TRUE(script.run([] { DisplayOptions(); }));
    EXPECT_EQ(read_file(INI_FileName_Path), file);
    EXPECT_EQ(score, 55);
}

/* ------------------------------------------------------------------------ */
/* The About box                                                            */
/* ------------------------------------------------------------------------ */

void put32(std::string &b, size_t at, uint32_t v)
{
    // Lowest byte first, as in a bitmap header. The string must already reach four bytes past at.
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = char(v >> (8 * i));
}

/* A 16 x 16 picture of 16 colours, all of colour 1, which is pure red. */
std::string red_picture()
{
    // 54 bytes of headers, 16 colours of 4 bytes, and 16 rows of 8 bytes, since 16 pixels of 4
    // bits need no padding: 246 bytes in all.
    std::string b(54 + 64 + 8 * 16, '\0');
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 54 + 64);
    put32(b, 14, 40);
    put32(b, 18, 16);
    put32(b, 22, 16);
    // One plane and 4 bits a pixel. Both are 16-bit fields whose upper bytes are already zero.
    b[26] = 1, b[28] = 4;
    b[54 + 4 + 2] = char(0xFF); /* colour 1: blue 0, green 0, red 255 */
    // Each byte holds two pixels of 4 bits, so 0x11 is colour 1 twice.
    for (size_t i = 54 + 64; i < b.size(); i++) b[i] = 0x11;
    return b;
}

/* Counts the pure red pixels of the About box. */
int red_pixels_of_about_box(const std::string &dir)
{
    (void)dir;
    // Tells failures from a real count: -1 if the box was not looked at, -2 if the script failed,
    // and 0 only if the box was shown without any red.
    int red = -1;
    BoxScript script({{"About Gemlift", [&](HWND box) {
                           // Taken before Enter is given, while the box is still open and painted.
                           plat::Surface s = plat::headless::client_pixels(box);
                           red = 0;
                           for (int y = 0; y < s.height; y++)
                               for (int x = 0; x < s.width; x++)
                                   if ((s.at(x, y) & 0xFFFFFF) == 0xFF0000) red++;
                           press(VK_RETURN);
                       }}});
    if (!script.run([] { DisplayTovarinAbout(); })) return -2;
    return red;
}

TEST(AboutBox, ShowsAPictureOnlyWhenItIsWhole)
{
    std::string good = red_picture();
    struct Case {
        const char *name;
        // Called once the game's folder exists. An empty function, the nullptr case, writes no
        // file at all.
        std::function<std::string()> make; /* empty: no file */
        bool shown;
    } cases[] = {
        {"a whole picture", [&] { return good; }, true},
        {"no file", nullptr, false},
        {"truncated", [&] { return good.substr(0, good.size() - 3); }, false},
        {"bits offset past the end",
         [&] {
             auto b = good;
             // Far beyond the 246 bytes of the file.
             put32(b, 10, 5000);
             return b;
         },
         false},
        {"a header that is not 40 bytes",
         [&] {
             auto b = good;
             put32(b, 14, 108);
             return b;
         },
         false},
        {"a height beyond the data",
         [&] {
             auto b = good;
             // 300 rows of 8 bytes need 2400 bytes, and the file has 128 for them.
             put32(b, 22, 300);
             return b;
         },
         false},
        {"64 KB and more",
         [&] {
             auto b = good;
             // The picture inside stays whole and only bytes behind it are added, so the file's
             // size is the one reason not to show it.
             b.resize(65536, '\x11');
             return b;
         },
         false},
    };
    for (const Case &c : cases) {
        gametest::RunningGame game;
        // Written after the game has started: the picture is read when the box is painted and not
        // before.
        if (c.make) write_file(game.dir() + "/asp.bmp", c.make());
        int red = red_pixels_of_about_box(game.dir());
        // Exactly 256, so the picture must be drawn once, at its own size, with nothing cut off
        // and no other pure red in the box.
        if (c.shown) EXPECT_EQ(red, 16 * 16) << c.name;
        else
            EXPECT_EQ(red, 0) << c.name;
    }
}

/* The same picture in another pure colour (colour 1 of its table). */
std::string picture_in(uint8_t r, uint8_t g, uint8_t b)
{
    // Only the colour table entry changes. Size and layout stay the same, so a difference on the
    // screen can come from nothing but reading the file again.
    std::string p = red_picture();
    // Colour table entries store blue first, then green, then red.
    p[54 + 4 + 0] = char(b);
    p[54 + 4 + 1] = char(g);
    p[54 + 4 + 2] = char(r);
    return p;
}

int pixels_of_colour(const plat::Surface &s, uint32_t colour)
{
    // The upper byte is masked off, so just red, green and blue are compared.
    int n = 0;
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) n += (s.at(x, y) & 0xFFFFFF) == colour;
    return n;
}

// Default handling only: the class's black brush fills the window, which adds none of the three
// counted colours.
LRESULT CALLBACK CoverProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(h, m, wp, lp); }

/* The pictures are read at every paint: a window laid over the box and taken
   away again makes each control it covered read its file again, which has
   changed meanwhile; a control it did not cover keeps what it showed. */
TEST(AboutBox, UncoveredPicturesAreReadFromTheirFilesAgain)
{
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    struct Case {
        const char *name;
        // 901 is the control that shows gemlift.bmp. Covering it alone leaves the asp.bmp control
        // with the red it drew first, although its file is blue by then.
        int coverOnly; /* the control whose rectangle the cover takes; 0: the whole box */
        uint32_t aspAfter, gemliftAfter;
    } cases[] = {
        {"the whole box covered", 0, blue, green},
        {"only the gemlift.bmp picture covered", 901, red, green},
    };
    WNDCLASS wc{};
    wc.lpfnWndProc = CoverProc;
    wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "AboutCover";
    for (const Case &c : cases) {
        gametest::RunningGame game;
        RegisterClass(&wc);
        write_file(game.dir() + "/asp.bmp", red_picture());
        write_file(game.dir() + "/gemlift.bmp", red_picture());
        // Declared outside the steps because each step needs what an earlier one left: the second
        // uses the box and the cover from the first.
        HWND about = nullptr, cover = nullptr;
        plat::Surface covered, uncovered;
        // Three steps for two windows: the box opens, the cover with its empty title lies on top,
        // and the box is on top again once the cover is destroyed. The first two give no key, so
        // the box stays open.
        BoxScript script({{"About Gemlift",
                           [&](HWND box) {
                               about = box;
                               RECT r;
                               GetWindowRect(c.coverOnly ? GetDlgItem(box, c.coverOnly) : box, &r);
                               cover = CreateWindow("AboutCover", "", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                                    r.right - r.left, r.bottom - r.top, box, nullptr, nullptr, nullptr);
                               // Changed while the cover is up, so only a repaint after its
                               // removal can bring the new colours to the box.
                               write_file(game.dir() + "/asp.bmp", picture_in(0, 0, 255));
                               write_file(game.dir() + "/gemlift.bmp", picture_in(0, 255, 0));
                           }},
                          {"",
                           [&](HWND) {
                               // These are the box's own pixels and not the screen's, so the cover
                               // does not show in them and both old pictures must still be
                               // complete.
                               covered = plat::headless::client_pixels(about);
                               // Destroying the cover uncovers the area below and so causes the
                               // repaint this test is about.
                               DestroyWindow(cover);
                           }},
                          {"About Gemlift", [&](HWND box) {
                               uncovered = plat::headless::client_pixels(box);
                               press(VK_RETURN);
                           }}});
        if (!script.run([] { DisplayTovarinAbout(); })) {
            ADD_FAILURE() << c.name << ": the boxes were " << profiletest::joined(script.titles());
            continue;
        }
        EXPECT_EQ(pixels_of_colour(covered, red), 2 * 16 * 16) << c.name << ": nothing read while covered";
        for (uint32_t colour : {red, green, blue}) {
            // Each picture adds 256 pixels to its own colour. With the whole box covered that is
            // blue 256, green 256 and red 0; with one control covered it is red 256, green 256 and
            // blue 0.
            int expected = (c.aspAfter == colour ? 256 : 0) + (c.gemliftAfter == colour ? 256 : 0);
            EXPECT_EQ(pixels_of_colour(uncovered, colour), expected) << c.name << ": colour " << std::hex << colour;
        }
    }
}

TEST(AboutBox, EnterEscapeAndContinueCloseIt)
{
    for (int vk : {VK_RETURN, VK_ESCAPE, int('C')}) {
        gametest::RunningGame game;
        BoxScript script({{"About Gemlift", [vk](HWND) { press(vk); }}});
        EXPECT_TRUE(script.run([] { DisplayTovarinAbout(); })) << vk;
        // One window left is the main window, so the box is really gone and not merely hidden
        // behind it.
        EXPECT_EQ(plat::headless::windows().size(), 1u) << vk;
    }
}

/* ------------------------------------------------------------------------ */
/* Where the settings file is                                               */
/* ------------------------------------------------------------------------ */

/* The program at dir/gemlift, on the headless backend without a window. */
void start_at(const std::string &dir)
{
    plat::headless::Options o;
    // The program's folder is derived from this path, so it decides where the settings file is
    // looked for first. The tests create no program file there.
    o.modulePath = dir + "/gemlift";
    plat::headless::install(o);
    hInst = plat::program_instance();
    // These tests use only the reading and writing of settings, so no window is made and a handle
    // left by an earlier game is cleared.
    hWnd = nullptr;
}

/* Another user's copy keeps the lock: the game starts after the bounded wait
   (about two seconds), with the table read without the lock. */
TEST(SettingsPlace, ALockKeptElsewhereDelaysTheStartByTheBoundedWaitOnly)
{
    testreplay::ProgramDir dir;
    dir.write("TOVARIN.INI", ini(kScores, kNames));
    // Held by a separate process through a lock on the folder itself.
    profiletest::LockHolder other(dir.path());
    // Without the lock the start would be quick and the test would pass without having checked
    // anything.
    ASSERT_TRUE(other.held());
    std::string report = profiletest::in_child([&]() -> std::string {
        auto started = std::chrono::steady_clock::now();
        start_at(dir.path());
        ReadHighScores();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Leaves room above the two seconds or so of the wait for a slow machine, yet still
        // catches a start that goes on waiting.
        if (seconds > 6) return "the start took " + std::to_string(seconds) + " s";
        // The first score and the last name together show that the whole table arrived and not the
        // defaults.
        if (HighScoreArray[0].score != 9000 || std::string(HighScoreArray[9].name) != "j")
            return "the table was not read";
        return "";
    });
    EXPECT_EQ(report, "");
}

TEST(SettingsPlace, ADirectoryOfAnyLengthHoldsTheFile)
{
    ScratchDir root;
    std::string dir = root.path();
    // Six levels of 61 characters add 366 to the path, more than the 260 of Windows' MAX_PATH, so
    // a fixed buffer of that size would cut it.
    for (int i = 0; i < 6; i++) dir += "/" + std::string(60, char('a' + i));
    std::filesystem::create_directories(dir);
    write_file(dir + "/TOVARIN.INI", "[Gemlift]\nSpeed=2\nScores=5,4\nNames=x,y\n");
    start_at(dir);
    ReadHighScores();
    // ExecutionPath keeps its closing slash, so a file name can be added to it directly.
    EXPECT_EQ(ExecutionPath, dir + "/");
    EXPECT_EQ(INI_FileName_Path, dir + "/TOVARIN.INI");
    EXPECT_EQ(GetSpeed(), 2);
    EXPECT_EQ(HighScoreArray[1].score, 4);
    EXPECT_STREQ(HighScoreArray[1].name, "y");
}

TEST(SettingsPlace, TheFileBesideTheProgramIsUsedWhateverTheCurrentDirectory)
{
    ScratchDir program, elsewhere;
    // Speeds 0 and 2 tell the files apart, and neither is the default of 1, so the result shows
    // which file was read or that none was.
    write_file(program.file("TOVARIN.INI"), "[Gemlift]\nSpeed=0\n");
    write_file(elsewhere.file("TOVARIN.INI"), "[Gemlift]\nSpeed=2\n");
    // Kept to go back at the end; otherwise the tests after this one would run in a folder that
    // has been removed.
    std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    start_at(program.path());
    ReadHighScores();
    EXPECT_EQ(GetSpeed(), 0);
    EXPECT_EQ(INI_FileName_Path, program.file("TOVARIN.INI"));
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

TEST(SettingsPlace, AWritableProgramDirectoryIsTheOnlyPlaceUsed)
{
    ScratchDir program, config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    start_at(program.path());
    ReadHighScores();
    // The write is needed because reading makes no file, so until then neither place would show
    // which one is used.
    WriteHighScores();
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(INI_FileName_Path, program.file("TOVARIN.INI"));
    EXPECT_TRUE(profiletest::exists(program.file("TOVARIN.INI")));
    // Not even an empty gemlift folder may appear in the user's settings directory while the
    // program's own folder can be written.
    EXPECT_FALSE(profiletest::exists(config.file("gemlift")));
}

/* A system-wide install whose folder holds the player's file from before: it
   is shown until the first write, which starts the user's file from it. */
TEST(SettingsPlace, TheFirstWriteToTheUsersFolderStartsFromTheFileBesideTheProgram)
{
    // The program folder is made readable for all but writable for its owner alone, and the
    // settings folder writable for all. This gives the child, as "nobody", the view an ordinary
    // user has of a system-wide install.
    ScratchDir program, config;
    ::chmod(program.path().c_str(), 0755);
    ::chmod(config.path().c_str(), 0777);
    const std::string before = "[Gemlift]\nSpeed=2\nScores=700,600\nNAMES=Ann,Ben\n; mine\n";
    write_file(program.file("TOVARIN.INI"), before);
    // Copied to plain strings, which the child's function captures by reference.
    std::string programDir = program.path(), configDir = config.path();
    std::string report = profiletest::in_child(
        [&]() -> std::string {
            ::setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
            start_at(programDir);
            ReadHighScores();
            // The path already names the user's file although it does not exist yet; what is shown
            // comes from the file beside the program.
            if (INI_FileName_Path != configDir + "/gemlift/TOVARIN.INI") return "the file is " + INI_FileName_Path;
            if (HighScoreArray[1].score != 600 || std::string(HighScoreArray[1].name) != "Ben")
                return "the old table is not shown";
            if (GetSpeed() != 2) return "the old speed is not read";
            // Just one entry changes, so the other values in the written file must come from the
            // old one.
            HighScoreArray[0].score = 4200;
            std::strcpy(HighScoreArray[0].name, "Cy");
            if (!WriteHighScores()) return "not written";
            std::string now = read_file(INI_FileName_Path);
            // Only the two table keys are replaced in a copy of the old text, so Speed and the
            // comment line survive. Ranks the old file did not have are written as 0 and as empty
            // names: eight commas follow Ben for the remaining eight.
            if (now != "[Gemlift]\nSpeed=2\nScores=4200,600,0,0,0,0,0,0,0,0\nNAMES=Cy,Ben,,,,,,,,\n; mine\n")
                return "the user's file holds " + now;
            return "";
        },
        true);
    EXPECT_EQ(report, "");
    // The old file must keep every byte, since other users of the same install may still start
    // from it.
    EXPECT_EQ(read_file(program.file("TOVARIN.INI")), before);
}

/* A system-wide install: the program's directory belongs to someone else. */
TEST(SettingsPlace, AReadOnlyProgramDirectoryUsesTheUsersSettingsDirectory)
{
    ScratchDir program, config;
    ::chmod(program.path().c_str(), 0755);
    ::chmod(config.path().c_str(), 0777);
    write_file(program.file("asp.bmp"), "x");
    std::string programDir = program.path(), configDir = config.path();
    // The number returned names the check that failed: 2 and 3 the paths, 4 the values read back.
    int rc = profiletest::run_unprivileged([&] {
        if (::access(programDir.c_str(), W_OK) == 0) return 1; /* still writable: nothing to check */
        ::setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        start_at(programDir);
        ReadHighScores();
        if (ExecutionPath != programDir + "/") return 2;
        if (INI_FileName_Path != configDir + "/gemlift/TOVARIN.INI") return 3;
        HighScoreArray[0].score = 4200;
        std::strcpy(HighScoreArray[0].name, "Ann");
        WriteHighScores();
        // Reading again replaces the values in memory, so the comparison proves what is in the
        // file and not what was just assigned.
        ReadHighScores();
        if (HighScoreArray[0].score != 4200 || std::string(HighScoreArray[0].name) != "Ann") return 4;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // Looked at from the parent, which can reach both folders: the file must be in the user's
    // folder and not beside the program.
    EXPECT_TRUE(profiletest::exists(config.file("gemlift/TOVARIN.INI")));
    EXPECT_FALSE(profiletest::exists(program.file("TOVARIN.INI")));
}

/* Where the score cannot be kept, the message names each place the program
   tried and why it failed: the player's folder that could not be made (a file
   stands where its parent should be, which stops root too) and the file beside
   the program that could not be written. A build that keeps the settings only
   in the player's folder tries nothing else, and never writes beside the
   program even where it could. */
struct PlaceCase {
    const char *name;
    // Given to the settings code at run time, so one test program can cover both kinds of build.
    bool userFolderOnly;
    bool unprivileged;   /* as "nobody", who cannot write the program's folder */
    bool blockedFolder;  /* ~/.config is a file */
    // The program's folder is a new scratch folder each time, so its path can't be written into
    // the table.
    std::string told;    /* {program} stands for the program's folder; empty: saved */
    std::string savedIn; /* where the file is then, under {home} */
};

// "Not a directory" comes from the plain file standing where ~/.config should be, and "Permission
// denied" from the program's folder. In the second case root could write beside the program, so a
// message that leaves that place out shows it was not tried.
const PlaceCase kPlaceCases[] = {
    {"a read-only program folder and a player's folder that cannot be made", false, true, true,
     "Your score could not be saved. The folder ~/.config/gemlift could not be made: Not a directory. The file "
     "{program}/TOVARIN.INI could not be written either: Permission denied.",
     ""},
    {"only the player's folder, which cannot be made", true, false, true,
     "Your score could not be saved. The folder ~/.config/gemlift could not be made: Not a directory.", ""},
    {"only the player's folder, for root with a writable program folder", true, false, false, "",
     "/.config/gemlift/TOVARIN.INI"},
};

// Each round looks for the mark again from the start, which ends because a scratch folder's path
// does not contain it. A text without the mark comes back unchanged.
std::string with_places(std::string text, const std::string &program)
{
    const std::string mark = "{program}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, mark.size(), program);
    return text;
}

TEST(SettingsPlace, EveryPlaceTriedIsToldWithItsCause)
{
    for (const PlaceCase &c : kPlaceCases) {
        ScratchDir program, home;
        ::chmod(program.path().c_str(), 0755);
        ::chmod(home.path().c_str(), 0777);
        // A file in the way fails for every user. Taking away permissions would not stop root, who
        // runs the second case where the tests run as root.
        if (c.blockedFolder) write_file(home.file(".config"), "not a folder");
        const std::string programDir = program.path(), homeDir = home.path();
        std::string report = profiletest::in_child(
            [&]() -> std::string {
                ::unsetenv("XDG_CONFIG_HOME");
                ::setenv("HOME", homeDir.c_str(), 1);
                // Set before the start, since ReadHighScores settles which places are used. It is
                // changed in the child only and does not reach the other tests.
                plat::profile::set_settings_in_user_folder_only(c.userFolderOnly);
                start_at(programDir);
                ReadHighScores();
                HighScoreArray[0].score = 4200;
                std::string told;
                if (!c.told.empty()) {
                    BoxScript script({message_box()});
                    // The result of run is not needed: whether a message appeared is decided by
                    // what the script has seen.
                    script.run([] {
                        // Telling is a separate call that the caller makes after a failed write;
                        // the word it passes becomes part of "Your score could not be saved".
                        if (!WriteHighScores()) TellNotSaved("score");
                    });
                    if (script.seen().empty()) return "nothing was told";
                    told = first_text(script.seen(0));
                } else if (!WriteHighScores()) {
                    return "not saved";
                }
                // In the case that saves, both sides are empty, so the same comparison serves for
                // all three.
                if (told != with_places(c.told, programDir)) return "told: " + told;
                return "";
            },
            c.unprivileged);
        EXPECT_EQ(report, "") << c.name;
        // Holds for each case: the program's folder stays empty whether it could not be written or
        // was not to be used.
        EXPECT_EQ(profiletest::names_in(program.path()), std::vector<std::string>{}) << c.name;
        if (!c.savedIn.empty()) {
            EXPECT_TRUE(profiletest::exists(homeDir + c.savedIn)) << c.name;
        }
    }
}

} // namespace
