/*
 * DESCRIPTION: Runs gemlift-replay as a separate process from a test: a fresh
 * program directory, an optional settings file in it, a script, a clock; gives
 * back the state lines, the exit line, standard error and the exit status.
 */
#pragma once

#include <string>
#include <vector>

#include "support/json.h"

namespace testreplay {

struct Run {
    int status = -1;                     /* the driver's exit status */
    std::vector<testjson::Value> states; /* every `state` line, in order */
    bool exited = false;                 /* the program ended ... */
    testjson::Value exit;                /* ... with this last line */
    std::string out, err;
    std::string dir; /* the program directory used */
};

/* A program directory of its own: removed when the object goes. */
class ProgramDir {
public:
    ProgramDir();
    ~ProgramDir();
    ProgramDir(const ProgramDir &) = delete;
    ProgramDir &operator=(const ProgramDir &) = delete;
    const std::string &path() const { return path_; }
    void write(const std::string &name, const std::string &content) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    /* Copies the built picture files (asp.bmp, gemlift.bmp) into the directory. */
    void add_pictures() const;

private:
    std::string path_;
};

Run run(const std::string &script, long clock = 0, const ProgramDir *dir = nullptr);
/* The same with a script that is a file already (a path without a quote). */
Run run_file(const std::string &scriptPath, long clock = 0, const ProgramDir *dir = nullptr);

} // namespace testreplay
