/*
 * DESCRIPTION: Private profile files: GetPrivateProfileString and
 * WritePrivateProfileString on Windows profile (INI) text, and the text rules
 * they share (profile.h). Readers read the file afresh at every call. A write
 * never leaves a half-written file: the new text goes to a temporary file in the
 * same directory, is flushed to the disk, and is renamed over the old one, all
 * under the settings file's lock (profile_lock.cpp) so concurrent writers of
 * different keys lose nothing.
 */
#include "platform/kernel/profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/api.h"

namespace plat::profile {

/* ------------------------------------------------------------------------ */
/* Module Internal Functions: lines                                         */
/* ------------------------------------------------------------------------ */

namespace {

/* One line of the text: [begin, end) is its content without the line end;
   next is where the following line starts. */
struct Line {
    size_t begin = 0, end = 0, next = 0;
    bool crlf = false;
};

std::vector<Line> split_lines(std::string_view text)
{
    std::vector<Line> lines;
    size_t pos = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        Line line;
        line.begin = pos;
        if (nl == std::string_view::npos) {
            line.end = line.next = text.size();
        } else {
            line.end = nl;
            line.next = nl + 1;
        }
        if (line.end > line.begin && text[line.end - 1] == '\r' && nl != std::string_view::npos) {
            --line.end;
            line.crlf = true;
        }
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind kind = LineKind::Other;
    std::string_view name;  /* section or key name, trimmed */
    size_t valueBegin = 0;  /* key lines: offset of the value in the text */
};

Parsed parse(std::string_view text, const Line &line)
{
    Parsed p;
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    std::string_view lead = content;
    while (!lead.empty() && is_blank(lead.front())) lead.remove_prefix(1);
    if (lead.empty() || lead.front() == ';') return p;
    if (lead.front() == '[') {
        size_t close = lead.find(']');
        if (close == std::string_view::npos) return p;
        p.kind = LineKind::Section;
        p.name = trim(lead.substr(1, close - 1));
        return p;
    }
    size_t eq = content.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = LineKind::Key;
    p.name = trim(content.substr(0, eq));
    p.valueBegin = line.begin + eq + 1;
    return p;
}

/* Where the reader finds key: the index of its line, or of the section that
   would take it. */
struct Place {
    long keyLine = -1;      /* the line holding the key */
    long lastInSection = -1; /* the first matching section's last non-blank line */
};

Place locate(std::string_view text, const std::vector<Line> &lines, std::string_view section,
             std::string_view key)
{
    Place place;
    bool inside = false;
    bool firstSection = false; /* inside the first matching section */
    bool seenSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        Parsed p = parse(text, lines[i]);
        if (p.kind == LineKind::Section) {
            inside = same_name(p.name, section);
            firstSection = inside && !seenSection;
            if (inside) {
                if (!seenSection) place.lastInSection = long(i);
                seenSection = true;
            }
            continue;
        }
        if (!inside) continue;
        if (firstSection && !trim(text.substr(lines[i].begin, lines[i].end - lines[i].begin)).empty())
            place.lastInSection = long(i);
        if (p.kind == LineKind::Key && same_name(p.name, key)) {
            place.keyLine = long(i);
            return place;
        }
    }
    return place;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition: text                                        */
/* ------------------------------------------------------------------------ */

std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key)
{
    std::vector<Line> lines = split_lines(text);
    Place place = locate(text, lines, section, key);
    if (place.keyLine < 0) return std::nullopt;
    const Line &line = lines[size_t(place.keyLine)];
    Parsed p = parse(text, line);
    return std::string(text.substr(p.valueBegin, line.end - p.valueBegin));
}

std::string set_value(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value)
{
    std::vector<Line> lines = split_lines(text);
    Place place = locate(text, lines, section, key);
    std::string out;
    out.reserve(text.size() + key.size() + value.size() + section.size() + 8);

    if (place.keyLine >= 0) {
        const Line &line = lines[size_t(place.keyLine)];
        Parsed p = parse(text, line);
        out.append(text.substr(0, p.valueBegin));
        out.append(value);
        out.append(text.substr(line.end));
        return out;
    }

    /* New lines follow the text's own line ends. */
    const char *eol = (!lines.empty() && lines.front().crlf) ? "\r\n" : "\n";
    std::string keyLine = std::string(key) + "=" + std::string(value) + eol;

    if (place.lastInSection >= 0) {
        const Line &after = lines[size_t(place.lastInSection)];
        out.append(text.substr(0, after.next));
        if (after.next == text.size() && after.next == after.end) out.append(eol);
        out.append(keyLine);
        out.append(text.substr(after.next));
        return out;
    }

    out.append(text);
    if (!out.empty() && out.back() != '\n') out.append(eol);
    if (!lines.empty()) out.append(eol);
    out.append("[").append(section).append("]").append(eol);
    out.append(keyLine);
    return out;
}

bool writable(std::string_view section, std::string_view key, std::string_view value)
{
    auto breaks = [](std::string_view s) {
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (breaks(section) || breaks(key) || breaks(value)) return false;
    if (trim(section).empty() || section.find_first_of("[]") != std::string_view::npos) return false;
    std::string_view k = trim(key);
    if (k.empty() || k.size() != key.size()) return false;
    if (key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';')
        return false;
    return true;
}

} // namespace plat::profile

/* ------------------------------------------------------------------------ */
/* Module Internal Functions: the file                                      */
/* ------------------------------------------------------------------------ */

namespace {

/* A descriptor closed when it goes out of scope. */
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

enum class ReadResult { Read, Missing, Failed };

/* The whole file. Only an ordinary file is read: a device or a pipe under the
   settings file's name must not hang the reader. */
ReadResult read_whole(const char *path, std::string &out)
{
    out.clear();
    Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadResult::Failed;
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Failed;
        if (n == 0) break;
        out.append(chunk, size_t(n));
    }
    return ReadResult::Read;
}

bool write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

/* A settings file that is a symbolic link is written where the link points,
   so the link stays. */
std::string write_target(const char *fileName)
{
    struct stat st {};
    if (::lstat(fileName, &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = ::realpath(fileName, nullptr);
        if (real != nullptr) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return fileName;
}

/* Replaces the file at path by text so that a crash at any moment leaves either
   the old file or the new one: temporary file beside it, fsync, rename, fsync of
   the directory so the rename itself is on the disk. */
bool replace_file(const std::string &path, const std::string &text, const struct stat *old)
{
    static unsigned serial = 0;
    std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++serial);
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    bool ok = true;
    if (old != nullptr) ok = ::fchmod(fd.get(), old->st_mode & 07777) == 0;
    ok = ok && write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    Fd dir(::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return true;
}

/* Holds the settings file's lock for one write. */
class WriteLock {
public:
    explicit WriteLock(const char *fileName) : fileName_(fileName), held_(LockProfile(fileName)) {}
    ~WriteLock()
    {
        if (held_) UnlockProfile(fileName_);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    const char *fileName_;
    BOOL held_;
};

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition: the platform's face                         */
/* ------------------------------------------------------------------------ */

/* The enumerating forms (a null section or key) are not provided: they answer
   with the default like a missing key. */
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                            int size, LPCSTR fileName)
{
    if (buffer == nullptr || size <= 0) return 0;
    std::string value = defaultValue != nullptr ? defaultValue : "";
    std::string text;
    if (section != nullptr && key != nullptr && fileName != nullptr &&
        read_whole(fileName, text) == ReadResult::Read) {
        if (auto found = plat::profile::find_value(text, section, key)) value = std::move(*found);
    }
    /* A value holding a NUL byte reads as its text up to that byte. */
    size_t length = ::strnlen(value.c_str(), value.size());
    size_t n = length < size_t(size - 1) ? length : size_t(size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return int(n);
}

/* Deleting forms (a null key or value) are not provided: they write nothing and
   answer FALSE. So is a value that would break the line structure (a line
   break), and a file that exists but cannot be read or written: it is never
   replaced by one that lost its other lines. */
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (section == nullptr || key == nullptr || value == nullptr || fileName == nullptr) return FALSE;
    if (!plat::profile::writable(section, key, value)) return FALSE;

    WriteLock lock(fileName);
    std::string path = write_target(fileName);
    std::string text;
    ReadResult read = read_whole(path.c_str(), text);
    if (read == ReadResult::Failed) return FALSE;
    struct stat st {};
    bool exists = read == ReadResult::Read && ::stat(path.c_str(), &st) == 0;
    if (exists && ::access(path.c_str(), W_OK) != 0) return FALSE;

    std::string updated = plat::profile::set_value(text, section, key, value);
    if (exists && updated == text) return TRUE;
    return replace_file(path, updated, exists ? &st : nullptr) ? TRUE : FALSE;
}
