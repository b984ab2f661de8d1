#pragma once

#include <string>
#include <vector>

namespace chiplore::bench {

// Finding track lengths: how many tracks of a set with known answers are
// found to the play call, how fast the finder runs on one core, a folder
// of files on every core, and the helper's memory for one track.
struct LengthFigures {
    int tracks = 0;
    int exact = 0;
    std::vector<std::string> misses;  // the tracks found wrong, with what was found
    // A ten-minute horizon on one core, seconds, for a tune that never ends
    // (it writes new values every call) and a busy one.
    double countingSeconds = -1, busySeconds = -1;
    // The same for a tune whose play takes about 8,000 cycles a call.
    double heavySeconds = -1;
    // The folder: files, tracks, wall time in seconds, on threads cores.
    int folderFiles = 0, folderTracks = 0, threads = 0;
    double folderSeconds = -1;
    // The helper's peak resident size for one ten-minute track, and for a
    // one-second one (the program itself), KiB.
    long helperPeakKb = -1, helperBaseKb = -1;
    // The set's findings checked on the sound the emulator renders: borne
    // out, not borne out (named), or it cannot tell (no end found, a chip
    // the emulator leaves silent); and the set's wall time on every core
    // with the check against without, paired runs (min and median ratio).
    int checked = 0, confirmed = 0, contradicted = 0, cannotTell = 0;
    std::vector<std::string> contradictions;
    int checkPairs = 0;
    double checkMinRatio = -1, checkMedianRatio = -1;
    std::string skipped;
};

// work is a folder for the files made.
LengthFigures MeasureLengths(const std::string& work, int folderFiles);

}  // namespace chiplore::bench
