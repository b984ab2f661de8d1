#pragma once

#include "rename/journalformat.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace chiplore {

// The rename journal under $XDG_STATE_HOME/chiplore/ (default
// ~/.local/state/chiplore/), shared by the program and chiplore-cli.
// Append-only text: its first line "chiplore-journal 1", then one line
// per event, in the form journalformat.h writes and reads. Each entry is in
// the file (one write() for it, or for a block of them) before its rename
// happens, so a crash of the program never loses it, and a full disk is an
// error, never a signal. The file is synced at
// least every 100 ms while a batch records (on a thread of its own), and
// at its end, never once per file. Past 64 MiB the journal becomes
// "<path>.old" (replacing the one before) when a batch begins, and a new
// one is started.
//
// The journal is opened as a journal or not at all: never through a link,
// never blocking, a regular file owned by the user and writable by nobody
// else, in a folder of the user's that nobody else may enter, beginning
// with the journal's own first line. A journal that fails any of this is
// left as it is, and ErrorText() says why, naming the file. Every lock on
// it is tried for at most 2 s.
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
    // The number of the entry recorded or staged last.
    quint32 LastNumber() const { return m_next - 1; }
    // The M3U list that moves with the tune of entry move.tune, from its
    // path to another: recorded before either changes. False (with
    // ErrorText()) when it cannot be written.
    bool RecordCompanion(const journal::CompanionMove& move, const QByteArray& from,
                         const QByteArray& to);
    // The entries of a block of renames, written together: Stage() adds
    // one to the block and gives its number, WriteStaged() writes the block
    // with one write(), before any of those renames happens. An entry whose
    // rename then does not happen is harmless (undo finds the file still
    // at its old name); NotRenamed() says so in the journal.
    quint32 Stage(const JournalEntry& entry);
    // A file the batch made (entry.to, with what tells it again), recorded
    // once it is on the disk: undo removes it while it is unchanged since.
    bool RecordCreated(const JournalEntry& entry);
    // The same staged, to be written with the block: for files that take
    // their names only once their entries are on the disk.
    quint32 StageCreated(const JournalEntry& entry);
    bool WriteStaged();
    // Writes the block and waits until it is on the storage device.
    bool WriteStagedAndSync();
    // Entries of this batch whose renames did not happen: marked as having
    // nothing to undo, so that undo neither counts nor checks them.
    bool NotRenamed(const std::vector<quint32>& numbers);
    bool EndBatch();
    // Pushes what was written to the storage device now, e.g. before the
    // batch waits for the person at the desk.
    bool Sync();
    // Why the last call failed. For a line that could not be written:
    // "Undo cannot be recorded: the disk holding PATH is full." or
    // "Undo cannot be recorded: PATH could not be written (REASON)."
    QString ErrorText() const { return m_error; }
    // The last failure was a full disk.
    bool DiskFull() const { return m_diskFull; }

private:
    bool Append(const char* data, qsizetype size);
    bool AppendLine(journal::Kind kind);
    void AppendEntry(std::string& line, const JournalEntry& entry);
    // The error: what, with the journal's path for %1 and the system's words
    // for err for %2.
    bool Fail(const QString& what, int err);
    // A line could not be written (or synced): ErrorText() says so, in the
    // words the batch asks its question with.
    bool NotRecorded(int err);
    void StopSyncing();
    void Close();

    QByteArray m_path;
    QByteArray m_batch;  // the batch being recorded
    quint32 m_next = 0;  // the number of its next entry
    int m_fd = -1;
    QString m_error;
    bool m_diskFull = false;
    bool m_torn = false;   // the last write failed, perhaps half way
    std::string m_line;    // an entry's line, built in place
    std::string m_staged;  // the lines of the block being staged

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

namespace journal {

// The journal's first line.
inline constexpr char Header[] = "chiplore-journal 1\n";
inline constexpr qsizetype HeaderSize = sizeof(Header) - 1;

// Why a journal was not opened, beside the text that says it.
enum class OpenFailure {
    None,
    CannotOpen,  // the system refused to open the file or its folder
    Other,       // anything else: a link, another owner, not a journal, ...
};

// Opens a journal file as a journal (see RenameJournal), for reading and
// appending (or, when writable is false, reading only); create makes the
// file, and its folder, when absent. Returns the descriptor, or -1 with
// error set (and failure, when given, with why); absent tells that there
// was no journal, which is no error.
int OpenJournal(const QByteArray& path, bool create, bool writable, QString& error,
                bool* absent = nullptr, OpenFailure* failure = nullptr);
// flock(2) tried for at most 2 s; false with error set when another program
// holds a lock that keeps it out.
bool LockJournal(int fd, int operation, const QByteArray& path, QString& error);
// Ends a line cut short (a power loss, a full disk) so that it never joins
// the next one and never counts as a line.
void EndTornLine(int fd);
// Appends bytes in one write(); false with errno set.
bool AppendBytes(int fd, const char* data, qsizetype size);
// True while the batch whose begin line starts at offset is recording (the
// program recording it holds a lock on that byte).
bool BatchIsRecording(int fd, qint64 beginOffset);

QByteArray OldPath(const QByteArray& path);

}  // namespace journal

}  // namespace chiplore
