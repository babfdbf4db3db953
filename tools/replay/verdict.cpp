/*
 * DESCRIPTION: The verdict of a verified recording (verdict.h).
 */
#include "tools/replay/verdict.h"

#include <sstream>
#include <vector>

#include "game/gemlift.h"
#include "highscor/highscor.h"
#include "platform/api.h"
#include "platform/testing/headless.h"
#include "tools/replay/replay.h"

namespace replay {

namespace {

/* The speed as the game takes it from its settings: 2 expert, 0 the slowest,
   anything else the middle one. */
int speed_of(const char *value)
{
    if (value[0] == '2' && value[1] == '\0') return 2;
    if (value[0] == '0' && value[1] == '\0') return 0;
    return 1;
}

/* Whether a top-level window of a kind shows: a message box by its text,
   a dialog by its title. */
bool shows(const std::vector<plat::headless::WindowInfo> &windows, const char *kind, const char *text)
{
    for (const plat::headless::WindowInfo &w : windows)
        if (w.kind == kind && (w.kind == "message" ? !w.texts.empty() && w.texts[0] == text : w.title == text))
            return true;
    return false;
}

} // namespace

void Verdict::new_game()
{
    ++games_;
    ended_ = Ended::Playing;
    lastLevel_ = 0;
    levelMs_.clear();
    speedKnown_ = speedChanged_ = false;
    named_ = naming_ = nameDue_ = false;
    name_.clear();
}

void Verdict::idle()
{
    const uint64_t nowMs = plat::inspect::layer_clock_us() / 1000;
    /* Looked at once a wait: a verify waits at every moment of the game. */
    const std::vector<plat::headless::WindowInfo> windows = plat::headless::windows();
    const bool again = shows(windows, "message", "Play again?");
    /* The question answered Yes: a new game has started (level and score as a
       game starts; after No they stay as the game ended). Not the men: as the
       box closes the game is told where the pointer is, which may cost the
       new game its first man at once. */
    if (askedAgain_ && !again && ended_ != Ended::Playing && level == 0 && score == 0 &&
        plat::headless::main_window() != nullptr)
        new_game();
    askedAgain_ = again;
    if (again && ended_ == Ended::Playing) ended_ = level >= MAXLEVEL ? Ended::Cleared : Ended::Caught;
    /* Each level cleared, at the game time it was: the level goes up by one. */
    for (; lastLevel_ < level && lastLevel_ < MAXLEVEL; ++lastLevel_) levelMs_.push_back(nowMs);
    if (szSpeed[0] != '\0' || speedKnown_) {
        const int speed = speed_of(szSpeed);
        if (speedKnown_ && speed != speed_) speedChanged_ = true;
        speed_ = speed;
        speedKnown_ = true;
    }
    levelWait_ = levelWait[0] != '\0' && levelWait[0] != '0' ? 1 : 0;
    /* The name box: once it has closed and the table shows the result, the
       name is the one the table holds for the score, the last entry of that
       score (a new result ranks after the equal ones). */
    HWND focus = GetFocus();
    const bool naming = focus != nullptr && GetDlgItem(GetParent(focus), IDC_NAME) == focus;
    if (naming && !naming_) namedScore_ = long(score) * 100;
    if (!naming && naming_) {
        named_ = true;
        nameDue_ = true;
    }
    if (nameDue_ && shows(windows, "dialog", "High Scores")) take_name();
    naming_ = naming;
}

void Verdict::take_name()
{
    nameDue_ = false;
    name_.clear();
    for (int i = 0; i < HIGHSCORES; ++i)
        if (HighScoreArray[i].score == namedScore_) name_ = HighScoreArray[i].name;
}

std::string Verdict::json(const plat::recording::Summary &summary, const std::string &sha256)
{
    if (nameDue_) take_name();
    if (ended_ == Ended::Playing) ended_ = level >= MAXLEVEL ? Ended::Cleared : Ended::Quit;
    const char *ended = ended_ == Ended::Caught ? "caught" : ended_ == Ended::Cleared ? "cleared" : "quit";
    std::ostringstream o;
    o << "{\"score\": " << long(score) * 100 << ", \"level\": " << (level >= MAXLEVEL ? MAXLEVEL : level + 1)
      << ", \"passage\": " << (level >= MAXLEVEL ? "true" : "false") << ", \"men\": " << lives
      << ", \"name\": " << (named_ ? json_text(name_) : std::string("null")) << ", \"ended\": \"" << ended
      << "\", \"games\": " << games_ << ", \"speed\": " << speed_
      << ", \"speedChanged\": " << (speedChanged_ ? "true" : "false") << ", \"levelWait\": " << levelWait_
      << ", \"clock\": " << summary.firstClock << ", \"version\": " << json_text(summary.program)
      << ", \"format\": " << summary.format << ", \"gameMs\": " << summary.gameUs / 1000 << ", \"levelsMs\": [";
    for (size_t i = 0; i < levelMs_.size(); ++i) o << (i ? ", " : "") << levelMs_[i];
    o << "], \"sha256\": \"" << sha256 << "\"}";
    return o.str();
}

} // namespace replay
