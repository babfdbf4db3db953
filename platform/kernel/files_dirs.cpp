/*
 * DESCRIPTION: Where a settings file can live: CanWriteDirectory asks whether
 * the user may create files in a directory; GetUserConfigDirectory gives
 * the user's own settings directory for the program, created as needed, and
 * says which folder could not be made and why; SettingsInUserFolderOnly tells a
 * build that keeps settings nowhere else (GEMLIFT_SETTINGS_IN_USER_FOLDER, the
 * Debian package). The records subsystem uses them when the program's
 * directory is not the user's to write (a system-wide install).
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/api.h"
#include "platform/kernel/profile_file.h"

#ifndef GEMLIFT_SETTINGS_IN_USER_FOLDER
#define GEMLIFT_SETTINGS_IN_USER_FOLDER 0
#endif

namespace {

bool g_userFolderOnly = GEMLIFT_SETTINGS_IN_USER_FOLDER != 0;

/* mkdir -p, private to the user as XDG base directories are to be. A failure
   names the folder that could not be made. */
bool make_directories(const std::string &path)
{
    auto refuse = [](const std::string &folder, const char *why) {
        plat::profile::note_failure("The folder " + folder + " could not be made: " + why);
        return false;
    };
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return refuse(part, std::strerror(errno));
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuse(path, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return refuse(path, "A file of that name is in the way");
    return true;
}

std::string home_directory()
{
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    if (const struct passwd *pw = ::getpwuid(::getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

} // namespace

BOOL CanWriteDirectory(LPCSTR directory)
{
    if (directory == nullptr || directory[0] == '\0') return FALSE;
    struct stat st {};
    if (::stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
    /* The effective user's rights, read-only mounts included. */
    return ::faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) == 0 ? TRUE : FALSE;
}

int GetUserConfigDirectory(LPSTR buffer, int size)
{
    /* A relative $XDG_CONFIG_HOME is ignored, as XDG base directories are. */
    std::string base;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home = home_directory();
        if (home.empty()) {
            plat::profile::note_failure("The player's folder is unknown: HOME is not an absolute path");
            return 0;
        }
        base = home + (home.back() == '/' ? "" : "/") + ".config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string dir = base + "/gemlift";
    if (!make_directories(dir)) return 0;
    dir += '/';
    if (buffer != nullptr && size > 0) {
        size_t n = dir.size() < size_t(size) ? dir.size() : size_t(size) - 1;
        std::memcpy(buffer, dir.data(), n);
        buffer[n] = '\0';
    }
    return int(dir.size());
}

BOOL SettingsInUserFolderOnly(void) { return g_userFolderOnly ? TRUE : FALSE; }

namespace plat::profile {

void set_settings_in_user_folder_only(bool only) { g_userFolderOnly = only; }

} // namespace plat::profile
