/*
 * Builds tunes whose loop, end or endlessness is known beforehand, runs the length finder over
 * them and returns counts, times and memory sizes in one LengthFigures. MeasureLengths drives it:
 * it judges the finder in this process against KnownSet, times three tunes on one thread, then
 * writes files and starts the play helper on them for memory, for the check on the rendered sound
 * and for a whole folder. The figures are filled in as the steps go, so a return on a failed write
 * leaves the later ones at their defaults. The files live in a folder "lengths" under work,
 * emptied at the start and removed after a full run.
 */
#include "lengths.h"

#include "detect/lengthfinder.h"
#include "play/lengthsearch.h"
#include "play/playhelper.h"
#include "support/chunkwriter.h"
#include "support/tune.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace chiplore::bench {

namespace {

using namespace chiplore::test;

// One tune with its expected answer. MeasureLengths compares intro and loop for a Loop and end for
// Silence; -1 stands in the fields that do not apply. song is the track number given to the
// finder, counted from 1.
struct Known {
    std::string name;
    QByteArray file;
    int song = 1;
    detect::Found found = detect::Found::Loop;
    int intro = -1, loop = -1, end = -1;  // play calls
};

// The register writes of one play call that make a note on an expansion chip. step changes the
// value written, so that a row of calls differs on this chip even where the pulse channels repeat.
Frame ChipNote(unsigned chip, int step)
{
    const int v = step & 0xFF;
    switch (chip) {
    case detect::Chip::Vrc6: return {{0x9000, 0x0F}, {0x9001, v}, {0x9002, 0x80}};
    case detect::Chip::Vrc7: return {{0x9010, 0x10}, {0x9030, v}, {0x9010, 0x20}, {0x9030, 0x10}};
    case detect::Chip::Fds: return {{0x4080, 0xBF}, {0x4082, v | 1}, {0x4083, 0x01}};
    case detect::Chip::Mmc5: return {{0x5015, 0x01}, {0x5000, 0xBF}, {0x5002, v}, {0x5003, 0x01}};
    case detect::Chip::N163:
        // A register is picked through 0xF800 and its value sent through 0x4800, so the two writes
        // of a pair must keep their order. The VRC7 and default cases work the same way through
        // their own port pairs.
        return {{0xF800, 0x7F}, {0x4800, 0x0F}, {0xF800, 0x78}, {0x4800, v | 1}};
    default:
        return {{0xC000, 0x07}, {0xE000, 0x3E}, {0xC000, 0x00},
                {0xE000, v},    {0xC000, 0x08}, {0xE000, 0x0F}};
    }
}

// The set: tunes whose every answer is known to the play call, the forms
// the tests use and more of them.
std::vector<Known> KnownSet()
{
    std::vector<Known> set;
    // Puts the tune in twice, as NSF and as NSFe, with one expected answer, so both forms are
    // judged on the same music.
    const auto add = [&set](const std::string& name, const DriverTune& tune, detect::Found found,
                            int intro, int loop, int end, int song = 1) {
        set.push_back({name + " (NSF)", DriverNsf(tune), song, found, intro, loop, end});
        set.push_back({name + " (NSFe)", DriverNsfe(tune), song, found, intro, loop, end});
    };
    // i = 0 gives a tune with no intro; i = 5 gives an intro of 35 calls and a loop of 40 + 485 =
    // 525.
    for (int i = 0; i < 6; ++i) {
        DriverTune tune;
        tune.songs = {Looping(Phrase(10 + i, 7 * i), Phrase(20 + i, 40 + 97 * i))};
        add("intro " + std::to_string(7 * i) + ", loop " + std::to_string(40 + 97 * i), tune,
            detect::Found::Loop, 7 * i, 40 + 97 * i, -1);
    }
    {
        // Even seeds sound on the first pulse channel, odd ones on the
        // second: a phrase on the other channel leaves its last note
        // sounding under the next turn's start, so what is heard repeats
        // only from that phrase on.
        const QList<Frame> a = Phrase(30, 64), b = Phrase(50, 32), other = Phrase(31, 32);
        DriverTune tune;
        // The turn is 64 + 64 + 32 + 64 = 224 calls. The phrase a comes three times in it, and a
        // finder that took that repeat for the loop would answer too short a length.
        tune.songs = {Looping(Phrase(32, 16), a + a + b + a)};
        add("a loop that repeats a phrase", tune, detect::Found::Loop, 16, 224, -1);
        // Here the expected intro runs up to the phrase on the other channel: 16 + 64 + 64 = 144
        // calls. The loop keeps its 224.
        tune.songs = {Looping(Phrase(32, 16), a + a + other + a)};
        add("a note left sounding into the next turn", tune, detect::Found::Loop, 144, 224, -1);
    }
    {
        const QList<Frame> loop = Phrase(33, 120);
        DriverTune tune;
        // The tune plays 20 + 20 calls before its loop starts, but the last 20 are the loop's own
        // last 20. What is heard therefore repeats from call 20 on, and 20 is the right intro, not
        // 40.
        tune.songs = {Looping(Phrase(34, 20) + loop.mid(100), loop)};
        add("an intro that ends as the loop does", tune, detect::Found::Loop, 20, 120, -1);
    }
    {
        // 90 calls at volume 0 on both pulse channels, inside a loop of 50 + 90 + 50 = 190. The
        // finder must not report this silence as the tune's end.
        QList<Frame> pause;
        for (int i = 0; i < 90; ++i)
            pause.append(PulseNote(0, 0x200, 0) + PulseNote(1, 0x200, 0));
        DriverTune tune;
        tune.songs = {Looping(Phrase(34, 30), Phrase(36, 50) + pause + Phrase(38, 50))};
        add("a loop with a long pause", tune, detect::Found::Loop, 30, 190, -1);
    }
    // The music takes n calls and the one frame after it silences the tune, through the channel
    // switch at 0x4015 or through volume 0, so the expected end is n in both forms.
    for (int n : {1, 30, 300}) {
        DriverTune tune;
        tune.songs = {Ending(Phrase(38, n) + QList<Frame>{Frame{{0x4015, 0}}})};
        add("a jingle of " + std::to_string(n), tune, detect::Found::Silence, -1, -1, n);
        tune.songs = {Ending(Phrase(40, n) + QList<Frame>{PulseNote(0, 0x300, 0)})};
        add("a jingle of " + std::to_string(n) + " ending at volume 0", tune,
            detect::Found::Silence, -1, -1, n);
    }
    // Answers are counted in play calls, so the same 33, 77 and 50 are expected at each speed,
    // from 4,166 us (about 240 calls a second) to 40,000 us (25 a second).
    for (const auto& [speed, pal] :
         {std::pair<int, bool>{19997, true}, {8333, false}, {40000, true}, {4166, false}}) {
        DriverTune tune;
        tune.pal = pal;
        tune.speedUs = speed;
        tune.songs = {Looping(Phrase(41, 33), Phrase(42, 77)),
                      Ending(Phrase(43, 50) + QList<Frame>{Frame{{0x4015, 0}}})};
        const std::string name = (pal ? "PAL " : "NTSC ") + std::to_string(speed) + " us";
        add(name, tune, detect::Found::Loop, 33, 77, -1, 1);
        add(name + ", jingle", tune, detect::Found::Silence, -1, -1, 50, 2);
    }
    for (unsigned chip : {detect::Chip::Vrc6, detect::Chip::Vrc7, detect::Chip::Fds,
                          detect::Chip::Mmc5, detect::Chip::N163, detect::Chip::S5b}) {
        const QList<Frame> base = Phrase(44, 10);
        QList<Frame> loop;
        // The pulse part repeats after 10 calls while the chip's value goes on changing for 60. A
        // finder that ignored the chip's writes would answer 10 instead of 60.
        for (int i = 0; i < 60; ++i)
            loop.append(base[i % 10] + ChipNote(chip, 0x40 + i));
        DriverTune tune;
        tune.chips = (unsigned char)chip;
        tune.songs = {Looping(Phrase(45, 9), loop)};
        add("expansion chip " + std::to_string(chip), tune, detect::Found::Loop, 9, 60, -1);
    }
    {
        DriverTune tune;
        tune.banked = true;
        tune.songs = {Looping(Phrase(46, 12), Phrase(47, 131)),
                      Looping(Phrase(48, 3), Phrase(49, 29))};
        add("bank-switched, song 1", tune, detect::Found::Loop, 12, 131, -1, 1);
        add("bank-switched, song 2", tune, detect::Found::Loop, 3, 29, -1, 2);
    }
    // For these three the right answer is that nothing was found. The two that hang also show that
    // the finder comes back from a routine that does not return.
    set.push_back({"never repeats", CountingNsf(), 1, detect::Found::None, -1, -1, -1});
    set.push_back({"hangs in init", HangingInitNsf(), 1, detect::Found::None, -1, -1, -1});
    set.push_back({"hangs in play", HangingPlayNsf(), 1, detect::Found::None, -1, -1, -1});
    return set;
}

// A tune whose play routine takes about 8,000 cycles a call, as a heavy
// driver's does, then writes a 16-bit count of its calls: it never repeats
// within ten minutes.
QByteArray HeavyNsf()
{
    const unsigned char init[] = {0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0x08, 0x8D,
                                  0x01, 0x40, 0xA9, 0x00, 0x8D, 0x03, 0x40, 0x60};
    const unsigned char play[] = {
        0xA0, 0x06,                                // LDY #6
        0xA2, 0x00,                                // LDX #0
        0xCA, 0xD0, 0xFD,                          // DEX; BNE -3: 256 turns of 5 cycles
        0x88, 0xD0, 0xF8,                          // DEY; BNE back to LDX
        0xE6, 0x00, 0xD0, 0x02, 0xE6, 0x01,        // INC $00; BNE +2; INC $01
        0xA5, 0x00, 0x09, 0x10, 0x8D, 0x02, 0x40,  // LDA $00; ORA #$10; STA $4002
        0xA5, 0x01, 0x8D, 0x06, 0x40, 0x60,        // LDA $01; STA $4006; RTS
    };
    QByteArray code(0x100, '\0');
    // The play routine starts 0x80 bytes in, which the header below names as 0x8080 for code
    // loaded at 0x8000. The init routine must stay within those first 0x80 bytes, or the second
    // replace overwrites its end.
    code.replace(0, sizeof init, QByteArray(reinterpret_cast<const char*>(init), sizeof init));
    code.replace(0x80, sizeof play, QByteArray(reinterpret_cast<const char*>(play), sizeof play));
    QByteArray header(128, '\0');
    header.replace(0, 5, QByteArray("NESM\x1a", 5));
    header[5] = 1;
    header[6] = 1;
    header[7] = 1;
    // Load, init and play addresses and the NTSC play period in microseconds, each stored low byte
    // first: 16639 is 0x40FF and goes in as FF, 40.
    const int words[][2] = {{8, 0x8000}, {10, 0x8000}, {12, 0x8080}, {0x6E, 16639}};
    for (const auto& [at, value] : words) {
        header[at] = char(value & 0xFF);
        header[at + 1] = char(value >> 8);
    }
    return header + code;
}

// Processor time of the calling thread alone, so waiting and other threads' work do not count. It
// means something only as the difference of two readings on one thread.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The middle of three timed searches of song 1, with loading left outside the clock; -1 when the
// tune does not load. Times of 0.31, 0.30 and 0.35 s give 0.31.
double OneCoreSeconds(const QByteArray& file)
{
    detect::TuneImage tune;
    std::string reason;
    if (!detect::LoadTune(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()),
                          tune, reason))
        return -1;
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const double start = ThreadSeconds();
        detect::FindLength(tune, 1, {});
        runs.push_back(ThreadSeconds() - start);
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

bool WriteFile(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The helper's peak resident size over one ten-minute track.
long HelperPeakKb(const std::string& tunePath, long horizonMs)
{
    const QByteArray program = QFile::encodeName(PlayHelperProgram());
    std::vector<QByteArray> args{program, "--lengths", "--track",
                                 "1",     "--horizon", QByteArray::number(qint64(horizonMs))};
    std::vector<char*> argv;
    // These pointers lead into the byte arrays of args, which must stay unchanged until the spawn.
    // The tune reaches the helper on standard input, and what it prints is dropped.
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, tunePath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 hands back the usage of this one child, so an earlier helper with a higher peak does
    // not colour the figure. Linux gives ru_maxrss in KiB.
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// Listens to the set's files through the helper, every core, each at its
// known song; the findings in the set's order. The wall time in seconds.
double ListenToSet(const std::vector<Known>& set, const QList<QByteArray>& paths, bool check,
                   std::vector<TrackFinding>& findings)
{
    findings.assign(set.size(), TrackFinding());
    const auto start = std::chrono::steady_clock::now();
    // A search carries one track number for its whole list of files, so the set is heard in one
    // pass per song number. A Known with a song other than 1 or 2 would keep an empty finding.
    for (int song : {1, 2}) {
        QList<QByteArray> these;
        // Maps a file's place in this pass back to its place in the set, where the finding
        // belongs.
        std::vector<size_t> at;
        for (size_t i = 0; i < set.size(); ++i) {
            if (set[i].song == song) {
                these.append(paths[qsizetype(i)]);
                at.push_back(i);
            }
        }
        LengthSearch search;
        search.track = song;
        search.check = check;
        FindLengthsOfFiles(these, search, 0, [&](qsizetype index, const FileFindings& result) {
            if (!result.findings.isEmpty())
                findings[at[size_t(index)]] = result.findings.first();
        });
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MeasureCheck(const std::string& folder, LengthFigures& figures)
{
    const std::vector<Known> set = KnownSet();
    QList<QByteArray> paths;
    for (size_t i = 0; i < set.size(); ++i) {
        const std::string path = folder + "/known-" + std::to_string(i) + ".nsf";
        if (!WriteFile(path, set[i].file))
            return;
        paths.append(QByteArray::fromStdString(path));
    }
    std::vector<TrackFinding> findings;
    std::vector<double> ratios;
    for (int pair = 0; pair < 5; ++pair) {
        const double plain = ListenToSet(set, paths, false, findings);
        // The checked pass must stay second: both passes overwrite findings, and the counts below
        // read what the last checked pass left.
        const double checked = ListenToSet(set, paths, true, findings);
        if (plain > 0)
            ratios.push_back(checked / plain);
    }
    for (size_t i = 0; i < set.size(); ++i) {
        ++figures.checked;
        switch (findings[i].checked) {
        case TrackFinding::Check::Confirmed: ++figures.confirmed; break;
        case TrackFinding::Check::Contradicted:
            ++figures.contradicted;
            figures.contradictions.push_back(set[i].name + ": "
                                             + FindingText(findings[i]).toStdString());
            break;
        default: ++figures.cannotTell; break;
        }
    }
    std::sort(ratios.begin(), ratios.end());
    figures.checkPairs = int(ratios.size());
    if (!ratios.empty()) {
        figures.checkMinRatio = ratios.front();
        figures.checkMedianRatio = ratios[ratios.size() / 2];
    }
}

}  // namespace

LengthFigures MeasureLengths(const std::string& work, int folderFiles)
{
    LengthFigures figures;
    for (const Known& known : KnownSet()) {
        detect::TuneImage tune;
        std::string reason;
        detect::Finding found;
        // A tune that does not load keeps a default Finding and is judged like the others, so it
        // still counts among the tracks.
        if (detect::LoadTune(reinterpret_cast<const uint8_t*>(known.file.constData()),
                             size_t(known.file.size()), tune, reason))
            found = detect::FindLength(tune, known.song, {});
        ++figures.tracks;
        // The kind must match first, then the numbers that belong to that kind, exactly. A loop of
        // 224 calls reported as 112 is a miss.
        const bool right =
            found.found == known.found
            && (known.found != detect::Found::Loop
                || (found.introCalls == known.intro && found.loopCalls == known.loop))
            && (known.found != detect::Found::Silence || found.endCalls == known.end);
        if (right)
            ++figures.exact;
        else
            figures.misses.push_back(known.name + ": " + detect::FoundName(found.found) + " "
                                     + std::to_string(found.introCalls) + "/"
                                     + std::to_string(found.loopCalls) + "/"
                                     + std::to_string(found.endCalls));
    }

    figures.countingSeconds = OneCoreSeconds(CountingNsf());
    figures.busySeconds = OneCoreSeconds(BusyNsf());
    figures.heavySeconds = OneCoreSeconds(HeavyNsf());

    const std::string folder = work + "/lengths";
    QDir(QString::fromStdString(folder)).removeRecursively();
    QDir().mkpath(QString::fromStdString(folder));
    if (!WriteFile(folder + "/counting.nsf", CountingNsf())) {
        figures.skipped = "the work folder cannot be written";
        return figures;
    }
    // 600,000 ms is the ten-minute horizon and 1,000 ms the bare program; their difference is what
    // one long track costs in memory.
    figures.helperPeakKb = HelperPeakKb(folder + "/counting.nsf", 600000);
    figures.helperBaseKb = HelperPeakKb(folder + "/counting.nsf", 1000);
    MeasureCheck(folder, figures);

    // The folder: tunes of two songs each (a loop, a jingle), all unlike.
    QList<QByteArray> paths;
    // The seeds and lengths move with i: intros of 10 to 59 calls, loops of 60 to 259, jingles of
    // 20 to 119 before the silencing frame.
    for (int i = 0; i < folderFiles; ++i) {
        DriverTune tune;
        tune.songs = {Looping(Phrase(i, 10 + i % 50), Phrase(i + 7, 60 + i % 200)),
                      Ending(Phrase(i + 3, 20 + i % 100) + QList<Frame>{Frame{{0x4015, 0}}})};
        const std::string path = folder + "/" + std::to_string(i) + ".nsf";
        if (!WriteFile(path, DriverNsf(tune))) {
            figures.skipped = "the work folder cannot be written";
            return figures;
        }
        paths.append(QByteArray::fromStdString(path));
    }
    figures.folderFiles = folderFiles;
    figures.threads = UsableCores();
    // The clock starts once the files are written, so the figure covers the listening alone.
    const auto start = std::chrono::steady_clock::now();
    FindLengthsOfFiles(paths, LengthSearch{}, 0, [&](qsizetype, const FileFindings& result) {
        figures.folderTracks += int(result.findings.size());
    });
    figures.folderSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QDir(QString::fromStdString(folder)).removeRecursively();
    return figures;
}

}  // namespace chiplore::bench
