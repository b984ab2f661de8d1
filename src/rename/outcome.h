#pragma once

#include <QtGlobal>

namespace chiplore {

// What happens to one file of a rename, or is to happen to it: a plan
// foresees one of the first PlannedOutcomeCount outcomes for each row, and a
// batch gives each file it deals with one of them all. With confirmation off
// and an unchanged disk, a batch gives each row the outcome its plan
// foresaw.
enum class Outcome : quint8 {
    Renamed,     // gets its new name
    Unchanged,   // already has it
    Taken,       // another file in its folder has the name
    Duplicate,   // a file before it in the list gets the name first
    TooLong,     // longer than the folder's file system allows
    Invalid,     // the name would hide the file or move it
    Unreadable,  // the file no longer reads as an NSF file
    ReadOnly,    // the folder or its file system refuses writes
    // Only a batch comes to these:
    Skipped,  // the user cancelled its confirmation
    Failed,   // the system refused the rename
    Stopped,  // the user pressed Stop in its confirmation
};
inline constexpr int PlannedOutcomeCount = 8;

}  // namespace chiplore
