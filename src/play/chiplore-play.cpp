// chiplore-play: renders one tune from its standard input to its standard
// output. It is the only part of Chiplore that runs an emulator over a
// file's music data, and that data comes from anywhere: it reads the whole
// file, then gives up every right it does not need (no new files, no
// writes but to its pipes, limited memory and processor time, and where the
// kernel offers it a system-call filter) before the emulator sees a byte.
//
//   chiplore-play [--track N [--length MS] [--fade MS] [--from MS] [--rate HZ]
//                 [--mute MASK] [--to-file]] < FILE
//   chiplore-play --lengths [--track N] [--horizon MS] [--check] < FILE
//
// (--track 0 is the file's start song; --from starts that far into the
// track, which the emulator reaches by playing the track from its start
// without sound; --rate is the sample rate, 44,100 unless given; --mute
// silences the voices whose bits are set, bit 0 the first voice; --to-file
// writes the samples into descriptor 3, a file the program opened, at its
// current offset, once the program has written "go" into descriptor 4,
// which it does after it has read the head and written what goes in front
// of the samples; descriptor 4 ending without it ends the helper unheard.)
//
// With --lengths nothing is rendered: the tune's code runs on the program's
// own 6502 (detect/), every track's or one track's, and the output is
//
//   CHIPLORE-LENGTHS 1
//   tracks COUNT
//   speed MICROSECONDS          (between play calls)
//   found NUMBER KIND INTRO LOOP END INTRO_MS LOOP_MS END_MS REASON
//
// one found line a track as it is done (KIND loop, silence or none; the
// times in play calls, then in ms, -1 where they do not apply; REASON, for
// none, to the end of the line). With --check each is followed by
//
//   checked NUMBER yes|no|unknown
//
// what the emulator's rendered sound says of the finding: a loop's second
// turn sounds as its first, nothing sounds after a silence's end; unknown
// for none, and where the emulator leaves a chip of the tune silent.
//
// The output is a short text head, then, with --track, the samples:
//
//   CHIPLORE-PLAY 1
//   tracks COUNT
//   start NUMBER                (the file's start song, counted from 1)
//   game TITLE                  (the title of the whole file)
//   silent NAME                 (once per sound chip the emulator leaves silent)
//   track NUMBER LENGTH FADE TITLE   (times in ms, -1 where the file gives none)
//   voice INDEX NAME            (once per voice the emulator has, from 0)
//   play NUMBER LENGTH FADE     (only with --track: what follows)
//   from MS                     (only with --track: where in it the samples begin)
//   rate HZ                     (only with --track: the samples' rate)
//   (an empty line)
//
// and, with --track, signed 16-bit little-endian stereo samples from MS to
// LENGTH + FADE ms into the track, the last FADE ms fading out. A file that cannot be
// played ends the program with status 1 and one line on standard error. With
// --to-file, a write into the file that fails ends it with status 3 and the
// error's number on standard error.

#include "detect/helpertexts.h"
#include "detect/lengthfinder.h"

#include <gme/gme.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHIPLORE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CHIPLORE_SANITIZED 1
#endif

#ifdef CHIPLORE_SANITIZED
// The leak check at the end reads /proc and stops the threads, which a
// process that may open nothing and is not dumpable cannot do; the address
// and undefined-behaviour checks stay.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
#endif

namespace {

using namespace chiplore::detect::helper;

constexpr long DefaultSampleRate = 44100;
constexpr long MaxFileSize = 16L * 1024 * 1024;  // far beyond any tune
constexpr long MaxLengthMs = 24L * 3600 * 1000;
// With --to-file: the descriptors of the file and of the program's word to
// begin, and how much the file may hold in front of the samples.
constexpr int SamplesFile = 3;
constexpr int GoWord = 4;
constexpr long long HeadRoom = 1LL << 20;
// A write into the file failed: the status, and the error's number on
// standard error.
constexpr int WriteFailed = 3;

const char* const Usage = "usage: chiplore-play [--track N [--length MS] [--fade MS] [--from MS] "
                          "[--rate HZ] [--mute MASK] [--to-file]] < FILE\n"
                          "       chiplore-play --lengths [--track N] [--horizon MS] [--check] "
                          "< FILE";

[[noreturn]] void Fail(const std::string& reason)
{
    const std::string line = reason + "\n";
    ssize_t unused = ::write(2, line.data(), line.size());
    (void)unused;
    ::_exit(1);
}

bool WriteAll(const void* data, size_t size, int fd = 1)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

bool ReadNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high)
        return false;
    value = number;
    return true;
}

std::vector<unsigned char> ReadInput()
{
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(0, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail(Fill(FileNotRead, {std::strerror(errno)}));
        }
        if (got == 0)
            break;
        if (long(data.size()) + got > MaxFileSize)
            Fail(FileTooLarge);
        data.insert(data.end(), chunk, chunk + got);
    }
    return data;
}

#ifndef CHIPLORE_SANITIZED
// The seccomp filter: the calls rendering needs (memory, reading and writing
// the descriptors it holds, ending) and those abort() makes, so that a crash
// shows as the signal it is. Anything else ends the process.
void FilterSystemCalls()
{
#if defined(__x86_64__)
    constexpr unsigned Arch = 0xC000003E;  // AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
    constexpr unsigned Arch = 0xC00000B7;  // AUDIT_ARCH_AARCH64
#else
    constexpr unsigned Arch = 0;
#endif
    if (Arch == 0)
        return;
    const long allowed[] = {
        SYS_read,         SYS_write,          SYS_exit,          SYS_exit_group, SYS_brk,
        SYS_mmap,         SYS_munmap,         SYS_mremap,        SYS_madvise,    SYS_mprotect,
        SYS_rt_sigreturn, SYS_rt_sigprocmask, SYS_rt_sigaction,  SYS_futex,      SYS_getpid,
        SYS_gettid,       SYS_tgkill,         SYS_clock_gettime, SYS_close,      SYS_fstat,
        SYS_getppid,
#ifdef SYS_newfstatat
        SYS_newfstatat,
#endif
    };
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (long call : allowed) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    sock_fprog filter{};
    filter.len = static_cast<unsigned short>(program.size());
    filter.filter = program.data();
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        Fail(Fill(NotRestricted, {std::strerror(errno)}));
}
#endif

void SetLimit(int resource, rlim_t value)
{
    rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0)
        Fail(Fill(NotRestricted, {std::strerror(errno)}));
}

// From here on the process opens nothing, writes no file beyond fileBytes
// (0: none at all; only a descriptor it holds can be written), holds at most
// 512 MiB and runs for at most cpuSeconds of processor time.
void GiveUpRights(long cpuSeconds, rlim_t fileBytes = 0)
{
    ::close(0);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        Fail(Fill(NotRestricted, {std::strerror(errno)}));
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    SetLimit(RLIMIT_CORE, 0);
    SetLimit(RLIMIT_FSIZE, fileBytes);
    SetLimit(RLIMIT_NOFILE, 0);
    SetLimit(RLIMIT_CPU, rlim_t(cpuSeconds));
#ifndef CHIPLORE_SANITIZED
    // The sanitizers reserve far more address space than the limit, and
    // make system calls of their own when they report.
    SetLimit(RLIMIT_AS, rlim_t(512) * 1024 * 1024);
    FilterSystemCalls();
#endif
}

// An NSFe file's INFO chunk when it holds its first ten bytes (load, init
// and play addresses, the TV system, the sound chips, the song count and the
// start song counted from 0), else null. Chunks: u32 length, FourCC, data.
const unsigned char* NsfeInfo(const std::vector<unsigned char>& data)
{
    if (data.size() < 4 || std::memcmp(data.data(), "NSFE", 4) != 0)
        return nullptr;
    size_t at = 4;
    while (at + 8 <= data.size()) {
        const uint32_t length = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8
                                | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        if (length > data.size() - at - 8)
            return nullptr;
        if (std::memcmp(&data[at + 4], "INFO", 4) == 0)
            return length >= 10 ? &data[at + 8] : nullptr;
        at += 8 + length;
    }
    return nullptr;
}

// An NSFe file's play order (its plst chunk) would make the emulator count
// tracks in that order; the program counts them as the file numbers its
// songs. The chunk becomes one the emulator passes over (a FourCC that
// begins with a small letter is optional).
void IgnorePlayOrder(std::vector<unsigned char>& data)
{
    if (data.size() < 4 || std::memcmp(data.data(), "NSFE", 4) != 0)
        return;
    size_t at = 4;
    while (at + 8 <= data.size()) {
        const uint32_t length = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8
                                | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        if (std::memcmp(&data[at + 4], "plst", 4) == 0)
            data[at + 4] = 'x';
        if (length > data.size() - at - 8)
            return;
        at += 8 + length;
    }
}

// The sound chips a header names that the emulator leaves silent.
std::vector<std::string> SilentChips(const std::vector<unsigned char>& data)
{
    int chips = -1;
    if (data.size() >= 128 && std::memcmp(data.data(), "NESM\x1a", 5) == 0)
        chips = data[0x7B];
    else if (const unsigned char* info = NsfeInfo(data))
        chips = info[7];
    std::vector<std::string> silent;
    if (chips < 0)
        return silent;
    if (chips & 0x04)
        silent.push_back("FDS");
    if (chips & 0x08)
        silent.push_back("MMC5");
    if (chips & 0x02)
        silent.push_back("VRC7");
    return silent;
}

// The start song a file names, counted from 1, or 0.
int StartSong(const std::vector<unsigned char>& data)
{
    if (data.size() >= 128 && std::memcmp(data.data(), "NESM\x1a", 5) == 0)
        return data[7];
    const unsigned char* info = NsfeInfo(data);
    return info ? info[9] + 1 : 0;
}

// A text of the file made fit for one line: control characters become spaces.
std::string LineText(const char* text)
{
    std::string line = text ? text : "";
    if (line.size() > 1024)
        line.resize(1024);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return line;
}

// Whether an NSFe file holds a chunk.
bool NsfeHas(const std::vector<unsigned char>& data, const char* id)
{
    if (data.size() < 4 || std::memcmp(data.data(), "NSFE", 4) != 0)
        return false;
    size_t at = 4;
    while (at + 8 <= data.size()) {
        const uint32_t length = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8
                                | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        if (length > data.size() - at - 8)
            return false;
        if (std::memcmp(&data[at + 4], id, 4) == 0)
            return true;
        at += 8 + length;
    }
    return false;
}

// The emulator's sound for a song from its start, for ms, left and right
// together, as running sums over steps of Step samples (about half a
// millisecond): sums[k] and squares[k] hold the samples' sum and sum of
// squares before step k. Empty when the emulator cannot play it.
constexpr int CheckRate = 22050;
constexpr int Step = 11;
struct RenderedSound {
    std::vector<int64_t> sums{0}, squares{0};
    size_t Steps() const { return sums.size() - 1; }
    // How loud steps [from, from + count) are: their spread around their
    // mean (a level that stands still is no sound).
    double Loudness(size_t from, size_t count) const
    {
        const double n = double(count) * Step;
        const double mean = double(sums[from + count] - sums[from]) / n;
        const double power = double(squares[from + count] - squares[from]) / n;
        return std::sqrt(std::max(0.0, power - mean * mean));
    }
};
RenderedSound Render(const std::vector<unsigned char>& file, int song, int64_t ms)
{
    std::vector<unsigned char> data = file;
    IgnorePlayOrder(data);
    const bool nsfe = data.size() >= 4 && std::memcmp(data.data(), "NSFE", 4) == 0;
    Music_Emu* emu = gme_new_emu(nsfe ? gme_nsfe_type : gme_nsf_type, CheckRate);
    RenderedSound sound;
    if (!emu)
        return sound;
    if (!gme_load_data(emu, data.data(), long(data.size())) && song <= gme_track_count(emu)) {
        gme_set_autoload_playback_limit(emu, 0);
        gme_ignore_silence(emu, 1);
        if (!gme_start_track(emu, song - 1)) {
            constexpr int Frames = Step * 372;
            short buffer[Frames * 2];
            const int64_t steps = ms * CheckRate / 1000 / Step;
            sound.sums.reserve(size_t(std::max<int64_t>(steps, 0)) + 1);
            sound.squares.reserve(size_t(std::max<int64_t>(steps, 0)) + 1);
            while (int64_t(sound.Steps()) < steps) {
                if (gme_play(emu, Frames * 2, buffer)) {
                    sound = RenderedSound();
                    break;
                }
                for (int at = 0; at < Frames && int64_t(sound.Steps()) < steps; at += Step) {
                    int64_t sum = 0, squares = 0;
                    for (int i = at; i < at + Step; ++i) {
                        const int64_t sample = (buffer[2 * i] + buffer[2 * i + 1]) / 2;
                        sum += sample;
                        squares += sample * sample;
                    }
                    sound.sums.push_back(sound.sums.back() + sum);
                    sound.squares.push_back(sound.squares.back() + squares);
                }
            }
        }
    }
    gme_delete(emu);
    return sound;
}

// What the rendered sound says of a finding: "yes" when it bears it out (a
// loop's second turn sounds as its first did, block by block; after a
// silence's end nothing sounds), "no" when it does not, "unknown" where it
// cannot tell (none; the emulator leaves a chip of the tune silent, plays
// an NSFe file's own play rate at the standard one, or cannot play it).
const char* CheckFinding(const std::vector<unsigned char>& data, int song,
                         const chiplore::detect::Finding& found)
{
    using chiplore::detect::Found;
    if (found.found == Found::None || !SilentChips(data).empty() || NsfeHas(data, "RATE"))
        return "unknown";
    // Quieter than this is silence: about -60 dB of full scale.
    constexpr double Quiet = 32.0;
    constexpr size_t Block = 200;  // steps: about 100 ms
    const auto steps = [](int64_t ms) { return size_t(ms * CheckRate / 1000 / Step); };
    if (found.found == Found::Silence) {
        // What the emulator's filters and the last note leave may still
        // ring a little after the end.
        const size_t after = steps(found.endMs + 100);
        const RenderedSound sound = Render(data, song, found.endMs + 2100);
        if (sound.Steps() < after + Block)
            return "unknown";
        for (size_t at = after; at + Block <= sound.Steps(); at += Block) {
            if (sound.Loudness(at, Block) > Quiet)
                return "no";
        }
        return "yes";
    }
    // The loop: its first turn and its second, each cut into the same
    // blocks from its own start, differ by little against how loud they
    // are (the sound chip's own clocks, its envelopes and length counters,
    // need not keep step with the play calls, so the turns never match to
    // the sample). The emulator's clock need not keep the header's play speed to
    // the sample, so the second turn is looked for near where it should
    // begin: within 50 ms or 2 % of the loop, coarsely, then finely.
    const size_t intro = steps(found.introMs);
    const size_t loop = steps(found.loopMs);
    const size_t blocks = loop / Block;
    const size_t reach = std::max(steps(50), loop / 50);
    if (blocks < 2 || loop <= reach)
        return "unknown";
    const RenderedSound sound =
        Render(data, song, found.introMs + 2 * found.loopMs + 100 + 2 * (50 + found.loopMs / 50));
    if (sound.Steps() < intro + 2 * loop + reach)
        return "unknown";
    double level = 0;
    std::vector<double> first(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        first[b] = sound.Loudness(intro + b * Block, Block);
        level += first[b];
    }
    if (level < Quiet * double(blocks))
        return "yes";  // a loop of silence
    const auto differenceAt = [&](size_t second) {
        double difference = 0;
        for (size_t b = 0; b < blocks; ++b)
            difference += std::abs(first[b] - sound.Loudness(second + b * Block, Block));
        return difference;
    };
    const size_t from = intro + loop - reach, to = intro + loop + reach;
    size_t best = intro + loop;
    double least = differenceAt(best);
    const size_t coarse = 10;  // steps: about 5 ms
    for (size_t at = from; at <= to; at += coarse) {
        const double difference = differenceAt(at);
        if (difference < least) {
            least = difference;
            best = at;
        }
    }
    for (size_t at = best - std::min(best, coarse); at <= best + coarse; ++at) {
        const double difference = differenceAt(at);
        if (difference < least)
            least = difference;
    }
    return least <= 0.2 * level ? "yes" : "no";
}

// Finds the lengths of one track or of all, writing a line for each as it
// is done, and with check what the rendered sound says of it.
int FindLengths(const std::vector<unsigned char>& data, long track, long horizonMs, bool check)
{
    using namespace chiplore::detect;
    TuneImage tune;
    std::string reason;
    if (!LoadTune(data.data(), data.size(), tune, reason))
        Fail(Fill(NotListenable, {reason}));
    if (track == 0)
        track = tune.startSong;
    if (track > tune.songs)
        Fail(Fill(NoTrack, {std::to_string(track), std::to_string(tune.songs)}));
    std::string head = "CHIPLORE-LENGTHS 1\ntracks " + std::to_string(tune.songs) + "\nspeed "
                       + std::to_string(tune.speedUs) + "\n";
    if (!WriteAll(head.data(), head.size()))
        return 1;
    FindOptions options;
    if (horizonMs > 0)
        options.horizonMs = horizonMs;
    const int first = track > 0 ? int(track) : 1;
    const int last = track > 0 ? int(track) : tune.songs;
    for (int song = first; song <= last; ++song) {
        const Finding found = FindLength(tune, song, options);
        const std::string line =
            "found " + std::to_string(song) + " " + FoundName(found.found) + " "
            + std::to_string(found.introCalls) + " " + std::to_string(found.loopCalls) + " "
            + std::to_string(found.endCalls) + " " + std::to_string(found.introMs) + " "
            + std::to_string(found.loopMs) + " " + std::to_string(found.endMs) + " "
            + LineText(found.reason.c_str()) + "\n";
        if (!WriteAll(line.data(), line.size()))
            return 0;
        if (check) {
            const std::string said =
                "checked " + std::to_string(song) + " " + CheckFinding(data, song, found) + "\n";
            if (!WriteAll(said.data(), said.size()))
                return 0;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Writing into the program's file, no broken pipe tells the helper that
    // the program has gone: its parent changing does.
    const pid_t program = ::getppid();
    bool toFile = false;
    for (int i = 1; i < argc; ++i)
        toFile = toFile || std::strcmp(argv[i], "--to-file") == 0;
    // Nothing but the file, the two pipes and, with --to-file, the samples'
    // file and the program's word to begin stays open.
    ::close_range(toFile ? GoWord + 1 : 3, ~0U, 0);
    std::signal(SIGPIPE, SIG_IGN);  // a reader that has gone ends the writes
    long track = -1, lengthMs = -1, fadeMs = -1, fromMs = 0, rate = DefaultSampleRate, mute = 0;
    long horizonMs = -1;
    bool findLengths = false, check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lengths") {
            findLengths = true;
            continue;
        }
        if (arg == "--check") {
            check = true;
            continue;
        }
        if (arg == "--to-file")
            continue;
        long* target = arg == "--track"     ? &track
                       : arg == "--horizon" ? &horizonMs
                       : arg == "--length"  ? &lengthMs
                       : arg == "--fade"    ? &fadeMs
                       : arg == "--from"    ? &fromMs
                       : arg == "--rate"    ? &rate
                       : arg == "--mute"    ? &mute
                                            : nullptr;
        const long high = target == &mute ? 0xFFFF : MaxLengthMs;
        if (!target || i + 1 >= argc || !ReadNumber(argv[++i], 0, high, *target) || rate < 8000
            || rate > 192000) {
            Fail(Usage);
        }
    }
    if ((toFile && (findLengths || track < 0)) || (check && !findLengths))
        Fail(Usage);

    std::vector<unsigned char> data = ReadInput();
    if (findLengths) {
        // At worst a track runs as long as the console would take over its
        // horizon, at well over 50 times the console's speed; the limit only
        // ends a loop.
        const long horizon = horizonMs > 0 ? horizonMs : 600000;
        // The check renders at most two horizons of sound, at many times
        // real time.
        const long tracks = track >= 0 ? 1 : 256;
        GiveUpRights(20 + tracks * (2 + horizon / 1000 / 50 + (check ? horizon / 1000 / 10 : 0)));
        return FindLengths(data, track, horizon, check);
    }
    IgnorePlayOrder(data);
    // Rendering runs at many times real time; the limit only ends a loop.
    const long totalMs = (lengthMs < 0 ? 150000 : lengthMs) + (fadeMs < 0 ? 8000 : fadeMs);
    // The samples' file may grow by what the track can take at most: its
    // length where it is given, else for an NSF file the 2:30 the emulator
    // plays (it knows no lengths of NSF tracks), else the longest a track
    // may play.
    rlim_t fileBytes = 0;
    if (toFile) {
        const bool nsf = data.size() >= 4 && std::memcmp(data.data(), "NESM", 4) == 0;
        const long long mostMs = (lengthMs >= 0 ? lengthMs
                                  : nsf         ? 150000
                                                : MaxLengthMs)
                                 + (fadeMs < 0 ? 8000 : fadeMs);
        fileBytes = rlim_t(HeadRoom + mostMs * rate / 1000 * 4);
        // A write past it fails with EFBIG, which is told, rather than a signal.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    GiveUpRights(20 + totalMs / 1000 / 4, fileBytes);

    if (data.size() < 4)
        Fail(TooShort);
    gme_type_t type = nullptr;
    if (std::memcmp(data.data(), "NESM", 4) == 0)
        type = gme_nsf_type;
    else if (std::memcmp(data.data(), "NSFE", 4) == 0)
        type = gme_nsfe_type;
    else
        Fail(NotNsf);
    Music_Emu* emu = gme_new_emu(type, int(rate));
    if (!emu)
        Fail(OutOfMemory);
    if (gme_err_t error = gme_load_data(emu, data.data(), long(data.size())))
        Fail(Fill(NotPlayable, {error}));
    gme_set_autoload_playback_limit(emu, 0);
    gme_ignore_silence(emu, 1);

    const int count = gme_track_count(emu);
    if (count <= 0)
        Fail(NoTracks);
    int start = StartSong(data);
    if (start < 1 || start > count)
        start = 1;

    std::string head = "CHIPLORE-PLAY 1\ntracks " + std::to_string(count) + "\nstart "
                       + std::to_string(start) + "\n";
    for (const std::string& chip : SilentChips(data))
        head += "silent " + chip + "\n";
    {
        gme_info_t* info = nullptr;
        if (!gme_track_info(emu, &info, 0) && info) {
            head += "game " + LineText(info->game) + "\n";
            gme_free_info(info);
        }
    }
    std::vector<long> lengths(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        gme_info_t* info = nullptr;
        std::string title;
        if (!gme_track_info(emu, &info, i) && info) {
            lengths[size_t(i)] = info->length > 0 ? info->length : -1;
            title = LineText(info->song);
            gme_free_info(info);
        }
        head += "track " + std::to_string(i + 1) + " " + std::to_string(lengths[size_t(i)]) + " -1 "
                + title + "\n";
    }
    const int voices = gme_voice_count(emu);
    for (int i = 0; i < voices; ++i)
        head += "voice " + std::to_string(i) + " " + LineText(gme_voice_name(emu, i)) + "\n";
    if (track == 0)
        track = start;
    if (track > count)
        Fail(Fill(NoTrack, {std::to_string(track), std::to_string(count)}));
    if (track > 0) {
        if (lengthMs < 0)
            lengthMs = lengths[size_t(track - 1)] > 0 ? lengths[size_t(track - 1)] : 150000;
        if (fadeMs < 0)
            fadeMs = 8000;
        fromMs = std::min(fromMs, lengthMs + fadeMs);
        head += "play " + std::to_string(track) + " " + std::to_string(lengthMs) + " "
                + std::to_string(fadeMs) + "\nfrom " + std::to_string(fromMs) + "\nrate "
                + std::to_string(rate) + "\n";
    }
    head += "\n";

    if (track > 0) {
        if (gme_err_t error = gme_start_track(emu, int(track - 1)))
            Fail(Fill(NotStarted, {error}));
        gme_mute_voices(emu, int(mute));
    }
    if (!WriteAll(head.data(), head.size()))
        return 1;
    if (track < 0)
        return 0;
    const int out = toFile ? SamplesFile : 1;
    if (toFile) {
        // The program writes what goes in front of the samples, then says go.
        char word[3];
        size_t have = 0;
        while (have < sizeof word) {
            const ssize_t got = ::read(GoWord, word + have, sizeof word - have);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 0;  // the program has given up
            have += size_t(got);
        }
        if (std::memcmp(word, "go\n", sizeof word) != 0)
            return 0;
        ::close(GoWord);
    }

    const long long frames = (long long)(lengthMs)*rate / 1000;
    const long long fadeFrames = (long long)(fadeMs)*rate / 1000;
    const long long total = frames + fadeFrames;
    const long long first = (long long)(fromMs)*rate / 1000;
    if (first > 0) {
        if (gme_err_t error = gme_seek(emu, fromMs))
            Fail(Fill(EmulatorStopped, {error}));
        gme_mute_voices(emu, int(mute));  // the seek sets the voices as they were
    }
    // Large blocks: every write is a trip through the kernel.
    constexpr int Block = 8192;  // frames
    static short buffer[Block * 2];
    for (long long done = first; done < total;) {
        const int now = int(std::min<long long>(Block, total - done));
        if (gme_err_t error = gme_play(emu, now * 2, buffer))
            Fail(Fill(EmulatorStopped, {error}));
        if (done + now > frames) {
            for (int i = 0; i < now; ++i) {
                const long long at = done + i - frames;
                if (at < 0)
                    continue;
                // A fade that sounds even: the level falls on a square curve.
                const double left = 1.0 - double(at) / double(fadeFrames);
                const double gain = left * left;
                buffer[2 * i] = short(std::lround(buffer[2 * i] * gain));
                buffer[2 * i + 1] = short(std::lround(buffer[2 * i + 1] * gain));
            }
        }
        if (!WriteAll(buffer, size_t(now) * 4, out)) {
            if (!toFile)
                return 0;  // the reader has gone: nothing more is wanted
            const std::string number = std::to_string(errno) + "\n";
            ssize_t unused = ::write(2, number.data(), number.size());
            (void)unused;
            ::_exit(WriteFailed);
        }
        if (toFile && ::getppid() != program)
            return 0;  // the program has gone: nobody will have the file
        done += now;
    }
    gme_delete(emu);
    return 0;
}
