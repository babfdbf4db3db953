/*
 * DESCRIPTION: The records tests' way of answering the program's boxes: a
 * script of steps, each run when a box of its title is on top, with the keys
 * and typing given one at a time and the pictures checked between them; and
 * the settings files the tests start from.
 */
#ifndef GEMLIFT_TESTS_TEST_RECORDS_SCRIPT_H
#define GEMLIFT_TESTS_TEST_RECORDS_SCRIPT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "highscor/highscor.h"
#include "platform/testing/checks.h"
#include "platform/testing/headless.h"
#include "test_game_harness.h"

namespace recordstest {

/* ------------------------------------------------------------------------ */
/* Answering the boxes                                                      */
/* ------------------------------------------------------------------------ */

/* What to do when a box of a given title is on top; any other box (the
   "Get ready..." box of a new game) is left to close itself as time passes,
   for at most kMaxWaitUs of program time: a box that outstays that fails the
   test with its title instead of running the clock for ever. */
constexpr uint64_t kMaxWaitUs = 10000000;

struct Step {
    std::string title;
    std::function<void(HWND box)> act;
};

/* The user's keys and typing, given one at a time: each waits until the box
   has handled the one before, as a person's keys do, so the pictures are
   checked between them. Outside a script they go at once. */
class BoxScript;
inline BoxScript *runningScript = nullptr;
inline void give(std::function<void()> input);

class BoxScript {
public:
    explicit BoxScript(std::vector<Step> steps) : steps_(std::move(steps))
    {
        plat::headless::set_idle_hook([this](uint64_t deadline) { return idle(deadline); });
        runningScript = this;
    }
    ~BoxScript()
    {
        plat::headless::set_idle_hook([](uint64_t) { return false; });
        runningScript = nullptr;
    }
    BoxScript(const BoxScript &) = delete;
    BoxScript &operator=(const BoxScript &) = delete;

    /* Runs f, which opens the boxes; true when every step was taken. */
    bool run(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const plat::headless::ScriptEnded &) {
            return false;
        }
        return next_ == steps_.size() && pictures_.empty();
    }
    /* The boxes as each step found them; the one of step i (an empty one, with
       no title and no texts, when the script did not get that far). */
    const std::vector<plat::headless::WindowInfo> &seen() const { return seen_; }
    const plat::headless::WindowInfo &seen(size_t i) const
    {
        static const plat::headless::WindowInfo none{};
        return i < seen_.size() ? seen_[i] : none;
    }
    /* What the picture checks found wrong, if anything. */
    const std::string &pictures() const { return pictures_; }
    void give(std::function<void()> input) { inputs_.push_back(std::move(input)); }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> t;
        for (auto &w : seen_) t.push_back(w.title);
        return t;
    }

private:
    bool idle(uint64_t deadline)
    {
        /* What the last input did has settled: the boxes show their state, and
           the backend was shown what the windows hold. */
        if (std::string wrong = plat::checks::pictures(); !wrong.empty() && pictures_.empty()) {
            pictures_ = wrong;
            ADD_FAILURE() << "with the boxes " << joined(titles()) << " answered: " << wrong;
        }
        if (!inputs_.empty()) {
            auto input = std::move(inputs_.front());
            inputs_.pop_front();
            input();
            return true;
        }
        auto windows = plat::headless::windows();
        if (windows.empty() || windows.front().kind == "main") return false;
        const auto &top = windows.front();
        if (next_ < steps_.size() && top.title == steps_[next_].title) {
            seen_.push_back(top);
            steps_[next_++].act(top.hwnd);
            waitingSince_.reset();
            return true;
        }
        if (deadline == UINT64_MAX) return false;
        if (!waitingSince_) waitingSince_ = plat::headless::now_us();
        if (deadline - *waitingSince_ > kMaxWaitUs) {
            ADD_FAILURE() << "the box \"" << top.title << "\" (" << top.kind << ") stayed on top for "
                          << kMaxWaitUs / 1000000 << " s of program time; waiting for "
                          << (next_ < steps_.size() ? "\"" + steps_[next_].title + "\"" : "the end");
            return false;
        }
        plat::headless::set_now_us(deadline);
        return true;
    }

    static std::string joined(const std::vector<std::string> &titles)
    {
        std::string out;
        for (const std::string &t : titles) out += (out.empty() ? "\"" : ", \"") + t + "\"";
        return out.empty() ? "(none)" : out;
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    std::optional<uint64_t> waitingSince_;
    std::vector<plat::headless::WindowInfo> seen_;
    std::deque<std::function<void()>> inputs_;
    std::string pictures_;
};

inline void give(std::function<void()> input)
{
    if (runningScript != nullptr) runningScript->give(std::move(input));
    else
        input();
}
inline void press(int vk)
{
    give([vk] { plat::headless::key(vk, 0); });
}
inline void type(const std::string &text)
{
    give([text] { plat::headless::type_text(text); });
}
inline Step name_box(const std::string &typed)
{
    return {"New High Score", [typed](HWND) {
                if (!typed.empty()) type(typed);
                press(VK_RETURN);
            }};
}
inline Step name_box_cancelled()
{
    return {"New High Score", [](HWND) { press(VK_ESCAPE); }};
}
inline Step table_box()
{
    return {"High Scores", [](HWND) { press(VK_RETURN); }};
}
/* A box's first text (a message box's message), or "nothing". */
inline std::string first_text(const plat::headless::WindowInfo &box)
{
    return box.texts.empty() ? "nothing" : box.texts[0];
}

inline std::string ini(const std::string &scores, const std::string &names)
{
    return "[Gemlift]\nLevelWait=0\nScores=" + scores + "\nNAMES=" + names + "\n";
}

inline std::string value_of(const std::string &key)
{
    char buffer[2048];
    GetPrivateProfileString("Gemlift", key.c_str(), "(none)", buffer, sizeof buffer, INI_FileName_Path.c_str());
    return buffer;
}

/* A full table of ten scores and their names. */
inline const std::string kScores = "9000,8000,7000,6000,5000,4000,3000,2000,1000,500";
inline const std::string kNames = "a,b,c,d,e,f,g,h,i,j";

/* A message box, answered with Enter. */
inline Step message_box()
{
    return {"Gemlift", [](HWND) { press(VK_RETURN); }};
}

} // namespace recordstest

#endif
