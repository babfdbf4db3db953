/*
 * DESCRIPTION: The recorder (platform/recording.h): writes what the layer takes
 * from the desktop and the disk as it takes it. Every line of input is read
 * back with the player's own parse and the live game is given what that read
 * gives, as a game that records its commands plays the commands it wrote: the
 * live run and its replay take the same input by construction.
 *
 * The file is made as the settings file is (the user's own links followed,
 * another user's refused, a new file made under a name no one else can take
 * and renamed into place), so a link planted in a shared folder is never
 * written through. Lines are flushed at every check, and at least once a
 * second while any wait, so a crash loses at most the last second.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/profile_file.h"
#include "platform/recording.h"
#include "platform/user/recording_lines.h"

namespace plat::recording {

namespace {

/* ------------------------------------------------------------------------ */
/* Types and Structures Definition                                          */
/* ------------------------------------------------------------------------ */

struct Recorder {
    std::FILE *file = nullptr;
    std::string path;
    std::string failure;     /* why a write failed: nothing more is written */
    uint64_t lastMoment = 0; /* of the last line with a moment */
    uint64_t lastCheck = 0;  /* the layer's clock at the last check */
    bool unflushed = false;  /* lines written since the last flush */
    uint64_t flushedAt = 0;  /* the layer's clock at the last flush */
    std::string settings;    /* the settings text as the game last saw or left it */
    bool settingsKnown = false;
    SettingsRead settingsHow = SettingsRead::Missing;
    std::string settingsWhy;
    uint64_t chain = kChainStart;
    long reads = 0; /* reads of the settings file so far */
    long uses = 0;  /* locks and writes of it so far */
    long areas = 0; /* looks at the visible part of the screen so far */
    RECT area{0, 0, 0, 0};
    uint64_t bytes = 0; /* written so far */
    bool noEnd = false; /* the program did not end: no end line */
    /* The times of the last input moments, a ring, as the reader counts them. */
    std::vector<uint64_t> recent = std::vector<uint64_t>(kMaxMomentsPerTick, 0);
    size_t recentNext = 0, moments = 0;

    void fail(const std::string &why)
    {
        if (failure.empty()) failure = why;
    }
    void line(const std::string &text)
    {
        if (file == nullptr || !failure.empty()) return;
        bytes += text.size() + 1;
        if (bytes > kMaxFileBytes) {
            fail("the game went on for longer than a recording holds (" + std::to_string(kMaxFileBytes >> 20) +
                 " MiB)");
            return;
        }
        if (std::fputs(text.c_str(), file) == EOF || std::fputc('\n', file) == EOF)
            fail(std::strerror(errno != 0 ? errno : EIO));
        chain = chained(chain, text);
        unflushed = true;
    }
    void flush(uint64_t clock)
    {
        if (file == nullptr || !unflushed) return;
        if (std::fflush(file) != 0) fail(std::strerror(errno != 0 ? errno : EIO));
        unflushed = false;
        flushedAt = clock;
    }
    /* Before a moment's input: once a second, and before every other event
       than a move, so the last picture before a game's end is checked too. */
    void check_now(uint64_t moment, bool always)
    {
        if (!always && moment - lastCheck < kCheckEveryUs) return;
        lastCheck = moment;
        line("check " + hex(pictures_hash(2)) + " " + hex(chain));
        flush(moment);
    }
};

Recorder g_recorder;

/* Makes the recording's file: a new file in the same folder under a name no
   other writer can take, renamed over path (or the file its owner's links lead
   to), so whatever path named before, only its name is replaced. */
std::FILE *make_file(const std::string &path, std::string &why)
{
    std::string file;
    int err = 0;
    switch (profile::resolve(path, file, err)) {
    case profile::Resolved::File: break;
    case profile::Resolved::ForeignLink: why = "it is a link that belongs to another user"; return nullptr;
    case profile::Resolved::Failed: why = std::strerror(err); return nullptr;
    }
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        return nullptr;
    }
    std::string temp = file + profile::kTemporaryMark + "XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::rename(temp.c_str(), file.c_str()) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return nullptr;
    }
    std::FILE *f = ::fdopen(fd, "w");
    if (f == nullptr) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition                                              */
/* ------------------------------------------------------------------------ */

bool recording() { return g_recorder.file != nullptr; }

bool start_recording(const std::string &path, const std::string &version, std::string &why)
{
    std::FILE *f = make_file(path, why);
    if (f == nullptr) return false;
    g_recorder = Recorder{};
    g_recorder.file = f;
    g_recorder.path = path;
    g_recorder.line(kFirstLine);
    g_recorder.line("program " + quoted(version));
    g_recorder.flush(0);
    if (!g_recorder.failure.empty()) {
        why = g_recorder.failure;
        std::fclose(f);
        g_recorder = Recorder{};
        return false;
    }
    return true;
}

bool finish_recording(std::string &why)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return true;
    if (!r.noEnd) r.line("end " + hex(r.chain));
    if (std::fflush(r.file) != 0 || std::ferror(r.file) != 0) r.fail(std::strerror(errno != 0 ? errno : EIO));
    if (::fsync(::fileno(r.file)) != 0 && errno != EINVAL && errno != EROFS) r.fail(std::strerror(errno));
    if (std::fclose(r.file) != 0) r.fail(std::strerror(errno != 0 ? errno : EIO));
    r.file = nullptr;
    why = r.failure;
    return why.empty();
}

void abandon_recording() { g_recorder.noEnd = true; }

void took_input(uint64_t moment, std::deque<Event> &events)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    std::vector<std::string> lines;
    std::vector<EventKind> kinds;
    for (const Event &e : events)
        if (std::string l = event_line(e); !l.empty()) {
            lines.push_back(std::move(l));
            kinds.push_back(e.kind);
        }
    /* More events than a moment may hold (the program was held while a fast
       mouse moved): of moves in a row the last is what the game takes anyway. */
    const size_t allowed = events_allowed(moment - r.lastMoment);
    if (lines.size() > allowed) {
        size_t kept = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool moveInRun = kinds[i] == EventKind::MouseMove && i + 1 < lines.size() &&
                                   kinds[i + 1] == EventKind::MouseMove &&
                                   lines[i].substr(lines[i].rfind(' ')) == lines[i + 1].substr(lines[i + 1].rfind(' '));
            if (moveInRun) continue;
            if (kept != i) {
                lines[kept] = std::move(lines[i]);
                kinds[kept] = kinds[i];
            }
            ++kept;
        }
        lines.resize(std::min(kept, allowed));
        kinds.resize(lines.size());
    }
    /* What the live game takes is what the lines say, read back. */
    std::deque<Event> taken;
    bool notMoves = false;
    for (const std::string &l : lines) {
        Line parsed;
        std::string why;
        Event e;
        if (parse_line(l, parsed, why) && parsed.kind == Line::Kind::Event && to_native(parsed.event, e)) {
            notMoves = notMoves || e.kind != EventKind::MouseMove;
            taken.push_back(std::move(e));
        } else {
            r.fail("a line the recording cannot hold: " + l);
        }
    }
    events.swap(taken);
    if (events.empty()) return;
    if (moment > kMaxGameUs) r.fail("the game went on for longer than a recording holds (24 hours)");
    r.check_now(moment, notMoves);
    r.line("wait " + millis(moment - r.lastMoment));
    r.lastMoment = moment;
    for (const std::string &l : lines) r.line(l);
    r.recent[r.recentNext] = moment;
    r.recentNext = (r.recentNext + 1) % r.recent.size();
    ++r.moments;
    if (moment - r.flushedAt >= kCheckEveryUs) r.flush(moment);
}

uint64_t input_allowed_at()
{
    /* No more input moments in one timer tick than the reader takes: input
       that comes faster waits for the next. */
    const Recorder &r = g_recorder;
    if (r.file == nullptr || r.moments < kMaxMomentsPerTick) return 0;
    return r.recent[r.recentNext] + kTickUs;
}

void fired_late(uint64_t moment, uint64_t late)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    if (moment > kMaxGameUs) r.fail("the game went on for longer than a recording holds (24 hours)");
    r.line("late " + millis(moment - r.lastMoment) + " " + millis(late));
    r.lastMoment = moment;
}

uint64_t flush_deadline()
{
    const Recorder &r = g_recorder;
    return r.file != nullptr && r.unflushed ? r.flushedAt + kCheckEveryUs : UINT64_MAX;
}

void flush_if_due(uint64_t clock)
{
    if (clock >= flush_deadline()) g_recorder.flush(clock);
}

int64_t recorded_clock(int64_t live)
{
    /* The program's clock is a 32-bit LONG of seconds: the line holds what it gets. */
    const int64_t seconds = int32_t(uint32_t(uint64_t(live)));
    g_recorder.line("clock " + std::to_string(seconds));
    g_recorder.flush(g_recorder.flushedAt);
    return seconds;
}

RECT recorded_area(const RECT &live)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return live;
    ++r.areas;
    auto fit = [](LONG v) { return LONG(std::clamp<LONG>(v, -32768, 32767)); };
    const RECT area{fit(live.left), fit(live.top), fit(live.right), fit(live.bottom)};
    if (area.left != r.area.left || area.top != r.area.top || area.right != r.area.right ||
        area.bottom != r.area.bottom) {
        r.area = area;
        r.line("area " + std::to_string(r.areas) + " " + std::to_string(area.left) + " " + std::to_string(area.top) +
               " " + std::to_string(area.right) + " " + std::to_string(area.bottom));
    }
    return area;
}

void settings_seen(const std::string &text, SettingsRead how, const std::string &why)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    ++r.reads;
    const std::string &kept = how == SettingsRead::Failed ? why : text;
    if (r.settingsKnown && r.settingsHow == how && (how == SettingsRead::Failed ? r.settingsWhy : r.settings) == kept)
        return;
    r.settingsKnown = true;
    r.settingsHow = how;
    (how == SettingsRead::Failed ? r.settingsWhy : r.settings) = kept;
    std::string what = how == SettingsRead::Read      ? quoted(text)
                       : how == SettingsRead::Missing ? std::string("none")
                                                      : "failed " + quoted(why);
    r.line("settings " + std::to_string(r.reads) + " " + what);
}

void settings_written(const std::string &text, bool ok, const std::string &why)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    ++r.uses;
    if (!ok) {
        r.line("refused " + std::to_string(r.uses) + " " + quoted(why));
        return;
    }
    r.settingsKnown = true;
    r.settings = text;
    r.settingsHow = SettingsRead::Read;
}

void settings_locked(bool held, const std::string &why)
{
    Recorder &r = g_recorder;
    if (r.file == nullptr) return;
    ++r.uses;
    if (!held) r.line("refused " + std::to_string(r.uses) + " " + quoted(why));
}

void reset_recorder()
{
    if (g_recorder.file != nullptr) std::fclose(g_recorder.file);
    g_recorder = Recorder{};
}

} // namespace plat::recording
