#include "detect/lengthfinder.h"

#include "detect/helpertexts.h"

#include <algorithm>

namespace chiplore::detect {

namespace {

std::string Grouped(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

std::string Clock(int64_t ms)
{
    const int64_t seconds = ms / 1000;
    std::string text = std::to_string(seconds / 60) + ":";
    const int64_t s = seconds % 60;
    text += (s < 10 ? "0" : "") + std::to_string(s);
    return text;
}

std::string Hex(unsigned value, int digits)
{
    static const char* const Digits = "0123456789ABCDEF";
    std::string text(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[size_t(i)] = Digits[value & 15];
    return "$" + text;
}

Finding NoEnd(std::string reason)
{
    Finding finding;
    finding.reason = std::move(reason);
    return finding;
}

}  // namespace

const char* FoundName(Found found)
{
    switch (found) {
    case Found::Loop: return "loop";
    case Found::Silence: return "silence";
    case Found::None: break;
    }
    return "none";
}

int64_t CallsToMs(int64_t calls, uint32_t speedUs)
{
    return (calls * int64_t(speedUs) + 500) / 1000;
}

bool FindLoop(const std::vector<uint64_t>& calls, int64_t& start, int64_t& period)
{
    // For each period the first call from which every call equals the one a
    // period later is found walking back from the end. The loop is the
    // earliest such start, with the smallest period that has it. A period
    // counts only when seen at least twice from its start. A multiple of a
    // period holds from the very same call as long as the stream holds the
    // start and the multiple after it, so it is passed over.
    const int64_t n = int64_t(calls.size());
    int64_t bestStart = n, bestPeriod = 0;
    for (int64_t p = 1; 2 * p <= n; ++p) {
        if (bestPeriod && p % bestPeriod == 0 && bestStart + p <= n)
            continue;
        const int64_t latest = std::min(n - 2 * p, bestPeriod ? bestStart - 1 : n);
        if (latest < 0) {
            if (n - 2 * p < 0)
                break;
            continue;
        }
        int64_t i = n - p - 1;
        const uint64_t* const at = calls.data();
        while (i >= 0 && at[i] == at[i + p])
            --i;
        const int64_t from = i + 1;
        if (from <= latest) {
            bestStart = from;
            bestPeriod = p;
            if (from == 0)
                break;  // nothing starts earlier, and smaller periods were tried
        }
    }
    if (!bestPeriod)
        return false;
    start = bestStart;
    period = bestPeriod;
    return true;
}

Finding FindLength(const TuneImage& tune, int song, const FindOptions& options)
{
    if (song < 1 || song > tune.songs)
        return NoEnd(helper::Fill(helper::NoSong, {std::to_string(song)}));
    const int64_t horizonMs = std::clamp<int64_t>(options.horizonMs, 1, MaxHorizonMs);
    const uint32_t speedUs = std::max<uint32_t>(tune.speedUs, 1);
    const int64_t callCount = std::clamp<int64_t>(horizonMs * 1000 / speedUs, 1, MaxPlayCalls);
    const double clockHz = tune.pal ? 1662607.0 : 1789773.0;
    const double callCycles = clockHz * speedUs / 1e6;
    // A tune may use, all told, as much processor time as the console has.
    const uint64_t trackBudget = uint64_t(double(callCount) * std::max(callCycles, 29780.0));

    NsfMachine machine(tune);
    switch (machine.Init(song - 1, options.initCycles)) {
    case RunEnd::Returned: break;
    case RunEnd::OutOfCycles:
        return NoEnd(helper::Fill(helper::InitTooLong, {Grouped(options.initCycles)}));
    case RunEnd::BadInstruction:
        return NoEnd(helper::Fill(helper::InitBadInstruction,
                                  {Hex(machine.BadOpcode(), 2), Hex(machine.Pc(), 4)}));
    }
    const uint64_t initCycles = machine.Cycles();
    machine.Sound().Advance(callCycles, clockHz);

    // Each call: the hash of its writes, with whether anything sounds after
    // it, so that a note dying away on its own is part of the stream, and
    // what the registers hold after it, so that a note left sounding from
    // before the loop (on a channel the loop's first part does not write)
    // is too.
    std::vector<uint64_t> calls;
    calls.reserve(size_t(callCount));
    std::vector<bool> audible;
    audible.reserve(size_t(callCount));
    Finding result;
    for (int64_t k = 0; k < callCount; ++k) {
        const RunEnd end = machine.PlayCall(options.playCycles);
        if (end == RunEnd::OutOfCycles)
            return NoEnd(helper::Fill(helper::PlayTooLong,
                                      {Grouped(uint64_t(k + 1)), Grouped(options.playCycles)}));
        if (end == RunEnd::BadInstruction)
            return NoEnd(helper::Fill(
                helper::PlayBadInstruction,
                {Grouped(uint64_t(k + 1)), Hex(machine.BadOpcode(), 2), Hex(machine.Pc(), 4)}));
        if (machine.Cycles() - initCycles > trackBudget)
            return NoEnd(helper::OverBudget);
        const bool sounds = machine.Sound().Audible(tune.chips);
        audible.push_back(sounds);
        calls.push_back((machine.FrameHash() ^ (sounds ? 0x9E3779B97F4A7C15ULL : 0)) * 31
                        + machine.Sound().StateHash(tune.chips));
        machine.Sound().Advance(callCycles, clockHz);
    }
    result.playCalls = callCount;
    result.cycles = machine.Cycles();

    int64_t silentFrom = callCount;
    while (silentFrom > 0 && !audible[size_t(silentFrom - 1)])
        --silentFrom;
    if (silentFrom == 0) {
        result.reason = helper::NoSound;
        return result;
    }
    const auto silence = [&]() {
        result.found = Found::Silence;
        result.endCalls = silentFrom;
        result.endMs = CallsToMs(silentFrom, speedUs);
        return result;
    };
    int64_t start = 0, period = 0;
    if (FindLoop(calls, start, period)) {
        if (silentFrom <= start)
            return silence();
        result.found = Found::Loop;
        result.introCalls = start;
        result.loopCalls = period;
        result.introMs = CallsToMs(start, speedUs);
        result.loopMs = CallsToMs(period, speedUs);
        return result;
    }
    // Writes that never settle, under a silence that lasts: silent for good.
    const int64_t quiet = CallsToMs(callCount - silentFrom, speedUs);
    if (quiet >= std::min<int64_t>(30000, horizonMs / 3))
        return silence();
    result.reason = helper::Fill(helper::NoEndWithin, {Clock(horizonMs)});
    return result;
}

}  // namespace chiplore::detect
