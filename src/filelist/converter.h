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

// Writes a conversion's new files, never replacing another file: all of
// them or none, through the program's one write path. made tells which
// file each is, for the journal. False with the reason in words.
bool WriteNewFiles(FileSystem& fs, const QList<QByteArray>& paths, const QList<QByteArray>& bytes,
                   QList<EntryIdentity>& made, QString& reason, bool& nameInUse);

// Converts files one after another into new files beside each: a name in
// use skips the file with the reason, the source is never changed, and
// every file made is a "created" entry of one journal batch, written once
// the file is whole on the disk, so that undo removes it while it is
// unchanged. Where an entry cannot be written the file it names is removed
// again and the run stops.
class ConvertJob {
public:
    struct Settings {
        TuneForm target = TuneForm::Nsfe;
        HeaderEncoding reading = HeaderEncoding::Windows1252;
        bool dryRun = false;
    };
    // journal may be null only for a dry run.
    ConvertJob(const Settings& settings, FileSystem& fs, RenameJournal* journal);

    // Converts each path; onItem is called after each and returns false to
    // stop; beforeWrite, when given, with a file's plan before its new files
    // are written (what the target cannot hold is said then). False when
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
