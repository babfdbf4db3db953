/*
 * DESCRIPTION: The layer's one code page, Windows-1252, and the one reader of
 * UTF-8, the encoding of the text the desktop delivers: every string of the
 * platform (window texts, edit fields, settings) is Windows-1252 bytes, and text
 * typed on the desktop is converted to it as it arrives, and the settings file
 * holds the same bytes. Shared by the message queue and the headless run
 * (headless.cpp); defined in kernel/codepage.cpp.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::cp {

/* What utf8_decode gives for bytes that are not a character of UTF-8. */
constexpr uint32_t kNotUtf8 = 0xFFFFFFFFu;

/* The first character of s (not empty): its code point, and in length the bytes
   it takes. A sequence that is cut short, overlong, a surrogate or past U+10FFFF
   gives kNotUtf8, with length the bytes up to where it went wrong (at least 1),
   so a reader that steps on by length never reads past s and never loses the
   character that follows. */
uint32_t utf8_decode(std::string_view s, size_t &length);

/* The Windows-1252 byte of a character, or -1 where the code page has none (the
   C1 controls and the five bytes the code page leaves undefined included). */
int cp1252_of(uint32_t codePoint);

/* The character of a Windows-1252 byte; 0xFFFD for the five undefined bytes. */
uint32_t unicode_of(unsigned char byte);

/* Windows-1252 text as UTF-8, for a desktop that reads it so. */
std::string utf8_of(std::string_view cp1252);

} // namespace plat::cp
