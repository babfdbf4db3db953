/*
 * DESCRIPTION: Tests of the layer's code page (internal/codepage.h): reading the
 * desktop's UTF-8 one character at a time, broken and overlong sequences
 * included; and the Windows-1252 byte of a character and back.
 */
#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace
