#pragma once

// Finding how long a track plays: its code runs on NsfMachine for a horizon
// of music, and the stream of writes to the sound registers, play call by
// play call, shows where it repeats for good (a loop) or where it falls
// silent for good. Plain C++, run inside the sandboxed helper.

#include "detect/nsfmachine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chiplore::detect {

enum class Found { Loop, Silence, None };

// "loop", "silence", "none".
const char* FoundName(Found found);

// The cycle budgets: what init may take, what one play call may take, and
// how much time a track may use beyond what the console itself has.
inline constexpr uint64_t InitCycleBudget = 30000000;
inline constexpr uint64_t PlayCycleBudget = 1000000;

struct FindOptions {
    int64_t horizonMs = 600000;  // how much music is listened to
    uint64_t initCycles = InitCycleBudget;
    uint64_t playCycles = PlayCycleBudget;
};
// The longest horizon, and the most play calls a track is listened to for
// (the bound on a track's memory).
inline constexpr int64_t MaxHorizonMs = 4LL * 3600 * 1000;
inline constexpr int64_t MaxPlayCalls = 2000000;

struct Finding {
    Found found = Found::None;
    // In play calls: where the loop begins and how long it is, or where the
    // tune falls silent.
    int64_t introCalls = -1, loopCalls = -1, endCalls = -1;
    // The same in milliseconds, -1 where it does not apply.
    int64_t introMs = -1, loopMs = -1, endMs = -1;
    std::string reason;     // for None: why
    int64_t playCalls = 0;  // how many were run
    uint64_t cycles = 0;    // the processor cycles they took
};

// The time of a number of play calls, in milliseconds (rounded).
int64_t CallsToMs(int64_t calls, uint32_t speedUs);

// Finds the length of a song (counted from 1).
Finding FindLength(const TuneImage& tune, int song, const FindOptions& options);

// The loop in a stream of per-call values: the first call from which it
// repeats with the smallest period, seen at least twice over; false when
// it does not.
bool FindLoop(const std::vector<uint64_t>& calls, int64_t& start, int64_t& period);

}  // namespace chiplore::detect
