/*
 * DESCRIPTION: libFuzzer target of the settings file: any bytes as a settings
 * file on disk (in a scratch folder, on /dev/shm where it exists, so the flush
 * of every write costs nothing), read and written through the real
 * GetPrivateProfileString, WritePrivateProfileString and
 * WritePrivateProfileKeys. A read finds what the text rules find, cut at the
 * buffer size; a write that is allowed lands whole, changes nothing else and
 * leaves no temporary file; one that is refused leaves the file as it was.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/kernel/profile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::require;

std::string g_folder, g_file;

void make_folder()
{
    g_folder = fuzz::scratch_folder("profile");
    g_file = g_folder + "/TOVARIN.INI";
}

std::string file_text()
{
    std::ifstream in(g_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* A read through the platform, checked against the text rules. */
void check_read(std::string_view text, const char *section, const char *key, const char *def, int size)
{
    char buffer[512];
    std::memset(buffer, '#', sizeof buffer);
    int n = GetPrivateProfileString(section, key, def, buffer, size, g_file.c_str());
    auto found = plat::profile::find_value(text, section, key);
    std::string value = found ? *found : std::string(def);
    value = value.substr(0, ::strnlen(value.c_str(), value.size()));
    size_t expected = value.size() < size_t(size - 1) ? value.size() : size_t(size - 1);
    require(n == int(expected));
    require(std::memcmp(buffer, value.data(), expected) == 0 && buffer[expected] == '\0');
    require(buffer[size] == '#'); /* nothing past the buffer given */
}

bool only_the_file()
{
    int entries = 0;
    for (auto &e : std::filesystem::directory_iterator(g_folder)) {
        (void)e;
        ++entries;
    }
    return entries == 1;
}

} // namespace

/* The input: a value (up to the first 0xFF byte, at most 300 bytes), then the
   file's text. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (g_folder.empty()) make_folder();
    if (size > 100000) return 0;
    std::string_view all(reinterpret_cast<const char *>(data), size);
    size_t cut = all.find('\xFF');
    if (cut == std::string_view::npos || cut > 300) cut = 0;
    std::string value(all.substr(0, cut));
    std::string text(all.substr(cut == 0 ? 0 : cut + 1));
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    for (const char *key : {"Scores", "Names", "Speed", "LevelWait"})
        for (int bufferSize : {1, 2, 99, 511}) check_read(text, "Gemlift", key, "dflt", bufferSize);
    check_read(text, "Other", "Names", "", 511);

    const auto speed = plat::profile::find_value(text, "Gemlift", "Speed");
    const auto other = plat::profile::find_value(text, "Other", "Names");
    BOOL written = WritePrivateProfileString("Gemlift", "NAMES", value.c_str(), g_file.c_str());
    /* The platform's face takes a C string: the value ends at its first NUL. */
    std::string cValue = value.substr(0, ::strnlen(value.c_str(), value.size()));
    require((written != FALSE) == plat::profile::writable("Gemlift", "NAMES", cValue));
    std::string after = file_text();
    if (written) {
        require(after == plat::profile::set_value(text, "Gemlift", "NAMES", cValue));
        require(plat::profile::find_value(after, "gemlift", "Names") == cValue);
        require(plat::profile::find_value(after, "Gemlift", "Speed") == speed);
        require(plat::profile::find_value(after, "Other", "Names") == other);
    } else {
        require(after == text);
    }
    require(only_the_file());

    /* Two keys at once land together, or neither. */
    const char *keys[] = {"Scores", "Speed"};
    const char *values[] = {cValue.c_str(), "2"};
    std::string before = file_text();
    BOOL both = WritePrivateProfileKeys("Gemlift", keys, values, 2, g_file.c_str());
    after = file_text();
    if (both) {
        require(plat::profile::find_value(after, "Gemlift", "Scores") == cValue);
        require(plat::profile::find_value(after, "Gemlift", "Speed") == std::string("2"));
    } else {
        require(after == before);
    }
    require(only_the_file());
    return 0;
}
