#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace chiplore {

class FileList;
class FileSystem;
class ListHost;
class SaveRecorder;

// What "Save changes" did.
struct StagedSaveOutcome {
    int saved = 0;
    // The files not saved, each with the reason in words; their changes
    // stay staged.
    QList<QPair<QByteArray, QString>> failed;
    int notReached = 0;  // staged rows a stop left unsaved
};

// Writes the staged changes of the given rows (every staged row when rows
// is null), in list order, each file through the program's one write path
// (WriteMetadata: checked, written beside itself or in place, synced), all
// recorded by recorder as one change set when it is given. A row saved is
// read anew and shows what its file now holds; a row that fails keeps its
// changes staged, and the others are saved all the same. The toolbar and
// the list are off meanwhile; host shows the progress and may stop the run
// between two files.
StagedSaveOutcome SaveStaged(FileList& list, const std::vector<int>* rows, FileSystem& fs,
                             SaveRecorder* recorder, ListHost& host);

// The right-hand label's words for a save: "Saved 1,234", with " · 2
// failed" and " · 5 not saved (stopped)" where that happened.
QString SaveSummary(const StagedSaveOutcome& outcome);

}  // namespace chiplore
