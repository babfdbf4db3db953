/*
 * DESCRIPTION: The game's random generator written out again, independently of
 * game.cpp, for the tests that check what a seed gives (placements, stars).
 */
#pragma once

#include <cstdint>

namespace testgen {

/* A linear congruential generator: multiplier 214013, increment 2531011, the
   15 bits above the low 16 of the state as each number. */
struct Generator {
    uint32_t state;
    explicit Generator(uint16_t seed) : state(seed) {}
    int next()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

} // namespace testgen
