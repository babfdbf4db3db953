/*
 * DESCRIPTION: libFuzzer target of a recording's reader: any bytes as a
 * recording file (in a scratch folder, on /dev/shm where it exists), read a
 * step at a time as a replay reads it, until its end or the line it refuses.
 * No step holds more events than a moment may, the game time never passes the
 * longest game, and every line of input read is written back by the recorder
 * as a line that reads as the same input.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/user/recording_lines.h"
#include "platform/user/recording_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::require;

std::string g_folder, g_file;

void make_folder()
{
    g_folder = fuzz::scratch_folder("recording");
    g_file = g_folder + "/game.rec";
}

bool same(const plat::Event &a, const plat::Event &b)
{
    return a.kind == b.kind && a.window == b.window && a.x == b.x && a.y == b.y && a.button == b.button &&
           a.key == b.key && a.mods == b.mods && a.text == b.text;
}

/* An event read is what the recorder writes again, and that reads as it. */
void check_written_back(const plat::recording::Recorded &r)
{
    using namespace plat::recording;
    plat::Event e;
    if (!to_native(r, e)) return; /* a window this run has not made */
    const std::string text = event_line(e);
    require(!text.empty());
    Line again;
    std::string why;
    require(parse_line(text, again, why) && again.kind == Line::Kind::Event);
    plat::Event back;
    require(to_native(again.event, back) && same(back, e));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace plat::recording;
    if (g_folder.empty()) {
        make_folder();
        /* Windows 1 to 3 of a run, as the layer numbers them. */
        for (plat::NativeId id : {plat::NativeId(101), plat::NativeId(102), plat::NativeId(103)}) window_created(id);
    }
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    try {
        Reader reader;
        reader.open(g_file);
        while (const Step *step = reader.peek()) {
            require(step->events.size() <= events_allowed(step->delta));
            require(reader.game_time() <= kMaxGameUs);
            for (const Recorded &r : step->events) check_written_back(r);
            reader.pop();
        }
        require(reader.ended());
    } catch (const Failed &failed) {
        require(failed.line >= 0 && !failed.why.empty());
    }
    return 0;
}
