#include "filelist/converter.h"

#include "common/filesave.h"
#include "common/filesystem.h"
#include "common/paths.h"
#include "nsf/metadata.h"
#include "rename/journal.h"

#include <QCoreApplication>
#include <algorithm>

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

namespace {

QString NameInUseText(const QByteArray& path)
{
    return QCoreApplication::translate("chiplore::Conversion", "%1 is in use: not converted")
        .arg(DisplayName(FileNameOf(path)));
}

}  // namespace

bool WriteNewFiles(FileSystem& fs, const QList<QByteArray>& paths, const QList<QByteArray>& bytes,
                   QList<EntryIdentity>& made, QString& reason, bool& nameInUse)
{
    nameInUse = false;
    FileSave save(fs);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (save.Create(paths[i], bytes[i]) < 0) {
            const bool taken = save.error() == FileSave::Error::NameInUse;
            nameInUse = taken || fs.IsOrdinaryFile(paths[i]);
            reason = taken ? NameInUseText(paths[i]) : save.Reason();
            return false;
        }
    }
    if (!save.Commit()) {
        nameInUse = save.error() == FileSave::Error::NameInUse;
        reason = nameInUse ? NameInUseText(paths[save.FailedPart()]) : save.Reason();
        return false;
    }
    made.clear();
    for (int i = 0; i < save.PartCount(); ++i) {
        const FileStatus& status = save.PartAt(i).after;
        EntryIdentity id;
        id.device = status.device;
        id.inode = status.inode;
        id.born = status.born;
        id.size = status.size;
        id.modified = status.modified;
        const QByteArray& data = bytes[i];
        id.head = HeadFingerprint(data.constData(),
                                  std::min<qsizetype>(data.size(), HeadFingerprintSize));
        made.append(id);
    }
    return true;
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

bool ConvertJob::Run(const QList<QByteArray>& paths,
                     const std::function<bool(const ConvertItem&)>& onItem,
                     const std::function<void(const ConvertItem&)>& beforeWrite)
{
    bool ok = true;
    const FolderScope folders;  // the files' calls go relative to their folder
    for (const QByteArray& path : paths) {
        Conversion conversion;
        ConvertItem item = Plan(path, &conversion);
        if (beforeWrite)
            beforeWrite(item);
        if (item.outcome == ConvertItem::Outcome::Converted) {
            if (!m_begun) {
                if (!m_journal || !m_journal->BeginBatch()) {
                    m_journalError =
                        m_journal ? m_journal->ErrorText()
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
            QList<EntryIdentity> ids;
            QString why;
            bool inUse = false;
            if (!WriteNewFiles(m_fs, item.made, contents, ids, why, inUse)) {
                item.outcome = inUse ? ConvertItem::Outcome::Skipped : ConvertItem::Outcome::Failed;
                item.reason = why;
                item.made.clear();
            } else {
                for (qsizetype i = 0; i < ids.size() && ok; ++i) {
                    JournalEntry entry;
                    entry.to = item.made[i];
                    entry.device = ids[i].device;
                    entry.inode = ids[i].inode;
                    entry.born = ids[i].born;
                    entry.size = ids[i].size;
                    entry.modified = ids[i].modified;
                    entry.head = ids[i].head;
                    // All its bytes, so that it is told again after an undo
                    // of a later save of it gave them back.
                    entry.content = HeadFingerprint(contents[i].constData(), contents[i].size());
                    if (!m_journal->RecordCreated(entry)) {
                        m_journalError = m_journal->ErrorText();
                        ok = false;
                    }
                }
                if (!ok) {
                    // Nothing stays that undo could not remove.
                    for (const QByteArray& path : item.made)
                        m_fs.RemoveFile(path);
                    item.outcome = ConvertItem::Outcome::Failed;
                    item.reason = QStringLiteral("undo cannot be recorded: ") + m_journalError;
                    item.made.clear();
                }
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
