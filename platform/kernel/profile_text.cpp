/*
 * DESCRIPTION: The text rules of the profile format, apart from any file:
 * walking the text a line at a time, finding a key's value, replacing or adding
 * it, and whether a key and value can be written at all (profile.h). The file
 * I/O around them is profile.cpp.
 */
#include "platform/kernel/profile.h"

#include <optional>
#include <string>
#include <string_view>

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

/* Where the first line starts: after a UTF-8 byte-order mark, if any. */
size_t first_line(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

/* The line that starts at pos, and pos moved to the next one; false at the end
   of the text. The text is walked a line at a time and no table of its lines
   is built, so a reader's time and memory stay those of one pass over it. */
bool next_line(std::string_view text, size_t &pos, Line &line)
{
    if (pos >= text.size()) return false;
    size_t nl = text.find('\n', pos);
    line = Line{};
    line.begin = pos;
    if (nl == std::string_view::npos) {
        line.end = line.next = text.size();
    } else {
        line.end = nl;
        line.next = nl + 1;
        if (line.end > line.begin && text[line.end - 1] == '\r') {
            --line.end;
            line.crlf = true;
        }
    }
    pos = line.next;
    return true;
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
    std::string_view name; /* section or key name, trimmed */
    size_t valueBegin = 0; /* key lines: offset of the value in the text */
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

/* Where the reader finds key: its line, or the line after which a new key of
   the section goes. */
struct Place {
    std::optional<Line> keyLine;       /* the line holding the key */
    std::optional<Line> lastInSection; /* the first matching section's last non-blank line */
};

Place locate(std::string_view text, std::string_view section, std::string_view key)
{
    Place place;
    bool inside = false;
    bool firstSection = false; /* inside the first matching section */
    bool seenSection = false;
    Line line;
    for (size_t pos = first_line(text); next_line(text, pos, line);) {
        Parsed p = parse(text, line);
        if (p.kind == LineKind::Section) {
            inside = same_name(p.name, section);
            firstSection = inside && !seenSection;
            if (inside) {
                if (!seenSection) place.lastInSection = line;
                seenSection = true;
            }
            continue;
        }
        if (!inside) continue;
        if (firstSection && !trim(text.substr(line.begin, line.end - line.begin)).empty()) place.lastInSection = line;
        if (p.kind == LineKind::Key && same_name(p.name, key)) {
            place.keyLine = line;
            return place;
        }
    }
    return place;
}

} // namespace

/* ------------------------------------------------------------------------ */
/* Module Functions Definition: text                                        */
/* ------------------------------------------------------------------------ */

std::optional<std::string> find_value(std::string_view text, std::string_view section, std::string_view key)
{
    Place place = locate(text, section, key);
    if (!place.keyLine) return std::nullopt;
    const Line &line = *place.keyLine;
    Parsed p = parse(text, line);
    return std::string(text.substr(p.valueBegin, line.end - p.valueBegin));
}

std::string set_value(std::string_view text, std::string_view section, std::string_view key, std::string_view value)
{
    Place place = locate(text, section, key);
    std::string out;
    out.reserve(text.size() + key.size() + value.size() + section.size() + 8);

    if (place.keyLine) {
        const Line &line = *place.keyLine;
        Parsed p = parse(text, line);
        out.append(text.substr(0, p.valueBegin));
        out.append(value);
        out.append(text.substr(line.end));
        return out;
    }

    /* New lines follow the text's own line ends, as its first line has them. */
    Line first;
    size_t start = first_line(text);
    const bool hasLines = next_line(text, start, first);
    const char *eol = (hasLines && first.crlf) ? "\r\n" : "\n";
    std::string keyLine = std::string(key) + "=" + std::string(value) + eol;

    if (place.lastInSection) {
        const Line &after = *place.lastInSection;
        out.append(text.substr(0, after.next));
        if (after.next == text.size() && after.next == after.end) out.append(eol);
        out.append(keyLine);
        out.append(text.substr(after.next));
        return out;
    }

    out.append(text);
    if (!out.empty() && out.back() != '\n') out.append(eol);
    if (hasLines) out.append(eol);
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
    if (key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';') return false;
    return true;
}

} // namespace plat::profile
