/*
 * DESCRIPTION: The reader of a recording (recording_reader.h): a line at a
 * time from a regular file, each line's place in the chain of hashes checked
 * when a check or the end vouches for it, a moment's events gathered under its
 * wait, and the limits of play applied as the lines come, so that no file,
 * however made, holds more than a line and a moment's events in memory or
 * plays for longer than its game time.
 */
#include "platform/user/recording_reader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::recording {

/* ------------------------------------------------------------------------ */
/* Module Internal Functions                                                */
/* ------------------------------------------------------------------------ */

namespace {

std::string seconds_of(uint64_t us) { return std::to_string(us / 1000000) + " s"; }

} // namespace

// True for a line, even an empty one; false only when the file ends with no byte left over. A last
// line without its newline still gives true, with hadEnd false, so that the caller can name it as
// cut short.
bool Reader::raw_line(std::string &text, bool &hadEnd)
{
    text.clear();
    hadEnd = false;
    int c;
    std::FILE *f = in_.get();
    while ((c = std::getc(f)) != EOF) {
        ++bytes_;
        if (c == '\n') {
            hadEnd = true;
            return true;
        }
        /* Past the longest line: the rest is not kept, and the line refused. */
        if (text.size() <= kMaxLine) text += char(c);
        // The size open() saw is not relied on alone, as the file may grow while it is read. The
        // byte just kept makes text non-empty, so this returns true and next_line() refuses the
        // file by bytes_.
        if (bytes_ > kMaxFileBytes) break;
    }
    // getc() gives EOF for a read error too; without this test a failing disk would look like a
    // recording that stops early. number_ still counts the lines before this one, hence the + 1.
    if (std::ferror(f)) fail(number_ + 1, std::string("cannot read the recording: ") + std::strerror(errno));
    return !text.empty();
}

bool Reader::next_line(Line &line)
{
    bool hadEnd = false;
    if (!raw_line(text_, hadEnd)) return false;
    ++number_;
    if (bytes_ > kMaxFileBytes)
        fail(number_, "the recording is longer than any game makes (" + std::to_string(kMaxFileBytes >> 20) + " MiB)");
    // Only a settings line may pass 4096 bytes. raw_line() keeps one byte more than kMaxLine,
    // which is how a line over the limit shows here.
    if (text_.size() > kMaxLine || (text_.size() > kMaxShortLine && text_.compare(0, 9, "settings ") != 0))
        fail(number_, "longer than any line of a recording");
    if (ended_) fail(number_, "a line after the end");
    if (!hadEnd) fail(number_, "the line is cut short (it has no end of line)");
    const uint64_t before = chain_;
    chain_ = chained(chain_, text_);
    std::string why;
    if (!parse_line(text_, line, why)) fail(number_, why);
    if (line.kind == Line::Kind::Program) fail(number_, "the program's version belongs on the second line");
    if (line.kind == Line::Kind::Check || line.kind == Line::Kind::End) {
        if (line.chain != before)
            fail(number_, "lines " + std::to_string(vouchedUpTo_ + 1) + " to " + std::to_string(number_) +
                              " are not as the game wrote them: the recording was changed or damaged");
        vouchedUpTo_ = number_;
    }
    if (line.kind == Line::Kind::End) ended_ = true;
    return true;
}

void Reader::open(const std::string &path)
{
    /* Without waiting: a pipe with no writer, or a device, is refused, not read. */
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail(0, std::string("cannot open it: ") + std::strerror(errno));
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the answer is about the very file that
    // will be read. Until fdopen() succeeds nothing owns fd, so each refusal closes it first;
    // fail() does not return.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(0, "it is not a regular file (a folder, a pipe or a device): a recording is a file");
    }
    if (uint64_t(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        fail(0, "it is longer than any game makes (" + std::to_string(kMaxFileBytes >> 20) + " MiB)");
    }
    in_.reset(::fdopen(fd, "rb"));
    if (!in_) {
        ::close(fd);
        fail(0, std::string("cannot read it: ") + std::strerror(errno));
    }
    bool hadEnd = false;
    if (!raw_line(text_, hadEnd)) fail(0, "it is empty, not a recording of the game");
    number_ = 1;
    // The version changes nothing in how lines are read here; the player passes it to
    // pictures_hash(), which must hash as the recorder did.
    if (text_ == kFirstLineV1) {
        version_ = 1;
    } else if (text_ == kFirstLine) {
        version_ = 2;
    } else if (text_.size() > std::strlen(kMark) && text_.compare(0, std::strlen(kMark), kMark) == 0 &&
               text_.find_first_not_of("0123456789", std::strlen(kMark)) == std::string::npos) {
        fail(1, "a recording of a later version of the game: this one reads \"" + std::string(kFirstLine) + "\"");
    } else {
        fail(1, std::string("not a recording of the game: its first line is not \"") + kFirstLine + "\"");
    }
    if (!hadEnd) fail(1, "the line is cut short (it has no end of line)");
    chain_ = chained(chain_, text_);
    // The first two lines go through raw_line(), since next_line() refuses a Program line wherever
    // it meets one. They are chained by hand, because the first check covers them too.
    if (!raw_line(text_, hadEnd)) fail(2, "the program's version is missing");
    number_ = 2;
    Line line;
    std::string why;
    if (!parse_line(text_, line, why) || line.kind != Line::Kind::Program) fail(2, "the program's version is missing");
    if (!hadEnd) fail(2, "the line is cut short (it has no end of line)");
    chain_ = chained(chain_, text_);
    program_ = line.text;
    recent_.assign(kMaxMomentsPerTick, 0);
}

// Times never go back, as time_ only grows, so at - oldest cannot wrap. The 65th moment is
// measured against the 1st: 1 ms apart they span 64 ms and pass, 0.8 ms apart they span 51.2 ms,
// less than a tick, and are refused. Late steps are not counted.
void Reader::count_moment(uint64_t at, int line)
{
    /* recent_ holds the times of the last kMaxMomentsPerTick input moments;
       the oldest is the one this moment replaces. */
    const uint64_t oldest = recent_[recentNext_];
    if (momentsSeen_ >= kMaxMomentsPerTick) {
        if (at == oldest)
            fail(line, "the game's clock stands still while input comes (" + std::to_string(kMaxMomentsPerTick) +
                           " moments at one time): not a game played at a real clock");
        if (at - oldest < kTickUs)
            fail(line, "more input moments in one timer tick than a 1000 Hz mouse gives (" +
                           std::to_string(kMaxMomentsPerTick) + " in " + millis(at - oldest) + " ms)");
    }
    recent_[recentNext_] = at;
    recentNext_ = (recentNext_ + 1) % recent_.size();
    ++momentsSeen_;
}

// Builds step_ from one line, or from a check, its wait and the events under it. A moment ends
// only where another kind of line begins, so that line is read ahead into pending_ and starts the
// next step; number_ is still its number then.
void Reader::read_step()
{
    Line line;
    if (havePending_) {
        line = std::move(pending_);
        havePending_ = false;
    } else if (!next_line(line)) {
        if (!ended_)
            fail(number_ + 1, "the recording stops here without its end: it was cut short, or the game was "
                              "stopped");
        have_ = false;
        return;
    }
    step_ = Step{};
    step_.line = number_;
    using K = Line::Kind;
    if (line.kind == K::Check) {
        step_.checked = true;
        step_.checkLine = number_;
        step_.hash = line.hash;
        if (!next_line(line)) {
            if (!ended_)
                fail(number_ + 1,
                     "the recording stops here without its end: it was cut short, or the game was stopped");
            fail(step_.checkLine + 1, "a check belongs before a wait");
        }
        if (line.kind != K::Moment) fail(step_.checkLine + 1, "a check belongs before a wait");
        // The check and its wait become one step, named by the wait's line; checkLine keeps the
        // other for a mismatch of the pictures.
        step_.line = number_;
    }
    switch (line.kind) {
    case K::Clock: step_.kind = Step::Kind::Clock; break;
    case K::Settings: step_.kind = Step::Kind::Settings; break;
    case K::Refused: step_.kind = Step::Kind::Refused; break;
    case K::Area: step_.kind = Step::Kind::Area; break;
    case K::End: step_.kind = Step::Kind::End; break;
    case K::Moment:
    case K::Late: {
        step_.kind = line.kind == K::Moment ? Step::Kind::Moment : Step::Kind::Late;
        // delta is tested alone first, so that the sum cannot overflow: time_ never exceeds
        // kMaxGameUs either.
        if (line.delta > kMaxGameUs || time_ + line.delta > kMaxGameUs)
            fail(number_, "the game would last longer than any recording may (" + seconds_of(kMaxGameUs) + ")");
        time_ += line.delta;
        break;
    }
    case K::Event: fail(number_, "an event without the wait before it");
    case K::Program:
    case K::Check: fail(number_, "a check belongs before a wait");
    }
    step_.delta = line.delta;
    step_.late = line.late;
    step_.number = line.number;
    step_.area = line.area;
    step_.text = std::move(line.text);
    step_.how = line.how;
    have_ = true;
    if (step_.kind != Step::Kind::Moment) return;

    /* The moment's events, up to the first line that is not one. */
    const int waitLine = number_;
    // Taken now, because the loop reads the next lines into the same line. A wait of 16.667 ms
    // allows 64 + 2 * 16 = 96 events.
    const size_t allowed = events_allowed(line.delta);
    bool notMoves = false;
    while (next_line(line)) {
        if (line.kind != K::Event) {
            pending_ = std::move(line);
            havePending_ = true;
            break;
        }
        if (step_.events.size() >= allowed)
            fail(number_, "more input at one moment than a mouse and a keyboard give in the " + millis(step_.delta) +
                              " ms before it");
        notMoves = notMoves || line.event.event.kind != EventKind::MouseMove;
        step_.events.push_back(std::move(line.event));
    }
    // Nothing pending means the file ran out among the events. A moment is thus handed out only
    // once the line after it has been read and parsed.
    if (!havePending_ && !ended_)
        fail(number_ + 1, "the recording stops here without its end: it was cut short, or the game was stopped");
    if (step_.events.empty()) fail(waitLine, "a wait without the input of its moment");
    count_moment(time_, waitLine);
    /* The recorder checks the pictures before every moment a second after the
       last check, and before every event but a move. */
    if (!step_.checked && (notMoves || time_ - lastCheck_ >= kCheckEveryUs))
        fail(waitLine, "the check of the pictures before this moment is missing: the recording was changed");
    // With the last check at 5 s, a moment of moves alone at 5.9 s needs none, but one at 6 s
    // does. lastCheck_ starts at 0, so the first second is measured from the start of the game.
    if (step_.checked) lastCheck_ = time_;
}

// Asking again without pop() gives the same step. The pointer is to step_, which the next read
// overwrites, so it must not be used past the next peek() after a pop(). ended_ alone does not
// stop the reading: the end may have been read ahead while gathering a moment's events, and still
// waits in pending_ to be handed out.
const Step *Reader::peek()
{
    if (!have_ && !(ended_ && !havePending_)) read_step();
    return have_ ? &step_ : nullptr;
}

} // namespace plat::recording
