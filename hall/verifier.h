/*
 * DESCRIPTION: Verifies a recording in a child process: gemlift-replay
 * --verify on a private copy, with bounds on its CPU time, memory and open
 * files, no writes outside its own temporary folder, and at most a given
 * number of children at once. Called by the service's POST /api/games.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace hall {

struct VerifierLimits {
    int workers = 1;       /* children at once */
    int cpuSeconds = 60;   /* CPU time of one child; its wall time is bounded at twice that */
    long memoryMiB = 1024; /* address space of one child; 0: unbounded */
    int waiting = 4;       /* recordings that may wait for a worker, for each worker */
};

struct Verdict {
    enum class Kind {
        Verified, /* json holds --verify's line */
        Refused,  /* the recording is not a game this version plays: error, line */
        Failed,   /* the verifier could not be run: error (the hall's fault, not the recording's) */
        Busy,     /* as many recordings wait already as the hall lets wait */
    };
    Kind kind = Kind::Failed;
    std::string json;
    std::string error;
    std::optional<long> line;
};

class Verifier {
public:
    Verifier(std::string program, VerifierLimits limits);
    /* Waits for a free worker, then verifies; Busy at once when too many wait. */
    Verdict verify(const std::string &recording);
    const VerifierLimits &limits() const { return limits_; }

private:
    Verdict run(const std::string &recording);

    std::string program_;
    VerifierLimits limits_;
    std::mutex mutex_;
    std::condition_variable freed_;
    int busy_ = 0, queued_ = 0;
};

/* What gemlift-replay's message on standard error says, the file's name left
   out: "gemlift-replay: FILE: line N: why" gives N and why. */
Verdict refusal_of(const std::string &err, const std::string &file);

} // namespace hall
