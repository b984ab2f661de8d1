#include "rename/renamer.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/statustexts.h"
#include "filelist/eventturns.h"
#include "filelist/filelist.h"
#include "filelist/listhost.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace chiplore {

namespace {

// A name the file can take within its own folder: one that neither moves it
// into another folder nor hides it, and holds no control character that a
// shell or a terminal would act on.
bool IsPlainVisibleName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(PathSeparator)
           && std::none_of(name.begin(), name.end(), IsControlChar);
}

class Batch {
public:
    Batch(FileList& list, const AppSettings& settings, Prompter& prompter, ListHost& host, FileSystem& fs)
        : m_list(list), m_settings(settings), m_prompter(prompter), m_host(host), m_fs(fs)
    {
    }

    void Run();

private:
    // Deals with one file; true when its entry stays in the list.
    bool RenameOne(const QByteArray& path);
    void RenameFailed(const QByteArray& path);
    // Removes the entries dealt with since the last flush from the list.
    void Flush();

    FileList& m_list;
    const AppSettings& m_settings;
    Prompter& m_prompter;
    ListHost& m_host;
    FileSystem& m_fs;

    // The list is: the entries that stayed before the last flush, then the
    // entries handled since (each still listed, with whether it stays), then
    // those not yet handled. Entries are handled in their list order.
    int m_stayedBefore = 0;
    std::vector<bool> m_handled;
};

void Batch::Run()
{
    const int count = m_list.Count();
    if (count == 0)
        return;
    m_host.SetToolbarAndListEnabled(false);
    // The turns show the batch's progress; they end with the batch.
    EventTurns turns(m_host, count, [this] {
        Flush();
        m_host.ProcessEvents();
    });
    for (int k = 0; k < count; ++k) {
        const int position = m_stayedBefore + int(m_handled.size());
        if (position >= m_list.Count())
            break;  // the list cannot shrink under a batch; guard all the same
        m_handled.push_back(RenameOne(m_list.PathAt(position)));
        m_host.SetStatusText(StatusWorking);
        turns.AfterItem();
        // A stop falls between two files: the entries dealt with leave the
        // list, those that failed and those not reached stay.
        if (turns.Stopped())
            break;
    }
    Flush();
    m_host.SetStatusText(StatusReady);
    m_host.SetToolbarAndListEnabled(true);
}

void Batch::Flush()
{
    int end = int(m_handled.size());
    int stayed = 0;
    while (end > 0) {
        if (m_handled[std::size_t(end - 1)]) {
            ++stayed;
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && !m_handled[std::size_t(begin - 1)])
            --begin;
        m_list.RemoveRows(m_stayedBefore + begin, end - begin);
        end = begin;
    }
    m_stayedBefore += stayed;
    m_handled.clear();
}

void Batch::RenameFailed(const QByteArray& path)
{
    m_prompter.ShowError(QString::fromLatin1(RenameMessages::Title),
                         QStringLiteral("The file '") + DisplayName(FileNameOf(path))
                             + QStringLiteral("' could not be renamed! Skipping..."));
}

bool Batch::RenameOne(const QByteArray& path)
{
    NsfHeader header;
    header.FilePath = path;
    if (!ReadHeader(header, m_fs))
        return false;

    // The new name is text made from the header; the folder keeps its bytes.
    const QString newName = BuildNewName(header, m_settings);
    const QByteArray folder = FolderOf(path);
    const QByteArray target = folder + QFile::encodeName(newName);
    if (target == path)
        return false;

    const FileLookup existing = m_fs.FindOrdinaryFile(target);
    if (existing.failed) {
        RenameFailed(path);
        return true;
    }
    // The name is in use unless the entry found is the file itself, under
    // another letter case on a file system that ignores it.
    if (!existing.name.isEmpty() && existing.name != m_fs.FindOrdinaryFile(path).name) {
        m_prompter.ShowError(QString::fromLatin1(RenameMessages::Title),
                             QStringLiteral("The file '") + DisplayName(FileNameOf(path))
                                 + QStringLiteral("' could not be renamed to '") + newName
                                 + QStringLiteral("'.\n\nThe filename is already in use, skipping..."));
        return true;
    }

    QString finalName = newName;
    if (m_settings.ConfirmRename) {
        QString answer = m_prompter.AskTextAbout(QString::fromLatin1(RenameMessages::ConfirmTitle), FileNameOf(path),
                                                 QString::fromLatin1(RenameMessages::ConfirmPrompt), newName);
        if (!HasNsfExtension(answer))
            answer += QLatin1String(".nsf");
        if (answer == QLatin1String(".nsf"))
            return false;  // skipped by the user
        finalName = answer;
    }

    if (!IsPlainVisibleName(finalName)
        || m_fs.RenameFile(path, folder + QFile::encodeName(finalName)) != FsError::None) {
        RenameFailed(path);
        return true;
    }
    return false;
}

}  // namespace

void RenameFiles(FileList& list, const AppSettings& settings, Prompter& prompter, ListHost& host,
                 FileSystem& fs)
{
    Batch(list, settings, prompter, host, fs).Run();
}

}  // namespace chiplore
