/*
 * DESCRIPTION: The profile text itself, apart from any file: finding a key's value
 * and replacing or adding it, as GetPrivateProfileString and
 * WritePrivateProfileString (profile.cpp) do on the file's contents. Defined in
 * profile_text.cpp, separate so the tests and the fuzz targets can drive it
 * without a disk.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat::profile {

/*
 * The format, as read and written here:
 * - Lines end at '\n'; a '\r' before it belongs to the line end (CRLF files).
 *   A UTF-8 byte-order mark before the first line is skipped.
 * - A section line is '[' name ']' (spaces around the name and before '[' are
 *   ignored; text after ']' is ignored). Lines before the first section belong
 *   to no section.
 * - A key line holds '='; the key is the text before the first '=' without the
 *   spaces and tabs around it, the value everything after that '=', exactly as
 *   written: a value keeps its leading and trailing spaces (names do).
 * - Lines starting with ';' are comments; other lines without '=' mean nothing.
 *   Both are kept as they are by a write.
 * - Section and key names match without regard to ASCII letter case. Where a
 *   section or a key occurs more than once, the first occurrence wins.
 */

/* The value of key in section, or nothing when either is missing. */
std::optional<std::string> find_value(std::string_view text, std::string_view section, std::string_view key);

/* text with key's value in section set to value: the line the reader would find
   is rewritten (its own key spelling and line end kept), else the key is added at
   the end of the section, else the section is added at the end of the text.
   Every other line stays as it was. */
std::string set_value(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

/* Whether a section, key and value can be written without changing what other
   lines mean: no line breaks anywhere, no ']' in the section, no '=' in the key,
   a key that does not start a section or comment line. */
bool writable(std::string_view section, std::string_view key, std::string_view value);

} // namespace plat::profile
