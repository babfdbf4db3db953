/*
 * DESCRIPTION: The reader of a recording: takes the file a line at a time, as
 * the player asks for the next step, in bounded memory whatever the file
 * holds, and refuses what no game of a person at a real mouse and keyboard
 * writes (the limits of play below), naming the line. The player
 * (recording_player.cpp) is its one caller.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/recording.h"
#include "platform/user/recording_lines.h"

namespace plat::recording {

/* One step of the recording, as the player takes it. */
struct Step {
    enum class Kind { Clock, Settings, Refused, Area, Moment, Late, End };
    Kind kind = Kind::End;
    int line = 0;
    uint64_t delta = 0;    /* Moment, Late: from the step before */
    uint64_t late = 0;     /* Late */
    int64_t number = 0;    /* Clock: its value; Settings, Refused, Area: the read or use it answers */
    RECT area{0, 0, 0, 0}; /* Area */
    std::string text;      /* Settings, Refused */
    SettingsRead how = SettingsRead::Missing;
    bool checked = false;         /* Moment: a check of the pictures comes before it ... */
    int checkLine = 0;            /* ... on this line ... */
    uint64_t hash = 0;            /* ... with this hash */
    std::vector<Recorded> events; /* Moment */
};

class Reader {
public:
    /* Opens path: a regular file only (never waits on a pipe or a device),
       its first two lines read. Throws Failed (through fail). */
    void open(const std::string &path);
    /* The next step, read when first asked for; nullptr after the end. */
    const Step *peek();
    void pop() { have_ = false; }
    /* The format's version (1 or 2) and the version of the game that wrote it. */
    int version() const { return version_; }
    const std::string &program() const { return program_; }
    /* The last line read; the number to name when the file stops. */
    int last_line() const { return number_; }
    bool ended() const { return ended_; }
    /* The game time the steps read so far reach. */
    uint64_t game_time() const { return time_; }

private:
    bool raw_line(std::string &text, bool &hadEnd);
    /* The next line, parsed, its chain checked; false at the end of the file. */
    bool next_line(Line &line);
    void read_step();
    void count_moment(uint64_t at, int line);

    struct Closer {
        void operator()(std::FILE *f) const
        {
            if (f != nullptr) std::fclose(f);
        }
    };
    std::unique_ptr<std::FILE, Closer> in_;
    uint64_t bytes_ = 0;
    int number_ = 0;
    int version_ = 2;
    std::string program_;
    uint64_t chain_ = kChainStart;
    int vouchedUpTo_ = 0; /* the last line a check or the end vouched for */
    bool ended_ = false;
    Line pending_;
    bool havePending_ = false;
    Step step_;
    bool have_ = false;
    uint64_t time_ = 0;            /* the game time of the last moment */
    uint64_t lastCheck_ = 0;       /* the game time of the last check */
    std::vector<uint64_t> recent_; /* the times of the last input moments, a ring */
    size_t recentNext_ = 0;
    size_t momentsSeen_ = 0;
    std::string text_; /* the line being read, kept to spare its allocation */
};

/* Throws Failed, or calls the replay's insteadOfThrowing (platform/recording.h). */
[[noreturn]] void fail(int line, const std::string &why);

} // namespace plat::recording
