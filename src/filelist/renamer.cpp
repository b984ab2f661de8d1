#include "filelist/renamer.h"

#include "common/filesave.h"
#include "common/filesystem.h"
#include "common/jobprogress.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/statustexts.h"
#include "filelist/filelist.h"
#include "nsf/m3u.h"
#include "nsf/nsfheader.h"
#include "rename/journal.h"
#include "rename/newname.h"
#include "rename/planner.h"
#include "settings/appsettings.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace chiplore {

namespace {

// Results whose entry stays in the list.
bool Stays(Outcome result)
{
    return result == Outcome::Taken || result == Outcome::Duplicate || result == Outcome::TooLong
           || result == Outcome::Invalid || result == Outcome::Failed || result == Outcome::Stopped
           || result == Outcome::ReadOnly;
}

// Renames whose journal entries go out together, with one write before
// any of them happens.
constexpr int JournalBlock = 64;

// One file of the batch as it was read at its turn (or just before, with
// the block it belongs to).
struct FileRead {
    QByteArray path;
    FileKind kind = FileKind::Nsf;
    bool readable = false;
    FsError readError = FsError::None;
    EntryIdentity id;  // of the file read, for the journal
    QString newName;   // built from the header
    QByteArray newNameBytes;
    // Its journal entry went out with its block, for this target, under
    // this number; used: its rename relied on that entry.
    bool staged = false;
    bool stagedUsed = false;
    quint32 number = 0;
    QByteArray stagedTarget;
};

class Batch {
public:
    Batch(const std::vector<QByteArray>& paths, const AppSettings& settings, Prompter& prompter,
          FileSystem& fs, const RenameOptions& options, const RenameJob::HandOver& handOver)
        : m_paths(paths), m_settings(settings), m_prompter(prompter), m_fs(fs), m_options(options),
          m_handOver(handOver), m_folders(fs, options.listings)
    {}

    void Run(JobProgress& progress);
    bool JournalFailed() const { return m_journalFailed; }
    // The person was asked whether to go on without undo.
    bool AskedAboutJournal() const { return m_askedAboutJournal; }
    RenameBatchEnd End() const { return {m_failures, m_quiet}; }

private:
    // Deals with one file; true when its entry stays in the list.
    bool RenameOne(FileRead& read);
    Outcome Handle(FileRead& read, RenameOutcome& outcome);
    FileRead ReadFile(const QByteArray& path);
    // Reads a block of files from the row at position on and
    // writes the journal entries of those that would get another name, in
    // list order, with one write: each step then finds its entry written.
    // A step its rule then refuses leaves an entry of a rename that did not
    // happen.
    void ReadBlock(int position);
    // The files read ahead and not reached (a stop): their entries, when
    // written, are of renames that did not happen.
    void DropReadAhead();
    // A journal entry could not be written, so the next change could not be
    // undone: asks (once) whether to go on without undo. False: the batch
    // stops before that change.
    bool JournalWriteFailed();
    // The step's rule refused the rename: the message and the reason.
    // typed: the name is the one the user typed.
    Outcome Refused(const QByteArray& path, Outcome state, const QString& newName,
                    RenameOutcome& outcome, bool typed);
    void RenameFailed(const QByteArray& path);
    // Rewrites the M3U list (when a line of it names the tune) and renames
    // it; false with why, when it is left as it was.
    bool MoveCompanion(const CompanionPlan& plan, std::unique_ptr<FileSave>& save, int part,
                       const QByteArray& newBytes, bool rewrite, QString& why);
    void NameInUse(const QByteArray& path, const QString& newName);
    // Shows one failure message, unless the user asked for no more.
    void ShowFailure(const QString& text);
    // Hands the rows dealt with since the last flush over to the list.
    void Flush();

    const std::vector<QByteArray>& m_paths;
    const AppSettings& m_settings;
    Prompter& m_prompter;
    FileSystem& m_fs;
    const RenameOptions& m_options;
    const RenameJob::HandOver& m_handOver;

    bool m_journalFailed = false;
    bool m_askedAboutJournal = false;
    bool m_quiet = false;    // "Don't show again in this batch" was checked
    bool m_stopped = false;  // the user pressed Stop in the confirmation box
    int m_failures = 0;
    // The folders as the batch finds them, each listed once, with every
    // rename done so far.
    BatchFolders m_folders;

    // The rows handled since the last flush, in their order.
    std::vector<HandledRow> m_handled;

    // The files read ahead of their turn, in list order, and the numbers of
    // journal entries whose renames did not happen.
    std::deque<FileRead> m_ahead;
    std::vector<quint32> m_notRenamed;
};

void Batch::Run(JobProgress& progress)
{
    const int count = int(m_paths.size());
    if (count == 0)
        return;
    const FolderScope folders;  // the files' calls go relative to their folder
    {
        // The steps show the batch's progress; they end with the walk, before
        // the batch's last words.
        PacedSteps turns(progress, count, [this] { Flush(); });
        for (int position = 0; position < count; ++position) {
            if (m_ahead.empty()) {
                // With a prompt per file, each entry is written at its turn.
                if (m_options.journal && !m_journalFailed && !m_settings.ConfirmRename)
                    ReadBlock(position);
                else
                    m_ahead.push_back(ReadFile(m_paths[std::size_t(position)]));
                if (m_stopped)
                    break;  // the block's entries could not be written: none of it is renamed
            }
            FileRead read = std::move(m_ahead.front());
            m_ahead.pop_front();
            RenameOne(read);
            turns.AfterItem();
            // A stop falls between two files: the entries dealt with leave the
            // list, those that failed and those not reached stay.
            if (turns.Stopped() || m_stopped)
                break;
        }
        DropReadAhead();
        Flush();
    }
    // Marks for entries whose renames did not happen; without them undo
    // finds those files at their old names and passes over them, so a
    // failure here loses nothing.
    if (m_options.journal && !m_journalFailed)
        m_options.journal->NotRenamed(m_notRenamed);
}

void Batch::Flush()
{
    if (m_handled.empty())
        return;
    m_handOver(std::move(m_handled));
    m_handled.clear();
}

void Batch::ShowFailure(const QString& text)
{
    ++m_failures;
    if (m_quiet)
        return;
    // The list shows the batch so far while the user reads.
    Flush();
    m_quiet = m_prompter.ShowBatchError(
        QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::Title), text);
}

void Batch::RenameFailed(const QByteArray& path)
{
    ShowFailure(QCoreApplication::translate("chiplore::RenameMessages",
                                            "The file '%1' could not be renamed! Skipping...")
                    .arg(DisplayName(FileNameOf(path))));
}

FileRead Batch::ReadFile(const QByteArray& path)
{
    FileRead read;
    read.path = path;
    NsfHeader header;
    header.FilePath = path;
    header.Reading = m_settings.TextEncoding;
    read.readable = ReadHeader(header, m_fs, &read.id, &read.readError);
    if (read.readable) {
        // The new name is text made from the header; the folder keeps its
        // bytes.
        read.kind = header.Kind;
        read.newName = BuildNewName(header, m_settings);
        read.newNameBytes = QFile::encodeName(read.newName);
    }
    return read;
}

void Batch::ReadBlock(int position)
{
    RenameJournal& journal = *m_options.journal;
    const int end = std::min(int(m_paths.size()), position + JournalBlock);
    for (int row = position; row < end; ++row) {
        m_ahead.push_back(ReadFile(m_paths[std::size_t(row)]));
        FileRead& read = m_ahead.back();
        if (!read.readable || read.newNameBytes.isEmpty())
            continue;
        // The path the step's rule gives the file: its folder's bytes and
        // the new name.
        const char* data = read.path.constData();
        const void* slash = ::memrchr(data, '/', std::size_t(read.path.size()));
        const qsizetype folder = slash ? static_cast<const char*>(slash) - data + 1 : 0;
        QByteArray target;
        target.reserve(folder + read.newNameBytes.size());
        target.append(data, folder);
        target.append(read.newNameBytes);
        if (target == read.path || !(read.id.inode != 0 || m_fs.EntryId(read.path, read.id, true)))
            continue;  // unchanged, or a file that cannot be told again
        read.number = journal.Stage({read.path, target, read.id.device, read.id.inode, read.id.born,
                                     read.id.size, read.id.modified, read.id.head});
        read.staged = true;
        read.stagedTarget = std::move(target);
    }
    if (!journal.WriteStaged()) {
        for (FileRead& read : m_ahead)
            read.staged = false;
        if (!JournalWriteFailed())
            m_stopped = true;
    }
}

void Batch::DropReadAhead()
{
    for (const FileRead& read : m_ahead) {
        if (read.staged)
            m_notRenamed.push_back(read.number);
    }
    m_ahead.clear();
}

bool Batch::JournalWriteFailed()
{
    m_journalFailed = true;
    m_askedAboutJournal = true;
    // The list shows the batch so far while the person decides.
    Flush();
    return m_prompter.AskGoOnOrStop(
        QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::Title),
        m_options.journal->ErrorText(),
        QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::GoOnWithoutUndo),
        QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::StopBatch));
}

bool Batch::RenameOne(FileRead& read)
{
    const QByteArray& path = read.path;
    RenameOutcome outcome;
    outcome.result = Handle(read, outcome);
    if (read.staged && !(read.stagedUsed && outcome.result == Outcome::Renamed))
        m_notRenamed.push_back(read.number);
    const bool stays = Stays(outcome.result);
    m_handled.push_back({path, stays ? outcome.reason : QString(), stays});
    if (m_options.onOutcome)
        m_options.onOutcome(outcome);
    if (m_options.outcomes)
        m_options.outcomes->push_back(std::move(outcome));
    return stays;
}

bool Batch::MoveCompanion(const CompanionPlan& plan, std::unique_ptr<FileSave>& save, int part,
                          const QByteArray& newBytes, bool rewrite, QString& why)
{
    const QString name = QFile::decodeName(FileNameOf(plan.from));
    const QByteArray old = save->PartAt(part).old;
    if (rewrite) {
        save->Replace(part, newBytes);
        if (!save->Commit()) {
            why = QCoreApplication::translate("chiplore::RenameMessages",
                                              "Its M3U list %1 could not be rewritten: %2")
                      .arg(name, save->Reason());
            return false;
        }
    }
    save.reset();
    const FsError error = m_fs.RenameFile(plan.from, plan.to);
    if (error == FsError::None)
        return true;
    why = QCoreApplication::translate("chiplore::RenameMessages",
                                      "Its M3U list %1 could not be renamed: %2.")
              .arg(name, QString::fromLatin1(FsErrorName(error)));
    if (rewrite) {
        // Its old bytes back.
        FileSave back(m_fs);
        const int p = back.Hold(plan.from, MaxM3uSize);
        if (p >= 0) {
            back.Replace(p, old);
            back.Commit();
        }
    }
    return false;
}

void Batch::NameInUse(const QByteArray& path, const QString& newName)
{
    ShowFailure(QCoreApplication::translate("chiplore::RenameMessages",
                                            "The file '%1' could not be renamed to '%2'.\n\nThe "
                                            "filename is already in use, skipping...")
                    .arg(DisplayName(FileNameOf(path)), newName));
}

Outcome Batch::Refused(const QByteArray& path, Outcome state, const QString& newName,
                       RenameOutcome& outcome, bool typed)
{
    const Outcome result = state;
    if (state == Outcome::ReadOnly) {
        outcome.reason =
            RenameMessages::Reason(result, newName) + QLatin1Char(' ')
            + QCoreApplication::translate("chiplore::RenameMessages", "The system says: %1.")
                  .arg(QString::fromLatin1(FsErrorName(m_folders.WriteRefusal(path))));
    } else {
        outcome.reason = RenameMessages::Reason(result, newName);
    }
    // A built name found in use says so; a typed one is a rename that
    // failed.
    if (!typed && (state == Outcome::Taken || state == Outcome::Duplicate))
        NameInUse(path, newName);
    else
        RenameFailed(path);
    return result;
}

Outcome Batch::Handle(FileRead& read, RenameOutcome& outcome)
{
    const QByteArray& path = read.path;
    outcome.path = path;
    outcome.readError = read.readError;
    if (!read.readable)
        return Outcome::Unreadable;
    EntryIdentity& id = read.id;
    QString newName = read.newName;
    PlanInput step;
    step.path = path;
    step.newName = read.newNameBytes;
    step.readable = true;
    step.numberDuplicates = m_settings.NumberDuplicates;
    outcome.newName = step.newName;
    QByteArray target;
    // The rule that made the plan, on the folder as it is now.
    Outcome state = m_folders.Judge(step, target);
    if (state == Outcome::Unchanged)
        return Outcome::Unchanged;
    if (state != Outcome::Renamed)
        return Refused(path, state, newName, outcome, false);
    const QByteArray judgedName = FileNameOf(target);
    if (judgedName != step.newName) {
        // Numbered: the name in use became "Name (n)".
        step.newName = judgedName;
        newName = QFile::decodeName(judgedName);
        outcome.newName = step.newName;
    }
    // A name the user types is taken as typed.
    step.numberDuplicates = false;

    QString finalName = newName;
    if (m_settings.ConfirmRename) {
        Flush();
        bool stop = false;
        QString answer = m_prompter.AskTextOrStop(
            QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::ConfirmTitle),
            DisplayName(FileNameOf(path)),
            QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::ConfirmPrompt),
            newName, stop);
        if (stop) {
            // The batch ends here: this file and those after it stay listed.
            m_stopped = true;
            return Outcome::Stopped;
        }
        answer = WithExtension(answer, read.kind);
        if (answer == WithExtension(QString(), read.kind))
            return Outcome::Skipped;  // skipped by the user
        finalName = answer;
        step.newName = QFile::encodeName(finalName);
        outcome.newName = step.newName;
        if (step.newName.isEmpty()) {
            outcome.reason = RenameMessages::Reason(Outcome::Invalid, finalName);
            RenameFailed(path);
            return Outcome::Invalid;
        }
        // The name typed is judged by the same rule.
        state = m_folders.Judge(step, target);
        if (state == Outcome::Unchanged)
            return Outcome::Unchanged;
        if (state != Outcome::Renamed)
            return Refused(path, state, finalName, outcome, true);
    }

    // The M3U list that goes along, judged with the tune: one that cannot
    // go keeps the tune at its name too.
    CompanionPlan companion;
    std::unique_ptr<FileSave> save;
    int part = -1;
    QByteArray newBytes;
    journal::CompanionMove move;
    // Without a question per file the folder was listed moments ago: a list
    // its listing does not hold is none, and costs no look at the disk.
    if (read.kind == FileKind::Nsf
        && (m_settings.ConfirmRename || m_folders.MayHold(M3uPathFor(path))))
        companion = PlanCompanion(path, target);
    if (!companion.from.isEmpty()) {
        if (companion.state != Outcome::Renamed) {
            outcome.reason = companion.reason;
            if (companion.state == Outcome::Taken)
                NameInUse(companion.from, QFile::decodeName(FileNameOf(companion.to)));
            else
                RenameFailed(path);
            return companion.state;
        }
        save = std::make_unique<FileSave>(m_fs);
        part = save->Hold(companion.from, MaxM3uSize);
        if (part < 0) {
            outcome.reason =
                QCoreApplication::translate("chiplore::RenameMessages", "Its M3U list %1: %2")
                    .arg(QFile::decodeName(FileNameOf(companion.from)), save->Reason());
            RenameFailed(path);
            return Outcome::Failed;
        }
        M3uList list = ParseM3u(save->PartAt(part).old);
        move.rewrites = RenameTuneInM3u(list, FileNameOf(path), FileNameOf(target));
        newBytes = move.rewrites.empty() ? save->PartAt(part).old : JoinM3u(list);
        move.size = newBytes.size();
        move.hash = HeadFingerprint(newBytes.constData(), newBytes.size());  // of all its bytes
    }

    bool recorded = false;  // the tune's entry is in the journal
    if (read.staged && target == read.stagedTarget) {
        read.stagedUsed = true;  // written with its block
        recorded = true;
        move.tune = read.number;
    } else {
        const bool identified = id.inode != 0 || m_fs.EntryId(outcome.path, id, true);
        if (identified && m_options.journal && !m_journalFailed
            && !m_options.journal->Record(
                {outcome.path, target, id.device, id.inode, id.born, id.size, id.modified, id.head})
            && !JournalWriteFailed()) {
            m_stopped = true;
            outcome.reason = m_options.journal->ErrorText();
            return Outcome::Stopped;
        }
        recorded = identified && m_options.journal && !m_journalFailed;
        if (recorded)
            move.tune = m_options.journal->LastNumber();
    }
    bool companionRecorded = false;
    if (!companion.from.isEmpty() && recorded && m_options.journal && !m_journalFailed) {
        if (m_options.journal->RecordCompanion(move, companion.from, companion.to)) {
            companionRecorded = true;
        } else if (!JournalWriteFailed()) {
            m_stopped = true;
            outcome.reason = m_options.journal->ErrorText();
            return Outcome::Stopped;
        }
    }
    const quint32 companionNumber = companionRecorded ? m_options.journal->LastNumber() : 0;
    // The kernel's no-replace rename is the guard: a name that came into use
    // since the folder was listed is refused here.
    const FsError error = m_fs.RenameFile(path, target);
    if (error == FsError::None) {
        if (!companion.from.isEmpty()) {
            QString why;
            if (!MoveCompanion(companion, save, part, newBytes, !move.rewrites.empty(), why)) {
                // The tune goes back to its name: the two move together.
                const FsError back = m_fs.RenameFile(target, path);
                if (companionRecorded)
                    m_notRenamed.push_back(companionNumber);
                if (back != FsError::None) {
                    m_folders.Commit(step, target);
                    outcome.reason = why;
                    return Outcome::Renamed;
                }
                if (read.stagedUsed)
                    read.stagedUsed = false;
                outcome.reason = why;
                RenameFailed(path);
                return Outcome::Failed;
            }
            outcome.companion = FileNameOf(companion.to);
            m_folders.MarkHeld(companion.to);
        }
        m_folders.Commit(step, target);
        return Outcome::Renamed;
    }
    if (companionRecorded)
        m_notRenamed.push_back(companionNumber);
    RenameFailed(path);
    if (error == FsError::Exists) {
        // The name came into use since the folder was listed.
        m_folders.MarkHeld(target);
        outcome.reason = RenameMessages::Reason(Outcome::Taken, finalName);
        return Outcome::Taken;
    }
    const QString words = QString::fromLatin1(FsErrorName(error));
    if (error == FsError::ReadOnlyFileSystem) {
        outcome.reason =
            RenameMessages::Reason(Outcome::ReadOnly, finalName) + QLatin1Char(' ')
            + QCoreApplication::translate("chiplore::RenameMessages", "The system says: %1.")
                  .arg(words);
        return Outcome::ReadOnly;
    }
    outcome.reason = QCoreApplication::translate("chiplore::RenameMessages",
                                                 "The system refused the rename: %1.")
                         .arg(words);
    return Outcome::Failed;
}

}  // namespace

struct RenameJob::Data {
    std::vector<QByteArray> paths;
    AppSettings settings;
    Prompter& prompter;
    FileSystem& fs;
    RenameOptions options;
    bool journalFailed = false;
    bool askedAboutJournal = false;
};

RenameJob::RenameJob(std::vector<QByteArray> paths, const AppSettings& settings, Prompter& prompter,
                     FileSystem& fs, const RenameOptions& options)
    : m_data(new Data{std::move(paths), settings, prompter, fs, options})
{}

RenameJob::~RenameJob() = default;

RenameBatchEnd RenameJob::Run(JobProgress& progress, const HandOver& handOver)
{
    Prompter& prompter = m_data->prompter;
    RenameOptions& run = m_data->options;
    const QString title =
        QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::Title);
    if (run.journal && m_data->paths.empty())
        run.journal = nullptr;
    if (run.journal && !run.journal->BeginBatch()) {
        prompter.ShowError(title, RenameMessages::JournalFailed(run.journal->ErrorText()));
        run.journal = nullptr;
    }
    RenameBatchEnd end;
    {
        Batch batch(m_data->paths, m_data->settings, prompter, m_data->fs, run, handOver);
        batch.Run(progress);
        m_data->journalFailed = batch.JournalFailed();
        m_data->askedAboutJournal = batch.AskedAboutJournal();
        end = batch.End();
    }
    return end;
}

void RenameJob::EndJournal()
{
    RenameOptions& run = m_data->options;
    Prompter& prompter = m_data->prompter;
    const bool journalFailed = m_data->journalFailed;
    const QString title =
        QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::Title);
    if (run.journal) {
        // Every rename had its entry written before it happened (or the
        // person chose to go on without): a batch's end line that does not
        // fit on a full disk loses nothing. A journal that could not be
        // synced may lose what it holds, and says so.
        const bool ended = run.journal->EndBatch();
        if (!m_data->askedAboutJournal && (journalFailed || !ended) && !run.journal->DiskFull())
            prompter.ShowError(title, RenameMessages::JournalFailed(run.journal->ErrorText()));
    }
    run.journal = nullptr;  // ended once
}

HandledRows::HandledRows(FileList& list) : m_list(list)
{
    m_list.HoldPlans();
}

HandledRows::HandledRows(FileList& list, std::vector<int> rows)
    : m_list(list), m_rows(std::move(rows))
{
    m_list.HoldPlans();
}

void HandledRows::Apply(const std::vector<HandledRow>& rows)
{
    // The rows come in the batch's order, which is the list's; from the
    // last to the first, so that a removal moves none of those still to
    // come, and one removal per run of neighbouring rows that leave.
    int end = int(rows.size());
    int removed = 0;
    while (end > 0) {
        const HandledRow& last = rows[std::size_t(end - 1)];
        if (last.stays) {
            m_list.SetNote(last.path, last.note);
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && !rows[std::size_t(begin - 1)].stays
               && RowOf(m_handed + begin - 1) + 1 == RowOf(m_handed + begin))
            --begin;
        m_list.RemoveRows(RowOf(m_handed + begin) - m_removed, end - begin);
        removed += end - begin;
        end = begin;
    }
    m_handed += int(rows.size());
    m_removed += removed;
}

void TellNotRenamed(const RenameBatchEnd& end, Prompter& prompter)
{
    if (end.quiet && end.failures > 0)
        prompter.ShowInformation(
            QCoreApplication::translate("chiplore::RenameMessages", RenameMessages::Title),
            RenameMessages::NotRenamedSummary(end.failures));
}

void ListRenameJob::RenameFiles(const AppSettings& settings, Prompter& prompter,
                                JobProgress& progress, FileSystem& fs, const RenameOptions& options)
{
    FileList& list = m_list;
    list.ClearNotes();
    const int count = list.Count();
    if (count > 0) {
        emit toolbarAndListEnabled(false);
        emit statusText(StatusWorking);
    }
    // The batch takes the plan's listings of folders that stayed as listed.
    FolderListings listings;
    list.AddPlanListings(listings);
    RenameOptions run = options;
    if (!run.listings)
        run.listings = &listings;
    RenameJob job(list.Paths(), settings, prompter, fs, run);
    HandledRows handled(list);
    const RenameBatchEnd end =
        job.Run(progress, [&handled](std::vector<HandledRow>&& rows) { handled.Apply(rows); });
    if (count > 0) {
        emit statusText(StatusReady);
        emit toolbarAndListEnabled(true);
    }
    TellNotRenamed(end, prompter);
    // What stays is planned again against the disk as the batch left it.
    list.Replan();
    job.EndJournal();
}

QString RenameMessages::JournalFailed(const QString& error)
{
    return QCoreApplication::translate(
               "chiplore::RenameMessages",
               "The rename journal cannot be written, so this batch cannot be undone "
               "in full.\n\n%1")
        .arg(error);
}

const char* RenameResultName(Outcome result)
{
    switch (result) {
    case Outcome::Renamed: return "renamed";
    case Outcome::Unchanged: return "unchanged";
    case Outcome::Taken: return "taken";
    case Outcome::Duplicate: return "duplicate";
    case Outcome::TooLong: return "too-long";
    case Outcome::Invalid: return "invalid";
    case Outcome::Unreadable: return "unreadable";
    case Outcome::Skipped: return "skipped";
    case Outcome::Failed: return "failed";
    case Outcome::Stopped: return "stopped";
    case Outcome::ReadOnly: return "read-only";
    }
    return "unknown";
}

QString RenameMessages::NotRenamedSummary(int count)
{
    if (count == 1)
        return QCoreApplication::translate(
            "chiplore::RenameMessages",
            "1 file could not be renamed. It stays in the list; its tooltip says why.");
    return QCoreApplication::translate(
               "chiplore::RenameMessages",
               "%1 files could not be renamed. They stay in the list; the tooltip of "
               "each says why.")
        .arg(count);
}

QString RenameMessages::Reason(Outcome result, const QString& name)
{
    switch (result) {
    case Outcome::Taken:
        return QCoreApplication::translate("chiplore::RenameMessages",
                                           "The name '%1' is already in use in this folder.")
            .arg(name);
    case Outcome::Duplicate:
        return QCoreApplication::translate("chiplore::RenameMessages",
                                           "An earlier file of this batch took the name '%1'.")
            .arg(name);
    case Outcome::TooLong:
        return QCoreApplication::translate(
                   "chiplore::RenameMessages",
                   "The name '%1' is longer than the folder's file system allows.")
            .arg(name);
    case Outcome::Invalid:
        return QCoreApplication::translate(
                   "chiplore::RenameMessages",
                   "The name '%1' would hide the file or move it into another folder.")
            .arg(name);
    case Outcome::ReadOnly:
        return QCoreApplication::translate(
                   "chiplore::RenameMessages",
                   "The folder cannot be written to, so the file cannot get the name "
                   "'%1'.")
            .arg(name);
    default: return QString();
    }
}

}  // namespace chiplore
