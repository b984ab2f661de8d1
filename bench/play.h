#pragma once

#include <string>
#include <vector>

namespace chiplore::bench {

// Playing and exporting, each through the program's own player helper.
struct PlayFigures {
    // From the Space key on a listed row to the first of the track's samples
    // handed to the sound output, ms: the first play after the start (which
    // connects to the sound server) and the plays after it.
    double firstPlayMs = -1;
    std::vector<double> playMs;
    // chiplore-cli export of a 2:38 track on one processor core, as
    // multiples of real time: a steady tone and a busy tune (all four
    // channels, new pitches every frame).
    std::vector<double> exportTone, exportBusy;
    // The same busy track exported to FLAC, as multiples of real time.
    std::vector<double> exportFlac;
    // From a seek to 4:00 of a playing track to the first sample from
    // there at the sound output, ms.
    std::vector<double> seekMs;
    // The processor time of the player (the program and its helper) while
    // a busy tune plays, as a share of one core, %.
    double playCpuPercent = -1;
    // The whole export of 5:00 of the busy tune and its 8 s fade, and the
    // least libgme program writing the same WAV file, run in turn: wall and
    // processor time, ms, one entry a run.
    std::vector<double> cliExportWall, cliExportCpu, gmeExportWall, gmeExportCpu;
    std::string playSkipped;    // why the play figures are missing
    std::string exportSkipped;  // why the export figures are missing
};

// Runs in the benchmark's own process (a QApplication); starts a sound
// server of its own with a null sink. work is a folder for the tunes and the
// WAV files.
PlayFigures MeasurePlay(int runs, const std::string& work);

}  // namespace chiplore::bench
