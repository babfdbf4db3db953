/*
 * DESCRIPTION: Tests of the layer's code page (internal/codepage.h): reading the
 * desktop's UTF-8 one character at a time, broken and overlong sequences
 * included; the Windows-1252 byte of a character and back; and every byte and
 * every character of the Basic Multilingual Plane against the C library's own
 * converter.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/api.h"
#include "platform/internal/codepage.h"

using namespace plat::cp;

namespace {

TEST(CodePage, Utf8IsReadACharacterAtATime)
{
    struct Case {
        const char *what;
        std::string text;
        uint32_t codePoint;
        size_t length;
    } cases[] = {
        {"ASCII", "A", 'A', 1},
        {"two bytes",
         "\xC3\xAB"
         "x",
         0xEB, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x92\x8E", 0x1F48E, 4},
        {"a lone continuation byte",
         "\x80"
         "A",
         kNotUtf8, 1},
        {"cut short at the end", "\xE2\x82", kNotUtf8, 2},
        {"cut short by the next character",
         "\xC3"
         "A",
         kNotUtf8, 1},
        {"overlong", "\xC0\xAF", kNotUtf8, 2},
        {"overlong in three bytes", "\xE0\x80\xAF", kNotUtf8, 3},
        {"a surrogate", "\xED\xA0\x80", kNotUtf8, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kNotUtf8, 4},
        {"no lead byte of UTF-8", "\xFF", kNotUtf8, 1},
    };
    for (const Case &c : cases) {
        size_t length = 0;
        EXPECT_EQ(utf8_decode(c.text, length), c.codePoint) << c.what;
        EXPECT_EQ(length, c.length) << c.what;
    }
}

TEST(CodePage, CharactersHaveTheirWindows1252Bytes)
{
    struct Case {
        uint32_t codePoint;
        int byte;
    } cases[] = {
        {'A', 'A'},     {0xEB, 0xEB},   {0xA0, 0xA0}, {0xFF, 0xFF}, {0x20AC, 0x80}, {0x201A, 0x82}, {0x2122, 0x99},
        {0x0178, 0x9F}, {0x0152, 0x8C}, {0x6F22, -1}, {0x0081, -1}, {0x009F, -1},   {0x0100, -1},   {0x1F48E, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cp1252_of(c.codePoint), c.byte) << std::hex << "U+" << c.codePoint;
        if (c.byte >= 0) {
            EXPECT_EQ(unicode_of(static_cast<unsigned char>(c.byte)), c.codePoint) << c.byte;
        }
    }
    for (unsigned char undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(unicode_of(undefined), 0xFFFDu);
    /* Every byte's character comes back to the byte. */
    for (int b = 0; b < 256; ++b) {
        if (unicode_of(static_cast<unsigned char>(b)) != 0xFFFD) {
            EXPECT_EQ(cp1252_of(unicode_of(static_cast<unsigned char>(b))), b) << b;
        }
    }
}

/* The C library's converter between Windows-1252 and UTF-32: a table of its
   own, written apart from ours, so a byte swapped or lost in either shows. */
class Reference {
public:
    Reference() : decode_(iconv_open("UTF-32LE", "CP1252")), encode_(iconv_open("CP1252", "UTF-32LE")) {}
    ~Reference()
    {
        if (ok()) {
            iconv_close(decode_);
            iconv_close(encode_);
        }
    }
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;
    bool ok() const { return decode_ != iconv_t(-1) && encode_ != iconv_t(-1); }

    /* The character of a byte; none where the code page leaves the byte undefined. */
    std::optional<uint32_t> character(unsigned char byte)
    {
        char in[1] = {char(byte)};
        unsigned char out[4] = {};
        if (!convert(decode_, in, 1, reinterpret_cast<char *>(out), sizeof out, 4)) return std::nullopt;
        return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
    }
    /* The byte of a character; -1 where the code page has none. */
    int byte(uint32_t codePoint)
    {
        char in[4] = {char(codePoint), char(codePoint >> 8), char(codePoint >> 16), char(codePoint >> 24)};
        char out[4] = {};
        if (!convert(encode_, in, sizeof in, out, sizeof out, 1)) return -1;
        return static_cast<unsigned char>(out[0]);
    }

private:
    /* One whole character converted into exactly `want` bytes; false otherwise. */
    static bool convert(iconv_t cd, char *in, size_t inLength, char *out, size_t room, size_t want)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *from = in, *to = out;
        size_t left = inLength;
        return iconv(cd, &from, &left, &to, &room) != size_t(-1) && left == 0 && size_t(to - out) == want;
    }

    iconv_t decode_, encode_;
};

std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", unsigned(v));
    return buf;
}

/* The bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) read
   as U+FFFD, and no character is written as one of them, so text typed or read
   never holds them. */
TEST(CodePage, EveryByteIsTheCharacterTheCLibrarysConverterReadsInIt)
{
    Reference ref;
    ASSERT_TRUE(ref.ok()) << "the C library has no CP1252 converter: " << std::strerror(errno);
    std::string wrong;
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        std::optional<uint32_t> expected = ref.character(static_cast<unsigned char>(b));
        uint32_t got = unicode_of(static_cast<unsigned char>(b));
        if (!expected) ++undefined;
        if (got != expected.value_or(0xFFFD))
            wrong += " byte " + hex(uint32_t(b)) + ": U+" + hex(got) + ", the C library " +
                     (expected ? "U+" + hex(*expected) : std::string("none")) + ";";
    }
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(undefined, 5) << "the bytes the code page leaves undefined";
}

TEST(CodePage, EveryCharacterHasTheByteTheCLibrarysConverterWritesForIt)
{
    Reference ref;
    ASSERT_TRUE(ref.ok()) << "the C library has no CP1252 converter: " << std::strerror(errno);
    std::string wrong;
    int shown = 0;
    auto check = [&](uint32_t cp) {
        int expected = ref.byte(cp), got = cp1252_of(cp);
        if (got == expected || ++shown > 10) return;
        wrong += " U+" + hex(cp) + ": " + (got < 0 ? std::string("none") : hex(uint32_t(got))) + ", the C library " +
                 (expected < 0 ? std::string("none") : hex(uint32_t(expected))) + ";";
    };
    for (uint32_t cp = 0; cp <= 0xFFFF; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF) check(cp);
    for (uint32_t cp : {0x10000u, 0x1F48Eu, 0x10FFFFu}) check(cp);
    EXPECT_EQ(wrong, "") << shown << " characters differ";
}

} // namespace
