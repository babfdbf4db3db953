/*
 * DESCRIPTION: The verdict of a verified recording (gemlift-replay --verify):
 * what a table of results needs of the game the recording holds, gathered as
 * the replay goes, each time the game waits, and told as one JSON line.
 *
 * A recording holds every game of one run of the program; the verdict is of
 * the last one started, and says how many were.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/recording.h"

namespace replay {

class Verdict {
public:
    /* The game waits: look at it. */
    void idle();
    /* The program ended: the line. */
    std::string json(const plat::recording::Summary &summary, const std::string &sha256);

private:
    void new_game();
    void take_name();

    enum class Ended { Playing, Caught, Cleared, Quit };
    int games_ = 1;
    Ended ended_ = Ended::Playing;
    int lastLevel_ = 0;
    std::vector<uint64_t> levelMs_; /* the game time each level was cleared at */
    int speed_ = 1, levelWait_ = 0;
    bool speedKnown_ = false, speedChanged_ = false;
    bool naming_ = false; /* the name box is open */
    long namedScore_ = 0;
    bool named_ = false;
    bool nameDue_ = false; /* the box has closed: the name is read once the table shows it */
    std::string name_;
    bool askedAgain_ = false; /* "Play again?" is shown */
};

} // namespace replay
