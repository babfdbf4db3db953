/*
 * DESCRIPTION: Recordings end to end, headless: games recorded by
 * gemlift-replay --record as the desktop would record them (its exposes and
 * refreshes, the timer firing late, focus and the pointer leaving), played
 * back by --verify, whose line is checked against what the live game showed;
 * recordings changed by hand and files made to hurt the reader, each refused
 * with its line, quickly, without reading the file whole.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/user/recording_lines.h"
#include "support/json.h"
#include "support/replay_run.h"
#include "test_play_driver.h"
#include "tools/replay/sha256.h"

namespace {

using testjson::Value;

struct Tool {
    int status = -1;
    std::string out, err;
};

/* gemlift-replay with arguments (each quoted), its output and status. */
Tool run_tool(const testreplay::ProgramDir &scratch, const std::vector<std::string> &args)
{
    std::string cmd = std::string("'") + GEMLIFT_REPLAY + "'";
    for (const std::string &a : args) cmd += " '" + a + "'";
    cmd += " > '" + scratch.path() + "/tool.out' 2> '" + scratch.path() + "/tool.err' < /dev/null";
    const int raw = std::system(cmd.c_str());
    Tool t;
    t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    t.out = scratch.read("tool.out");
    t.err = scratch.read("tool.err");
    return t;
}

/* A live game played by the script, recorded in scratch's game.rec with the
   program's folder dir and the clock starting at clock. */
Tool record(const testreplay::ProgramDir &dir, const testreplay::ProgramDir &scratch, const std::string &script,
            const char *clock = "4242")
{
    scratch.write("script.txt", script);
    return run_tool(scratch, {"--dir", dir.path(), "--clock", clock, "--record", scratch.path() + "/game.rec",
                              scratch.path() + "/script.txt"});
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

/* The lines again, each check and the end carrying the chain of the lines
   before it as the recorder makes it: an edit that no chain can find. */
std::string rechained(const std::vector<std::string> &lines)
{
    std::string out;
    uint64_t chain = plat::recording::kChainStart;
    for (std::string l : lines) {
        if (l.rfind("check ", 0) == 0) l = l.substr(0, 23) + plat::recording::hex(chain);
        else if (l.rfind("end ", 0) == 0)
            l = "end " + plat::recording::hex(chain);
        chain = plat::recording::chained(chain, l);
        out += l + "\n";
    }
    return out;
}

/* sha256sum's digest of a file: another program's, not the tool's own. */
std::string sha256sum(const std::string &path)
{
    std::string cmd = "sha256sum '" + path + "'";
    std::FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "";
    char buf[128] = {0};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    return got ? std::string(buf, 64) : "";
}

/* A script on level 1 (the planet, whose stars draw random numbers whenever
   the scene is painted) with what the desktop does to a window between the
   thief's moves. */
const char *const kDisturbedLevel = R"(move 100 100
tick 3
move 160 120
expose
tick 2
refresh
move 200 140
tick 2
refresh
tick 1
hold 400
move 220 150
focus out
tick 2
focus in
leave
tick 2
move 240 160
area 10 10 600 460
tick 2
expose
move 250 160
tick 1
command 140
key Enter
tick 1
state
command 190
)";

TEST(Recordings, AGameDisturbedByTheDesktopOnTheFirstLevelReplaysAndVerifies)
{
    testreplay::ProgramDir dir, scratch;
    Tool live = record(dir, scratch, kDisturbedLevel);
    const std::string rec = scratch.path() + "/game.rec";
    ASSERT_EQ(live.status, 0) << live.err;
    const std::vector<std::string> lines = lines_of(live.out);
    ASSERT_GE(lines.size(), 2u) << live.out;
    const Value state = testjson::parse(lines[0]);

    const std::string text = scratch.read("game.rec");
    EXPECT_EQ(text.rfind("gemlift-recording 2\n", 0), 0u);
    for (const char *line : {"\nexpose @1\n", "\nrefresh @0\n", "\nfocusout @1\n", "\nleave @1\n", "\nlate ",
                             "\narea 1 10 10 600 460\n", "\nkeydown 121 0\n", "\nend "})
        EXPECT_NE(text.find(line), std::string::npos) << "the recording holds " << line << "\n" << text;

    Tool v = run_tool(scratch, {"--verify", rec});
    ASSERT_EQ(v.status, 0) << v.err << "\n" << text;
    const Value verdict = testjson::parse(v.out);
    EXPECT_EQ(verdict["score"].as_int(), state["score"].as_int() * 100);
    EXPECT_EQ(verdict["level"].as_int(), 1);
    EXPECT_FALSE(verdict["passage"].boolean);
    EXPECT_EQ(verdict["men"].as_int(), state["lives"].as_int());
    EXPECT_TRUE((verdict["name"].type == Value::Type::Null));
    EXPECT_EQ(verdict["ended"].string, "quit");
    EXPECT_EQ(verdict["games"].as_int(), 1);
    EXPECT_EQ(verdict["speed"].as_int(), 1);
    EXPECT_EQ(verdict["levelWait"].as_int(), 0);
    EXPECT_EQ(verdict["clock"].as_int(), 4242);
    EXPECT_EQ("program \"" + verdict["version"].string + "\"", lines_of(text)[1]);
    EXPECT_EQ(verdict["format"].as_int(), 2);
    /* The game time runs to the last moment, the exit chosen from the menu. */
    EXPECT_GE(verdict["gameMs"].as_int(), state["clockMs"].as_int());
    EXPECT_LT(verdict["gameMs"].as_int(), state["clockMs"].as_int() + 100);
    EXPECT_EQ(verdict["levelsMs"].array.size(), 0u);
    EXPECT_EQ(verdict["sha256"].string, sha256sum(rec));
}

/* A game played until no man is left at no score (no name box: the table),
   then "Play again?" answered with the pointer at a place: Yes starts a second game
   (then quit from the menu), No ends the run. As the box closes the game is
   told where the pointer is, and a new game may lose a man at once: it is a
   second game all the same. */
TEST(Recordings, PlayAgainAnsweredYesIsASecondGameWhereverThePointerRests)
{
    struct Case {
        const char *what;
        const char *pointer; /* where the pointer is moved before the answer */
        const char *answer;
        int games;
        const char *ended; /* the last game */
    };
    const Case cases[] = {
        {"Yes, the pointer left over the status bar", "", "key Y", 2, "quit"},
        {"Yes, the pointer over the field", "move 200 100", "key Y", 2, "quit"},
        {"Yes, the pointer by a guard", "move 450 60", "key Y", 2, "quit"},
        {"No", "move 200 100", "key N", 1, "caught"},
    };
    for (const Case &c : cases) {
        testreplay::ProgramDir dir, scratch;
        std::string script = "move 200 100\ntick 2\n";
        for (int i = 0; i <= 10; ++i)
            script += "move 250 " + std::to_string(100 + i) + "\ntick 1\nmove 250 245\ntick 1\n";
        script += "key Enter\n" + std::string(c.pointer) + "\n" + c.answer + "\n"; /* the table, the answer */
        if (c.games > 1) script += "tick 1\nstate\ncommand 190\n";
        Tool live = record(dir, scratch, script);
        const std::string rec = scratch.path() + "/game.rec";
        ASSERT_EQ(live.status, 0) << c.what << ": " << live.err;

        Tool v = run_tool(scratch, {"--verify", rec});
        ASSERT_EQ(v.status, 0) << c.what << ": " << v.err;
        const Value verdict = testjson::parse(v.out);
        EXPECT_EQ(verdict["games"].as_int(), c.games) << c.what << ": " << v.out;
        EXPECT_EQ(verdict["ended"].string, c.ended) << c.what;
        EXPECT_EQ(verdict["score"].as_int(), 0) << c.what;
        if (c.games > 1) {
            const Value state = testjson::parse(lines_of(live.out)[0]);
            EXPECT_EQ(verdict["men"].as_int(), state["lives"].as_int()) << c.what;
        } else {
            EXPECT_EQ(verdict["men"].as_int(), 0) << c.what;
        }
    }
}

/* The same script's recording, changed in one way and its chain made again,
   so that only playing it can tell: each change is found at a check. */
TEST(Recordings, AnEditWithItsChainMadeAgainIsFoundByTheChecksOfThePictures)
{
    testreplay::ProgramDir dir, scratch;
    ASSERT_EQ(record(dir, scratch, kDisturbedLevel).status, 0);
    const std::vector<std::string> lines = lines_of(scratch.read("game.rec"));
    /* Each edit: which line (the first that starts so) and what it becomes. */
    struct Edit {
        const char *what;
        std::string starts;
        std::string becomes; /* empty: the line is left out */
        const char *says;
    };
    const Edit edits[] = {
        /* The thief a pixel aside, in the field: no jewel, no guard, only the
           cursor's place tells. */
        {"a move a pixel aside", "move 160 140 @1", "move 161 140 @1", "the game's pictures differ"},
        {"a refresh made an expose", "refresh @0", "expose @1", "the game's pictures differ"},
        {"an expose made a move where the thief is", "expose @1", "move 160 140 @1", "the game's pictures differ"},
        {"the late timer left out", "late ", "", "the game's pictures differ"},
        {"every check left out", "check ", "", "the check of the pictures before this moment is missing"},
    };
    for (const Edit &e : edits) {
        std::vector<std::string> changed;
        bool done = false;
        for (const std::string &l : lines) {
            const bool hit = l.rfind(e.starts, 0) == 0 && (!done || e.starts == "check ");
            if (!hit) {
                changed.push_back(l);
                continue;
            }
            done = true;
            if (!e.becomes.empty()) changed.push_back(e.becomes);
        }
        ASSERT_TRUE(done) << e.what << ": no line starts " << e.starts;
        scratch.write("edited.rec", rechained(changed));
        Tool v = run_tool(scratch, {"--verify", scratch.path() + "/edited.rec"});
        EXPECT_EQ(v.status, 2) << e.what << ": " << v.out;
        EXPECT_NE(v.err.find(e.says), std::string::npos) << e.what << ": " << v.err;
        EXPECT_NE(v.err.find(": line "), std::string::npos) << e.what << ": " << v.err;
        EXPECT_EQ(v.out, "") << e.what;
    }
}

/* A recording cut short after any line, a check's too, says it stops there. */
TEST(Recordings, ARecordingCutAfterACheckSaysItStopsThere)
{
    testreplay::ProgramDir dir, scratch;
    ASSERT_EQ(record(dir, scratch, kDisturbedLevel).status, 0);
    const std::vector<std::string> lines = lines_of(scratch.read("game.rec"));
    std::string cut;
    size_t kept = 0;
    for (const std::string &l : lines) {
        cut += l + "\n";
        ++kept;
        if (l.rfind("check ", 0) == 0) break;
    }
    ASSERT_LT(kept, lines.size());
    scratch.write("cut.rec", cut);
    Tool v = run_tool(scratch, {"--verify", scratch.path() + "/cut.rec"});
    EXPECT_EQ(v.status, 2);
    EXPECT_NE(v.err.find("line " + std::to_string(kept + 1) + ": the recording stops here"), std::string::npos)
        << v.err;
}

/* A whole game recorded with the clock moving as a fast hand moves it, every
   level cleared, a name too long and with a comma typed: the verdict says the
   last level, the passage and the name the table keeps. */
TEST(Recordings, AClearedGamesVerdictSaysTheLastLevelThePassageAndTheNameAsStored)
{
    testreplay::ProgramDir scratch;
    const std::string rec = scratch.path() + "/game.rec";
    /* More than the box keeps, and a comma, which the table cannot hold. */
    const std::string typed = "Abcdefghij,klmnopqrstuvwxyz01234";
    std::vector<int> levelClocks;
    Value end;
    {
        playtest::Player p("[Gemlift]\nSpeed=0\nLevelWait=0\n", 777, false, rec, 2);
        Value s = p.state();
        for (int level = 0; level < playtest::kLevels; ++level) {
            s = p.clear_level(s);
            levelClocks.push_back(s["clockMs"].as_int());
        }
        ASSERT_EQ(s["level"].as_int(), 14);
        p.send("key Enter"); /* the passage */
        s = p.state();
        ASSERT_EQ(playtest::top_title(s), "New High Score");
        p.send("type " + typed);
        p.send("key Enter");
        p.send("key Enter"); /* the table */
        end = p.state();
        ASSERT_EQ(playtest::top_texts(end)[0], "Play again?");
        p.send("key N");
        ASSERT_TRUE(p.wait_for_exit()) << p.err();
        p.finish();
        ASSERT_EQ(p.status(), 0) << p.err();
    }
    testreplay::ProgramDir replayed;
    Tool v = run_tool(scratch, {"--dir", replayed.path(), "--verify", rec});
    ASSERT_EQ(v.status, 0) << v.err;
    const Value verdict = testjson::parse(v.out);
    EXPECT_EQ(verdict["level"].as_int(), 14);
    EXPECT_TRUE(verdict["passage"].boolean);
    EXPECT_EQ(verdict["ended"].string, "cleared");
    EXPECT_EQ(verdict["score"].as_int(), end["score"].as_int() * 100);
    EXPECT_EQ(verdict["men"].as_int(), end["lives"].as_int());
    EXPECT_EQ(verdict["speed"].as_int(), 0);
    EXPECT_EQ(verdict["clock"].as_int(), 777);
    /* The name the table the replay left holds, not the one typed. */
    const std::string stored = verdict["name"].string;
    EXPECT_EQ(stored.rfind("Abcdefghij klmnopqrstu", 0), 0u) << stored;
    EXPECT_LE(stored.size(), 25u) << stored;
    EXPECT_NE(replayed.read("TOVARIN.INI").find("NAMES=" + stored + ","), std::string::npos)
        << replayed.read("TOVARIN.INI");
    ASSERT_EQ(verdict["levelsMs"].array.size(), 14u);
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(verdict["levelsMs"][i].as_int(), levelClocks[i]) << "level " << i + 1;
}

/* Esc in the name box stores the result with no name typed: the verdict says
   what the table holds, not what the field showed. */
TEST(Recordings, ANameBoxLeftWithEscGivesTheNameTheTableKeeps)
{
    testreplay::ProgramDir scratch;
    const std::string rec = scratch.path() + "/game.rec";
    {
        playtest::Player p("[Gemlift]\nSpeed=1\nLevelWait=0\n", 99, false, rec, 2);
        Value s = p.state();
        s = p.collect_until_score(s, 3);
        /* Out of the field with the men spent: each leave of the field costs one. */
        for (int men = s["lives"].as_int(); men >= 0; --men) {
            p.send("wait 30");
            p.send("move 300 225"); /* the status bar: in the window, out of the field */
            p.send("wait 30");
            p.send("move 200 100");
        }
        s = p.state();
        ASSERT_EQ(playtest::top_title(s), "New High Score")
            << playtest::top_text(s) << " men " << s["lives"].as_int() << " score " << s["score"].as_int();
        p.send("type Someone");
        p.send("key Esc");
        p.send("key Enter");
        p.send("key N");
        ASSERT_TRUE(p.wait_for_exit()) << p.err();
        p.finish();
    }
    testreplay::ProgramDir replayed;
    Tool v = run_tool(scratch, {"--dir", replayed.path(), "--verify", rec});
    ASSERT_EQ(v.status, 0) << v.err;
    const Value verdict = testjson::parse(v.out);
    EXPECT_EQ(verdict["ended"].string, "caught");
    EXPECT_EQ(verdict["men"].as_int(), 0);
    ASSERT_FALSE((verdict["name"].type == Value::Type::Null));
    EXPECT_EQ(verdict["name"].string.find("Someone"), std::string::npos) << verdict["name"].string;
    EXPECT_NE(replayed.read("TOVARIN.INI").find("NAMES=" + verdict["name"].string + ","), std::string::npos)
        << replayed.read("TOVARIN.INI");
}

/* Files no game writes, each refused with its line within a second or so,
   however much they hold. */
TEST(Recordings, HostileFilesAreRefusedQuicklyWithTheirLine)
{
    const std::string head = "gemlift-recording 2\nprogram \"1.0\"\nsettings 1 none\nclock 5\n";
    auto repeat = [](const std::string &what, int n) {
        std::string out;
        out.reserve(what.size() * size_t(n));
        for (int i = 0; i < n; ++i) out += what;
        return out;
    };
    struct Case {
        const char *name;
        std::string file; /* empty: made below */
        const char *says;
    };
    const Case cases[] = {
        {"a wait of thirty years", head + "wait 946080000000.000\nmove 1 1 @1\n",
         "line 5: the game would last longer than any recording may"},
        {"three million events at one moment", head + "wait 1.000\n" + repeat("move 1 1 @1\n", 3000000),
         "line 72: more input at one moment than a mouse and a keyboard give"},
        {"a clock that stands still", head + "wait 1.000\nmove 1 1 @1\n" + repeat("wait 0\nmove 2 2 @1\n", 70),
         "line 133: the game's clock stands still while input comes"},
        {"a mouse faster than any", head + "wait 1.000\nmove 1 1 @1\n" + repeat("wait 0.100\nmove 2 2 @1\n", 70),
         "line 133: more input moments in one timer tick than a 1000 Hz mouse gives"},
        {"a key without a check", head + "wait 1.000\nkeydown 65 0\nwait 1.000\nmove 1 1 @1\n",
         "line 5: the check of the pictures before this moment is missing"},
    };
    for (const Case &c : cases) {
        testreplay::ProgramDir scratch;
        scratch.write("bad.rec", c.file);
        const auto start = std::chrono::steady_clock::now();
        Tool v = run_tool(scratch, {"--verify", scratch.path() + "/bad.rec"});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(v.status, 2) << c.name;
        EXPECT_NE(v.err.find(c.says), std::string::npos) << c.name << ": " << v.err;
        EXPECT_LT(seconds, 20.0) << c.name << ": refused only after a long time";
    }

    testreplay::ProgramDir scratch;
    /* Not regular files: refused without waiting for a writer, or reading
       what never ends. */
    ASSERT_EQ(mkfifo((scratch.path() + "/pipe.rec").c_str(), 0600), 0);
    const std::string big = scratch.path() + "/big.rec";
    ASSERT_EQ(truncate((scratch.write("big.rec", head), big).c_str(), off_t(257) << 20), 0);
    struct Special {
        std::string path;
        const char *says;
    };
    const Special specials[] = {
        {scratch.path() + "/pipe.rec", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {scratch.path(), "it is not a regular file"},
        {big, "it is longer than any game makes (256 MiB)"},
    };
    for (const Special &s : specials) {
        Tool v = run_tool(scratch, {"--verify", s.path});
        EXPECT_EQ(v.status, 2) << s.path;
        EXPECT_NE(v.err.find(s.says), std::string::npos) << s.path << ": " << v.err;
    }
}

/* The files a recording and a replay write go where they are named, never
   through a link someone else planted. */
TEST(Recordings, NeitherRecordNorDirWritesThroughALink)
{
    testreplay::ProgramDir dir, scratch;
    scratch.write("target", "precious\n");
    const std::string target = scratch.path() + "/target";

    /* --dir keeps the table only in a folder without one: a dangling link
       counts, and nothing is made where it leads. */
    ASSERT_EQ(record(dir, scratch, "move 100 100\ntick 2\ncommand 190\n", "7").status, 0);
    const std::string rec = scratch.path() + "/game.rec";
    testreplay::ProgramDir replayDir;
    ASSERT_EQ(symlink((replayDir.path() + "/nowhere").c_str(), (replayDir.path() + "/TOVARIN.INI").c_str()), 0);
    Tool v = run_tool(scratch, {"--dir", replayDir.path(), rec});
    EXPECT_EQ(v.status, 2) << v.err;
    EXPECT_NE(v.err.find("exists"), std::string::npos) << v.err;
    EXPECT_FALSE(replayDir.exists("nowhere"));

    /* --record onto another user's link leaves the link's target alone. */
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    const std::string link = scratch.path() + "/shared.rec";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    Tool r = run_tool(scratch, {"--dir", dir.path(), "--record", link, scratch.path() + "/script.txt"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("a link that belongs to another user"), std::string::npos) << r.err;
    EXPECT_EQ(scratch.read("target"), "precious\n");
}

/* A recording whose writes fail (a full disk) is not told as whole: the
   driver says why and exits 1, as the desktop program tells it in a box. */
TEST(Recordings, AWriteThatFailsIsToldWhenTheGameEnds)
{
    if (geteuid() != 0 || std::system("command -v unshare >/dev/null") != 0)
        GTEST_SKIP() << "a full disk of its own needs root and unshare";
    testreplay::ProgramDir dir, scratch;
    /* The game paused: the guards stand still while the thief moves. */
    std::string script = "command 120\n";
    for (int i = 0; i < 2000; ++i) script += "wait 20\nmove " + std::to_string(10 + i % 400) + " 100\n";
    scratch.write("script.txt", script + "command 190\n");
    ASSERT_EQ(::mkdir((scratch.path() + "/full").c_str(), 0700), 0);
    const std::string cmd = "unshare -m sh -c \"mount -t tmpfs -o size=16k tmpfs '" + scratch.path() + "/full' && '" +
                            GEMLIFT_REPLAY + "' --dir '" + dir.path() + "' --record '" + scratch.path() +
                            "/full/game.rec' '" + scratch.path() + "/script.txt'\" > '" + scratch.path() +
                            "/out' 2> '" + scratch.path() + "/err'";
    const int raw = std::system(cmd.c_str());
    const std::string err = scratch.read("err");
    if (err.find("mount") != std::string::npos && err.find("gemlift") == std::string::npos)
        GTEST_SKIP() << "no tmpfs here: " << err;
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1) << err;
    EXPECT_NE(err.find("is not whole: No space left on device"), std::string::npos) << err;
}

TEST(Recordings, Sha256GivesTheStandardsDigests)
{
    struct Case {
        std::string text;
        const char *digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case &c : cases) EXPECT_EQ(replay::sha256_of(c.text), c.digest) << c.text.size() << " bytes";
}

} // namespace
