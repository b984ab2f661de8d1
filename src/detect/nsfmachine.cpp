#include "detect/nsfmachine.h"

#include "detect/helpertexts.h"

#include <algorithm>
#include <cstring>

namespace chiplore::detect {

namespace {

// The cycles each instruction takes before a page crossing or a taken
// branch adds one; the undocumented instructions that real tunes use take
// theirs too.
constexpr uint8_t CycleTable[256] = {
    7, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 0x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 1x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 2x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 3x
    6, 6, 2, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 4x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 5x
    6, 6, 2, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 6x
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 7x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 8x
    2, 6, 2, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 9x
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // Ax
    2, 5, 2, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  // Bx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Cx
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Dx
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // Ex
    2, 5, 2, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // Fx
};

// Length counter loads, by the top five bits of the write.
constexpr uint8_t LengthTable[32] = {10, 254, 20,  2,  40, 4,  80, 6,  160, 8,  60,
                                     10, 14,  12,  26, 14, 12, 16, 24, 18,  48, 20,
                                     96, 22,  192, 24, 72, 26, 16, 28, 32,  30};

// The sample channel's rates, in processor cycles a bit.
constexpr uint16_t DmcRates[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                   190, 160, 142, 128, 106, 84,  72,  54};

// Where the machine's calls return to: no code lives there, so reaching it
// means the routine returned.
constexpr uint16_t ReturnAddress = 0x4100;

constexpr uint64_t HashStart = 0xCBF29CE484222325ULL;
constexpr uint64_t HashPrime = 0x100000001B3ULL;

uint16_t Le16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

uint32_t Le32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

bool AnyBank(const uint8_t* banks)
{
    for (int i = 0; i < 8; ++i)
        if (banks[i])
            return true;
    return false;
}

bool LoadNsfe(const uint8_t* bytes, size_t size, TuneImage& tune, std::string& reason)
{
    bool info = false, data = false;
    uint16_t ntscSpeed = 0, palSpeed = 0;
    size_t at = 4;
    while (at + 8 <= size) {
        const uint32_t length = Le32(bytes + at);
        if (length > size - at - 8) {
            reason = helper::ChunkPastEnd;
            return false;
        }
        const uint8_t* chunk = bytes + at + 8;
        const std::string id(reinterpret_cast<const char*>(bytes + at + 4), 4);
        if (id == "INFO") {
            if (length < 8) {
                reason = helper::InfoTooShort;
                return false;
            }
            tune.load = Le16(chunk);
            tune.init = Le16(chunk + 2);
            tune.play = Le16(chunk + 4);
            tune.pal = (chunk[6] & 0x03) == 0x01;
            tune.chips = chunk[7];
            tune.songs = length > 8 ? chunk[8] : 1;
            tune.startSong = length > 9 ? chunk[9] + 1 : 1;
            info = true;
        } else if (id == "DATA") {
            tune.data.assign(chunk, chunk + length);
            data = true;
        } else if (id == "BANK") {
            std::memcpy(tune.banks, chunk, std::min<size_t>(length, 8));
        } else if (id == "RATE") {
            if (length >= 2)
                ntscSpeed = Le16(chunk);
            if (length >= 4)
                palSpeed = Le16(chunk + 2);
        } else if (id == "NEND") {
            break;
        }
        at += 8 + length;
    }
    if (!info || !data) {
        reason = info ? helper::NoData : helper::NoInfo;
        return false;
    }
    tune.banked = AnyBank(tune.banks);
    const uint16_t speed = tune.pal ? palSpeed : ntscSpeed;
    tune.speedUs = speed ? speed : (tune.pal ? 19997 : 16639);
    return true;
}

}  // namespace

bool LoadTune(const uint8_t* bytes, size_t size, TuneImage& tune, std::string& reason)
{
    tune = TuneImage{};
    if (size >= 4 && std::memcmp(bytes, "NSFE", 4) == 0) {
        if (!LoadNsfe(bytes, size, tune, reason))
            return false;
    } else if (size >= 128 && std::memcmp(bytes, "NESM\x1a", 5) == 0) {
        tune.songs = bytes[6];
        tune.startSong = bytes[7];
        tune.load = Le16(bytes + 8);
        tune.init = Le16(bytes + 10);
        tune.play = Le16(bytes + 12);
        std::memcpy(tune.banks, bytes + 0x70, 8);
        tune.banked = AnyBank(tune.banks);
        tune.pal = (bytes[0x7A] & 0x03) == 0x01;
        tune.chips = bytes[0x7B];
        const uint16_t speed = Le16(bytes + (tune.pal ? 0x78 : 0x6E));
        tune.speedUs = speed ? speed : (tune.pal ? 19997 : 16639);
        // An NSF2 file may name how long its program data is; metadata
        // chunks follow it.
        size_t length = size - 128;
        if (bytes[5] >= 2) {
            const size_t named =
                size_t(bytes[0x7D]) | size_t(bytes[0x7E]) << 8 | size_t(bytes[0x7F]) << 16;
            if (named)
                length = std::min(length, named);
        }
        tune.data.assign(bytes + 128, bytes + 128 + length);
    } else {
        reason = helper::NotNsf;
        return false;
    }
    if (tune.songs < 1) {
        reason = helper::NoSongs;
        return false;
    }
    if (tune.startSong < 1 || tune.startSong > tune.songs)
        tune.startSong = 1;
    if (!tune.banked && tune.load < 0x6000) {
        reason = helper::LoadsLow;
        return false;
    }
    if (tune.data.empty()) {
        reason = helper::NoProgram;
        return false;
    }
    return true;
}

// -- The sound chips' model ------------------------------------------------

namespace {

void WritePulse(SoundModel::Pulse& pulse, int reg, uint8_t value)
{
    pulse.reg[reg] = value;
    switch (reg) {
    case 1: pulse.sweepReload = true; break;
    case 2: pulse.period = (pulse.period & 0x700) | value; break;
    case 3:
        pulse.period = (pulse.period & 0xFF) | (value & 7) << 8;
        if (pulse.enabled)
            pulse.length = LengthTable[value >> 3];
        pulse.envStart = true;
        break;
    default: break;
    }
}

int SweepTarget(const SoundModel::Pulse& pulse, bool first)
{
    const int change = pulse.period >> (pulse.reg[1] & 7);
    if (pulse.reg[1] & 0x08)
        return pulse.period - change - (first ? 1 : 0);
    return pulse.period + change;
}

void ClockEnvelope(bool& start, int& divider, int& decay, uint8_t reg0)
{
    if (start) {
        start = false;
        decay = 15;
        divider = reg0 & 15;
    } else if (divider == 0) {
        divider = reg0 & 15;
        if (decay > 0)
            --decay;
        else if (reg0 & 0x20)
            decay = 15;
    } else {
        --divider;
    }
}

void ClockPulseHalf(SoundModel::Pulse& pulse, bool first, bool sweep)
{
    if (!(pulse.reg[0] & 0x20) && pulse.length > 0)
        --pulse.length;
    if (!sweep)
        return;
    const int target = SweepTarget(pulse, first);
    const bool muted = pulse.period < 8 || target > 0x7FF;
    if (pulse.sweepDivider == 0 && (pulse.reg[1] & 0x80) && (pulse.reg[1] & 7) && !muted)
        pulse.period = std::max(0, target);
    if (pulse.sweepDivider == 0 || pulse.sweepReload) {
        pulse.sweepDivider = (pulse.reg[1] >> 4) & 7;
        pulse.sweepReload = false;
    } else {
        --pulse.sweepDivider;
    }
}

bool PulseAudible(const SoundModel::Pulse& pulse, bool first, bool sweep)
{
    if (!pulse.enabled || pulse.length == 0)
        return false;
    if (sweep && (pulse.period < 8 || SweepTarget(pulse, first) > 0x7FF))
        return false;
    const int volume =
        (pulse.reg[0] & 0x10) ? pulse.reg[0] & 15 : (pulse.envStart ? 15 : pulse.envDecay);
    return volume > 0;
}

}  // namespace

void SoundModel::Write(uint16_t address, uint8_t value, unsigned chips)
{
    if (address >= 0x4000 && address <= 0x4007) {
        WritePulse(pulse[(address >> 2) & 1], address & 3, value);
        return;
    }
    switch (address) {
    case 0x4008: triReg[0] = value; return;
    case 0x400A: triReg[2] = value; return;
    case 0x400B:
        triReg[3] = value;
        if (triEnabled)
            triLength = LengthTable[value >> 3];
        triReload = true;
        return;
    case 0x400C: noiseReg[0] = value; return;
    case 0x400E: noiseReg[2] = value; return;
    case 0x400F:
        noiseReg[3] = value;
        if (noiseEnabled)
            noiseLength = LengthTable[value >> 3];
        noiseEnvStart = true;
        return;
    case 0x4010:
    case 0x4012:
    case 0x4013: dmcReg[address & 3] = value; return;
    case 0x4011: {
        const int level = value & 0x7F;
        if (dmcLevel >= 0 && level != dmcLevel)
            levelChanged = true;
        dmcLevel = level;
        return;
    }
    case 0x4015:
        pulse[0].enabled = value & 0x01;
        pulse[1].enabled = value & 0x02;
        triEnabled = value & 0x04;
        noiseEnabled = value & 0x08;
        for (int i = 0; i < 2; ++i)
            if (!pulse[i].enabled)
                pulse[i].length = 0;
        if (!triEnabled)
            triLength = 0;
        if (!noiseEnabled)
            noiseLength = 0;
        if (!(value & 0x10))
            dmcBytesLeft = 0;
        else if (dmcBytesLeft <= 0)
            dmcBytesLeft = dmcReg[3] * 16 + 1;
        return;
    case 0x4017:
        fiveStep = value & 0x80;
        sequencerCycles = 0;
        quarters = 0;
        return;
    default: break;
    }
    if ((chips & Chip::Mmc5) && address >= 0x5000 && address <= 0x5007) {
        WritePulse(mmc5[(address >> 2) & 1], address & 3, value);
    } else if ((chips & Chip::Mmc5) && address == 0x5015) {
        for (int i = 0; i < 2; ++i) {
            mmc5[i].enabled = value & (1 << i);
            if (!mmc5[i].enabled)
                mmc5[i].length = 0;
        }
    } else if ((chips & Chip::Mmc5) && address == 0x5011) {
        if (mmc5Pcm >= 0 && value != mmc5Pcm)
            levelChanged = true;
        mmc5Pcm = value;
    } else if ((chips & Chip::Fds) && address >= 0x4080 && address <= 0x408F) {
        fds[address - 0x4080] = value;
    } else if ((chips & Chip::N163) && (address & 0xF800) == 0x4800) {
        n163[n163Address & 0x7F] = value;
        if (n163Address & 0x80)
            n163Address = uint8_t(0x80 | ((n163Address + 1) & 0x7F));
    } else if ((chips & Chip::N163) && (address & 0xF800) == 0xF800) {
        n163Address = value;
    } else if ((chips & Chip::Vrc7) && (address & 0xF030) == 0x9010) {
        vrc7Address = value;
    } else if ((chips & Chip::Vrc7) && (address & 0xF030) == 0x9030) {
        vrc7[vrc7Address & 0x3F] = value;
    } else if ((chips & Chip::Vrc6) && (address & 0xF003) == 0x9003 && address < 0xA000) {
        vrc6Halt = value & 1;
    } else if ((chips & Chip::Vrc6) && address >= 0x9000 && address < 0xC000) {
        const int channel = (address >> 12) - 9;
        if ((address & 3) < 3)
            vrc6[channel][address & 3] = value;
    } else if ((chips & Chip::S5b) && (address & 0xE000) == 0xC000) {
        s5bAddress = value;
    } else if ((chips & Chip::S5b) && (address & 0xE000) == 0xE000) {
        s5b[s5bAddress & 0x0F] = value;
    }
}

void SoundModel::Advance(double cycles, double clockHz)
{
    const bool pal = clockHz < 1.7e6;
    // The frame sequencer's quarter frames: envelopes and the triangle's
    // linear counter; every second one also clocks lengths and sweeps.
    const double quarter = (fiveStep ? (pal ? 41566.0 : 37282.0) : (pal ? 33252.0 : 29830.0)) / 4;
    sequencerCycles += cycles;
    while (sequencerCycles >= quarter) {
        sequencerCycles -= quarter;
        for (Pulse* p : {&pulse[0], &pulse[1], &mmc5[0], &mmc5[1]})
            ClockEnvelope(p->envStart, p->envDivider, p->envDecay, p->reg[0]);
        ClockEnvelope(noiseEnvStart, noiseEnvDivider, noiseEnvDecay, noiseReg[0]);
        if (triReload)
            triLinear = triReg[0] & 0x7F;
        else if (triLinear > 0)
            --triLinear;
        if (!(triReg[0] & 0x80))
            triReload = false;
        if (++quarters % 2 == 0) {
            ClockPulseHalf(pulse[0], true, true);
            ClockPulseHalf(pulse[1], false, true);
            ClockPulseHalf(mmc5[0], true, false);
            ClockPulseHalf(mmc5[1], false, false);
            if (!(triReg[0] & 0x80) && triLength > 0)
                --triLength;
            if (!(noiseReg[0] & 0x20) && noiseLength > 0)
                --noiseLength;
        }
    }
    if (dmcBytesLeft > 0) {
        dmcBytesLeft -= cycles / (DmcRates[dmcReg[0] & 15] * 8.0);
        if (dmcBytesLeft <= 0 && (dmcReg[0] & 0x40))
            dmcBytesLeft = dmcReg[3] * 16 + 1;
        dmcBytesLeft = std::max(0.0, dmcBytesLeft);
    }
}

uint64_t SoundModel::StateHash(unsigned chips) const
{
    uint64_t hash = HashStart;
    const auto add = [&hash](const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            hash = (hash ^ bytes[i]) * HashPrime;
    };
    // The 2A03's channels count while they sound: a channel's registers
    // left over from a note that has ended are not heard.
    const uint8_t none[4] = {};
    for (int i = 0; i < 2; ++i)
        add(PulseAudible(pulse[i], i == 0, true) ? pulse[i].reg : none, 4);
    const int linear = triReload ? (triReg[0] & 0x7F) : triLinear;
    const int triPeriod = triReg[2] | (triReg[3] & 7) << 8;
    add(triEnabled && triLength > 0 && linear > 0 && triPeriod >= 2 ? triReg : none, 4);
    const int noiseVolume =
        (noiseReg[0] & 0x10) ? noiseReg[0] & 15 : (noiseEnvStart ? 15 : noiseEnvDecay);
    add(noiseEnabled && noiseLength > 0 && noiseVolume > 0 ? noiseReg : none, 4);
    add(dmcBytesLeft > 0 ? dmcReg : none, 4);
    if (chips & Chip::Vrc6)
        add(&vrc6[0][0], sizeof vrc6);
    if (chips & Chip::Vrc7)
        add(vrc7, sizeof vrc7);
    if (chips & Chip::Fds)
        add(fds, sizeof fds);
    if (chips & Chip::Mmc5) {
        for (int i = 0; i < 2; ++i)
            add(PulseAudible(mmc5[i], i == 0, false) ? mmc5[i].reg : none, 4);
    }
    if (chips & Chip::N163)
        add(n163, sizeof n163);
    if (chips & Chip::S5b)
        add(s5b, sizeof s5b);
    return hash;
}

bool SoundModel::Audible(unsigned chips) const
{
    if (levelChanged)
        return true;
    if (PulseAudible(pulse[0], true, true) || PulseAudible(pulse[1], false, true))
        return true;
    const int linear = triReload ? (triReg[0] & 0x7F) : triLinear;
    const int triPeriod = triReg[2] | (triReg[3] & 7) << 8;
    if (triEnabled && triLength > 0 && linear > 0 && triPeriod >= 2)
        return true;
    const int noiseVolume =
        (noiseReg[0] & 0x10) ? noiseReg[0] & 15 : (noiseEnvStart ? 15 : noiseEnvDecay);
    if (noiseEnabled && noiseLength > 0 && noiseVolume > 0)
        return true;
    if (dmcBytesLeft > 0)
        return true;
    if ((chips & Chip::Mmc5)
        && (PulseAudible(mmc5[0], true, false) || PulseAudible(mmc5[1], false, false)))
        return true;
    if ((chips & Chip::Vrc6) && !vrc6Halt) {
        for (int i = 0; i < 2; ++i)
            if ((vrc6[i][2] & 0x80) && !(vrc6[i][0] & 0x80) && (vrc6[i][0] & 15))
                return true;
        if ((vrc6[2][2] & 0x80) && (vrc6[2][0] & 0x3F))
            return true;
    }
    if (chips & Chip::Vrc7) {
        // A key held down; the release after a key is let go is not timed.
        for (int i = 0; i < 6; ++i)
            if (vrc7[0x20 + i] & 0x10)
                return true;
    }
    if (chips & Chip::Fds) {
        const int frequency = fds[2] | (fds[3] & 15) << 8;
        const bool halted = fds[3] & 0x80;
        const bool writingWave = fds[9] & 0x80;
        // With its envelope on, the gain moves by itself: taken as heard.
        const bool gain = !(fds[0] & 0x80) || (fds[0] & 0x3F);
        if (frequency && !halted && !writingWave && gain)
            return true;
    }
    if (chips & Chip::N163) {
        const int channels = ((n163[0x7F] >> 4) & 7) + 1;
        for (int c = 0; c < channels; ++c) {
            const int base = 0x78 - 8 * c;
            const int frequency = n163[base] | n163[base + 2] << 8 | (n163[base + 4] & 3) << 16;
            if ((n163[base + 7] & 15) && frequency)
                return true;
        }
    }
    if (chips & Chip::S5b) {
        for (int i = 0; i < 3; ++i) {
            const bool tone = !(s5b[7] & (1 << i));
            const bool noise = !(s5b[7] & (8 << i));
            if ((tone || noise) && (s5b[8 + i] & 0x1F))
                return true;
        }
    }
    return false;
}

// -- The machine -------------------------------------------------------------

NsfMachine::NsfMachine(const TuneImage& tune) : m_tune(tune), m_mem(0x10000, 0) {}

void NsfMachine::MapBank(int slot, uint8_t bank)
{
    // slot 0-7: $8000-$FFFF; 8 and 9: $6000 and $7000 (FDS tunes).
    const int at = slot < 8 ? 0x8000 + slot * 0x1000 : 0x6000 + (slot - 8) * 0x1000;
    const long padding = m_tune.load & 0x0FFF;
    const long from = long(bank) * 0x1000 - padding;
    uint8_t* page = &m_mem[size_t(at)];
    std::memset(page, 0, 0x1000);
    const long size = long(m_tune.data.size());
    const long begin = std::max(0L, from), end = std::min(size, from + 0x1000);
    if (begin < end)
        std::memcpy(page + (begin - from), m_tune.data.data() + begin, size_t(end - begin));
}

RunEnd NsfMachine::Init(int song, uint64_t cycleBudget)
{
    std::fill(m_mem.begin(), m_mem.end(), 0);
    if (m_tune.banked) {
        for (int i = 0; i < 8; ++i)
            MapBank(i, m_tune.banks[i]);
        if (m_tune.chips & Chip::Fds) {
            MapBank(8, m_tune.banks[6]);
            MapBank(9, m_tune.banks[7]);
        }
    } else {
        const size_t room = 0x10000 - m_tune.load;
        std::memcpy(&m_mem[m_tune.load], m_tune.data.data(), std::min(room, m_tune.data.size()));
    }
    m_sound = SoundModel{};
    for (uint16_t address = 0x4000; address <= 0x4013; ++address)
        m_sound.Write(address, 0, m_tune.chips);
    m_sound.Write(0x4015, 0x0F, m_tune.chips);
    m_sound.Write(0x4017, 0x40, m_tune.chips);
    m_multiplier[0] = m_multiplier[1] = 0xFF;
    m_a = uint8_t(song);
    m_x = m_tune.pal ? 1 : 0;
    m_y = 0;
    m_s = 0xFF;
    SetStatus(0x24);
    m_bad = false;
    return Call(m_tune.init, cycleBudget);
}

RunEnd NsfMachine::PlayCall(uint64_t cycleBudget)
{
    return Call(m_tune.play, cycleBudget);
}

RunEnd NsfMachine::Call(uint16_t address, uint64_t cycleBudget)
{
    Push(uint8_t((ReturnAddress - 1) >> 8));
    Push(uint8_t((ReturnAddress - 1) & 0xFF));
    m_pc = address;
    m_frameHash = HashStart;
    m_frameWrites = 0;
    m_sound.levelChanged = false;
    const uint64_t limit = m_cycles + cycleBudget;
    while (m_pc != ReturnAddress) {
        if (m_cycles >= limit)
            return RunEnd::OutOfCycles;
        Step();
        if (m_bad)
            return RunEnd::BadInstruction;
    }
    return RunEnd::Returned;
}

inline uint8_t NsfMachine::Read(uint16_t address)
{
    if (address < 0x2000)
        return m_mem[address & 0x7FF];
    if (address >= 0x6000)
        return m_mem[address];
    return ReadIo(address);
}

uint8_t NsfMachine::ReadIo(uint16_t address)
{
    const unsigned chips = m_tune.chips;
    if (address < 0x4000)
        return (address & 7) == 2 ? 0x80 : 0;  // the picture chip: always in its blank
    if (address == 0x4015) {
        return uint8_t((m_sound.pulse[0].length ? 1 : 0) | (m_sound.pulse[1].length ? 2 : 0)
                       | (m_sound.triLength ? 4 : 0) | (m_sound.noiseLength ? 8 : 0)
                       | (m_sound.dmcBytesLeft > 0 ? 16 : 0));
    }
    if ((chips & Chip::Fds) && address >= 0x4040 && address <= 0x409F)
        return m_mem[address];
    if ((chips & Chip::N163) && (address & 0xF800) == 0x4800) {
        uint8_t& at = m_sound.n163Address;
        const uint8_t value = m_sound.n163[at & 0x7F];
        if (at & 0x80)
            at = uint8_t(0x80 | ((at + 1) & 0x7F));
        return value;
    }
    if (chips & Chip::Mmc5) {
        const unsigned product = unsigned(m_multiplier[0]) * m_multiplier[1];
        if (address == 0x5205)
            return uint8_t(product);
        if (address == 0x5206)
            return uint8_t(product >> 8);
        if (address >= 0x5C00 && address <= 0x5FF5)
            return m_mem[address];
    }
    return uint8_t(address >> 8);  // nothing answers: the last byte on the bus
}

inline void NsfMachine::Write(uint16_t address, uint8_t value)
{
    if (address < 0x2000) {
        m_mem[address & 0x7FF] = value;
        return;
    }
    if (address >= 0x6000 && address < 0x8000) {
        m_mem[address] = value;
        return;
    }
    if (address >= 0x8000) {
        const unsigned chips = m_tune.chips;
        if ((chips & Chip::Fds) && address < 0xE000)
            m_mem[address] = value;
        if (((chips & Chip::Vrc6) && address >= 0x9000 && address < 0xC000
             && (address & 3) < (address < 0xA000 ? 4 : 3) && !(address & 0x0FFC))
            || ((chips & Chip::Vrc7)
                && ((address & 0xF030) == 0x9010 || (address & 0xF030) == 0x9030))
            || ((chips & Chip::N163) && (address & 0xF800) == 0xF800)
            || ((chips & Chip::S5b) && address >= 0xC000))
            SoundWrite(address, value);
        return;
    }
    WriteIo(address, value);
}

void NsfMachine::WriteIo(uint16_t address, uint8_t value)
{
    const unsigned chips = m_tune.chips;
    if (address >= 0x4000 && address <= 0x4017) {
        if (address != 0x4014 && address != 0x4016)
            SoundWrite(address, value);
    } else if ((chips & Chip::Fds) && address >= 0x4040 && address <= 0x408A) {
        m_mem[address] = value;
        SoundWrite(address, value);
    } else if ((chips & Chip::N163) && (address & 0xF800) == 0x4800) {
        SoundWrite(address, value);
    } else if ((chips & Chip::Mmc5) && address >= 0x5000 && address <= 0x5015) {
        SoundWrite(address, value);
    } else if ((chips & Chip::Mmc5) && (address == 0x5205 || address == 0x5206)) {
        m_multiplier[address - 0x5205] = value;
    } else if ((chips & Chip::Mmc5) && address >= 0x5C00 && address <= 0x5FF5) {
        m_mem[address] = value;
    } else if (address >= 0x5FF8 && m_tune.banked) {
        MapBank(address - 0x5FF8, value);
    } else if (address >= 0x5FF6 && address <= 0x5FF7 && m_tune.banked && (chips & Chip::Fds)) {
        MapBank(8 + (address - 0x5FF6), value);
    }
}

void NsfMachine::SoundWrite(uint16_t address, uint8_t value)
{
    m_frameHash = (m_frameHash ^ (uint64_t(address) << 8 | value)) * HashPrime;
    ++m_frameWrites;
    m_sound.Write(address, value, m_tune.chips);
}

uint8_t NsfMachine::Status() const
{
    return uint8_t((m_n & 0x80) | (m_v ? 0x40 : 0) | 0x20 | (m_d ? 0x08 : 0) | (m_i ? 0x04 : 0)
                   | (m_z == 0 ? 0x02 : 0) | (m_c ? 0x01 : 0));
}

void NsfMachine::SetStatus(uint8_t p)
{
    m_c = p & 0x01;
    m_z = (p & 0x02) ? 0 : 1;
    m_i = p & 0x04;
    m_d = p & 0x08;
    m_v = p & 0x40;
    m_n = p & 0x80;
}

void NsfMachine::Adc(uint8_t value)
{
    const unsigned sum = unsigned(m_a) + value + (m_c ? 1 : 0);
    m_v = (~(m_a ^ value) & (m_a ^ sum) & 0x80) != 0;
    m_c = sum > 0xFF;
    m_a = uint8_t(sum);
    SetNZ(m_a);
}

void NsfMachine::Compare(uint8_t reg, uint8_t value)
{
    m_c = reg >= value;
    SetNZ(uint8_t(reg - value));
}

uint8_t NsfMachine::Asl(uint8_t value)
{
    m_c = value & 0x80;
    value = uint8_t(value << 1);
    SetNZ(value);
    return value;
}

uint8_t NsfMachine::Lsr(uint8_t value)
{
    m_c = value & 0x01;
    value = uint8_t(value >> 1);
    SetNZ(value);
    return value;
}

uint8_t NsfMachine::Rol(uint8_t value)
{
    const bool carry = m_c;
    m_c = value & 0x80;
    value = uint8_t(value << 1 | (carry ? 1 : 0));
    SetNZ(value);
    return value;
}

uint8_t NsfMachine::Ror(uint8_t value)
{
    const bool carry = m_c;
    m_c = value & 0x01;
    value = uint8_t(value >> 1 | (carry ? 0x80 : 0));
    SetNZ(value);
    return value;
}

void NsfMachine::Branch(bool taken)
{
    const int8_t offset = int8_t(Fetch());
    if (!taken)
        return;
    const uint16_t target = uint16_t(m_pc + offset);
    m_cycles += ((target ^ m_pc) & 0xFF00) ? 2 : 1;
    m_pc = target;
}

void NsfMachine::Step()
{
    const auto absX = [this](bool penalty) {
        const uint16_t base = Fetch16();
        const uint16_t address = uint16_t(base + m_x);
        if (penalty && ((base ^ address) & 0xFF00))
            ++m_cycles;
        return address;
    };
    const auto absY = [this](bool penalty) {
        const uint16_t base = Fetch16();
        const uint16_t address = uint16_t(base + m_y);
        if (penalty && ((base ^ address) & 0xFF00))
            ++m_cycles;
        return address;
    };
    const auto indX = [this]() {
        const uint8_t zp = uint8_t(Fetch() + m_x);
        return uint16_t(m_mem[zp] | m_mem[uint8_t(zp + 1)] << 8);
    };
    const auto indY = [this](bool penalty) {
        const uint8_t zp = Fetch();
        const uint16_t base = uint16_t(m_mem[zp] | m_mem[uint8_t(zp + 1)] << 8);
        const uint16_t address = uint16_t(base + m_y);
        if (penalty && ((base ^ address) & 0xFF00))
            ++m_cycles;
        return address;
    };
    const auto inc = [this](uint8_t m) {
        SetNZ(uint8_t(m + 1));
        return uint8_t(m + 1);
    };
    const auto dec = [this](uint8_t m) {
        SetNZ(uint8_t(m - 1));
        return uint8_t(m - 1);
    };

    const uint8_t op = Fetch();
    m_cycles += CycleTable[op];
    switch (op) {
// The eight ways of the ALU group to read an operand.
#define READ_GROUP(base, OPERATION)                                                                \
    case (base) + 0x08: {                                                                          \
        const uint8_t m = Fetch();                                                                 \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x04: {                                                                          \
        const uint8_t m = m_mem[Fetch()];                                                          \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x14: {                                                                          \
        const uint8_t m = m_mem[uint8_t(Fetch() + m_x)];                                           \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x0C: {                                                                          \
        const uint8_t m = Read(Fetch16());                                                         \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x1C: {                                                                          \
        const uint8_t m = Read(absX(true));                                                        \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x18: {                                                                          \
        const uint8_t m = Read(absY(true));                                                        \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x00: {                                                                          \
        const uint8_t m = Read(indX());                                                            \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x10: {                                                                          \
        const uint8_t m = Read(indY(true));                                                        \
        OPERATION;                                                                                 \
        break;                                                                                     \
    }
        READ_GROUP(0x01, m_a |= m; SetNZ(m_a))
        READ_GROUP(0x21, m_a &= m; SetNZ(m_a))
        READ_GROUP(0x41, m_a ^= m; SetNZ(m_a))
        READ_GROUP(0x61, Adc(m))
        READ_GROUP(0xA1, m_a = m; SetNZ(m_a))
        READ_GROUP(0xC1, Compare(m_a, m))
        READ_GROUP(0xE1, Adc(uint8_t(~m)))
#undef READ_GROUP
    case 0xEB: Adc(uint8_t(~Fetch())); break;

    // STA
    case 0x85: m_mem[Fetch()] = m_a; break;
    case 0x95: m_mem[uint8_t(Fetch() + m_x)] = m_a; break;
    case 0x8D: Write(Fetch16(), m_a); break;
    case 0x9D: Write(absX(false), m_a); break;
    case 0x99: Write(absY(false), m_a); break;
    case 0x81: Write(indX(), m_a); break;
    case 0x91:
        Write(indY(false), m_a);
        break;

// Shifts, rotations, increments and decrements of memory.
#define RMW_GROUP(base, EXPRESSION)                                                                \
    case (base) + 0x04: {                                                                          \
        const uint8_t zp = Fetch();                                                                \
        const uint8_t m = m_mem[zp];                                                               \
        m_mem[zp] = EXPRESSION;                                                                    \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x14: {                                                                          \
        const uint8_t zp = uint8_t(Fetch() + m_x);                                                 \
        const uint8_t m = m_mem[zp];                                                               \
        m_mem[zp] = EXPRESSION;                                                                    \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x0C: {                                                                          \
        const uint16_t address = Fetch16();                                                        \
        const uint8_t m = Read(address);                                                           \
        Write(address, EXPRESSION);                                                                \
        break;                                                                                     \
    }                                                                                              \
    case (base) + 0x1C: {                                                                          \
        const uint16_t address = absX(false);                                                      \
        const uint8_t m = Read(address);                                                           \
        Write(address, EXPRESSION);                                                                \
        break;                                                                                     \
    }
        RMW_GROUP(0x02, Asl(m))
        RMW_GROUP(0x22, Rol(m))
        RMW_GROUP(0x42, Lsr(m))
        RMW_GROUP(0x62, Ror(m))
        RMW_GROUP(0xC2, dec(m))
        RMW_GROUP(0xE2, inc(m))
#undef RMW_GROUP
    case 0x0A: m_a = Asl(m_a); break;
    case 0x2A: m_a = Rol(m_a); break;
    case 0x4A: m_a = Lsr(m_a); break;
    case 0x6A:
        m_a = Ror(m_a);
        break;

// The undocumented read-modify-write group, and LAX and SAX.
#define URMW_GROUP(base, EXPRESSION, THEN)                                                         \
    case (base) + 0x00:                                                                            \
    case (base) + 0x04:                                                                            \
    case (base) + 0x0C:                                                                            \
    case (base) + 0x10:                                                                            \
    case (base) + 0x14:                                                                            \
    case (base) + 0x18:                                                                            \
    case (base) + 0x1C: {                                                                          \
        uint16_t address = 0;                                                                      \
        switch (op - (base)) {                                                                     \
        case 0x00: address = indX(); break;                                                        \
        case 0x04: address = Fetch(); break;                                                       \
        case 0x0C: address = Fetch16(); break;                                                     \
        case 0x10: address = indY(false); break;                                                   \
        case 0x14: address = uint8_t(Fetch() + m_x); break;                                        \
        case 0x18: address = absY(false); break;                                                   \
        default: address = absX(false); break;                                                     \
        }                                                                                          \
        const uint8_t m = Read(address);                                                           \
        const uint8_t result = EXPRESSION;                                                         \
        Write(address, result);                                                                    \
        THEN;                                                                                      \
        break;                                                                                     \
    }
        URMW_GROUP(0x03, Asl(m), m_a |= result; SetNZ(m_a))
        URMW_GROUP(0x23, Rol(m), m_a &= result; SetNZ(m_a))
        URMW_GROUP(0x43, Lsr(m), m_a ^= result; SetNZ(m_a))
        URMW_GROUP(0x63, Ror(m), Adc(result))
        URMW_GROUP(0xC3, uint8_t(m - 1), Compare(m_a, result))
        URMW_GROUP(0xE3, uint8_t(m + 1), Adc(uint8_t(~result)))
#undef URMW_GROUP
    case 0xA7:
        m_a = m_x = m_mem[Fetch()];
        SetNZ(m_a);
        break;
    case 0xB7:
        m_a = m_x = m_mem[uint8_t(Fetch() + m_y)];
        SetNZ(m_a);
        break;
    case 0xAF:
        m_a = m_x = Read(Fetch16());
        SetNZ(m_a);
        break;
    case 0xBF:
        m_a = m_x = Read(absY(true));
        SetNZ(m_a);
        break;
    case 0xA3:
        m_a = m_x = Read(indX());
        SetNZ(m_a);
        break;
    case 0xB3:
        m_a = m_x = Read(indY(true));
        SetNZ(m_a);
        break;
    case 0x87: m_mem[Fetch()] = m_a & m_x; break;
    case 0x97: m_mem[uint8_t(Fetch() + m_y)] = m_a & m_x; break;
    case 0x8F: Write(Fetch16(), m_a & m_x); break;
    case 0x83: Write(indX(), m_a & m_x); break;

    // LDX, LDY, STX, STY, CPX, CPY, BIT
    case 0xA2:
        m_x = Fetch();
        SetNZ(m_x);
        break;
    case 0xA6:
        m_x = m_mem[Fetch()];
        SetNZ(m_x);
        break;
    case 0xB6:
        m_x = m_mem[uint8_t(Fetch() + m_y)];
        SetNZ(m_x);
        break;
    case 0xAE:
        m_x = Read(Fetch16());
        SetNZ(m_x);
        break;
    case 0xBE:
        m_x = Read(absY(true));
        SetNZ(m_x);
        break;
    case 0xA0:
        m_y = Fetch();
        SetNZ(m_y);
        break;
    case 0xA4:
        m_y = m_mem[Fetch()];
        SetNZ(m_y);
        break;
    case 0xB4:
        m_y = m_mem[uint8_t(Fetch() + m_x)];
        SetNZ(m_y);
        break;
    case 0xAC:
        m_y = Read(Fetch16());
        SetNZ(m_y);
        break;
    case 0xBC:
        m_y = Read(absX(true));
        SetNZ(m_y);
        break;
    case 0x86: m_mem[Fetch()] = m_x; break;
    case 0x96: m_mem[uint8_t(Fetch() + m_y)] = m_x; break;
    case 0x8E: Write(Fetch16(), m_x); break;
    case 0x84: m_mem[Fetch()] = m_y; break;
    case 0x94: m_mem[uint8_t(Fetch() + m_x)] = m_y; break;
    case 0x8C: Write(Fetch16(), m_y); break;
    case 0xE0: Compare(m_x, Fetch()); break;
    case 0xE4: Compare(m_x, m_mem[Fetch()]); break;
    case 0xEC: Compare(m_x, Read(Fetch16())); break;
    case 0xC0: Compare(m_y, Fetch()); break;
    case 0xC4: Compare(m_y, m_mem[Fetch()]); break;
    case 0xCC: Compare(m_y, Read(Fetch16())); break;
    case 0x24:
    case 0x2C: {
        const uint8_t m = op == 0x24 ? m_mem[Fetch()] : Read(Fetch16());
        m_z = m_a & m;
        m_n = m;
        m_v = m & 0x40;
        break;
    }

    // Branches and jumps
    case 0x10: Branch(!(m_n & 0x80)); break;
    case 0x30: Branch(m_n & 0x80); break;
    case 0x50: Branch(!m_v); break;
    case 0x70: Branch(m_v); break;
    case 0x90: Branch(!m_c); break;
    case 0xB0: Branch(m_c); break;
    case 0xD0: Branch(m_z != 0); break;
    case 0xF0: Branch(m_z == 0); break;
    case 0x4C: m_pc = Fetch16(); break;
    case 0x6C: {
        const uint16_t pointer = Fetch16();
        const uint8_t low = Read(pointer);
        // The pointer's high byte comes from the same page.
        const uint8_t high = Read(uint16_t((pointer & 0xFF00) | uint8_t(pointer + 1)));
        m_pc = uint16_t(low | high << 8);
        break;
    }
    case 0x20: {
        const uint16_t target = Fetch16();
        const uint16_t back = uint16_t(m_pc - 1);
        Push(uint8_t(back >> 8));
        Push(uint8_t(back));
        m_pc = target;
        break;
    }
    case 0x60: {
        const uint8_t low = Pull();
        const uint8_t high = Pull();
        m_pc = uint16_t((low | high << 8) + 1);
        break;
    }
    case 0x40: {
        SetStatus(Pull());
        const uint8_t low = Pull();
        const uint8_t high = Pull();
        m_pc = uint16_t(low | high << 8);
        break;
    }
    case 0x00: {
        const uint16_t back = uint16_t(m_pc + 1);
        Push(uint8_t(back >> 8));
        Push(uint8_t(back));
        Push(Status() | 0x10);
        m_i = true;
        m_pc = uint16_t(Read(0xFFFE) | Read(0xFFFF) << 8);
        break;
    }

    // The stack, the registers and the flags
    case 0x08: Push(Status() | 0x10); break;
    case 0x28: SetStatus(Pull()); break;
    case 0x48: Push(m_a); break;
    case 0x68:
        m_a = Pull();
        SetNZ(m_a);
        break;
    case 0xAA:
        m_x = m_a;
        SetNZ(m_x);
        break;
    case 0xA8:
        m_y = m_a;
        SetNZ(m_y);
        break;
    case 0x8A:
        m_a = m_x;
        SetNZ(m_a);
        break;
    case 0x98:
        m_a = m_y;
        SetNZ(m_a);
        break;
    case 0xBA:
        m_x = m_s;
        SetNZ(m_x);
        break;
    case 0x9A: m_s = m_x; break;
    case 0xE8:
        ++m_x;
        SetNZ(m_x);
        break;
    case 0xC8:
        ++m_y;
        SetNZ(m_y);
        break;
    case 0xCA:
        --m_x;
        SetNZ(m_x);
        break;
    case 0x88:
        --m_y;
        SetNZ(m_y);
        break;
    case 0x18: m_c = false; break;
    case 0x38: m_c = true; break;
    case 0x58: m_i = false; break;
    case 0x78: m_i = true; break;
    case 0xB8: m_v = false; break;
    case 0xD8: m_d = false; break;
    case 0xF8: m_d = true; break;

    // No operation, documented and not
    case 0xEA:
    case 0x1A:
    case 0x3A:
    case 0x5A:
    case 0x7A:
    case 0xDA:
    case 0xFA: break;
    case 0x80:
    case 0x82:
    case 0x89:
    case 0xC2:
    case 0xE2:
    case 0x04:
    case 0x44:
    case 0x64:
    case 0x14:
    case 0x34:
    case 0x54:
    case 0x74:
    case 0xD4:
    case 0xF4: ++m_pc; break;
    case 0x0C: m_pc = uint16_t(m_pc + 2); break;
    case 0x1C:
    case 0x3C:
    case 0x5C:
    case 0x7C:
    case 0xDC:
    case 0xFC: (void)Read(absX(true)); break;

    default:
        // An instruction that halts the processor, or one whose effect
        // depends on the chip's analogue quirks.
        m_bad = true;
        m_badOpcode = op;
        --m_pc;
        break;
    }
}

}  // namespace chiplore::detect
