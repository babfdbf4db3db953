/*
 * DESCRIPTION: gemlift-hall [--listen ADDRESS:PORT] [--db URL] [--site DIR] [--workers N] ...
 * The hall of fame's server: opens the store, finds the verifier, binds, says
 * where it listens on standard output, and serves until SIGINT or SIGTERM.
 * Exit status 0 after a signal, 1 when it cannot open the store or listen,
 * 2 for a bad command line.
 */
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "hall/options.h"
#include "hall/service.h"
#include "hall/store.h"
#include "hall/verifier.h"

namespace {

/* The verifier installed for this program (GEMLIFT_HALL_VERIFIER, a path
   from this program's folder: ../libexec/gemlift-hall/gemlift-replay), or
   where there is none, as in the build's folder, the gemlift-replay beside
   it. */
std::string default_verifier()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "gemlift-replay";
    const std::string self(path, size_t(n));
    const std::string folder = self.substr(0, self.rfind('/') + 1);
    const std::string installed = folder + GEMLIFT_HALL_VERIFIER;
    if (access(installed.c_str(), X_OK) == 0) return installed;
    return folder + "gemlift-replay";
}

} // namespace

int main(int argc, char **argv)
{
    hall::Options options;
    std::string why;
    switch (hall::parse_options(argc, argv, options, why)) {
    case hall::Parsed::Help: std::cout << hall::help_text(); return 0;
    case hall::Parsed::Version: std::cout << "gemlift-hall " << GEMLIFT_VERSION << "\n"; return 0;
    case hall::Parsed::Bad: std::cerr << "gemlift-hall: " << why << "\n" << hall::help_text(); return 2;
    case hall::Parsed::Run: break;
    }
    if (options.verifier.empty()) options.verifier = default_verifier();
    if (access(options.verifier.c_str(), X_OK) != 0) {
        std::cerr << "gemlift-hall: no verifier at " << options.verifier << " (--verifier names one)\n";
        return 1;
    }
    /* The verifier runs in a temporary folder of its own: a path from this
       folder would name nothing there. */
    if (char *absolute = realpath(options.verifier.c_str(), nullptr)) {
        options.verifier = absolute;
        std::free(absolute);
    }

    /* Signals are taken by one thread of their own, which stops the server;
       every other thread, the server's too, is started with them blocked. */
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<hall::Store> store;
    try {
        store = hall::open_store(options.db);
    } catch (const hall::StoreError &e) {
        std::cerr << "gemlift-hall: " << e.what() << "\n";
        return 1;
    }
    hall::VerifierLimits limits;
    limits.workers = options.workers;
    limits.cpuSeconds = options.verifySeconds;
    limits.memoryMiB = options.verifyMemoryMiB;
    hall::Verifier verifier(options.verifier, limits);
    hall::Service service(options, *store, verifier);
    if (!service.bind(why)) {
        std::cerr << "gemlift-hall: " << why << "\n";
        return 1;
    }
    const bool v6 = options.host.find(':') != std::string::npos;
    std::cout << "gemlift-hall: listening on http://" << (v6 ? "[" : "") << options.host << (v6 ? "]" : "") << ":"
              << service.port() << "/" << std::endl;

    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        service.stop();
    });
    const bool served = service.run();
    /* The server stopped by itself (it cannot): end the waiter as a signal would. */
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return served ? 0 : 1;
}
