/*
 * DESCRIPTION: libFuzzer target of the high-score values: any bytes as the
 * Scores and the Names value. Parsing stays inside the text and the table,
 * every name fits its entry and holds no comma, and a table written and read
 * back keeps every name in its place.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "highscor/highscor.h"

namespace {
void require(bool ok)
{
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string first = text.substr(0, text.find('\0'));

    HIGHSCORE table[HIGHSCORES + 1] = {};
    ParseScores(first.c_str(), table);
    ParseNames(first.c_str(), table);
    for (int k = 0; k <= HIGHSCORES; k++) {
        size_t n = strnlen(table[k].name, NAMESIZE);
        require(n < NAMESIZE);
        require(std::strchr(table[k].name, ',') == nullptr);
        for (size_t i = 0; i < n; i++) require((unsigned char)table[k].name[i] >= 0x20);
    }
    require(table[HIGHSCORES].name[0] == '\0' && table[HIGHSCORES].score == 0);

    /* The names joined as the writer joins them read back the same. */
    std::string joined;
    for (int k = 0; k < HIGHSCORES; k++) joined += (k ? "," : "") + std::string(table[k].name);
    HIGHSCORE back[HIGHSCORES + 1] = {};
    ParseNames(joined.c_str(), back);
    for (int k = 0; k < HIGHSCORES; k++) require(std::strcmp(back[k].name, table[k].name) == 0);

    char name[NAMESIZE];
    StoreName(first.c_str(), TYPEDNAMECHARS, name);
    require(strnlen(name, NAMESIZE) < NAMESIZE);
    return 0;
}
