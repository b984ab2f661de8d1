#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <vector>

namespace chiplore {

class FileList;
class FileSystem;
class JobProgress;
class SaveRecorder;

// What "Save changes" did.
struct StagedSaveOutcome {
    int saved = 0;
    // The files not saved, each with the reason in words; their changes
    // stay staged.
    QList<QPair<QByteArray, QString>> failed;
    int notReached = 0;  // staged rows a stop left unsaved
};

// Runs a piece of a job on the list's thread and returns once it has run.
using OnListThread = std::function<void(const std::function<void()>& piece)>;

// Writes the staged changes of the given rows (every staged row when rows
// is null), in list order, each file through the program's one write path
// (WriteMetadata: checked, written beside itself or in place, synced), all
// recorded by recorder as one change set when it is given. A row saved is
// read anew and shows what its file now holds; a row that fails keeps its
// changes staged, and the others are saved all the same. progress shows
// the steps and may stop the run between two files.
//
// The save may run on a thread of its own: onList then runs each piece
// that reads or changes the list on the list's thread (the rows' changes
// are taken a few hundred at a time, and the rows saved are shown at each
// step); without onList the save runs on the list's thread. Rows are held
// by their paths meanwhile: a row that left the list before the save took
// its change is not saved, and a change staged for a row after its change
// was taken stays staged, whole, the file holding the change as it was
// taken.
StagedSaveOutcome SaveStaged(FileList& list, const std::vector<int>* rows, FileSystem& fs,
                             SaveRecorder* recorder, JobProgress& progress,
                             const OnListThread& onList = {});

// The right-hand label's words for a save: "Saved 1,234", with " · 2
// failed" and " · 5 not saved (stopped)" where that happened.
QString SaveSummary(const StagedSaveOutcome& outcome);

}  // namespace chiplore
