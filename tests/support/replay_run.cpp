/*
 * DESCRIPTION: The replay runner of the tests. Every run checks its pictures
 * after each line (gemlift-replay --check-pictures); a run whose pictures
 * went wrong fails the test that ran it with the driver's message.
 */
#include "support/replay_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace testreplay {

namespace fs = std::filesystem;

ProgramDir::ProgramDir()
{
    // mkdtemp overwrites the X's in the buffer it is given, so tmpl holds the real name only after
    // the call.
    std::string tmpl = (fs::temp_directory_path() / "gemlift-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ProgramDir::~ProgramDir()
{
    std::error_code ec;
    // Entries cannot be removed from a directory its owner may not write to, so the permissions
    // come back first. The error_code forms keep a failure here from throwing out of the
    // destructor.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void ProgramDir::write(const std::string &name, const std::string &content) const
{
    std::ofstream f(path_ + "/" + name, std::ios::binary);
    f << content;
}

// A file that cannot be opened reads as an empty string; exists() tells it from an empty file.
std::string ProgramDir::read(const std::string &name) const
{
    std::ifstream f(path_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool ProgramDir::exists(const std::string &name) const { return fs::exists(path_ + "/" + name); }

void ProgramDir::add_pictures() const
{
    for (const char *name : {"asp.bmp", "gemlift.bmp"})
        fs::copy_file(std::string(GEMLIFT_BUILD_DIR) + "/" + name, path_ + "/" + name,
                      fs::copy_options::overwrite_existing);
}

static std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

Run run(const std::string &script, long clock, const ProgramDir *dir)
{
    ProgramDir scratch;
    // The temporary stream dies at the end of this statement, which flushes and closes the script
    // before the driver opens it.
    std::ofstream(scratch.path() + "/script.txt", std::ios::binary) << script;
    return run_file(scratch.path() + "/script.txt", clock, dir);
}

Run run_file(const std::string &scriptPath, long clock, const ProgramDir *dir)
{
    ProgramDir scratch;
    // The output files go to scratch even when the caller gives a directory, which keeps them
    // apart from its files. Without one, scratch is the program directory too and is removed on
    // return, so r.dir then only names it.
    const ProgramDir &d = dir ? *dir : scratch;
    std::string base = scratch.path();
    /* Every run checks its pictures after each line (the driver's status 3). */
    std::string cmd = std::string("'") + GEMLIFT_REPLAY + "' --check-pictures --dir '" + d.path() + "' --clock " +
                      std::to_string(clock) + " '" + scriptPath + "' > '" + base + "/out.txt' 2> '" + base +
                      "/err.txt'";
    int raw = std::system(cmd.c_str());
    Run r;
    // Death by a signal becomes 128 plus its number, as shells report it: signal 6 gives 134.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    r.out = slurp(base + "/out.txt");
    r.err = slurp(base + "/err.txt");
    r.dir = d.path();
    // This marks the test as failed without leaving the function, so the caller still gets the
    // states.
    if (r.status == 3) ADD_FAILURE() << r.err;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // A line that is not JSON throws from here to the caller.
        testjson::Value v = testjson::parse(line);
        if (v.has("exit")) {
            r.exited = true;
            r.exit = v;
        } else {
            r.states.push_back(v);
        }
    }
    return r;
}

} // namespace testreplay
