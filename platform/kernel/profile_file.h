/*
 * DESCRIPTION: What the settings file's reader and writer (profile.cpp) and its
 * lock (profile_lock.cpp) share: which file a settings name stands for (links
 * are followed only when they belong to the running user), the temporary files
 * a writer makes beside it and their removal when a writer died, the reason of
 * the last failure, and the lock's wait, which tests may shorten.
 */
#pragma once

#include <chrono>
#include <string>

namespace plat::profile {

/* The file a settings name stands for: the name itself, or, where it is a
   symbolic link, the file the chain of links ends at, as long as every link of
   the chain belongs to the running user (the rule Linux's protected_symlinks
   applies in shared folders). A name that does not exist yet stands for itself.
   Failed, with err set, for a chain too long or a name that cannot be looked at. */
enum class Resolved { File, ForeignLink, Failed };
Resolved resolve(const std::string &name, std::string &file, int &err);

/* The folder part of a path: "." for a bare name, "/" for the root's files. */
std::string folder_of(const std::string &path);
std::string base_of(const std::string &path);

/* The temporary file of a write to file is file + kTemporaryMark + six random
   characters, in the same folder, so the rename that ends the write stays on one
   file system. */
inline constexpr const char *kTemporaryMark = ".tmp-";

/* Removes the temporary files of file that writers killed before their rename
   left behind, and the lock file and temporary files of earlier versions of the
   program. Called with the settings lock held: only a holder of the lock makes
   temporary files, so any that exist belong to no live writer. */
void remove_stale_temporaries(const std::string &file);

/* Remembers why the last lock or write failed, for GetProfileErrorText. */
void note_failure(const std::string &reason);
void note_failure_errno(int err);

/* Whether the settings live only in the user's folder (SettingsInUserFolderOnly):
   the build's choice, which tests may change. */
void set_settings_in_user_folder_only(bool only);

/* How long LockProfile waits for a lock another process holds (about two
   seconds unless a test sets less). */
void set_lock_wait(std::chrono::milliseconds wait);
std::chrono::milliseconds lock_wait();

} // namespace plat::profile
