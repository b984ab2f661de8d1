#include "filelist/converter.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/metadata.h"
#include "rename/journal.h"

namespace chiplore {

const char* ConvertOutcomeName(ConvertItem::Outcome outcome)
{
    switch (outcome) {
    case ConvertItem::Outcome::Converted: return "converted";
    case ConvertItem::Outcome::WouldConvert: return "would-convert";
    case ConvertItem::Outcome::Skipped: return "skipped";
    case ConvertItem::Outcome::Failed: return "failed";
    }
    return "failed";
}

FsError WriteNewFile(FileSystem& fs, const QByteArray& path, const QByteArray& bytes,
                     EntryIdentity& made)
{
    return fs.CreateNewFile(path, bytes, &made);
}

ConvertJob::ConvertJob(const Settings& settings, FileSystem& fs, RenameJournal* journal)
    : m_settings(settings), m_fs(fs), m_journal(journal)
{}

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
    if (!source.bytes.startsWith("NSFE") && m_fs.IsOrdinaryFile(list)) {
        if (!ReadWholeFileBytes(list, m_fs, source.m3u, &reason)) {
            item.reason = QStringLiteral("its M3U list (%1) does not read: %2")
                              .arg(QString::fromUtf8(FileNameOf(list)), reason);
            return item;
        }
        source.hasM3u = true;
    }
    Conversion converted = ConvertTune(source, m_settings.target);
    if (!converted.error.isEmpty()) {
        item.reason = converted.error;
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
        item.made.append(target);
        EntryIdentity there;
        if (m_fs.EntryId(target, there)) {
            item.outcome = ConvertItem::Outcome::Skipped;
            item.reason =
                QStringLiteral("%1 is in use: not converted").arg(QString::fromUtf8(file.name));
            return item;
        }
    }
    item.outcome =
        m_settings.dryRun ? ConvertItem::Outcome::WouldConvert : ConvertItem::Outcome::Converted;
    if (conversion)
        *conversion = converted;
    return item;
}

bool ConvertJob::Run(const QList<QByteArray>& paths,
                     const std::function<bool(const ConvertItem&)>& onItem,
                     const std::function<void(const ConvertItem&)>& beforeWrite)
{
    bool ok = true;
    for (const QByteArray& path : paths) {
        Conversion conversion;
        ConvertItem item = Plan(path, &conversion);
        if (beforeWrite)
            beforeWrite(item);
        if (item.outcome == ConvertItem::Outcome::Converted) {
            if (!m_begun) {
                if (!m_journal || !m_journal->BeginBatch()) {
                    m_journalError = m_journal ? m_journal->ErrorText()
                                               : QStringLiteral("there is no journal to record in");
                    ok = false;
                    break;
                }
                m_begun = true;
            }
            QList<QByteArray> made;
            for (qsizetype i = 0; i < conversion.files.size(); ++i) {
                const QByteArray& target = item.made[i];
                EntryIdentity id;
                const FsError error = WriteNewFile(m_fs, target, conversion.files[i].bytes, id);
                if (error != FsError::None) {
                    item.outcome = error == FsError::Exists ? ConvertItem::Outcome::Skipped
                                                            : ConvertItem::Outcome::Failed;
                    item.reason = error == FsError::Exists
                                      ? QStringLiteral("%1 is in use: not converted")
                                            .arg(QString::fromUtf8(conversion.files[i].name))
                                      : QStringLiteral("%1 could not be written: %2")
                                            .arg(QString::fromUtf8(conversion.files[i].name),
                                                 QString::fromLatin1(FsErrorName(error)));
                    break;
                }
                JournalEntry entry;
                entry.to = target;
                entry.device = id.device;
                entry.inode = id.inode;
                entry.born = id.born;
                entry.size = id.size;
                entry.modified = id.modified;
                entry.head = id.head;
                if (!m_journal->RecordCreated(entry)) {
                    // Nothing stays that undo could not remove.
                    m_fs.RemoveFile(target);
                    m_journalError = m_journal->ErrorText();
                    ok = false;
                    break;
                }
                made.append(target);
            }
            if (item.outcome != ConvertItem::Outcome::Converted || !ok) {
                // A tune without its list (or the reverse) is no conversion.
                for (const QByteArray& done : made)
                    m_fs.RemoveFile(done);
                if (!ok) {
                    item.outcome = ConvertItem::Outcome::Failed;
                    item.reason = QStringLiteral("undo cannot be recorded: ") + m_journalError;
                }
                item.made.clear();
            }
        }
        if (!onItem(item) || !ok)
            break;
    }
    if (m_begun) {
        if (!m_journal->EndBatch() && ok) {
            m_journalError = m_journal->ErrorText();
            ok = false;
        }
        m_begun = false;
    }
    return ok;
}

}  // namespace chiplore
