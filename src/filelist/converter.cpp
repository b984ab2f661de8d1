/*
 * Turns tune files into another form as new files beside their sources, recording each new file in
 * the rename journal so that undo can remove it. Plan reads one source, converts it in memory and
 * checks the target names without writing anything. Run plans the sources in batches and keeps a
 * strict order within each: write and sync the data, put the journal entries on disk, link the
 * names, correct the entries, sync the folders, then report. A journal failure ends the run, while
 * a source that cannot be converted only gets its own outcome and reason.
 */
#include "filelist/converter.h"

#include "common/filesave.h"
#include "common/filesystem.h"
#include "common/newfiles.h"
#include "common/paths.h"
#include "nsf/metadata.h"
#include "rename/journal.h"

#include <QCoreApplication>
#include <algorithm>

namespace chiplore {

// The words are fixed and untranslated, unlike the reasons given to the user.
const char* ConvertOutcomeName(ConvertItem::Outcome outcome)
{
    switch (outcome) {
    case ConvertItem::Outcome::Converted: return "converted";
    case ConvertItem::Outcome::WouldConvert: return "would-convert";
    case ConvertItem::Outcome::Skipped: return "skipped";
    case ConvertItem::Outcome::Failed: return "failed";
    }
    // Reached only by a value that none of the cases names; leaving out a default lets the
    // compiler warn when an outcome is added without a word.
    return "failed";
}

namespace {

QString NameInUseText(const QByteArray& path)
{
    return QCoreApplication::translate("chiplore::Conversion", "%1 is in use: not converted")
        .arg(DisplayName(FileNameOf(path)));
}

}  // namespace

// The journal may be null: a dry run never touches it, and Run gives up with an error at the first
// source it would really convert.
ConvertJob::ConvertJob(const Settings& settings, FileSystem& fs, RenameJournal* journal)
    : m_settings(settings), m_fs(fs), m_journal(journal)
{}

// Returns early at the first obstacle, with the reason in the item. The conversion is handed out
// only when every check has passed, and a caller that wants just the verdict may pass null.
ConvertItem ConvertJob::Plan(const QByteArray& path, Conversion* conversion)
{
    ConvertItem item;
    item.path = path;
    ConversionSource source;
    source.fileName = FileNameOf(path);
    source.reading = m_settings.reading;
    QString reason;
    if (!ReadWholeFileBytes(path, m_fs, source.bytes, &reason)) {
        item.reason = reason;
        return item;
    }
    // An NSF file's track list is the M3U the program reads for it.
    const QByteArray list = M3uPathFor(path);
    // The form is told by the leading bytes, not by the file's extension. A missing list is no
    // error, but one that exists and cannot be read ends the plan, so no tune is converted without
    // its track list unnoticed.
    if (!source.bytes.startsWith("NSFE") && m_fs.IsOrdinaryFile(list)) {
        if (!ReadWholeFileBytes(list, m_fs, source.m3u, &reason)) {
            item.reason = QCoreApplication::translate("chiplore::Conversion",
                                                      "its M3U list (%1) does not read: %2")
                              .arg(QString::fromUtf8(FileNameOf(list)), reason);
            return item;
        }
        source.hasM3u = true;
    }
    Conversion converted = ConvertTune(source, m_settings.target);
    if (!converted.error.isEmpty()) {
        item.reason = converted.error;
        // Looked at only after ConvertTune has refused: an NSF2 source with NSF2 as the target is
        // skipped, while an NSF2 source refused for NSFe has failed.
        const bool same =
            (converted.sourceKind == FileKind::Nsf && m_settings.target == TuneForm::Nsf)
            || (converted.sourceKind == FileKind::Nsf2 && m_settings.target == TuneForm::Nsf2)
            || (converted.sourceKind == FileKind::Nsfe && m_settings.target == TuneForm::Nsfe);
        item.outcome = same ? ConvertItem::Outcome::Skipped : ConvertItem::Outcome::Failed;
        return item;
    }
    item.losses = converted.losses;
    const QByteArray folder = FolderOf(path);
    for (const ConvertedFile& file : converted.files) {
        const QByteArray target = folder + file.name;
        // Added before the check, so if the second of three targets is taken, the item lists two
        // names, the last being the one in use.
        item.made.append(target);
        EntryIdentity there;
        if (m_fs.EntryId(target, there)) {
            item.outcome = ConvertItem::Outcome::Skipped;
            item.reason = NameInUseText(target);
            return item;
        }
    }
    item.outcome =
        m_settings.dryRun ? ConvertItem::Outcome::WouldConvert : ConvertItem::Outcome::Converted;
    if (conversion)
        *conversion = converted;
    return item;
}

namespace {

// Called before linking and again for a file whose identity changed with it, so it takes
// everything from the file's present state.
JournalEntry CreatedEntry(const NewFileBatch::File& file)
{
    JournalEntry entry;
    entry.to = file.path;
    entry.device = file.id.device;
    entry.inode = file.id.inode;
    entry.born = file.id.born;
    entry.size = file.id.size;
    entry.modified = file.id.modified;
    entry.head = file.id.head;
    // All its bytes, so that it is told again after an undo of a later
    // save of it gave them back.
    entry.content = file.content;
    return entry;
}

// The head is not compared, though the journal entry stores it.
bool SameIdentity(const EntryIdentity& a, const EntryIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.born == b.born && a.size == b.size
           && a.modified == b.modified;
}

}  // namespace

bool ConvertJob::Run(const QList<QByteArray>& paths,
                     const std::function<bool(const ConvertItem&)>& onItem,
                     const std::function<void(const ConvertItem&)>& beforeWrite)
{
    bool ok = true;
    bool stopped = false;
    const FolderScope folders;  // the files' calls go relative to their folder
    qsizetype next = 0;
    while (next < paths.size() && ok && !stopped) {
        // A batch: up to ConvertBatchFiles new files written, synced
        // together, recorded, then named.
        NewFileBatch batch(m_fs);
        QList<ConvertItem> items;
        // Items, groups and numbers share one index; -1 marks an item with nothing to write, as
        // for every item of a dry run.
        QList<int> groups;  // of each item, or -1
        int files = 0;
        // The limit is tested before each source, never within one, so a source's files stay in
        // one batch: with one place left, a source that yields three files takes the batch two
        // over.
        while (next < paths.size() && files < ConvertBatchFiles) {
            Conversion conversion;
            ConvertItem item = Plan(paths[next++], &conversion);
            if (beforeWrite)
                beforeWrite(item);
            int group = -1;
            if (item.outcome == ConvertItem::Outcome::Converted) {
                // Begun once, at the first source to convert, and kept open across all the file
                // batches, so a run that converts nothing leaves the journal alone.
                if (!m_begun) {
                    if (!m_journal || !m_journal->BeginBatch()) {
                        m_journalError =
                            m_journal
                                ? m_journal->ErrorText()
                                : QCoreApplication::translate("chiplore::Conversion",
                                                              "there is no journal to record in");
                        ok = false;
                        break;
                    }
                    m_begun = true;
                }
                QList<QByteArray> contents;
                for (const ConvertedFile& file : conversion.files)
                    contents.append(file.bytes);
                group = batch.Add(item.made, contents);
                files += int(contents.size());
            }
            items.append(item);
            groups.append(group);
        }
        batch.SyncData();
        // Every file's entry is on the disk before any of them has its
        // name: whatever a crash leaves under a new name, undo knows.
        QList<QList<quint32>> numbers(groups.size());
        bool staged = false;
        for (qsizetype i = 0; i < items.size() && ok; ++i) {
            if (groups[i] < 0 || batch.GroupAt(groups[i]).failed)
                continue;
            for (const NewFileBatch::File& file : batch.GroupAt(groups[i]).files)
                numbers[i].append(m_journal->StageCreated(CreatedEntry(file)));
            staged = true;
        }
        // With nothing staged the journal is not called, which matters because it may be null
        // then.
        const bool recorded = !staged || m_journal->WriteStagedAndSync();
        if (!recorded) {
            m_journalError = m_journal->ErrorText();
            ok = false;
        }
        std::vector<quint32> notMade;
        for (qsizetype i = 0; i < items.size(); ++i) {
            ConvertItem& item = items[i];
            if (groups[i] < 0)
                continue;
            const NewFileBatch::Group& group = batch.GroupAt(groups[i]);
            if (!group.failed && !recorded) {
                // Nothing takes a name that undo could not remove.
                item.outcome = ConvertItem::Outcome::Failed;
                item.reason = QCoreApplication::translate("chiplore::Conversion",
                                                          "undo cannot be recorded: %1")
                                  .arg(m_journalError);
                item.made.clear();
                continue;
            }
            // Linking can change the identities seen through the group reference, so the old ones
            // are copied first for the comparison below.
            QList<EntryIdentity> before;
            for (const NewFileBatch::File& file : group.files)
                before.append(file.id);
            if (!batch.Link(groups[i])) {
                // Plan sees only names already on disk. Two sources of one batch that yield the
                // same target both pass it, and the second finds the name taken here.
                item.outcome =
                    group.nameInUse ? ConvertItem::Outcome::Skipped : ConvertItem::Outcome::Failed;
                item.reason = group.nameInUse ? NameInUseText(group.failedPath) : group.reason;
                item.made.clear();
                notMade.insert(notMade.end(), numbers[i].begin(), numbers[i].end());
                continue;
            }
            // A file that tells another identity under its name is
            // recorded again as it is now.
            for (qsizetype f = 0; f < group.files.size() && ok; ++f) {
                if (SameIdentity(before[f], group.files[f].id))
                    continue;
                if (!m_journal->RecordCreated(CreatedEntry(group.files[f]))) {
                    m_journalError = m_journal->ErrorText();
                    ok = false;
                }
                notMade.push_back(numbers[i][f]);
            }
        }
        // Withdraws the entries of files that got no name and those replaced by a newer record.
        // This comes after RecordCreated, so a named file is never without an entry in between.
        if (!notMade.empty() && ok && !m_journal->NotRenamed(notMade)) {
            m_journalError = m_journal->ErrorText();
            ok = false;
        }
        batch.SyncFolders();
        // Each file of the batch is done: all are told, a stop asked for
        // on the way is taken after them.
        for (const ConvertItem& item : items) {
            if (!onItem(item))
                stopped = true;
        }
    }
    if (m_begun) {
        // EndBatch is called even after a failure, but its error is kept only if there was none
        // before, so the first cause is the one reported.
        if (!m_journal->EndBatch() && ok) {
            m_journalError = m_journal->ErrorText();
            ok = false;
        }
        m_begun = false;
    }
    return ok;
}

}  // namespace chiplore
