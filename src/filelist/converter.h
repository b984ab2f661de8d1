#pragma once

#include "common/filesystem.h"
#include "common/headercodec.h"
#include "nsf/conversion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace chiplore {

class FileSystem;
class RenameJournal;

// The most new files a conversion writes together before they take their
// names.
inline constexpr int ConvertBatchFiles = 32;

// What became of one file of a conversion.
struct ConvertItem {
    enum class Outcome {
        Converted,     // the new files are on the disk, each in the journal
        WouldConvert,  // a dry run: they would be
        Skipped,       // a name in use, or a file of the target's form already
        Failed,        // it does not read, or a file could not be written
    };
    QByteArray path;
    Outcome outcome = Outcome::Failed;
    QList<QByteArray> made;  // full paths of the new files (to be made, in a dry run)
    QStringList losses;      // what the target cannot hold, said before writing
    QString reason;          // for Skipped and Failed
};

// "converted", "would-convert", "skipped", "failed"
const char* ConvertOutcomeName(ConvertItem::Outcome outcome);

// Converts files into new files beside each: a name in use skips the file
// with the reason, the source is never changed, and every file made is a
// "created" entry of one journal batch, so that undo removes it while it is
// unchanged since. The files are written ConvertBatchFiles at a time
// (NewFileBatch): written, synced together, their entries written and
// synced, and only then given their names, so that whatever a crash
// leaves under a new name is whole and known to undo. Where the entries
// cannot be written no file of that batch gets its name and the run stops.
class ConvertJob {
public:
    struct Settings {
        TuneForm target = TuneForm::Nsfe;
        HeaderEncoding reading = HeaderEncoding::Windows1252;
        bool dryRun = false;
    };
    // journal may be null only for a dry run.
    ConvertJob(const Settings& settings, FileSystem& fs, RenameJournal* journal);

    // Converts each path; onItem is called after each, in order, and
    // returns false to stop (after the files of the batch under way, which
    // are told all the same); beforeWrite, when given, with a file's plan
    // before its new files are written (what the target cannot hold is
    // said then), up to a batch ahead of onItem. False when
    // the run stopped on the journal (JournalError() says why); a stop
    // asked for is no failure.
    bool Run(const QList<QByteArray>& paths, const std::function<bool(const ConvertItem&)>& onItem,
             const std::function<void(const ConvertItem&)>& beforeWrite = {});
    QString JournalError() const { return m_journalError; }

    // One file, without the journal: what Run does for it up to writing.
    ConvertItem Plan(const QByteArray& path, Conversion* conversion = nullptr);

private:
    Settings m_settings;
    FileSystem& m_fs;
    RenameJournal* m_journal;
    bool m_begun = false;
    QString m_journalError;
};

}  // namespace chiplore
