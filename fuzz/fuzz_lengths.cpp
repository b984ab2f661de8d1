// The length finder over arbitrary bytes read as a tune (an NSF, NSF2 or
// NSFe file): the tune's code is untrusted, so every run must end within
// its cycle budgets, and what is found must hold on a second run of the
// same code: a loop repeats from its start to the end of what was heard,
// nothing earlier or shorter does (checked by brute force), and a silence
// is silent to the end with a sound just before it.

#include "fuzzcheck.h"

#include "detect/lengthfinder.h"
#include "detect/nsfmachine.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace chiplore::detect;

namespace {

// Small budgets and about a hundred play calls, so that one input runs in
// milliseconds.
constexpr uint64_t InitCycles = 200000;
constexpr uint64_t PlayCycles = 20000;
constexpr int64_t Calls = 100;
// No instruction takes more than this (7 cycles and a page crossing).
constexpr uint64_t LongestInstruction = 8;

// The earliest call from which the stream repeats, with the smallest
// period that holds from there and is seen at least twice over.
bool SlowLoop(const std::vector<uint64_t>& calls, int64_t& start, int64_t& period)
{
    const int64_t n = int64_t(calls.size());
    for (int64_t s = 0; s < n; ++s) {
        for (int64_t p = 1; s + 2 * p <= n; ++p) {
            bool holds = true;
            for (int64_t i = s; holds && i + p < n; ++i)
                holds = calls[size_t(i)] == calls[size_t(i + p)];
            if (holds) {
                start = s;
                period = p;
                return true;
            }
        }
    }
    return false;
}

void CheckNone(const Finding& finding)
{
    FUZZ_CHECK(finding.found == Found::None);
    FUZZ_CHECK(!finding.reason.empty());
    FUZZ_CHECK(finding.introCalls == -1 && finding.loopCalls == -1 && finding.endCalls == -1);
    FUZZ_CHECK(finding.introMs == -1 && finding.loopMs == -1 && finding.endMs == -1);
}

void CheckSong(const TuneImage& tune, int song, const FindOptions& options)
{
    const Finding finding = FindLength(tune, song, options);
    FUZZ_CHECK(finding.playCalls >= 0 && finding.playCalls <= MaxPlayCalls);

    // The same code again, call by call, with what the finder compares.
    const double clockHz = tune.pal ? 1662607.0 : 1789773.0;
    const uint32_t speedUs = tune.speedUs ? tune.speedUs : 1;
    const double callCycles = clockHz * speedUs / 1e6;
    NsfMachine machine(tune);
    const RunEnd init = machine.Init(song - 1, options.initCycles);
    FUZZ_CHECK(machine.Cycles() <= options.initCycles + LongestInstruction);
    if (init != RunEnd::Returned) {
        CheckNone(finding);
        return;
    }
    machine.Sound().Advance(callCycles, clockHz);
    std::vector<uint64_t> calls;
    std::vector<bool> audible;
    bool stopped = false;
    while (int64_t(calls.size()) < finding.playCalls || (finding.playCalls == 0 && !stopped)) {
        const uint64_t before = machine.Cycles();
        const RunEnd end = machine.PlayCall(options.playCycles);
        FUZZ_CHECK(machine.Cycles() - before <= options.playCycles + LongestInstruction);
        if (end != RunEnd::Returned) {
            stopped = true;
            break;
        }
        const bool sounds = machine.Sound().Audible(tune.chips);
        audible.push_back(sounds);
        calls.push_back((machine.FrameHash() ^ (sounds ? 0x9E3779B97F4A7C15ULL : 0)) * 31
                        + machine.Sound().StateHash(tune.chips));
        machine.Sound().Advance(callCycles, clockHz);
        if (finding.playCalls == 0 && int64_t(calls.size()) > 4 * Calls)
            break;  // the finder stopped on the time its calls took
    }
    if (finding.playCalls == 0) {
        // Stopped early: a call that did not return, or too much time.
        CheckNone(finding);
        return;
    }
    FUZZ_CHECK(!stopped && int64_t(calls.size()) == finding.playCalls);
    FUZZ_CHECK(finding.cycles == machine.Cycles());

    const int64_t n = finding.playCalls;
    int64_t start = -1, period = -1;
    const bool loops = SlowLoop(calls, start, period);
    switch (finding.found) {
    case Found::Loop:
        FUZZ_CHECK(loops && finding.introCalls == start && finding.loopCalls == period);
        FUZZ_CHECK(finding.introCalls >= 0 && finding.loopCalls >= 1);
        FUZZ_CHECK(finding.introCalls + 2 * finding.loopCalls <= n);
        FUZZ_CHECK(finding.endCalls == -1 && finding.endMs == -1);
        FUZZ_CHECK(finding.introMs == CallsToMs(finding.introCalls, speedUs));
        FUZZ_CHECK(finding.loopMs == CallsToMs(finding.loopCalls, speedUs));
        FUZZ_CHECK(finding.introMs + finding.loopMs <= CallsToMs(n, speedUs));
        break;
    case Found::Silence:
        FUZZ_CHECK(finding.endCalls >= 1 && finding.endCalls <= n);
        FUZZ_CHECK(audible[size_t(finding.endCalls - 1)]);
        for (int64_t i = finding.endCalls; i < n; ++i)
            FUZZ_CHECK(!audible[size_t(i)]);
        FUZZ_CHECK(!loops || finding.endCalls <= start);
        FUZZ_CHECK(finding.endMs == CallsToMs(finding.endCalls, speedUs));
        FUZZ_CHECK(finding.introCalls == -1 && finding.loopCalls == -1);
        break;
    case Found::None:
        CheckNone(finding);
        if (loops) {
            // A tune that repeats but never sounds.
            for (int64_t i = 0; i < n; ++i)
                FUZZ_CHECK(!audible[size_t(i)]);
        }
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TuneImage tune;
    std::string reason;
    if (!LoadTune(data, size, tune, reason)) {
        FUZZ_CHECK(!reason.empty());
        return 0;
    }
    FUZZ_CHECK(tune.songs >= 1 && tune.startSong >= 1 && tune.startSong <= tune.songs);
    FUZZ_CHECK(!tune.data.empty() && tune.data.size() <= size);

    FindOptions options;
    options.initCycles = InitCycles;
    options.playCycles = PlayCycles;
    // About a hundred calls, whatever the tune's speed.
    options.horizonMs = std::max<int64_t>(1, int64_t(tune.speedUs) * Calls / 1000);
    CheckSong(tune, tune.startSong, options);
    if (tune.songs > 1)
        CheckSong(tune, tune.startSong % tune.songs + 1, options);
    CheckNone(FindLength(tune, 0, options));
    CheckNone(FindLength(tune, tune.songs + 1, options));
    return 0;
}
