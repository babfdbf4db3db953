/*
 * DESCRIPTION: An interactive player for the end-to-end play tests: runs
 * gemlift-replay as a child process with a pipe each way, sends it script lines,
 * reads back its state lines, and plays the game the way a person would (the
 * thief moved onto each jewel in turn, boxes answered from the keyboard).
 */
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

#include "support/replay_run.h"

extern char **environ;

namespace playtest {

using testjson::Value;

/* The field the thief may stand in without costing a man. */
constexpr int kMinX = 2, kMaxX = 476, kMinY = 2, kMaxY = 204;
constexpr int kLevels = 14;

/* Guard sprite sizes by level (the guard pictures' width and height). */
struct Size {
    int w, h;
};
constexpr Size kGuardSize[kLevels] = {{28, 21}, {32, 32}, {27, 20}, {29, 27}, {32, 28}, {32, 23}, {32, 18},
                                      {12, 11}, {11, 32}, {23, 30}, {32, 15}, {28, 17}, {11, 18}, {62, 21}};

inline int jewel_count(int level) { return (level + 2) * 2; }
inline int guard_count(int level) { return level == 7 || level == 12 ? level + 10 : (level + 1) / 2 + 3; }
inline int speed_base(int speed, int level) { return 2 * speed + 2 + level / 2; }

/* One guard as the state line gives it. */
struct Guard {
    int x, y, speedX, speedY, dirX, dirY;
    bool operator==(const Guard &) const = default;
};

inline Guard guard_of(const Value &s, size_t i)
{
    const Value &g = s["guards"][i];
    return {g[0].as_int(), g[1].as_int(), g[2].as_int(), g[3].as_int(), g[4].as_int(), g[5].as_int()};
}

inline std::string describe(const Guard &g)
{
    std::ostringstream o;
    o << "(x " << g.x << ", y " << g.y << ", speed " << g.speedX << "/" << g.speedY << ", dir " << g.dirX << "/"
      << g.dirY << ")";
    return o.str();
}

/* One bounce-and-step of a guard, as the game moves it on a level. */
inline Guard step(Guard g, int level)
{
    const int right = 500, bottom = 228;
    const int w = kGuardSize[level].w, h = kGuardSize[level].h;
    const int top = (level == 0 || level == 2 || level == 8 || level == 9) ? 82 : -10;
    if (g.x + w >= right) g.dirX = 0;
    else if (g.x - w <= 0)
        g.dirX = 1;
    if (g.y + h >= bottom) {
        if (level == 12) {
            g.y = 0;
            g.dirY = 1;
        } else {
            g.dirY = 0;
        }
    } else if (g.y - h <= top) {
        g.dirY = 1;
    }
    g.x = g.dirX > 0 ? g.x + g.speedX : g.x - g.speedX;
    g.y = g.dirY > 0 ? g.y + g.speedY : g.y - g.speedY;
    return g;
}

/* Whether the thief standing at (px, py) touches a guard of a level at g. */
inline bool touches(const Guard &g, int level, int px, int py)
{
    const int w = kGuardSize[level].w, h = kGuardSize[level].h;
    return g.x <= px + 24 && g.x + w >= px + 8 && g.y <= py + 24 && g.y + h >= py + 8;
}

/* The top window of a state line. */
inline const Value &top_window(const Value &s) { return s["windows"][0]; }
inline std::string top_kind(const Value &s) { return top_window(s)["kind"].string; }
inline std::string top_title(const Value &s) { return top_window(s)["title"].string; }
inline std::vector<std::string> top_texts(const Value &s)
{
    std::vector<std::string> t;
    for (const Value &v : top_window(s)["texts"].array) t.push_back(v.string);
    return t;
}
/* The top window's first text (a message box's message), or "" when it has none. */
inline std::string top_text(const Value &s)
{
    std::vector<std::string> t = top_texts(s);
    return t.empty() ? "" : t.front();
}
inline bool box_open(const Value &s) { return top_kind(s) != "main"; }

/* A picture read back from a PNG file: 0xRRGGBB per pixel, row by row. */
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

/* Reads a PNG file; an empty picture when it cannot. */
inline Picture read_png(const std::string &path)
{
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return pic;
    }
    pic.width = int(image.width);
    pic.height = int(image.height);
    pic.pixels.resize(size_t(pic.width) * size_t(pic.height));
    for (size_t i = 0; i < pic.pixels.size(); ++i)
        pic.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return pic;
}

/* gemlift-replay as a child process, driven a line at a time. */
class Player {
public:
    /* ini: the settings file to write into the program directory first ("" for none). */
    /* record: the file to record the game to ("" for none); paceMs: the
       milliseconds the clock moves on before each move of the thief (0: none). */
    explicit Player(const std::string &ini = "", long clock = 1234, bool pictures = false,
                    const std::string &record = "", int paceMs = 0)
        : paceMs_(paceMs)
    {
        if (!ini.empty()) dir_.write("TOVARIN.INI", ini);
        if (pictures) dir_.add_pictures();
        errPath_ = scratch_.path() + "/err.txt";
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&fa, fd);
        std::string clockText = std::to_string(clock);
        /* The pictures are checked after every line: a box that shows another
           state than it holds, or a window the backend was shown otherwise,
           ends the driver with status 3 and its message on stderr. */
        std::vector<std::string> args = {GEMLIFT_REPLAY, "--check-pictures", "--dir",
                                         dir_.path(),    "--clock",          clockText};
        if (!record.empty()) args.insert(args.end(), {"--record", record});
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, GEMLIFT_REPLAY, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        if (rc != 0) throw std::runtime_error("cannot start gemlift-replay");
        /* A child that has ended must not kill the test through a write. */
        signal(SIGPIPE, SIG_IGN);
    }
    ~Player()
    {
        if (std::string e = err(); e.find("the pictures are wrong") != std::string::npos) ADD_FAILURE() << e;
        if (toChild_ >= 0) close(toChild_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fromChild_ >= 0) close(fromChild_);
    }
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    const testreplay::ProgramDir &dir() const { return dir_; }

    /* A screenshot of the main window's client area (main) or of the box holding
       the focus, read back. */
    Picture screenshot(bool main = true)
    {
        std::string path = scratch_.path() + "/shot" + std::to_string(++shots_) + ".png";
        send("screenshot " + path + (main ? " main" : ""));
        state(); /* the screenshot is written before the next line is answered */
        return read_png(path);
    }

    /* Sends one script line. */
    void send(const std::string &line)
    {
        std::string text = line + "\n";
        const char *p = text.data();
        size_t left = text.size();
        while (left > 0) {
            ssize_t n = write(toChild_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return; /* the program has ended; what it said is read by the caller */
            p += n;
            left -= size_t(n);
        }
    }

    /* Asks for the state; an exit line instead (the program ended) is kept in exit(). */
    Value state()
    {
        send("state");
        std::string line = read_line();
        if (line.empty()) throw std::runtime_error("gemlift-replay gave no state line; stderr: " + err());
        Value v = testjson::parse(line);
        if (v.has("exit")) {
            exit_ = v;
            exited_ = true;
            throw std::runtime_error("the program ended instead of answering state: " + line);
        }
        return v;
    }

    /* Moves the thief (the mouse) to a client position. */
    void move(int x, int y)
    {
        if (paceMs_ > 0) send("wait " + std::to_string(paceMs_));
        send("move " + std::to_string(x) + " " + std::to_string(y));
    }

    /* Moves the thief onto the first present jewel of the level and returns the
       state after it. A move to the very point the thief stands on would bring no
       mouse message, so it is nudged by a pixel, which still touches the jewel. */
    Value collect_one(const Value &s)
    {
        int level = s["level"].as_int();
        for (size_t i = 0; i < size_t(jewel_count(level)); ++i) {
            const Value &j = s["jewels"][i];
            if (j[2].as_int() == 0) continue;
            int x = std::max(kMinX, std::min(kMaxX, j[0].as_int() - 8));
            int y = std::max(kMinY, std::min(kMaxY, j[1].as_int() - 8));
            if (x == s["player"][0].as_int() && y == s["player"][1].as_int()) x += x < kMaxX ? 1 : -1;
            move(x, y);
            return state();
        }
        throw std::runtime_error("no present jewel on level " + std::to_string(level));
    }

    /* Collects jewels until at most `left` are left on the level; returns that
       state. Each move takes one jewel, so a level's jewel count of moves is the
       most it can need: any more and the jewels are not being taken. */
    Value collect_until_left(Value s, int left)
    {
        int level = s["level"].as_int();
        for (int moves = 0; s["jewelsLeft"].as_int() > left; ++moves) {
            if (moves >= jewel_count(level))
                throw std::runtime_error(
                    "level " + std::to_string(level) + ": " + std::to_string(s["jewelsLeft"].as_int()) +
                    " jewels still left after " + std::to_string(moves) + " moves onto jewels, thief at (" +
                    std::to_string(s["player"][0].as_int()) + ", " + std::to_string(s["player"][1].as_int()) + ")");
            s = collect_one(s);
        }
        return s;
    }

    /* Collects jewels until the level changes or a box opens; returns that state. */
    Value clear_level(Value s)
    {
        int level = s["level"].as_int();
        for (int moves = 0; moves < 64; ++moves) {
            s = collect_one(s);
            if (s["level"].as_int() != level || box_open(s)) return s;
        }
        throw std::runtime_error("level " + std::to_string(level) + " was not cleared in 64 moves");
    }

    /* Collects jewels until the score reaches a number of hundreds. */
    Value collect_until_score(Value s, int hundreds)
    {
        for (int moves = 0; moves < 400 && s["score"].as_int() < hundreds; ++moves) {
            if (box_open(s)) throw std::runtime_error("a box opened on the way: " + top_title(s));
            s = collect_one(s);
        }
        return s;
    }

    /* Plays from the current state up to the start of a level. */
    Value play_to_level(Value s, int level)
    {
        for (int cleared = 0; s["level"].as_int() < level; ++cleared) {
            if (box_open(s)) throw std::runtime_error("a box opened on the way: " + top_title(s));
            if (cleared > kLevels)
                throw std::runtime_error("level " + std::to_string(level) + " not reached after clearing " +
                                         std::to_string(cleared) + " levels; now on level " +
                                         std::to_string(s["level"].as_int()));
            s = clear_level(s);
        }
        return s;
    }

    /* Closes the pipe and waits for the program; true when it ended by itself (an
       exit line came). Lines after the end are read into out(). */
    bool finish()
    {
        if (toChild_ >= 0) {
            close(toChild_);
            toChild_ = -1;
        }
        /* The program has its script; once it has run out it ends. Far more
           lines than any script here gives mean it is not ending. */
        for (int lines = 0;; ++lines) {
            if (lines > 100000) throw std::runtime_error("gemlift-replay did not end after its input closed");
            if (!read_keeping_exit()) break;
        }
        int raw = 0;
        waitpid(pid_, &raw, 0);
        reaped_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        return exited_;
    }

    /* Reads lines until the exit line arrives (the program ending on a command). */
    bool wait_for_exit()
    {
        for (int i = 0; i < 16 && !exited_; ++i)
            if (!read_keeping_exit()) break;
        return exited_;
    }

    bool exited() const { return exited_; }
    const Value &exit() const { return exit_; }
    int status() const { return status_; }
    std::string err() const
    {
        std::ifstream f(errPath_);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    /* One line of output; empty at the end of output. Fails after 15 s of silence
       (a line takes milliseconds, even under the sanitizers) rather than hanging
       the test until its time-out kills it without a word. */
    std::string read_line()
    {
        std::string line;
        for (;;) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{fromChild_, POLLIN, 0};
            int r = poll(&p, 1, 15000);
            if (r == 0) throw std::runtime_error("gemlift-replay said nothing for 15 s; stderr: " + err());
            if (r < 0 && errno == EINTR) continue;
            char chunk[65536];
            ssize_t n = read(fromChild_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                line = buffer_;
                buffer_.clear();
                return line;
            }
            buffer_.append(chunk, size_t(n));
        }
    }
    /* Reads one line, keeping it as the exit line where it is one; false at the
       end of output. */
    bool read_keeping_exit()
    {
        const std::string line = read_line();
        if (line.empty()) return false;
        Value v = testjson::parse(line);
        if (v.has("exit")) {
            exit_ = v;
            exited_ = true;
        }
        return true;
    }

    testreplay::ProgramDir dir_, scratch_;
    std::string errPath_;
    int paceMs_ = 0;
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    bool reaped_ = false, exited_ = false;
    int status_ = -1;
    int shots_ = 0;
    std::string buffer_;
    Value exit_;
};

} // namespace playtest
