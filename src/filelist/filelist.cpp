#include "filelist/filelist.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "common/prompter.h"
#include "common/statustexts.h"
#include "filelist/eventturns.h"
#include "filelist/listhost.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace chiplore {

ListHost::~ListHost() = default;

FileList::FileList(const AppSettings& settings, ListHost& host, Prompter& prompter, FileSystem& fs,
                   QObject* parent)
    : QAbstractTableModel(parent), m_settings(settings), m_host(host), m_prompter(prompter), m_fs(fs)
{
}

FileList::~FileList() = default;

void FileList::AddPath(const QString& path)
{
    // One look-up serves both the duplicate test and the entry for a new
    // row: a path not yet listed gets an entry counting no rows, which the
    // row then takes, or which goes again when the file does not read.
    // Nothing else touches the index in between.
    const CompactText key(path);
    int& rows = m_listed[key];
    if (rows > 0)
        return;
    NsfHeader header;
    header.FilePath = path;
    if (!ReadHeader(header, m_fs)) {
        m_listed.remove(key);
        return;
    }
    // The row and the index share the one copy of the path.
    m_rows.push_back({key, CompactText(BuildNewName(header, m_settings))});
    rows = 1;
}

void FileList::FlushAdded()
{
    const int total = Count();
    if (total == m_shownRows)
        return;
    beginInsertRows(QModelIndex(), m_shownRows, total - 1);
    m_shownRows = total;
    endInsertRows();
}

void FileList::ReserveFor(qsizetype count)
{
    m_rows.reserveFor(std::size_t(count));
    const qsizetype needed = m_listed.size() + count;
    if (m_listed.capacity() < needed)
        m_listed.reserve(needed);
}

EventTurns FileList::AddTurns()
{
    return EventTurns([this] {
        FlushAdded();
        m_host.ProcessEvents();
    });
}

void FileList::AddFiles()
{
    const QStringList answer = m_prompter.AskOpenFiles(
        QStringLiteral("Add NSF Files"), QStringLiteral("NSF Files (*.nsf);;All Files (*)"));
    if (answer.isEmpty())
        return;
    // The dialog's folder becomes the working directory, which the settings
    // remember as the last folder.
    const QString folder = FolderOf(answer.first());
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
    m_host.SetStatusText(StatusWorking);
    if (answer.size() == 1) {
        AddPath(answer.first());
    } else {
        ReserveFor(answer.size());
        EventTurns turns = AddTurns();
        for (const QString& path : answer) {
            AddPath(path);
            turns.AfterItem();
        }
    }
    FlushAdded();
    Replan();
    m_host.SetStatusText(CountLine(Count(), CountEndingFiles));
}

void FileList::AddDroppedFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return;
    const QList<QUrl> urls = data->urls();
    const qsizetype local = std::count_if(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    if (local == 0)
        return;

    m_host.SetStatusText(StatusWorking);
    m_host.SetMainWindowEnabled(false);
    ReserveFor(local);
    {
        // Each path is made as its turn comes: a drop of many files never
        // holds a second list of all their paths.
        EventTurns turns = AddTurns();
        for (const QUrl& url : urls) {
            if (!url.isLocalFile())
                continue;
            AddPath(url.toLocalFile());
            turns.AfterItem();
        }
    }
    FlushAdded();
    Replan();
    m_host.SetStatusText(CountLine(Count(), CountEndingFileS));
    m_host.SetMainWindowEnabled(true);
}

void FileList::AddPaths(const QStringList& paths)
{
    m_host.SetStatusText(StatusWorking);
    ReserveFor(paths.size());
    {
        EventTurns turns = AddTurns();
        for (const QString& path : paths) {
            AddPath(path);
            turns.AfterItem();
        }
    }
    FlushAdded();
    Replan();
    m_host.SetStatusText(CountLine(Count(), CountEndingFiles));
}

void FileList::RemoveSelected()
{
    QList<int> selected = m_host.SelectedRows();
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    // From the last row to the first, one signal per run of adjacent rows.
    qsizetype end = selected.size();
    while (end > 0) {
        qsizetype begin = end - 1;
        while (begin > 0 && selected[begin - 1] == selected[begin] - 1)
            --begin;
        const int first = selected[begin];
        const int last = selected[end - 1];
        if (first >= 0 && last < Count())
            RemoveRows(first, last - first + 1);
        end = begin;
    }
    Replan();
    m_host.SetStatusText(CountLine(Count(), CountEndingFileS));
}

void FileList::RefreshPreviews()
{
    beginResetModel();
    // In place: the rows that still read move up over those that do not,
    // and keep their paths; only the previews are made anew.
    const std::size_t count = m_rows.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        NsfHeader header;
        header.FilePath = m_rows[i].path.toString();
        if (!ReadHeader(header, m_fs)) {
            Forget(m_rows[i].path);
            continue;
        }
        m_rows[i].preview = CompactText(BuildNewName(header, m_settings));
        if (kept != i)
            m_rows[kept] = std::move(m_rows[i]);
        ++kept;
    }
    if (kept < count)
        m_rows.erase(kept, count - kept);
    m_shownRows = Count();
    Replan();
    endResetModel();
    m_host.SetStatusText(CountLine(Count(), CountEndingFiles));
}

void FileList::Replan()
{
    int notRenamed = 0;
    PlanEach(
        m_rows.size(),
        [this](std::size_t i, PlanInput& input) {
            const Row& row = m_rows[i];
            row.path.ToNativeBytes(input.path);
            row.preview.ToNativeBytes(input.newName);
            input.readable = true;
        },
        [this, &notRenamed](std::size_t i, PlanState state, const QByteArray&) {
            m_rows[i].plan = state;
            notRenamed += state != PlanState::Rename;
        },
        m_fs);
    m_notRenamed = notRenamed;
    if (m_shownRows > 0)
        emit dataChanged(index(0, PreviewColumn), index(m_shownRows - 1, PreviewColumn));
    emit planChanged();
}

QString FileList::PlanText(PlanState state, const QString& preview)
{
    switch (state) {
    case PlanState::Rename: return QStringLiteral("Will be renamed to '%1'.").arg(preview);
    case PlanState::Unchanged: return QStringLiteral("Already has this name: the file stays as it is.");
    case PlanState::Taken:
        return QStringLiteral("Will not be renamed: another file in its folder already has the name '%1'.").arg(preview);
    case PlanState::Duplicate:
        return QStringLiteral("Will not be renamed: a file above it in the list gets the name '%1' first.").arg(preview);
    case PlanState::TooLong:
        return QStringLiteral("Will not be renamed: '%1' is longer than the folder's file system allows.").arg(preview);
    case PlanState::Invalid:
        return QStringLiteral("Will not be renamed: '%1' would hide the file.").arg(preview);
    case PlanState::Unreadable:
        return QStringLiteral("Will not be renamed: the file can no longer be read.");
    }
    return QString();
}

bool FileList::IsListed(const QString& path) const
{
    return m_listed.contains(CompactText(path));
}

QString FileList::CurrentNameAt(int row) const
{
    return FileNameOf(PathAt(row));
}

void FileList::SetPreview(int row, const QString& preview)
{
    m_rows[std::size_t(row)].preview = CompactText(preview);
    const QModelIndex cell = index(row, PreviewColumn);
    emit dataChanged(index(row, CurrentFilenameColumn), cell);
}

void FileList::Forget(const CompactText& path)
{
    const auto it = m_listed.find(path);
    if (it == m_listed.end())
        return;
    if (--it.value() <= 0) {
        m_listed.erase(it);
        if (!m_notes.isEmpty())
            m_notes.remove(path);
    }
}

void FileList::SetNote(const QString& path, const QString& note)
{
    if (note.isEmpty())
        m_notes.remove(CompactText(path));
    else
        m_notes.insert(CompactText(path), note);
}

QString FileList::NoteFor(const QString& path) const
{
    return m_notes.isEmpty() ? QString() : m_notes.value(CompactText(path));
}

void FileList::RemoveRows(int first, int count)
{
    if (count <= 0)
        return;
    FlushAdded();
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    for (int i = first; i < first + count; ++i)
        Forget(m_rows[std::size_t(i)].path);
    m_rows.erase(std::size_t(first), std::size_t(count));
    m_shownRows = Count();
    endRemoveRows();
}

int FileList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownRows;
}

int FileList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case CurrentFilenameColumn: return FileNameOf(row.path.toString());
        case PreviewColumn: return row.preview.toString();
        case PathColumn: return row.path.toString();
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == CurrentFilenameColumn)
        return m_decoration;
    if (index.column() == PreviewColumn) {
        const std::size_t state = std::size_t(row.plan);
        if (role == Qt::DecorationRole)
            return m_planMarks[state];
        if (role == Qt::ForegroundRole)
            return m_planColours[state];
        if (role == Qt::ToolTipRole) {
            QString text = PlanText(row.plan, row.preview.toString());
            const QString note = m_notes.isEmpty() ? QString() : m_notes.value(row.path);
            if (!note.isEmpty())
                text += QStringLiteral("\nThe last rename left it: ") + note;
            return text;
        }
    }
    if (role == Qt::ToolTipRole && index.column() == CurrentFilenameColumn && !m_notes.isEmpty()) {
        const QString note = m_notes.value(row.path);
        if (!note.isEmpty())
            return QStringLiteral("The last rename left it: ") + note;
    }
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case CurrentFilenameColumn: return QStringLiteral("Current Filename");
    case PreviewColumn: return QStringLiteral("Preview");
    case PathColumn: return QStringLiteral("Path");
    default: return {};
    }
}

}  // namespace chiplore
