#pragma once

// The machine a tune's code runs on while its length is looked for: a 6502
// (the NES's 2A03, which has no decimal mode), the memory an NSF player
// gives it, bank switching, and the sound chips' registers. Nothing is
// rendered: the machine records, play call by play call, what the code
// writes to the sound registers, and keeps a model of the chips that says
// whether any channel can be heard. Plain C++, so that it runs inside the
// sandboxed helper.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chiplore::detect {

// The extra sound chips, as the NSF header's bits name them.
namespace Chip {
inline constexpr unsigned Vrc6 = 0x01;
inline constexpr unsigned Vrc7 = 0x02;
inline constexpr unsigned Fds = 0x04;
inline constexpr unsigned Mmc5 = 0x08;
inline constexpr unsigned N163 = 0x10;
inline constexpr unsigned S5b = 0x20;
}  // namespace Chip

// A tune as the machine loads it, from an NSF, NSF2 or NSFe file.
struct TuneImage {
    uint16_t load = 0, init = 0, play = 0;
    uint8_t banks[8] = {};
    bool banked = false;
    bool pal = false;      // played at the PAL rate (the file plays on PAL alone)
    uint32_t speedUs = 0;  // between play calls, in microseconds
    unsigned chips = 0;    // Chip bits
    int songs = 1;
    int startSong = 1;          // counted from 1
    std::vector<uint8_t> data;  // the program data, from the load address on
};

// Reads a tune from a whole file. False, with the reason in words, when it
// is none.
bool LoadTune(const uint8_t* bytes, size_t size, TuneImage& tune, std::string& reason);

// The model of the sound chips: the registers written, and the counters
// that end a note without a write (length counters, envelopes, a sample's
// bytes).
struct SoundModel {
    struct Pulse {
        uint8_t reg[4] = {};
        bool enabled = false;
        int length = 0;
        bool envStart = false;
        int envDivider = 0, envDecay = 0;
        int sweepDivider = 0;
        bool sweepReload = false;
        int period = 0;
    };
    Pulse pulse[2];
    Pulse mmc5[2];
    uint8_t triReg[4] = {};
    bool triEnabled = false;
    int triLength = 0, triLinear = 0;
    bool triReload = false;
    uint8_t noiseReg[4] = {};
    bool noiseEnabled = false;
    int noiseLength = 0;
    bool noiseEnvStart = false;
    int noiseEnvDivider = 0, noiseEnvDecay = 0;
    uint8_t dmcReg[4] = {};
    double dmcBytesLeft = 0;
    int dmcLevel = -1;
    int mmc5Pcm = -1;
    bool fiveStep = false;
    double sequencerCycles = 0;
    int quarters = 0;
    uint8_t vrc6[3][3] = {};
    bool vrc6Halt = false;
    uint8_t vrc7Address = 0;
    uint8_t vrc7[0x40] = {};
    uint8_t fds[0x10] = {};  // $4080-$408F
    uint8_t n163Address = 0;
    uint8_t n163[0x80] = {};
    uint8_t s5bAddress = 0;
    uint8_t s5b[0x10] = {};
    // A raw level written this play call that differs from the last.
    bool levelChanged = false;

    void Write(uint16_t address, uint8_t value, unsigned chips);
    // The time between play calls passes: the counters run for cycles.
    void Advance(double cycles, double clockHz);
    bool Audible(unsigned chips) const;
    // A hash of what the chips' registers hold (the 2A03's and MMC5's
    // channels while they sound): a note left sounding from before is part
    // of what is heard.
    uint64_t StateHash(unsigned chips) const;
};

// Why a run of the tune's code stopped before it returned.
enum class RunEnd { Returned, OutOfCycles, BadInstruction };

class NsfMachine {
public:
    explicit NsfMachine(const TuneImage& tune);

    // Resets memory and the sound chips, and calls the init routine for a
    // song (counted from 0). Then each PlayCall runs the play routine once.
    RunEnd Init(int song, uint64_t cycleBudget);
    RunEnd PlayCall(uint64_t cycleBudget);

    // What the last call wrote to the sound registers: a hash of the writes
    // in order, and their count.
    uint64_t FrameHash() const { return m_frameHash; }
    uint32_t FrameWrites() const { return m_frameWrites; }
    SoundModel& Sound() { return m_sound; }
    const SoundModel& Sound() const { return m_sound; }
    uint64_t Cycles() const { return m_cycles; }
    uint16_t Pc() const { return m_pc; }
    uint8_t BadOpcode() const { return m_badOpcode; }

private:
    RunEnd Call(uint16_t address, uint64_t cycleBudget);
    void Step();
    uint8_t Read(uint16_t address);
    uint8_t ReadIo(uint16_t address);
    void Write(uint16_t address, uint8_t value);
    void WriteIo(uint16_t address, uint8_t value);
    void SoundWrite(uint16_t address, uint8_t value);
    void MapBank(int slot, uint8_t bank);

    uint8_t Fetch() { return Read(m_pc++); }
    uint16_t Fetch16()
    {
        const uint16_t low = Fetch();
        return uint16_t(low | Fetch() << 8);
    }
    void Push(uint8_t value) { m_mem[0x100 | m_s--] = value; }
    uint8_t Pull() { return m_mem[0x100 | ++m_s]; }
    uint8_t Status() const;
    void SetStatus(uint8_t p);
    void SetNZ(uint8_t value) { m_z = m_n = value; }
    void Adc(uint8_t value);
    void Compare(uint8_t reg, uint8_t value);
    uint8_t Asl(uint8_t value);
    uint8_t Lsr(uint8_t value);
    uint8_t Rol(uint8_t value);
    uint8_t Ror(uint8_t value);
    void Branch(bool taken);

    const TuneImage& m_tune;
    std::vector<uint8_t> m_mem;
    uint8_t m_a = 0, m_x = 0, m_y = 0, m_s = 0xFF;
    uint16_t m_pc = 0;
    bool m_c = false, m_v = false, m_i = true, m_d = false;
    uint8_t m_z = 1, m_n = 0;  // Z is set when m_z is 0; N is m_n's bit 7
    uint64_t m_cycles = 0;
    uint8_t m_badOpcode = 0;
    bool m_bad = false;
    uint16_t m_multiplier[2] = {};
    uint64_t m_frameHash = 0;
    uint32_t m_frameWrites = 0;
    SoundModel m_sound;
};

}  // namespace chiplore::detect
