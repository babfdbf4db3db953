/*
 * DESCRIPTION: gemlift-hall's command line, read strictly: a number out of
 * its range or an unknown option is refused with the reason.
 */
#include "hall/options.h"

#include <charconv>
#include <thread>

namespace hall {

namespace {

// Succeeds when the whole of TEXT is one decimal number from LOW to HIGH. OUT is written only
// then, so a refused value leaves the caller's variable as it was.
bool whole(const std::string &text, long low, long high, long &out)
{
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars skips no spaces, takes no plus sign and reports a number too large for long
    // through ec. The end test refuses what it stopped at: "12x" stops at the x and fails, and an
    // empty text is an error from the start.
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    out = v;
    return true;
}

/* HOST:PORT, [IPV6]:PORT; port 0 takes a free one. */
bool address(const std::string &text, std::string &host, int &port)
{
    // The last colon parts host from port, since an IPv6 address has colons of its own:
    // "[::1]:8080" gives "[::1]" and "8080". With a colon at 0 refused, h has at least one
    // character and front() below is valid.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string h = text.substr(0, colon);
    if (h.front() == '[') {
        // Fewer than three characters leave nothing between the brackets, as in "[]".
        if (h.size() < 3 || h.back() != ']') return false;
        h = h.substr(1, h.size() - 2);
    }
    long p = 0;
    // The port is checked before either output is written, so host and port change together or not
    // at all.
    if (!whole(text.substr(colon + 1), 0, 65535, p)) return false;
    host = h;
    port = int(p);
    return true;
}

} // namespace

std::string help_text()
{
    return "usage: gemlift-hall [--listen ADDRESS:PORT] [--db URL] [--site DIR] [--workers N]\n"
           "                    [--verifier PROGRAM] [--verify-seconds N] [--verify-memory MIB]\n"
           "                    [--sends-per-minute N] [--request-seconds N]\n"
           "                    [--connections-per-address N] [--behind-proxy]\n"
           "The hall of fame of Gemlift: takes recordings of games (POST /api/games), verifies\n"
           "each with gemlift-replay --verify and lists the verified ones (GET /api/games, /hall).\n"
           "\n"
           "  --listen ADDRESS:PORT   where to listen (127.0.0.1:8080; port 0: a free one, told\n"
           "                          on standard output)\n"
           "  --db URL                where the games are kept: sqlite:PATH (sqlite:hall.db), or\n"
           "                          postgresql://USER@HOST:PORT/NAME, shared by several halls\n"
           "  --site DIR              the browser site's folder, served at / (none: no site)\n"
           "  --workers N             recordings verified at once (the machine's cores)\n"
           "  --verifier PROGRAM      the gemlift-replay to verify with (the one installed with\n"
           "                          gemlift-hall, else the one beside it)\n"
           "  --verify-seconds N      CPU seconds a recording may take to verify (60)\n"
           "  --verify-memory MIB     memory a verification may take, 0 for no bound (1024)\n"
           "  --sends-per-minute N    recordings one address may send a minute, as many at once (30);\n"
           "                          other requests: twenty times that\n"
           "  --request-seconds N     seconds a request may take to arrive, head and body (30)\n"
           "  --connections-per-address N  connections one address may hold at once (16)\n"
           "  --behind-proxy          take the client's address from the last X-Forwarded-For\n"
           "                          address, which the reverse proxy in front sets\n"
           "  --help, --version\n"
           "See docs/hall.md for the interface.\n";
}

Parsed parse_options(int argc, char **argv, Options &o, std::string &why)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // The next argument is looked at before it is known whether this option takes one. Only
        // takes() steps over it, so a flag such as --behind-proxy leaves it to be read as an
        // option.
        const std::string value = hasValue ? argv[i + 1] : "";
        long n = 0;
        // The value has already been parsed when this is called, as OK is an argument. For an
        // option that comes last the value is empty, and the message is the same as for a bad one:
        // "--workers takes a number from 1 to 1024".
        auto takes = [&](bool ok, const std::string &what) {
            if (!hasValue || !ok) {
                why = arg + " takes " + what;
                return false;
            }
            ++i;
            return true;
        };
        // Returns at once: options after it are not read, while a bad option before it has already
        // been refused.
        if (arg == "--help" || arg == "-h") return Parsed::Help;
        if (arg == "--version") return Parsed::Version;
        if (arg == "--listen") {
            if (!takes(address(value, o.host, o.port), "ADDRESS:PORT (127.0.0.1:8080, [::1]:8080)")) return Parsed::Bad;
        } else if (arg == "--db") {
            if (!takes(!value.empty(), "a store's address: sqlite:PATH or postgresql://USER@HOST:PORT/NAME"))
                return Parsed::Bad;
            o.db = value;
        } else if (arg == "--site") {
            if (!takes(!value.empty(), "a folder")) return Parsed::Bad;
            o.site = value;
        } else if (arg == "--verifier") {
            if (!takes(!value.empty(), "a program")) return Parsed::Bad;
            o.verifier = value;
        } else if (arg == "--workers") {
            // The range also keeps the narrowing to int below from losing anything. 0 is refused
            // here, which leaves it free to mean "not given" after the loop.
            if (!takes(whole(value, 1, 1024, n), "a number from 1 to 1024")) return Parsed::Bad;
            o.workers = int(n);
        } else if (arg == "--verify-seconds") {
            if (!takes(whole(value, 1, 3600, n), "a number of seconds from 1 to 3600")) return Parsed::Bad;
            o.verifySeconds = int(n);
        } else if (arg == "--verify-memory") {
            // whole() comes first because it sets n for the tests after it. 0 passes as no bound,
            // 1 to 63 are refused, and 1 << 20 is the 1048576 of the message.
            if (!takes(whole(value, 0, 1 << 20, n) && (n == 0 || n >= 64), "0 or MiB from 64 to 1048576"))
                return Parsed::Bad;
            o.verifyMemoryMiB = n;
        } else if (arg == "--sends-per-minute") {
            if (!takes(whole(value, 1, 1000000, n), "a number from 1 to 1000000")) return Parsed::Bad;
            o.sendsPerMinute = double(n);
        } else if (arg == "--request-seconds") {
            if (!takes(whole(value, 1, 3600, n), "a number of seconds from 1 to 3600")) return Parsed::Bad;
            o.requestSeconds = int(n);
        } else if (arg == "--connections-per-address") {
            if (!takes(whole(value, 1, 100000, n), "a number from 1 to 100000")) return Parsed::Bad;
            o.connectionsPerAddress = int(n);
        } else if (arg == "--behind-proxy") {
            o.behindProxy = true;
        } else {
            why = "unknown option " + arg;
            return Parsed::Bad;
        }
    }
    // Reached once every argument was accepted. hardware_concurrency() may return 0 when the count
    // is unknown, and the maximum with 1 then still gives one worker.
    if (o.workers == 0) o.workers = int(std::max(1u, std::thread::hardware_concurrency()));
    return Parsed::Run;
}

} // namespace hall
