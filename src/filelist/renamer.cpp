#include "filelist/renamer.h"

#include "common/eventturns.h"
#include "common/filesystem.h"
#include "common/listhost.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/statustexts.h"
#include "filelist/filelist.h"
#include "nsf/nsfheader.h"
#include "rename/journal.h"
#include "rename/newname.h"
#include "rename/planner.h"
#include "settings/appsettings.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <vector>

namespace chiplore {

namespace {

using Result = RenameOutcome::Result;

// Results whose entry stays in the list.
bool Stays(Result result)
{
    return result == Result::Taken || result == Result::Duplicate || result == Result::TooLong
           || result == Result::Invalid || result == Result::Failed;
}

class Batch {
public:
    Batch(FileList& list, const AppSettings& settings, Prompter& prompter, ListHost& host,
          FileSystem& fs, const RenameOptions& options)
        : m_list(list), m_settings(settings), m_prompter(prompter), m_host(host), m_fs(fs),
          m_options(options)
    {}

    void Run();
    bool JournalFailed() const { return m_journalFailed; }

private:
    // Deals with one file; true when its entry stays in the list.
    bool RenameOne(const QByteArray& path);
    Result Handle(const QByteArray& path, RenameOutcome& outcome);
    void RenameFailed(const QByteArray& path);
    // Shows one failure message, unless the user asked for no more.
    void ShowFailure(const QString& text);
    // Taken or Duplicate for a name held by the entry at holder.
    Result HeldBy(const QByteArray& holder) const;
    qint64 NameMaxOf(const QByteArray& folder);
    // Removes the entries dealt with since the last flush from the list.
    void Flush();

    FileList& m_list;
    const AppSettings& m_settings;
    Prompter& m_prompter;
    ListHost& m_host;
    FileSystem& m_fs;
    const RenameOptions& m_options;

    bool m_journalFailed = false;
    bool m_quiet = false;  // "Don't show again in this batch" was checked
    int m_failures = 0;
    QSet<QPair<quint64, quint64>> m_renamed;  // device and inode of each file this batch renamed
    QHash<QByteArray, qint64> m_nameMax;      // per folder, asked once

    // The list is: the entries that stayed before the last flush, then the
    // entries handled since (each still listed), then those not yet handled.
    // Entries are handled in their list order; m_stays holds, for each entry
    // handled since the flush, whether it stays in the list.
    int m_stayedBefore = 0;
    std::vector<bool> m_stays;
};

void Batch::Run()
{
    const int count = m_list.Count();
    if (count == 0)
        return;
    m_host.SetToolbarAndListEnabled(false);
    {
        // The turns show the batch's progress; they end with the walk, before
        // the batch's last words.
        EventTurns turns(m_host, count, [this] {
            Flush();
            m_host.ProcessEvents();
        });
        for (int k = 0; k < count; ++k) {
            const int position = m_stayedBefore + int(m_stays.size());
            if (position >= m_list.Count())
                break;  // the list cannot shrink under a batch; guard all the same
            m_stays.push_back(RenameOne(m_list.PathAt(position)));
            m_host.SetStatusText(StatusWorking);
            turns.AfterItem();
            // A stop falls between two files: the entries dealt with leave the
            // list, those that failed and those not reached stay.
            if (turns.Stopped())
                break;
        }
        Flush();
    }
    m_host.SetStatusText(StatusReady);
    m_host.SetToolbarAndListEnabled(true);
    if (m_quiet && m_failures > 0)
        m_prompter.ShowInformation(QString::fromLatin1(RenameMessages::Title),
                                   RenameMessages::NotRenamedSummary(m_failures));
}

void Batch::Flush()
{
    int end = int(m_stays.size());
    int stayed = 0;
    while (end > 0) {
        if (m_stays[std::size_t(end - 1)]) {
            ++stayed;
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && !m_stays[std::size_t(begin - 1)])
            --begin;
        m_list.RemoveRows(m_stayedBefore + begin, end - begin);
        end = begin;
    }
    m_stayedBefore += stayed;
    m_stays.clear();
}

void Batch::ShowFailure(const QString& text)
{
    ++m_failures;
    if (m_quiet)
        return;
    // The list shows the batch so far while the user reads.
    Flush();
    m_quiet = m_prompter.ShowBatchError(QString::fromLatin1(RenameMessages::Title), text);
}

void Batch::RenameFailed(const QByteArray& path)
{
    ShowFailure(QStringLiteral("The file '") + DisplayName(FileNameOf(path))
                + QStringLiteral("' could not be renamed! Skipping..."));
}

Result Batch::HeldBy(const QByteArray& holder) const
{
    EntryIdentity id;
    if (!m_renamed.isEmpty() && m_fs.EntryId(holder, id, true)
        && m_renamed.contains({id.device, id.inode}))
        return Result::Duplicate;
    return Result::Taken;
}

qint64 Batch::NameMaxOf(const QByteArray& folder)
{
    auto it = m_nameMax.find(folder);
    if (it == m_nameMax.end())
        it = m_nameMax.insert(folder, m_fs.NameMax(folder));
    return it.value();
}

bool Batch::RenameOne(const QByteArray& path)
{
    RenameOutcome outcome;
    outcome.result = Handle(path, outcome);
    const bool stays = Stays(outcome.result);
    if (stays)
        m_list.SetNote(path, outcome.reason);
    if (m_options.outcomes)
        m_options.outcomes->push_back(std::move(outcome));
    return stays;
}

Result Batch::Handle(const QByteArray& path, RenameOutcome& outcome)
{
    outcome.path = path;
    NsfHeader header;
    header.FilePath = path;
    header.Reading = m_settings.TextEncoding;
    EntryIdentity id;  // of the file read, for the journal
    if (!ReadHeader(header, m_fs, &id))
        return Result::Unreadable;

    // The new name is text made from the header; the folder keeps its bytes.
    const QString newName = BuildNewName(header, m_settings);
    outcome.newName = QFile::encodeName(newName);
    const QByteArray folder = FolderOf(path);
    const QByteArray target = folder + outcome.newName;
    if (target == path)
        return Result::Unchanged;

    const qint64 nameMax = NameMaxOf(folder);
    if (CheckNewName(outcome.newName, target.size(), nameMax) == PlanState::TooLong) {
        outcome.reason = RenameMessages::Reason(Result::TooLong, newName);
        RenameFailed(path);
        return Result::TooLong;
    }

    const FileLookup existing = m_fs.FindOrdinaryFile(target);
    if (existing.failed) {
        RenameFailed(path);
        EntryIdentity held;
        const Result result = m_fs.EntryId(target, held) ? HeldBy(target) : Result::Failed;
        outcome.reason =
            result == Result::Failed
                ? QStringLiteral("The folder could not be searched for the name '%1'.").arg(newName)
                : RenameMessages::Reason(result, newName);
        return result;
    }
    // The name is in use unless the entry found is the file itself, under
    // another letter case on a file system that ignores it.
    if (!existing.name.isEmpty() && existing.name != m_fs.FindOrdinaryFile(path).name) {
        ShowFailure(QStringLiteral("The file '") + DisplayName(FileNameOf(path))
                    + QStringLiteral("' could not be renamed to '") + newName
                    + QStringLiteral("'.\n\nThe filename is already in use, skipping..."));
        const Result result = HeldBy(folder + existing.name);
        outcome.reason = RenameMessages::Reason(result, newName);
        return result;
    }

    QString finalName = newName;
    if (m_settings.ConfirmRename) {
        Flush();
        QString answer = m_prompter.AskTextAbout(
            QString::fromLatin1(RenameMessages::ConfirmTitle), DisplayName(FileNameOf(path)),
            QString::fromLatin1(RenameMessages::ConfirmPrompt), newName);
        answer = WithExtension(answer, header.Kind);
        if (answer == WithExtension(QString(), header.Kind))
            return Result::Skipped;  // skipped by the user
        finalName = answer;
        outcome.newName = QFile::encodeName(finalName);
    }

    const QByteArray finalTarget = folder + outcome.newName;
    const PlanState check = CheckNewName(outcome.newName, finalTarget.size(), nameMax);
    if (check != PlanState::Rename) {
        const Result result = check == PlanState::TooLong ? Result::TooLong : Result::Invalid;
        outcome.reason = RenameMessages::Reason(result, finalName);
        RenameFailed(path);
        return result;
    }
    const bool identified = id.inode != 0 || m_fs.EntryId(outcome.path, id, true);
    if (identified && m_options.journal && !m_journalFailed
        && !m_options.journal->Record({outcome.path, finalTarget, id.device, id.inode, id.born,
                                       id.size, id.modified, id.head})) {
        m_journalFailed = true;
        if (m_options.journal->DiskFull()) {
            // Said once, now; the renames go on.
            Flush();
            m_prompter.ShowError(QString::fromLatin1(RenameMessages::Title),
                                 m_options.journal->ErrorText());
        }
    }
    const FsError error = m_fs.RenameFile(path, finalTarget);
    if (error != FsError::None) {
        RenameFailed(path);
        Result result = Result::Failed;
        if (error == FsError::Exists) {
            const FileLookup holder = m_fs.FindOrdinaryFile(finalTarget);
            result = HeldBy(holder.name.isEmpty() ? finalTarget : folder + holder.name);
            outcome.reason = RenameMessages::Reason(result, finalName);
        } else {
            outcome.reason = QStringLiteral("The system refused the rename: %1.")
                                 .arg(QString::fromLatin1(FsErrorName(error)));
        }
        return result;
    }
    if (identified)
        m_renamed.insert({id.device, id.inode});
    return Result::Renamed;
}

}  // namespace

void RenameFiles(FileList& list, const AppSettings& settings, Prompter& prompter, ListHost& host,
                 FileSystem& fs, const RenameOptions& options)
{
    list.ClearNotes();
    RenameOptions run = options;
    const QString title = QString::fromLatin1(RenameMessages::Title);
    if (run.journal && list.Count() == 0)
        run.journal = nullptr;
    if (run.journal && !run.journal->BeginBatch()) {
        prompter.ShowError(title, RenameMessages::JournalFailed(run.journal->ErrorText()));
        run.journal = nullptr;
    }
    Batch batch(list, settings, prompter, host, fs, run);
    batch.Run();
    if (run.journal) {
        const bool saidFull = run.journal->DiskFull();  // the batch said so when it happened
        const bool ended = run.journal->EndBatch();
        if (run.journal->DiskFull()) {
            if (!saidFull)
                prompter.ShowError(title, run.journal->ErrorText());
        } else if (batch.JournalFailed() || !ended) {
            prompter.ShowError(title, RenameMessages::JournalFailed(run.journal->ErrorText()));
        }
    }
}

QString RenameMessages::JournalFailed(const QString& error)
{
    return QStringLiteral("The rename journal cannot be written, so this batch cannot be undone "
                          "in full.\n\n%1")
        .arg(error);
}

const char* RenameResultName(RenameOutcome::Result result)
{
    switch (result) {
    case Result::Renamed: return "renamed";
    case Result::Unchanged: return "unchanged";
    case Result::Taken: return "taken";
    case Result::Duplicate: return "duplicate";
    case Result::TooLong: return "too-long";
    case Result::Invalid: return "invalid";
    case Result::Unreadable: return "unreadable";
    case Result::Skipped: return "skipped";
    case Result::Failed: return "failed";
    case Result::Stopped: return "stopped";
    }
    return "unknown";
}

QString RenameMessages::NotRenamedSummary(int count)
{
    if (count == 1)
        return QStringLiteral(
            "1 file could not be renamed. It stays in the list; its tooltip says why.");
    return QStringLiteral("%1 files could not be renamed. They stay in the list; the tooltip of "
                          "each says why.")
        .arg(count);
}

QString RenameMessages::Reason(RenameOutcome::Result result, const QString& name)
{
    switch (result) {
    case Result::Taken:
        return QStringLiteral("The name '%1' is already in use in this folder.").arg(name);
    case Result::Duplicate:
        return QStringLiteral("An earlier file of this batch took the name '%1'.").arg(name);
    case Result::TooLong:
        return QStringLiteral("The name '%1' is longer than the folder's file system allows.")
            .arg(name);
    case Result::Invalid:
        return QStringLiteral("The name '%1' would hide the file or move it into another folder.")
            .arg(name);
    default: return QString();
    }
}

}  // namespace chiplore
