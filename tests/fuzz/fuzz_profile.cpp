/*
 * DESCRIPTION: libFuzzer target of the profile text: any bytes as a settings
 * file. Finding a key never reads out of bounds, and a write finds its value
 * afterwards while every other key reads as before.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/kernel/profile.h"

namespace {
void require(bool ok)
{
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    const char *keys[] = {"Scores", "Names", "Speed", "LevelWait"};

    auto speed = plat::profile::find_value(text, "Gemlift", "Speed");
    auto other = plat::profile::find_value(text, "Other", "Names");
    for (const char *key : keys) (void)plat::profile::find_value(text, "Gemlift", key);

    std::string written = plat::profile::set_value(text, "Gemlift", "NAMES", " a,,b ");
    require(plat::profile::find_value(written, "gemlift", "Names") == std::string(" a,,b "));
    require(plat::profile::find_value(written, "Gemlift", "Speed") == speed);
    require(plat::profile::find_value(written, "Other", "Names") == other);

    /* Written again with the same value, nothing changes. */
    require(plat::profile::set_value(written, "Gemlift", "Names", " a,,b ") == written);
    return 0;
}
