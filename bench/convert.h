#pragma once

#include "nsfset.h"

#include <string>
#include <vector>

namespace chiplore::bench {

// The program's conversion (NSF to NSFe, through its job, its write path
// and its journal) of the first n files against a bare loop that reads each
// file and writes the same new bytes as durably (O_EXCL, write, fsync, the
// folder's fsync). Each run removes what it made before the next.
// Beside it, for comparison, a bare loop that gives each new file the
// program's guarantee that a crash leaves it whole or absent: written under
// a name of its own, synced, renamed to its name (never replacing a file)
// and the folder synced.
struct ConvertTimes {
    std::vector<double> program, baseline;  // ms a run
    std::vector<double> wholeOrAbsent;      // ms a run of the loop through a temporary name
    std::string skipped;                    // why not measured, else empty
};
ConvertTimes MeasureConvert(const NsfSet& set, int n, int runs, const std::string& state);

}  // namespace chiplore::bench
