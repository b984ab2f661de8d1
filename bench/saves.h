#pragma once

#include <string>

namespace chiplore::bench {

// chiplore-cli tag --artist over files of NSF and NSFe mixed, against a
// bare loop of the same writes and syncs; the bytes kept for undo per
// save; and what each of a save's checks against a lost update costs.
struct SaveFigures {
    int files = 0;
    double tagMs = -1;   // median wall time of the whole command
    double bareMs = -1;  // median of the bare loop
    double keptBytesPerSave = -1;
    double keptBytesPerReplacement = -1;
    // Microseconds per file of each check alone, over the same files.
    double lockUs = -1;     // open-file-description lock taken and given back
    double statusUs = -1;   // statx of the held file and fstatat of its name
    double contentUs = -1;  // the bytes read again and compared
    std::string skipped;
};

SaveFigures MeasureSaves(const std::string& work, int files, int runs);

}  // namespace chiplore::bench
