/*
 * DESCRIPTION: gemlift-hall's command line: what it reads, its defaults and
 * its --help text. Called by main.cpp.
 */
#pragma once

#include <string>

namespace hall {

#if defined(__SANITIZE_ADDRESS__)
/* A sanitizer's build reserves terabytes of address space for its shadow
   memory: a bound on it would stop every verifier such a build starts. */
constexpr long kVerifyMemoryMiB = 0;
#else
constexpr long kVerifyMemoryMiB = 1024;
#endif

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string db = "sqlite:hall.db";
    std::string site;     /* the browser site's folder, served at /; none: no site */
    std::string verifier; /* gemlift-replay; empty: the one installed with gemlift-hall, else beside it */
    int workers = 0;      /* 0: the machine's cores */
    int verifySeconds = 60;
    long verifyMemoryMiB = kVerifyMemoryMiB;
    double sendsPerMinute = 30;     /* per client address */
    int requestSeconds = 30;        /* the time a request may take to arrive */
    int connectionsPerAddress = 16; /* at once (a browser opens up to 6) */
    bool behindProxy = false; /* the client's address is the proxy's X-Forwarded-For; no bound on its connections */
};

enum class Parsed { Run, Help, Version, Bad };

/* Reads the command line into OPTIONS; for Bad, WHY says what is wrong. */
Parsed parse_options(int argc, char **argv, Options &options, std::string &why);
std::string help_text();

} // namespace hall
