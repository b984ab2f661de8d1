#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace chiplore {

class FileSystem;

struct JournalEntry {
    QByteArray from;
    QByteArray to;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 born = 0;  // birth time in ns where the file system keeps one, else 0
};

// The rename journal under $XDG_STATE_HOME/chiplore/ (default
// ~/.local/state/chiplore/), shared by the program and chiplore-cli.
// Append-only text, one line per event, paths percent-encoded. A batch
// appends regions of zero bytes and writes its entries into them through a
// shared mapping; readers pass over zero bytes:
//   chiplore-journal 1
//   begin <batch>
//   rename <batch> <device> <inode> <from> <to> [<birth time ns>]
//   end <batch>
//   undone <batch>
// An entry is written (one write, so a crash of the program never loses
// it) before its rename happens; the file is synced at least every 100 ms
// while a batch records (on a thread of its own), and at its end, never
// once per file. Past 64 MiB the journal becomes "<path>.old" (replacing
// the one before) when a batch begins, and a new one is started.
class RenameJournal {
public:
    static QByteArray DefaultPath();  // the journal file's path
    explicit RenameJournal(const QByteArray& path = DefaultPath());
    ~RenameJournal();
    RenameJournal(const RenameJournal&) = delete;
    RenameJournal& operator=(const RenameJournal&) = delete;

    QByteArray Path() const { return m_path; }

    bool BeginBatch();                       // false (with ErrorText()) when it cannot be written
    bool Record(const JournalEntry& entry);  // before the rename
    bool EndBatch();
    // Pushes what was written to the storage device now, e.g. before the
    // batch waits for the person at the desk.
    bool Sync();
    QString ErrorText() const { return m_error; }

    // The entries of the newest batch that renamed anything, oldest first;
    // none when that batch was undone.
    std::vector<JournalEntry> LastBatch() const;
    // Notes that the newest batch was undone.
    bool MarkLastBatchUndone();

private:
    bool Append(const QByteArray& line);
    bool NewRegion(qsizetype atLeast);
    void CloseRegion();
    bool Fail(const QString& what, int err);
    void Compact();
    void StopSyncing();

    QByteArray m_path;
    QByteArray m_batch;  // the batch being recorded
    int m_fd = -1;
    QString m_error;
    // The region of zero bytes this batch appended and writes its entries
    // into, mapped.
    char* m_map = nullptr;
    qint64 m_mapSize = 0, m_mapAt = 0, m_regionSize = 0;

    // While a batch records, a thread of its own pushes what was written to
    // the device every 100 ms, so that neither the renames nor a message
    // box waiting for the person ever wait for the disk.
    std::atomic<bool> m_dirty{false};
    std::atomic<bool> m_syncFailed{false};
    std::thread m_syncer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

struct UndoReport {
    QList<QByteArray> restored;  // old paths the files have again (to list again)
    QList<QPair<QByteArray, QString>>
        leftAlone;  // path and plain reason: gone, not the same file, name taken
};

// Renames every file of the last batch back, newest first, never replacing
// a file; an entry whose rename never happened (the file still at its old
// path, same device and inode) is passed over silently.
UndoReport UndoLastBatch(RenameJournal& journal, FileSystem& fs);

}  // namespace chiplore
