#pragma once

#include <QByteArray>

#include <string>
#include <vector>

namespace chiplore::bench {

// chiplore-cli tag --artist over files of NSF and NSFe mixed, against a
// bare loop of the same writes and syncs; the bytes kept for undo per
// save; and what each of a save's checks against a lost update costs.
struct SaveFigures {
    int files = 0;
    // Paired runs (the command, then the bare loop, the disk synced before
    // each): the pair with the median ratio, the lowest ratio, and the
    // best time of each side.
    double tagMs = -1;
    double bareMs = -1;
    double lowestRatio = -1;
    double bestTagMs = -1;
    double bestBareMs = -1;
    double keptBytesPerSave = -1;
    double keptBytesPerReplacement = -1;
    // Microseconds per file of each check alone, over the same files.
    double rightsUs = -1;   // faccessat W_OK, AT_EACCESS
    double linksUs = -1;    // the name no link, before the open and once locked
    double lockUs = -1;     // open-file-description lock taken and given back
    double statusUs = -1;   // statx of the held file and fstatat of its name
    double contentUs = -1;  // the bytes read again and compared
    double journalUs = -1;  // the journal's line, and its sync every 256 saves
    std::string skipped;
};

SaveFigures MeasureSaves(const std::string& work, int files, int runs);

// The writes and syncs of a save without the program: for an NSF file its
// 96 bytes of texts written in place and synced; for an NSFe file its bytes
// read, a new copy written beside it, synced, renamed over it, and the
// folder synced.
bool BareSaveLoop(const std::vector<std::string>& paths, const QByteArray& artist);

}  // namespace chiplore::bench
