#pragma once

#include "common/filesave.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace chiplore {

// The old bytes of replaced files are kept for undo in the copies folder
// beside the journal, each up to MaxKeptCopy bytes and all together up to
// MaxKeptCopies; the oldest copies are dropped first.
inline constexpr qint64 MaxKeptCopy = 16 * 1024 * 1024;
inline constexpr qint64 MaxKeptCopies = 256 * 1024 * 1024;

// The journal's change set for saves: every file a job saves or makes is
// an entry of it, so that one undo takes back the whole job, as it does a
// rename batch. Hand it to each save as its recorder:
//
//   ChangeSet changes;                        // the user's journal
//   WriteMetadata(path, edit, fs, &reason, &changes);   // or FileSave::Commit(&changes)
//   ...
//   changes.End();
//
// Before each save changes a file it writes what undo needs: an in-place
// write's old bytes; a replaced file's old content as a kept copy; a made
// file's content hash. A save whose entry cannot be written is not made
// (BeforeSave fails with the reason); a save whose old bytes cannot be
// kept (larger than MaxKeptCopy) is made only when onNoCopy says so, after
// it was told why (no onNoCopy: it is made).
class ChangeSet final : public SaveRecorder {
public:
    explicit ChangeSet(const QByteArray& journalPath = QByteArray());
    ~ChangeSet() override;
    ChangeSet(const ChangeSet&) = delete;
    ChangeSet& operator=(const ChangeSet&) = delete;

    // Asked with the file's path and the words of why, before the save;
    // false keeps the save from being made.
    std::function<bool(const QByteArray& path, const QString& why)> onNoCopy;

    bool BeforeSave(const FileSave& save, QString& reason) override;
    void AfterSave(const FileSave& save) override;
    // Ends the change set and syncs the journal and the copies; false
    // with ErrorText() when that fails.
    bool End();

    QString ErrorText() const { return m_error; }
    QByteArray Batch() const { return m_batch; }
    // The bytes of copies kept so far by this change set.
    qint64 KeptBytes() const { return m_keptBytes; }

    // The copies folder beside a journal.
    static QByteArray CopiesFolder(const QByteArray& journalPath);

private:
    bool Begin(QString& reason);
    bool KeepCopy(const FileSave::Part& part, const QByteArray& name, QString& reason);
    void Kept(const QByteArray& name, qint64 size);
    void MakeRoom(qint64 size);
    bool Append(const std::string& lines, QString& reason);
    void SyncAll();

    QByteArray m_path;
    QByteArray m_batch;
    int m_fd = -1;
    int m_copies = -1;  // the copies folder, open
    quint32 m_next = 0;
    bool m_begun = false;
    bool m_failed = false;
    QString m_error;
    qint64 m_keptBytes = 0;
    int m_unsynced = 0;
    std::vector<int> m_unsyncedCopies;  // copies written, open until synced
    struct Copy {
        std::pair<qint64, qint64> order;  // when it was kept: ms, entry
        QByteArray name;
        qint64 size = 0;
    };
    std::deque<Copy> m_kept;  // every copy in the folder, oldest first
    qint64 m_keptTotal = 0;
};

// FNV-1a (64 bits) of bytes, as journal entries of saves hold it.
quint64 ContentHash(const QByteArray& bytes);

}  // namespace chiplore
