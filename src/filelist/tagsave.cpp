#include "filelist/tagsave.h"

#include "common/jobprogress.h"
#include "filelist/filelist.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <deque>
#include <memory>

namespace chiplore {

namespace {

QString Grouped(qint64 count)
{
    QString digits = QString::number(count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

// Finds the row of a path on the list's thread: where it was, while the
// list keeps its rows; through an index of every path, made again after
// rows came, went or moved.
class RowFinder {
public:
    explicit RowFinder(const FileList& list) : m_list(list)
    {
        const auto moved = [this] { m_stale = true; };
        m_watches = {
            QObject::connect(&list, &QAbstractItemModel::rowsInserted, moved),
            QObject::connect(&list, &QAbstractItemModel::rowsRemoved, moved),
            QObject::connect(&list, &QAbstractItemModel::rowsMoved, moved),
            QObject::connect(&list, &QAbstractItemModel::layoutChanged, moved),
            QObject::connect(&list, &QAbstractItemModel::modelReset, moved),
        };
    }
    ~RowFinder()
    {
        for (const QMetaObject::Connection& watch : m_watches)
            QObject::disconnect(watch);
    }
    RowFinder(const RowFinder&) = delete;
    RowFinder& operator=(const RowFinder&) = delete;

    // The path's row, or -1 once it has left the list; hint is where it
    // was last.
    int Find(const QByteArray& path, int hint)
    {
        if (!m_moved && !m_stale)
            return hint;
        if (hint >= 0 && hint < m_list.Count() && m_list.PathAt(hint) == path)
            return hint;
        if (m_stale) {
            m_rows.clear();
            m_rows.reserve(m_list.Count());
            for (int row = 0; row < m_list.Count(); ++row)
                m_rows.insert(m_list.PathAt(row), row);
            m_stale = false;
            m_moved = true;
        }
        return m_rows.value(path, -1);
    }

private:
    const FileList& m_list;
    QHash<QByteArray, int> m_rows;
    bool m_stale = false;  // rows changed since the index was made
    bool m_moved = false;  // rows changed since the save began
    std::vector<QMetaObject::Connection> m_watches;
};

// A row of the save: its path, and where it was last.
struct Entry {
    QByteArray path;
    int row = -1;
};

// A file of the save between its row and its row again: its change taken
// on the list's thread, written on the job's, shown in the row on the
// list's.
struct Work {
    bool taken = false;  // still staged when its turn came
    StagedChange change;
    MetadataEdit edit;
    bool written = false;
    bool read = false;  // its header read back after the write
    NsfHeader header;
};

// How many rows' changes each piece on the list's thread takes, and how
// many rows it looks at for the paths to save.
constexpr std::size_t TakenAtOnce = 256;
constexpr std::size_t LookedAtOnce = 16384;

}  // namespace

StagedSaveOutcome SaveStaged(FileList& list, const std::vector<int>* rows, FileSystem& fs,
                             SaveRecorder* recorder, JobProgress& progress,
                             const OnListThread& onList)
{
    const OnListThread onListThread =
        onList ? onList : OnListThread([](const std::function<void()>& piece) { piece(); });
    StagedSaveOutcome outcome;
    std::vector<Entry> entries;
    std::unique_ptr<RowFinder> finder;
    HeaderEncoding reading{};
    // The paths are taken first, in list order, a share of the rows at a
    // time.
    std::size_t total = 0;
    onListThread([&] {
        finder = std::make_unique<RowFinder>(list);
        reading = list.Reading();
        total = rows ? rows->size() : std::size_t(list.Count());
        entries.reserve(rows ? rows->size() : std::size_t(list.StagedCount()));
    });
    for (std::size_t from = 0; from < total; from += LookedAtOnce) {
        onListThread([&] {
            const std::size_t to = std::min(total, from + LookedAtOnce);
            for (std::size_t k = from; k < to; ++k) {
                const int row = rows ? (*rows)[k] : int(k);
                if (row >= 0 && row < list.Count() && list.IsStaged(row))
                    entries.push_back({list.PathAt(row), row});
            }
        });
    }
    if (entries.empty()) {
        onListThread([&] { finder.reset(); });
        return outcome;
    }

    // The files from entries[shown] on, up to those taken.
    std::deque<Work> works;
    std::size_t shown = 0;
    std::size_t taken = 0;
    std::size_t done = 0;
    // Each file's change as it is staged when the file's turn is near.
    const auto takeMore = [&] {
        const std::size_t end = std::min(entries.size(), taken + TakenAtOnce);
        onListThread([&] {
            for (std::size_t k = taken; k < end; ++k) {
                Entry& entry = entries[k];
                Work& work = works.emplace_back();
                entry.row = finder->Find(entry.path, entry.row);
                const StagedChange* change = entry.row >= 0 ? list.StagedAt(entry.row) : nullptr;
                if (!change)
                    continue;
                work.taken = true;
                work.change = *change;
                const RowTags& tags = list.TagsAt(entry.row);
                const NsfHeader read = tags.AsHeader();
                std::array<FieldEncoding, 3> encodings;
                for (int field = 0; field < 3; ++field)
                    encodings[std::size_t(field)] = WriteEncoding(read, field);
                work.edit = EditOf(work.change, tags.kind(), encodings);
            }
        });
        taken = end;
    };
    // The rows of the files written since the last step show what the files
    // now hold.
    const auto show = [&] {
        onListThread([&] {
            for (; shown < done; ++shown) {
                Work& work = works.front();
                Entry& entry = entries[shown];
                if (work.written) {
                    entry.row = finder->Find(entry.path, entry.row);
                    if (entry.row >= 0 && work.read)
                        list.SavedRow(entry.row, work.header, work.change);
                    else if (entry.row >= 0)
                        list.RevertStaged({entry.row});
                }
                works.pop_front();
            }
        });
    };
    {
        PacedSteps steps(progress, qsizetype(entries.size()), show);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (k == taken)
                takeMore();
            Work& work = works[k - shown];
            if (work.taken) {
                QString reason;
                if (!WriteMetadata(entries[k].path, work.edit, fs, &reason, recorder)) {
                    outcome.failed.append({entries[k].path, reason});
                } else {
                    ++outcome.saved;
                    work.written = true;
                    work.header.FilePath = entries[k].path;
                    work.header.Reading = reading;
                    work.read = ReadHeader(work.header, fs);
                }
                work.edit = MetadataEdit();
            }
            done = k + 1;
            steps.AfterItem();
            if (steps.Stopped() && k + 1 < entries.size()) {
                outcome.notReached = int(entries.size() - k - 1);
                break;
            }
        }
        show();
    }
    onListThread([&] {
        finder.reset();
        list.Replan();
    });
    return outcome;
}

QString SaveSummary(const StagedSaveOutcome& outcome)
{
    QString text =
        QCoreApplication::translate("chiplore::TagSave", "Saved %1").arg(Grouped(outcome.saved));
    if (!outcome.failed.isEmpty())
        text += QCoreApplication::translate("chiplore::TagSave", " \u00B7 %1 failed")
                    .arg(Grouped(outcome.failed.size()));
    if (outcome.notReached > 0)
        text += QCoreApplication::translate("chiplore::TagSave", " \u00B7 %1 not saved (stopped)")
                    .arg(Grouped(outcome.notReached));
    return text;
}

}  // namespace chiplore
