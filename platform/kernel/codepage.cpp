/*
 * DESCRIPTION: The code page of the layer (internal/codepage.h): Windows-1252
 * and its characters, and the one UTF-8 reader, used where text arrives from the
 * desktop.
 */
#include "platform/internal/codepage.h"

namespace plat::cp {

namespace {

/* The characters of the bytes 0x80 to 0x9F; 0 where the code page has none. */
constexpr uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

uint32_t utf8_decode(std::string_view s, size_t &length)
{
    length = 1;
    if (s.empty()) return kNotUtf8;
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return c;
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) return kNotUtf8; /* a continuation byte or 0xF8..0xFF */
    uint32_t cp = c & (0x3Fu >> extra);
    for (int i = 1; i <= extra; ++i) {
        if (size_t(i) >= s.size() || (static_cast<unsigned char>(s[size_t(i)]) & 0xC0) != 0x80) {
            length = size_t(i);
            return kNotUtf8;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[size_t(i)]) & 0x3Fu);
    }
    length = size_t(extra) + 1;
    static constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotUtf8;
    return cp;
}

int cp1252_of(uint32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == codePoint) return 0x80 + i;
    return -1;
}

uint32_t unicode_of(unsigned char byte)
{
    if (byte < 0x80 || byte >= 0xA0) return byte;
    uint32_t cp = kHigh[byte - 0x80];
    return cp != 0 ? cp : 0xFFFD;
}

std::string utf8_of(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size());
    for (char c : cp1252) {
        const uint32_t u = unicode_of(static_cast<unsigned char>(c));
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | (u >> 6));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

} // namespace plat::cp
