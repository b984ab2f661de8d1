#include "filelist/filelist.h"

#include "common/headercodec.h"

#include "filelist/listjobs.h"
#include "filelist/onthreads.h"

#include "common/filesystem.h"
#include "common/paths.h"
#include "common/pooltasks.h"
#include "common/statustexts.h"
#include "nsf/filecheck.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "rename/planner.h"
#include "settings/appsettings.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace chiplore {

FileList::FileList(const AppSettings& settings, FileSystem& fs, QObject* parent)
    : QAbstractTableModel(parent), m_settings(settings), m_fs(fs), m_rows(fs)
{}

FileList::~FileList()
{
    if (m_planPool) {
        m_planPool->waitForDone();
        Received();
    }
}

namespace {

// The path of a file: URL as bytes: its path percent-decoded, with no text
// conversion on the way. Empty for a URL that names no file of this machine
// (another scheme, another host, no path).
QByteArray LocalPathBytes(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.contains('%'))
        path = QByteArray::fromPercentEncoding(path);
    return path.startsWith('/') ? path : QByteArray();
}

// The readings of a header's three texts, two bits each, so that a row can
// tell which were not Windows-1252; 0 when none was.
quint8 PackReadings(const NsfHeader& header)
{
    quint8 packed = 0;
    for (int field = 0; field < 3; ++field) {
        const FieldEncoding encoding = header.Encodings[std::size_t(field)];
        if (encoding == FieldEncoding::ShiftJis || encoding == FieldEncoding::Utf8)
            packed |= quint8(quint8(encoding) << (2 * field));
    }
    return packed;
}

FieldEncoding UnpackReading(quint8 packed, int field)
{
    return FieldEncoding((packed >> (2 * field)) & 3);
}

// The folder of a path as shown: without the slash that ends it, but the
// root's.
QString FolderText(const QByteArray& path)
{
    QByteArray folder = FolderOf(path);
    if (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return DisplayName(folder);
}

}  // namespace

QString FileList::ReadingText(quint8 readings)
{
    // "Header text read as Japanese (Shift-JIS)." when the three texts were
    // read alike, else "Title and artist read as ...", one sentence for each
    // reading that is not Windows-1252.
    const char* const names[3] = {QT_TR_NOOP("title"), QT_TR_NOOP("artist"),
                                  QT_TR_NOOP("copyright")};
    QStringList sentences;
    for (FieldEncoding encoding : {FieldEncoding::ShiftJis, FieldEncoding::Utf8}) {
        QStringList fields;
        for (int field = 0; field < 3; ++field) {
            if (UnpackReading(readings, field) == encoding)
                fields.append(tr(names[field]));
        }
        if (fields.isEmpty())
            continue;
        QString subject = fields.size() == 3   ? tr("header text")
                          : fields.size() == 2 ? tr("%1 and %2").arg(fields[0], fields[1])
                                               : fields[0];
        subject[0] = subject[0].toUpper();
        sentences.append(tr("%1 read as %2.").arg(subject, FieldEncodingCaption(encoding)));
    }
    return sentences.join(QLatin1Char(' '));
}

void FileList::AddPath(const QByteArray& path)
{
    HeaderReads::Item item;
    item.path = path;
    AddRead(item);
}

HeaderReads::Builder FileList::RowBuilder() const
{
    // The pool builds rows while the window's event loop turns: it works
    // from a copy of the settings of when the run began.
    auto settings = std::make_shared<const AppSettings>(m_settings);
    return [settings](const NsfHeader& header, HeaderReads::Item& item) {
        BuildRow(header, *settings, item);
    };
}

void FileList::BuildRow(const NsfHeader& header, const AppSettings& settings,
                        HeaderReads::Item& item)
{
    item.readings = PackReadings(header);
    item.tags = RowTags(header, BuildNewName(header, settings));
}

void FileList::ReadNow(HeaderReads::Item& item) const
{
    NsfHeader header;
    header.FilePath = item.path;
    header.Reading = m_settings.TextEncoding;
    item.readable = ReadHeader(header, m_fs);
    if (!item.readable)
        return;
    ReadTrackSummary(header, m_fs);
    BuildRow(header, m_settings, item);
}

void FileList::AddRead(HeaderReads::Item& item)
{
    const QByteArray& key = item.path;
    if (m_rows.Contains(key))
        return;
    // Not read ahead: it was listed then, or this is a single path.
    if (!item.read)
        ReadNow(item);
    if (!item.readable)
        return;
    m_rows.Append(key, item.readings, std::move(item.tags));
    m_rows.NoteFolder(key);
}

template <typename NextPath>
void FileList::AddRun(qsizetype count, NextPath nextPath, JobProgress& progress)
{
    ReserveFor(count);
    // A stop keeps what was added so far.
    PacedSteps turns = AddTurns(count, progress);
    // The headers are read ahead on the pool; the rows are made here, in
    // the order of the paths. A path listed already is not read again.
    HeaderReads reads(m_fs, m_readThreads, m_settings.TextEncoding, RowBuilder());
    bool more = true;
    auto fill = [&] {
        while (more && reads.WantsMore()) {
            QByteArray path;
            more = nextPath(path);
            if (more) {
                const bool listed = m_rows.Contains(path);
                reads.Push(std::move(path), !listed);
            }
        }
    };
    fill();
    HeaderReads::Item item;
    while (reads.Take(item)) {
        AddRead(item);
        turns.AfterItem();
        if (turns.Stopped())
            break;
        fill();
    }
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
    m_rows.ReserveFor(std::size_t(count));
}

PacedSteps FileList::AddTurns(qsizetype total, JobProgress& progress)
{
    return PacedSteps(progress, total, [this] { FlushAdded(); });
}

void FileList::AddFiles(const QStringList& answer, ListJob& job, JobProgress& progress)
{
    if (answer.isEmpty())
        return;
    emit job.statusText(StatusWorking);
    m_rows.StartPrefetch();
    if (answer.size() == 1) {
        AddPath(QFile::encodeName(answer.first()));
    } else {
        auto next = answer.begin();
        AddRun(
            answer.size(),
            [&](QByteArray& path) {
                if (next == answer.end())
                    return false;
                path = QFile::encodeName(*next++);
                return true;
            },
            progress);
    }
    FlushAdded();
    Replan();
    emit job.statusText(CountLine(Count(), CountEndingPlural));
}

template <typename Items, typename ToPath>
void FileList::AddAsDrop(const Items& items, qsizetype count, ToPath toPath, ListJob& job,
                         JobProgress& progress)
{
    if (count == 0)
        return;
    emit job.statusText(StatusWorking);
    emit job.windowEnabled(false);
    m_rows.StartPrefetch();
    // Each path is made as the reads ahead take it: a drop of many files
    // never holds a second list of all their paths.
    auto next = items.begin();
    AddRun(
        count,
        [&](QByteArray& path) {
            while (next != items.end()) {
                path = toPath(*next++);
                if (!path.isEmpty())
                    return true;
            }
            return false;
        },
        progress);
    FlushAdded();
    Replan();
    emit job.statusText(CountLine(Count(), CountEndingFileOrFiles));
    emit job.windowEnabled(true);
}

void FileList::AddDroppedFiles(const QMimeData* data, ListJob& job, JobProgress& progress)
{
    if (!data || !data->hasUrls())
        return;
    const QList<QUrl> urls = data->urls();
    const qsizetype local =
        std::count_if(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    AddAsDrop(urls, local, LocalPathBytes, job, progress);
}

void FileList::AddPaths(const QList<QByteArray>& paths, ListJob& job, JobProgress& progress)
{
    AddAsDrop(
        paths, paths.size(), [](const QByteArray& path) { return path; }, job, progress);
}

void FileList::AddTree(const QList<QByteArray>& paths, ListJob& job, JobProgress& progress)
{
    if (paths.isEmpty())
        return;
    emit job.statusText(StatusWorking);
    emit job.windowEnabled(false);
    QList<QByteArray> files;
    bool stopped = false;
    {
        // One operation from the first folder read to the last row added, so
        // that its progress and Stop show once it has run for a while.
        PacedSteps turns(progress, 0);
        for (const QByteArray& path : paths) {
            const Walk walk = WalkFolder(path, true, files, turns);
            if (walk == Walk::Stopped) {
                stopped = true;
                break;
            }
            if (walk == Walk::NotAFolder)
                files.append(path);
        }
        if (!stopped && !files.isEmpty()) {
            AddPaths(files, job, progress);
            return;
        }
    }
    emit job.statusText(CountLine(Count(), CountEndingFileOrFiles));
    emit job.windowEnabled(true);
}

FileList::Walk FileList::WalkFolder(const QByteArray& folder, bool top, QList<QByteArray>& files,
                                    PacedSteps& turns)
{
    struct Item {
        QByteArray name;
        bool isFolder;
    };
    std::vector<Item> items;
    const bool listed = m_fs.ListFolder(folder, top, [&items](QByteArrayView name, bool isFolder) {
        if (!name.startsWith('.'))
            items.push_back({name.toByteArray(), isFolder});
    });
    if (!listed && items.empty())
        return Walk::NotAFolder;  // a file, or a folder that cannot be read
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::strcmp(a.name.constData(), b.name.constData()) < 0;
    });
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    for (const Item& item : items) {
        const QByteArray path = prefix + item.name;
        if (!item.isFolder) {
            files.append(path);
            continue;
        }
        const Walk walk = WalkFolder(path, false, files, turns);
        if (walk == Walk::Stopped)
            return walk;
    }
    turns.AfterItem();
    return turns.Stopped() ? Walk::Stopped : Walk::Done;
}

void FileList::RemoveSelected(QList<int> selected, ListJob& job)
{
    std::sort(selected.begin(), selected.end());
    selected.resize(std::unique(selected.begin(), selected.end()) - selected.begin());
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
    emit job.statusText(CountLine(Count(), CountEndingFileOrFiles));
}

void FileList::RefreshPreviews(ListJob& job, JobProgress& progress)
{
    FlushAdded();
    m_rows.StartPrefetch();
    const std::size_t count = m_rows.size();
    if (count == 0) {
        emit job.statusText(CountLine(Count(), CountEndingPlural));
        return;
    }
    // At the walk's steps the window shows its progress and its Stop; the
    // job has the toolbar and the list take no input meanwhile, so the rows
    // cannot change under it.
    emit job.toolbarAndListEnabled(false);
    RefreshWalk walk;
    {
        PacedSteps turns(progress, qsizetype(count), [this, &walk] { SettleRefresh(walk); });
        // The headers of the rows ahead of the walk are read on the pool.
        // Only rows before the walk move or go meanwhile, so the rows
        // ahead keep their places after it.
        HeaderReads reads(m_fs, m_readThreads, m_settings.TextEncoding, RowBuilder());
        auto fill = [&] {
            while (reads.WantsMore() && walk.next + reads.Pending() < m_rows.size())
                reads.Push(m_rows[walk.next + reads.Pending()].path);
        };
        fill();
        HeaderReads::Item item;
        while (walk.next < m_rows.size() && reads.Take(item)) {
            RefreshOne(walk, item);
            fill();
            turns.AfterItem();
            // A stop leaves the rows not yet walked as they were, with
            // their previews of before: no row goes that did not fail.
            if (turns.Stopped())
                break;
        }
        SettleRefresh(walk);
    }
    // A refresh is how the user asks to see the disk as it is now, a name
    // that came or went beside the listed files among it: every folder that
    // may have changed is listed again.
    m_rows.CheckFolders();
    Replan();
    emit job.toolbarAndListEnabled(true);
    emit job.statusText(CountLine(Count(), CountEndingPlural));
}

void FileList::Replan()
{
    m_rows.SetNumberDuplicates(m_settings.NumberDuplicates);
    m_plansHeld = false;
    if (m_plansOnThread) {
        if (m_planJob)
            m_planWanted = true;  // taken up once the plan under way is in
        else
            StartPlan();
        return;
    }
    ShowPlanRuns(m_rows.Replan());
    emit planChanged();
}

void FileList::ShowPlanRuns(const std::vector<std::pair<std::size_t, std::size_t>>& runs)
{
    // Only the cells whose mark changed are told of: at a million rows a
    // change to the whole column costs the views more than the plan.
    for (const auto& [first, last] : runs) {
        if (int(first) >= m_shownRows)
            break;
        emit dataChanged(index(int(first), PreviewColumn),
                         index(std::min(int(last), m_shownRows - 1), PreviewColumn));
    }
}

void FileList::StartPlan()
{
    m_planWanted = false;
    m_planJob = m_rows.BeginPlan();
    if (!m_planJob) {
        emit planChanged();
        return;
    }
    if (!m_planPool) {
        m_planPool = std::make_unique<QThreadPool>();
        m_planPool->setMaxThreadCount(1);
        m_planPool->setExpiryTimeout(-1);
    }
    m_planRan.store(false, std::memory_order_relaxed);
    RowsPlan* plan = m_planJob.get();
    m_planPool->start(Handed([this, plan] {
        plan->Run(m_fs);
        m_planRan.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(
            this,
            [this, plan] {
                if (plan == m_planJob.get())
                    TakePlan();
            },
            Qt::QueuedConnection);
    }));
}

void FileList::TakePlan()
{
    if (!m_planRan.load(std::memory_order_acquire))
        return;
    // In steps of a few milliseconds, each a turn of the event loop; a row
    // that changes in between makes the rest of the plan void.
    constexpr qint64 StepNs = 15 * 1000 * 1000;
    constexpr std::size_t Chunk = 4096;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    while (!RenameRows::Applied(*m_planJob)) {
        runs.clear();
        if (!m_rows.Apply(*m_planJob, Chunk, runs)) {
            m_planJob.reset();
            if (!m_plansHeld)
                StartPlan();
            return;
        }
        ShowPlanRuns(runs);
        if (!RenameRows::Applied(*m_planJob) && clock.nsecsElapsed() > StepNs) {
            RowsPlan* plan = m_planJob.get();
            QTimer::singleShot(0, this, [this, plan] {
                if (plan == m_planJob.get())
                    TakePlan();
            });
            return;
        }
    }
    m_planJob.reset();
    emit planChanged();
    if (m_planWanted)
        StartPlan();
}

QString FileList::PlanText(Outcome state, const QString& preview)
{
    switch (state) {
    case Outcome::Renamed: return tr("Will be renamed to '%1'.").arg(preview);
    case Outcome::Unchanged: return tr("Already has this name: the file stays as it is.");
    case Outcome::Taken:
        return tr("Will not be renamed: another file in its folder already has the name '%1'.")
            .arg(preview);
    case Outcome::Duplicate:
        return tr("Will not be renamed: a file above it in the list gets the name '%1' first.")
            .arg(preview);
    case Outcome::TooLong:
        return tr("Will not be renamed: '%1' is longer than the folder's file system allows.")
            .arg(preview);
    case Outcome::Invalid: return tr("Will not be renamed: '%1' would hide the file.").arg(preview);
    case Outcome::Unreadable: return tr("Will not be renamed: the file can no longer be read.");
    case Outcome::ReadOnly:
        return tr("Will not be renamed: its folder cannot be written to (a read-only "
                  "file system, or no permission).");
    case Outcome::Skipped:
    case Outcome::Failed:
    case Outcome::Stopped: break;  // not foreseen by a plan
    }
    return QString();
}

void FileList::RefreshOne(RefreshWalk& walk, HeaderReads::Item& read)
{
    // In place: the rows that still read move up over those that do not,
    // and keep their paths; only the previews are made anew.
    const std::size_t i = walk.next++;
    Q_ASSERT(read.path == m_rows[i].path);
    if (!read.readable) {
        // It goes with the rows erased at the next settling, which plans
        // its folder again.
        Forget(m_rows[i].path);
        return;
    }
    // A new name plans its folder again.
    m_rows.SetTagsAndPreview(i, std::move(read.tags));
    m_rows.SetReadings(i, read.readings);
    if (walk.kept != i)
        m_rows.MoveDown(i, walk.kept);
    ++walk.kept;
}

void FileList::SettleRefresh(RefreshWalk& walk)
{
    // Before the views look again: the rows that no longer read leave in
    // one removal, and the refreshed rows are told of in one change.
    if (walk.next > walk.kept) {
        const int first = int(walk.kept);
        const int last = int(walk.next) - 1;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.Erase(walk.kept, walk.next - walk.kept);
        m_shownRows = Count();
        endRemoveRows();
        walk.next = walk.kept;
    }
    if (walk.kept > walk.changed) {
        emit dataChanged(index(int(walk.changed), CurrentFilenameColumn),
                         index(int(walk.kept) - 1, ColumnCount - 1));
        walk.changed = walk.kept;
    }
}

bool FileList::IsListed(const QByteArray& path) const
{
    return m_rows.Contains(path);
}

std::vector<QByteArray> FileList::Paths() const
{
    std::vector<QByteArray> paths;
    paths.reserve(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        paths.push_back(m_rows[row].path);
    return paths;
}

QByteArray FileList::CurrentNameAt(int row) const
{
    return FileNameOf(PathAt(row));
}

void FileList::SetPreview(int row, const QString& preview)
{
    m_rows.SetPreview(std::size_t(row), CompactText(preview));
    const QModelIndex cell = index(row, PreviewColumn);
    emit dataChanged(index(row, CurrentFilenameColumn), cell);
}

void FileList::SetPreview(int row, const NsfHeader& header)
{
    m_rows.SetReadings(std::size_t(row), PackReadings(header));
    // A header read for a save holds no track list of an NSF file: the one
    // beside it is read again.
    NsfHeader full = header;
    ReadTrackSummary(full, m_fs);
    m_rows.SetTagsAndPreview(std::size_t(row), RowTags(full, BuildNewName(header, m_settings)));
    emit dataChanged(index(row, CurrentFilenameColumn), index(row, ColumnCount - 1));
}

void FileList::Forget(const QByteArray& path)
{
    // The row's entry in the index goes with the row.
    if (!m_notes.isEmpty())
        m_notes.remove(path);
    if (!m_staging.IsEmpty())
        m_staging.Remove(path);
}

void FileList::Reorder(const std::vector<int>& order)
{
    FlushAdded();
    const int count = Count();
    if (int(order.size()) != count)
        return;
    std::vector<int> newRowOf(std::size_t(count), -1);
    for (int k = 0; k < count; ++k) {
        const int from = order[std::size_t(k)];
        if (from < 0 || from >= count || newRowOf[std::size_t(from)] != -1)
            return;  // not a permutation
        newRowOf[std::size_t(from)] = k;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_rows.Permute(order);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[std::size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Replan();  // the order within each folder changed: every row
}

std::vector<int> FileList::SortedOrder(int column, bool descending) const
{
    const int count = Count();
    // As the user's language sorts; the C locale, which asks for none,
    // would sort by character codes alone, so it sorts as English does.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
        order[std::size_t(row)] = row;
    TagColumn tag = TagColumn::Title;
    const bool isTag = IsTagColumn(column, tag);
    if (isTag && TagColumnIsNumeric(tag)) {
        std::vector<qint64> numbers(static_cast<std::size_t>(count));
        for (int row = 0; row < count; ++row)
            numbers[std::size_t(row)] = TagSortNumber(m_rows[std::size_t(row)].tags, tag);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            if (numbers[std::size_t(a)] != numbers[std::size_t(b)])
                return numbers[std::size_t(a)] < numbers[std::size_t(b)];
            return m_rows[std::size_t(a)].path < m_rows[std::size_t(b)].path;
        });
        if (descending)
            std::reverse(order.begin(), order.end());
        return order;
    }
    // The keys are made on several threads, each with a collator of its
    // own, over a share of the rows; then each thread sorts its share and
    // the shares are merged. Paths are unique, so the order is total.
    const int parts = count < 20000 ? 1 : RowThreads();
    const std::size_t share = (std::size_t(count) + std::size_t(parts) - 1) / std::size_t(parts);
    std::vector<std::vector<QCollatorSortKey>> keys(static_cast<std::size_t>(parts));
    auto keyOf = [&](int row) -> const QCollatorSortKey& {
        return keys[std::size_t(row) / share][std::size_t(row) % share];
    };
    auto less = [&](int a, int b) {
        const int byText = keyOf(a).compare(keyOf(b));
        if (byText != 0)
            return byText < 0;
        return m_rows[std::size_t(a)].path < m_rows[std::size_t(b)].path;
    };
    OnThreads(parts, [&](int part) {
        QCollator own(locale);
        own.setCaseSensitivity(Qt::CaseInsensitive);
        own.setNumericMode(true);
        const std::size_t first = std::size_t(part) * share;
        const std::size_t last = std::min(std::size_t(count), first + share);
        std::vector<QCollatorSortKey>& mine = keys[std::size_t(part)];
        mine.reserve(last - first);
        for (std::size_t row = first; row < last; ++row) {
            if (isTag) {
                mine.push_back(own.sortKey(TagCellText(m_rows[row].tags, tag)));
                continue;
            }
            const QByteArray& path = m_rows[row].path;
            QString text;
            switch (column) {
            case PreviewColumn: text = m_rows.ShownPreview(row); break;
            case FolderColumn: text = DisplayName(FolderOf(path)); break;
            case PathColumn: text = DisplayName(path); break;
            default: text = ShownName(path); break;
            }
            mine.push_back(own.sortKey(text));
        }
    });
    OnThreads(parts, [&](int part) {
        const std::size_t first = std::min(order.size(), std::size_t(part) * share);
        const std::size_t last = std::min(order.size(), first + share);
        std::sort(order.begin() + qsizetype(first), order.begin() + qsizetype(last), less);
    });
    // The sorted shares merged two by two, the merges of a round at once.
    for (std::size_t width = share; width < order.size(); width *= 2) {
        const int merges = int((order.size() + 2 * width - 1) / (2 * width));
        OnThreads(merges, [&](int merge) {
            const std::size_t first = std::size_t(merge) * 2 * width;
            const std::size_t middle = std::min(order.size(), first + width);
            const std::size_t last = std::min(order.size(), first + 2 * width);
            std::inplace_merge(order.begin() + qsizetype(first), order.begin() + qsizetype(middle),
                               order.begin() + qsizetype(last), less);
        });
    }
    if (descending)
        std::reverse(order.begin(), order.end());
    return order;
}

void FileList::SetNote(const QByteArray& path, const QString& note)
{
    if (note.isEmpty())
        m_notes.remove(path);
    else
        m_notes.insert(path, note);
}

QString FileList::NoteFor(const QByteArray& path) const
{
    return m_notes.isEmpty() ? QString() : m_notes.value(path);
}

void FileList::RemoveRows(int first, int count)
{
    if (count <= 0)
        return;
    FlushAdded();
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    for (int i = first; i < first + count; ++i)
        Forget(m_rows[std::size_t(i)].path);
    m_rows.Erase(std::size_t(first), std::size_t(count));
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

QString FileList::ShownName(const QByteArray& path, FieldEncoding* used) const
{
    return HeaderCodec::DecodeName(FileNameOf(path), m_settings.TextEncoding, used);
}

QVariant FileList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shownRows)
        return {};
    const RenameRows::Row& row = m_rows[std::size_t(index.row())];
    if (!m_staging.IsEmpty()) {
        QVariant staged = StagedData(index, role);
        if (staged.isValid())
            return staged;
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case CurrentFilenameColumn: return ShownName(row.path);
        case PreviewColumn: return m_rows.ShownPreview(std::size_t(index.row()));
        case PathColumn: return DisplayName(row.path);
        case FolderColumn: return FolderText(row.path);
        default: break;
        }
        TagColumn tag = TagColumn::Title;
        return IsTagColumn(index.column(), tag) ? TagCellText(row.tags, tag) : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        TagColumn tag = TagColumn::Title;
        if (IsTagColumn(index.column(), tag) && TagColumnIsNumeric(tag))
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    if (role == PathRole)
        return row.path;
    if (role == PlanRole)
        return int(row.plan);
    if (index.column() == PreviewColumn) {
        if (role == Qt::ToolTipRole) {
            const QString preview = m_rows.ShownPreview(std::size_t(index.row()));
            QString text = PlanText(row.plan, preview);
            // The M3U list that goes along with an NSF file, judged as the
            // batch judges it (asked on hover only: it looks at the disk).
            if (row.plan == Outcome::Renamed && TagsAt(index.row()).kind() == FileKind::Nsf) {
                const CompanionPlan companion =
                    PlanCompanion(row.path, FolderOf(row.path) + QFile::encodeName(preview));
                if (!companion.from.isEmpty())
                    text += QLatin1Char('\n')
                            + (companion.state == Outcome::Renamed
                                   ? tr("Its M3U list %1 goes along as %2.")
                                         .arg(DisplayName(FileNameOf(companion.from)),
                                              DisplayName(FileNameOf(companion.to)))
                                   : tr("Will not be renamed: %1").arg(companion.reason));
            }
            const QString note = m_notes.isEmpty() ? QString() : m_notes.value(row.path);
            if (!note.isEmpty())
                text += tr("\nThe last rename left it: %1").arg(note);
            if (row.readings != 0)
                text += QLatin1Char('\n') + ReadingText(row.readings);
            return text;
        }
    }
    if (role == Qt::ToolTipRole && index.column() == CurrentFilenameColumn) {
        // The full path tells apart files of the same name.
        QString text = DisplayName(row.path);
        FieldEncoding used = FieldEncoding::Utf8;
        ShownName(row.path, &used);
        if (used != FieldEncoding::Utf8 && used != FieldEncoding::Ascii)
            text += tr("\nThe name is not UTF-8; it is shown as read in %1.")
                        .arg(FieldEncodingCaption(used));
        const QString note = m_notes.isEmpty() ? QString() : m_notes.value(row.path);
        if (!note.isEmpty())
            text += tr("\nThe last rename left it: %1").arg(note);
        // The rules the file breaks, read when the tooltip is asked for.
        for (const QString& line : ProblemLines(row.path, m_fs))
            text += QLatin1Char('\n') + line;
        if (row.readings != 0)
            text += QLatin1Char('\n') + ReadingText(row.readings);
        return text;
    }
    if (role == Qt::ToolTipRole && index.column() == FolderColumn)
        return FolderText(row.path);
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case CurrentFilenameColumn: return tr("Current Filename");
    case PreviewColumn: return tr("Preview");
    case PathColumn: return tr("Path");
    case FolderColumn: return tr("Folder");
    default: break;
    }
    TagColumn tag = TagColumn::Title;
    return IsTagColumn(section, tag) ? TagColumnCaption(tag) : QVariant();
}

bool FileList::IsTagColumn(int column, TagColumn& tag)
{
    if (column < FirstTagColumn || column >= ColumnCount)
        return false;
    tag = TagColumn(column - FirstTagColumn);
    return true;
}

}  // namespace chiplore
