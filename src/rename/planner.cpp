#include "rename/planner.h"

#include "common/filesave.h"
#include "common/filesystem.h"
#include "common/paths.h"
#include "common/pooltasks.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QString>

#include <QSemaphore>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace chiplore {

namespace detail {

// Runs work on the calling thread and on up to extra more of the shared
// pool at once; each call of work takes its share from a common queue until
// none is left. A pool too busy to start a thread leaves more for the rest.
template <typename Work> void RunShared(std::size_t extra, const Work& work)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore done;
    int started = 0;
    for (std::size_t t = 0; t < extra; ++t) {
        QRunnable* task = Handed([&work, &done] {
            work();
            done.release();
        });
        if (pool->tryStart(task))
            ++started;
        else
            delete task;
    }
    work();
    done.acquire(started);
    Received();
}

// Where a path's folder ends: after its last separator.
qsizetype FolderEnd(const QByteArray& path)
{
    const char* data = path.constData();
    const void* last = ::memrchr(data, '/', std::size_t(path.size()));
    return last ? static_cast<const char*>(last) - data + 1 : 0;
}

// The names of one folder as the batch would find them at each row's turn.
// Names are held as 64-bit hashes (folded for a folder that ignores letter
// case), so that a folder of 100,000 files costs a few bytes per name.
class FolderState {
public:
    enum Flag : quint8 { Present = 1, Claimed = 2 };

    FolderInfo info;
    bool listed = false;  // false: the folder could not be read; ask per name
    QByteArray text;      // the folder path, for names asked one by one

    void AddListed(QByteArrayView name) { m_names.insert(Key(name), Present); }
    void AddKeys(const std::vector<quint64>& keys)
    {
        m_names.reserve(qsizetype(keys.size()));
        for (const quint64 key : keys)
            m_names.insert(key, Present);
    }
    // The keys of the names held (before any row was planned: the listing's).
    std::vector<quint64> Keys() const
    {
        std::vector<quint64> keys;
        keys.reserve(std::size_t(m_names.size()));
        for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
            if (it.value() & Present)
                keys.push_back(it.key());
        }
        return keys;
    }

    // Whether the name is held, and whether by a file this batch renamed.
    // A name the table does not know is absent from a listed folder, also
    // from one that ignores letter case: there a look-up by name is not to
    // be trusted (FUSE keeps each spelling of a name as an entry of its own
    // for a while after the file went). A folder that could not be listed
    // is asked for each name once.
    quint8 Flags(quint64 key, QByteArrayView name, FileSystem& fs)
    {
        const auto it = m_names.constFind(key);
        if (it != m_names.cend())
            return it.value();
        if (listed)
            return 0;
        EntryIdentity id;
        const quint8 flags = fs.EntryId(text + name.toByteArray(), id) ? Present : 0;
        m_names.insert(key, flags);
        return flags;
    }
    void Set(quint64 key, quint8 flags)
    {
        if (flags == 0 && listed)
            m_names.remove(key);  // absent from a listed folder: not in the table
        else
            m_names.insert(key, flags);
    }

    // Whether an entry of this name (a path in this folder) may be there:
    // false only when the folder was listed and holds no such name.
    bool MayHold(const QByteArray& path, FileSystem& fs)
    {
        if (!listed)
            return true;
        const qsizetype end = FolderEnd(path);
        const QByteArrayView name(path.constData() + end, path.size() - end);
        return (Flags(Key(name), name, fs) & Present) != 0;
    }

    // A name's key: its hash, with the low bits left for the flags.
    quint64 Key(QByteArrayView name) const
    {
        if (!info.ignoresCase)
            return quint64(qHash(name, 0x5ca1ab1e));
        QByteArray folded;
        bool ascii = true;
        for (char ch : name)
            ascii = ascii && uchar(ch) < 0x80;
        if (ascii)
            folded = name.toByteArray().toLower();
        else
            folded = QFile::decodeName(name.toByteArray()).toCaseFolded().toUtf8();
        return quint64(qHash(folded, 0x5ca1ab1e));
    }

    // The lowest number a duplicate of the name (by its key) may take:
    // every number below it is known to be held.
    int FirstFree(quint64 base) const { return m_firstFree.value(base, 2); }
    void SetFirstFree(quint64 base, int number) { m_firstFree.insert(base, number); }
    // A numbered name that goes frees its number.
    void Freed(QByteArrayView name)
    {
        if (m_firstFree.isEmpty())
            return;
        const qsizetype ending = NameEndingAt(name);
        const qsizetype open = name.first(ending).lastIndexOf(" (");
        if (open < 0)
            return;
        QByteArray base = name.first(open).toByteArray();
        base.append(name.sliced(ending));
        const int number = DuplicateNumber(base, name);
        if (number < 2)
            return;
        const auto it = m_firstFree.find(Key(base));
        if (it != m_firstFree.end() && it.value() > number)
            it.value() = number;
    }

private:
    // Each name by its 64-bit hash (folded where letter case does not
    // count), with its flags.
    QHash<quint64, quint8> m_names;
    QHash<quint64, int> m_firstFree;
};

std::unique_ptr<FolderState> ListFolder(const QByteArray& text, FileSystem& fs)
{
    auto state = std::make_unique<FolderState>();
    state->text = text;
    FolderInfo info;
    const bool listed =
        fs.ReadFolder(text, info, [&](QByteArrayView name) { state->AddListed(name); });
    if (listed && info.ignoresCase) {
        // The names went in before the folder was known to ignore case;
        // key them again, folded.
        state = std::make_unique<FolderState>();
        state->text = text;
        state->info = info;
        fs.ReadFolder(text, info, [&](QByteArrayView name) { state->AddListed(name); });
    }
    state->info = info;
    state->listed = listed;
    if (!listed) {
        state->info.nameMax = fs.NameMax(text);
        state->info.ignoresCase = false;
    }
    return state;
}

class Planner {
public:
    explicit Planner(FileSystem& fs, FolderListings* listings = nullptr)
        : m_fs(fs), m_listings(listings)
    {}

    // Lists these folders at once, on several threads, and gives the state
    // of each (two spellings of one folder share one).
    std::vector<FolderState*>
    ListAll(const std::vector<std::pair<QByteArray, std::size_t>>& folders,
            FolderPrefetch* prefetch);
    // The rule of one row's turn, in its folder's state as the batch finds
    // it then; changes nothing. Rows of one folder must come in list order,
    // rows of different folders may come on other threads. readNow: the
    // row's file was just read, so it is there whatever the listing says.
    static Outcome Judge(FolderState& folder, const PlanInput& row, QByteArray& target,
                         FileSystem& fs, bool readNow);
    // Takes a rename that was judged Rename into the folder's state: the
    // old name is free, the new one (the target's) held by a file of this
    // batch.
    static void Commit(FolderState& folder, const QByteArray& path, const QByteArray& target);
    // A planned turn: judged, and taken when it renames.
    static Outcome Plan(FolderState& folder, const PlanInput& row, QByteArray& target,
                        FileSystem& fs)
    {
        const Outcome state = Judge(folder, row, target, fs, false);
        if (state == Outcome::Renamed)
            Commit(folder, row.path, target);
        return state;
    }

    // A name found in use on the disk, by no file of this batch.
    void MarkHeld(const QByteArray& path);

    FolderState& FolderOfPath(const QByteArray& path)
    {
        return Folder(QByteArrayView(path.constData(), FolderEnd(path)));
    }
    FileSystem& fs() { return m_fs; }

private:
    // The first free "Name (n)" for a row whose name is in use.
    static Outcome Numbered(FolderState& folder, const PlanInput& row, quint64 own, quint64 wanted,
                            QByteArray& target, FileSystem& fs);
    FolderState& Folder(QByteArrayView folder);
    std::unique_ptr<FolderState> List(const QByteArray& text) const;
    FolderState& Register(const QByteArray& text, std::unique_ptr<FolderState> state);

    FileSystem& m_fs;
    FolderListings* m_listings;
    std::vector<std::unique_ptr<FolderState>> m_folders;
    QHash<QByteArray, FolderState*> m_byText;
    QHash<QPair<quint64, quint64>, FolderState*> m_byId;
    // The folders met last, searched before the hash: rows of one folder
    // usually come together, or take turns among a few folders.
    std::vector<std::pair<QByteArray, FolderState*>> m_recent;
    std::size_t m_nextRecent = 0;
};

std::unique_ptr<FolderState> Planner::List(const QByteArray& text) const
{
    if (m_listings) {
        if (std::unique_ptr<FolderState> handed = m_listings->Take(text, m_fs))
            return handed;
    }
    return ListFolder(text, m_fs);
}

FolderState& Planner::Register(const QByteArray& text, std::unique_ptr<FolderState> state)
{
    FolderState* raw = state.get();
    if (state->listed) {
        const auto id = qMakePair(state->info.device, state->info.inode);
        if (FolderState* same = m_byId.value(id)) {
            // Another spelling of a folder already seen: one state for both.
            raw = same;
        } else {
            m_byId.insert(id, raw);
            m_folders.push_back(std::move(state));
        }
    } else {
        m_folders.push_back(std::move(state));
    }
    m_byText.insert(text, raw);
    return *raw;
}

std::vector<FolderState*>
Planner::ListAll(const std::vector<std::pair<QByteArray, std::size_t>>& folders,
                 FolderPrefetch* prefetch)
{
    std::vector<std::unique_ptr<FolderState>> listed(folders.size());
    if (prefetch) {
        for (std::size_t i = 0; i < folders.size(); ++i)
            listed[i] = prefetch->Take(folders[i].first);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < folders.size(); i = next++) {
            if (!listed[i])
                listed[i] = List(folders[i].first);  // or takes the listing handed over
        }
    };
    RunShared(std::min<std::size_t>(folders.size(), 8) - 1, work);
    // In the order the rows first name them, so that of two spellings of
    // one folder the first is the one kept.
    std::vector<FolderState*> states(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i)
        states[i] = &Register(folders[i].first, std::move(listed[i]));
    return states;
}

FolderState& Planner::Folder(QByteArrayView folder)
{
    for (const auto& [text, state] : m_recent) {
        if (text.size() == folder.size()
            && std::memcmp(text.constData(), folder.data(), std::size_t(folder.size())) == 0)
            return *state;
    }
    const QByteArray text = folder.toByteArray();
    FolderState* state = m_byText.value(text);
    if (!state)
        state = &Register(text, List(text));
    if (m_recent.size() < 16) {
        m_recent.emplace_back(text, state);
    } else {
        m_recent[m_nextRecent] = {text, state};
        m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    }
    return *state;
}

Outcome Planner::Judge(FolderState& folder, const PlanInput& row, QByteArray& target,
                       FileSystem& fs, bool readNow)
{
    target.resize(0);
    if (!row.readable || row.newName.isEmpty())
        return Outcome::Unreadable;
    const qsizetype end = FolderEnd(row.path);
    const QByteArrayView folderText(row.path.constData(), end);
    const QByteArrayView name(row.path.constData() + end, row.path.size() - end);
    const quint64 own = folder.Key(name);
    quint8 ownFlags = folder.Flags(own, name, fs);
    if (readNow)
        ownFlags |= FolderState::Present;
    target.reserve(folderText.size() + row.newName.size());
    target.append(folderText.data(), folderText.size());
    target.append(row.newName);
    if (!(ownFlags & FolderState::Present)) {
        target.resize(0);
        return Outcome::Unreadable;  // gone before its turn: the batch cannot read it
    }
    if (target == row.path)
        return Outcome::Unchanged;
    if (ownFlags & FolderState::Claimed) {
        // An earlier row's file took this path; the batch reads that file,
        // whose new name is the one it already has.
        return Outcome::Unchanged;
    }
    const Outcome check = CheckNewName(row.newName, target.size(), folder.info.nameMax);
    if (check != Outcome::Renamed)
        return check;
    const quint64 wanted = folder.Key(row.newName);
    if (wanted != own) {
        // A name that differs only in letter case, on a folder that
        // ignores it, is the file's own.
        const quint8 flags = folder.Flags(wanted, row.newName, fs);
        if (flags & FolderState::Present) {
            if (row.numberDuplicates)
                return Numbered(folder, row, own, wanted, target, fs);
            return (flags & FolderState::Claimed) ? Outcome::Duplicate : Outcome::Taken;
        }
    }
    if (folder.info.writeRefusal != FsError::None)
        return Outcome::ReadOnly;
    return Outcome::Renamed;
}

Outcome Planner::Numbered(FolderState& folder, const PlanInput& row, quint64 own, quint64 wanted,
                          QByteArray& target, FileSystem& fs)
{
    const qsizetype end = FolderEnd(row.path);
    for (int number = folder.FirstFree(wanted);; ++number) {
        const QByteArray candidate = NumberedName(row.newName, number);
        target.resize(end);
        target.append(candidate);
        const Outcome check = CheckNewName(candidate, target.size(), folder.info.nameMax);
        if (check != Outcome::Renamed)
            return check;
        const quint64 key = folder.Key(candidate);
        if (key == own) {
            // The file's own name already (in some letter case).
            if (target == row.path)
                return Outcome::Unchanged;
            break;
        }
        if (!(folder.Flags(key, candidate, fs) & FolderState::Present)) {
            folder.SetFirstFree(wanted, number);
            break;
        }
    }
    if (folder.info.writeRefusal != FsError::None)
        return Outcome::ReadOnly;
    return Outcome::Renamed;
}

void Planner::Commit(FolderState& folder, const QByteArray& path, const QByteArray& target)
{
    const qsizetype end = FolderEnd(path);
    const QByteArrayView ownName(path.constData() + end, path.size() - end);
    const qsizetype targetEnd = FolderEnd(target);
    const QByteArrayView newName(target.constData() + targetEnd, target.size() - targetEnd);
    const quint64 own = folder.Key(ownName);
    const quint64 wanted = folder.Key(newName);
    if (wanted != own) {
        folder.Set(own, 0);
        folder.Freed(ownName);
    }
    folder.Set(wanted, FolderState::Present | FolderState::Claimed);
}

void Planner::MarkHeld(const QByteArray& path)
{
    const qsizetype end = FolderEnd(path);
    FolderState& folder = FolderOfPath(path);
    folder.Set(folder.Key(QByteArrayView(path.constData() + end, path.size() - end)),
               FolderState::Present);
}

// The folders of the rows, each once, in the order the rows first name
// them, with the number of rows in each.
template <typename PathAt>
std::vector<std::pair<QByteArray, std::size_t>> FoldersOf(std::size_t count, PathAt pathAt,
                                                          std::vector<quint32>& folderOfRow)
{
    folderOfRow.resize(count);
    std::vector<std::pair<QByteArray, std::size_t>> folders;
    QHash<QByteArray, std::size_t> seen;
    std::vector<std::size_t> recent;  // indexes into folders
    for (std::size_t i = 0; i < count; ++i) {
        const QByteArray& path = pathAt(i);
        const QByteArrayView folder(path.constData(), FolderEnd(path));
        bool found = false;
        for (std::size_t at : recent) {
            const QByteArray& text = folders[at].first;
            if (text.size() == folder.size()
                && std::memcmp(text.constData(), folder.data(), std::size_t(folder.size())) == 0) {
                ++folders[at].second;
                folderOfRow[i] = quint32(at);
                found = true;
                break;
            }
        }
        if (found)
            continue;
        const QByteArray text = folder.toByteArray();
        auto it = seen.find(text);
        if (it == seen.end()) {
            it = seen.insert(text, folders.size());
            folders.emplace_back(text, 0);
        }
        ++folders[it.value()].second;
        folderOfRow[i] = quint32(it.value());
        if (recent.size() < 16)
            recent.push_back(it.value());
        else
            recent[i % 16] = it.value();
    }
    return folders;
}

}  // namespace detail

using namespace detail;

struct FolderPrefetch::Impl {
    FileSystem& fs;
    std::mutex mutex;
    std::condition_variable changed;
    QSet<QByteArray> asked;
    QHash<QByteArray, std::shared_ptr<FolderState>> done;
    bool stop = false;
    // Last, so that it is destroyed first: its destructor waits for the
    // listings under way, which use the members above.
    QThreadPool pool;

    explicit Impl(FileSystem& f) : fs(f) { pool.setMaxThreadCount(4); }

    void List(const QByteArray& folder)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stop)
                return;
        }
        std::shared_ptr<FolderState> state = ListFolder(folder, fs);
        std::lock_guard<std::mutex> lock(mutex);
        done.insert(folder, state);
        changed.notify_all();
    }
};

FolderPrefetch::FolderPrefetch(FileSystem& fs) : d(std::make_unique<Impl>(fs)) {}

FolderPrefetch::~FolderPrefetch()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stop = true;
    }
    d->pool.clear();
    d->pool.waitForDone();
    Received();
}

void FolderPrefetch::Add(const QByteArray& folder)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->asked.contains(folder))
            return;
        d->asked.insert(folder);
    }
    d->pool.start(Handed([this, folder] { d->List(folder); }));
}

std::unique_ptr<FolderState> FolderPrefetch::Take(const QByteArray& folder)
{
    std::unique_lock<std::mutex> lock(d->mutex);
    if (!d->asked.contains(folder))
        return nullptr;
    d->changed.wait(lock, [&] { return d->done.contains(folder); });
    std::shared_ptr<FolderState> state = d->done.take(folder);
    d->asked.remove(folder);
    if (!state)
        return nullptr;
    return std::make_unique<FolderState>(std::move(*state));
}

struct FolderListings::Impl {
    // A listing is made into a folder's state on the thread that takes it
    // (a plan takes its folders on several threads at once).
    struct Listing {
        PlannedFolder planned;  // what the listing told, and for a plan's, its names' keys
        std::string names;      // the names a walk found, each ended by a NUL byte
        bool taken = false;
    };
    std::mutex mutex;
    std::map<QByteArray, Listing> listings;
};

FolderListings::FolderListings() : d(std::make_unique<Impl>()) {}

FolderListings::~FolderListings() = default;

void FolderListings::Add(const QByteArray& folder, const FolderInfo& info,
                         const std::vector<QByteArrayView>& names)
{
    Impl::Listing listing;
    listing.planned = PlannedFolder::Of(folder, true, info);
    std::size_t size = 0;
    for (const QByteArrayView name : names)
        size += std::size_t(name.size()) + 1;
    listing.names.reserve(size);
    for (const QByteArrayView name : names) {
        listing.names.append(name.data(), std::size_t(name.size()));
        listing.names.push_back('\0');
    }
    std::lock_guard<std::mutex> lock(d->mutex);
    d->listings.emplace(folder, std::move(listing));  // a folder given twice keeps its first
}

void FolderListings::Add(const PlannedFolder& planned)
{
    if (!planned.listed || !planned.names)
        return;
    Impl::Listing listing;
    listing.planned = planned;
    std::lock_guard<std::mutex> lock(d->mutex);
    d->listings.emplace(planned.text, std::move(listing));
}

std::unique_ptr<FolderState> FolderListings::Take(const QByteArray& folder, FileSystem& fs)
{
    Impl::Listing listing;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        const auto it = d->listings.find(folder);
        if (it == d->listings.end() || it->second.taken)
            return nullptr;
        listing = std::move(it->second);
        it->second = {};
        it->second.taken = true;
    }
    const PlannedFolder& planned = listing.planned;
    if (!StillAsListed(planned, fs))
        return nullptr;
    auto state = std::make_unique<FolderState>();
    state->text = planned.text;
    // First: the names are keyed by whether the folder ignores letter case.
    state->info.device = planned.device;
    state->info.inode = planned.inode;
    state->info.nameMax = planned.nameMax;
    state->info.ignoresCase = planned.ignoresCase;
    state->info.writeRefusal = planned.writeRefusal;
    state->info.changed = planned.changed;
    state->info.lookedAt = planned.lookedAt;
    state->info.keepsChangeTimes = planned.keepsChangeTimes;
    state->listed = true;
    if (planned.names) {
        state->AddKeys(*planned.names);
    } else {
        for (std::size_t at = 0; at < listing.names.size();) {
            const std::size_t end = listing.names.find('\0', at);
            state->AddListed(QByteArrayView(listing.names.data() + at, qsizetype(end - at)));
            at = end + 1;
        }
    }
    return state;
}

const char* PlannedOutcomeName(Outcome state)
{
    switch (state) {
    case Outcome::Renamed: return "rename";
    case Outcome::Unchanged: return "unchanged";
    case Outcome::Taken: return "taken";
    case Outcome::Duplicate: return "duplicate";
    case Outcome::TooLong: return "too-long";
    case Outcome::Invalid: return "invalid";
    case Outcome::Unreadable: return "unreadable";
    case Outcome::ReadOnly: return "read-only";
    // A plan never foresees these.
    case Outcome::Skipped: return "skipped";
    case Outcome::Failed: return "failed";
    case Outcome::Stopped: return "stopped";
    }
    return "unknown";
}

PlannedFolder PlannedFolder::Of(const QByteArray& text, bool listed, const FolderInfo& info)
{
    PlannedFolder planned;
    planned.text = text;
    planned.listed = listed;
    planned.device = info.device;
    planned.inode = info.inode;
    planned.writeRefusal = info.writeRefusal;
    planned.nameMax = info.nameMax;
    planned.ignoresCase = info.ignoresCase;
    planned.changed = info.changed;
    planned.lookedAt = info.lookedAt;
    planned.keepsChangeTimes = info.keepsChangeTimes;
    return planned;
}

bool StillAsListed(const PlannedFolder& planned, FileSystem& fs)
{
    // A change in the same tick of the file system's clock as the listing
    // may leave the change time as the listing saw it: only a folder whose
    // change time was well before its listing can tell that nothing came
    // after it.
    constexpr qint64 TickMarginNs = 100 * 1000 * 1000;
    const PlannedFolder& was = planned;
    if (!was.listed || !was.keepsChangeTimes || was.changed > was.lookedAt - TickMarginNs)
        return false;
    FolderInfo now;
    if (!fs.LookAtFolder(planned.text, now))
        return false;
    return now.keepsChangeTimes && now.device == was.device && now.inode == was.inode
           && now.changed == was.changed && now.writeRefusal == was.writeRefusal;
}

Outcome CheckNewName(const QByteArray& newName, qsizetype, qint64 nameMax)
{
    // The length of the whole path does not count: files are renamed
    // relative to their open folder, however deep it lies.
    if (newName.size() > nameMax)
        return Outcome::TooLong;
    // A name that would hide the file or move it, or that holds a control
    // character a shell or a terminal would act on (NUL among them).
    if (newName.isEmpty() || newName.startsWith('.') || newName.contains('/')
        || std::any_of(newName.begin(), newName.end(),
                       [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }))
        return Outcome::Invalid;
    return Outcome::Renamed;
}

namespace {

// The walk over all rows: the folders first, listed at once; then the rows
// of each folder in list order, the folders shared out among threads (a
// row's turn depends on the rows before it in its own folder only).
// inputAt(i, scratch) gives row i's input, filled into scratch or held
// elsewhere.
template <typename InputAt, typename Result>
void Walk(std::size_t count, const InputAt& inputAt, const Result& result, FileSystem& fs,
          FolderPrefetch* prefetch, std::vector<PlannedFolder>* foldersOut,
          FolderListings* listings = nullptr)
{
    if (count == 0) {
        if (foldersOut)
            foldersOut->clear();
        return;
    }
    Planner planner(fs, listings);
    std::vector<quint32> folderOfRow;
    PlanInput first;
    const auto folders = FoldersOf(
        count, [&](std::size_t i) -> const QByteArray& { return inputAt(i, first).path; },
        folderOfRow);
    const std::vector<FolderState*> states = planner.ListAll(folders, prefetch);
    if (foldersOut) {
        // With each listing's names, before the rows change them: the batch
        // that follows takes them while the folder stays as listed.
        foldersOut->clear();
        QHash<FolderState*, std::shared_ptr<const std::vector<quint64>>> names;
        for (std::size_t f = 0; f < folders.size(); ++f) {
            PlannedFolder planned =
                PlannedFolder::Of(folders[f].first, states[f]->listed, states[f]->info);
            if (states[f]->listed) {
                auto& kept = names[states[f]];
                if (!kept)
                    kept = std::make_shared<const std::vector<quint64>>(states[f]->Keys());
                planned.names = kept;
            }
            foldersOut->push_back(std::move(planned));
        }
    }

    // The rows of each folder state, in list order, one after another.
    QHash<FolderState*, quint32> groupOf;
    std::vector<quint32> groupOfFolder(folders.size());
    for (std::size_t f = 0; f < folders.size(); ++f) {
        auto it = groupOf.find(states[f]);
        if (it == groupOf.end())
            it = groupOf.insert(states[f], quint32(groupOf.size()));
        groupOfFolder[f] = it.value();
    }
    std::vector<FolderState*> groups(std::size_t(groupOf.size()));
    for (auto it = groupOf.cbegin(); it != groupOf.cend(); ++it)
        groups[it.value()] = it.key();
    std::vector<std::size_t> begin(groups.size() + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
        ++begin[groupOfFolder[folderOfRow[i]] + 1];
    for (std::size_t g = 0; g < groups.size(); ++g)
        begin[g + 1] += begin[g];
    std::vector<quint32> order(count);
    {
        std::vector<std::size_t> at(begin.begin(), begin.end() - 1);
        for (std::size_t i = 0; i < count; ++i)
            order[at[groupOfFolder[folderOfRow[i]]]++] = quint32(i);
    }
    folderOfRow = {};

    std::atomic<std::size_t> next{0};
    auto work = [&] {
        PlanInput scratch;
        QByteArray target;
        for (std::size_t g = next++; g < groups.size(); g = next++) {
            for (std::size_t k = begin[g]; k < begin[g + 1]; ++k) {
                const std::size_t row = order[k];
                const PlanInput& input = inputAt(row, scratch);
                const Outcome state = Planner::Plan(*groups[g], input, target, fs);
                const bool listMayBeThere = !(input.readsM3u && state == Outcome::Renamed)
                                            || groups[g]->MayHold(M3uPathFor(input.path), fs);
                result(row, state, target, groups[g]->info.writeRefusal, listMayBeThere);
            }
        }
    };
    RunShared(std::min<std::size_t>(groups.size(), 8) - 1, work);
}

}  // namespace

void PlanEach(std::size_t count, const std::function<void(std::size_t, PlanInput&)>& fill,
              const std::function<void(std::size_t, Outcome, const QByteArray& target)>& result,
              FileSystem& fs, FolderPrefetch* prefetch, std::vector<PlannedFolder>* folders)
{
    Walk(
        count,
        [&fill](std::size_t i, PlanInput& scratch) -> const PlanInput& {
            fill(i, scratch);
            return scratch;
        },
        [&result](std::size_t i, Outcome state, const QByteArray& target, FsError, bool) {
            result(i, state, target);
        },
        fs, prefetch, folders);
}

std::vector<PlannedRename> PlanRenames(const std::vector<PlanInput>& rows, FileSystem& fs,
                                       FolderListings* listings)
{
    std::vector<PlannedRename> plan(rows.size());
    Walk(
        rows.size(), [&rows](std::size_t i, PlanInput&) -> const PlanInput& { return rows[i]; },
        [&](std::size_t i, Outcome state, const QByteArray& target, FsError refusal,
            bool listMayBeThere) {
            plan[i].state = state;
            plan[i].listMayBeThere = listMayBeThere;
            if (state != Outcome::Unreadable)
                plan[i].target = target;
            if (state == Outcome::ReadOnly)
                plan[i].refusal = refusal;
        },
        fs, nullptr, nullptr, listings);
    return plan;
}

BatchFolders::BatchFolders(FileSystem& fs, FolderListings* listings)
    : m_planner(std::make_unique<Planner>(fs, listings))
{}

BatchFolders::~BatchFolders() = default;

Outcome BatchFolders::Judge(const PlanInput& row, QByteArray& target)
{
    return Planner::Judge(m_planner->FolderOfPath(row.path), row, target, m_planner->fs(), true);
}

void BatchFolders::Commit(const PlanInput& row)
{
    const qsizetype end = FolderEnd(row.path);
    Commit(row, row.path.left(end) + row.newName);
}

void BatchFolders::Commit(const PlanInput& row, const QByteArray& target)
{
    Planner::Commit(m_planner->FolderOfPath(row.path), row.path, target);
}

void BatchFolders::MarkHeld(const QByteArray& target)
{
    m_planner->MarkHeld(target);
}

FsError BatchFolders::WriteRefusal(const QByteArray& path)
{
    return m_planner->FolderOfPath(path).info.writeRefusal;
}

bool BatchFolders::MayHold(const QByteArray& path)
{
    return m_planner->FolderOfPath(path).MayHold(path, m_planner->fs());
}

std::vector<PlanInput> ReadPlanInputs(const QList<QByteArray>& paths, const AppSettings& settings,
                                      FileSystem& fs)
{
    std::vector<PlanInput> rows;
    rows.reserve(std::size_t(paths.size()));
    for (const QByteArray& path : paths) {
        PlanInput row;
        row.path = path;
        NsfHeader header;
        header.FilePath = path;
        header.Reading = settings.TextEncoding;
        row.numberDuplicates = settings.NumberDuplicates;
        row.readable = ReadHeader(header, fs, nullptr, &row.readError);
        if (row.readable) {
            row.newName = QFile::encodeName(BuildNewName(header, settings));
            row.readsM3u = header.Kind == FileKind::Nsf;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

CompanionPlan PlanCompanion(const QByteArray& tunePath, const QByteArray& tuneTarget)
{
    CompanionPlan plan;
    const QByteArray from = M3uPathFor(tunePath);
    const QByteArray to = M3uPathFor(tuneTarget);
    if (from == to)
        return plan;
    int err = 0;
    const int dir = OpenFolder(FolderOf(from), false, err);
    if (dir < 0)
        return plan;
    const QByteArray name = FileNameOf(from);
    const QByteArray newName = FileNameOf(to);
    const QString shown = QFile::decodeName(name);
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        ::close(dir);
        return plan;  // no list, or none the program reads
    }
    plan.from = from;
    plan.to = to;
    auto refuse = [&](Outcome state, const QString& reason) {
        plan.state = state;
        plan.reason = reason;
    };
    struct stat other {};
    if (S_ISLNK(st.st_mode))
        refuse(Outcome::ReadOnly,
               QCoreApplication::translate("chiplore::Planner",
                                           "Its M3U list %1 is a symbolic link: not changed.")
                   .arg(shown));
    else if (st.st_size > MaxM3uSize)
        refuse(Outcome::ReadOnly,
               QCoreApplication::translate("chiplore::Planner",
                                           "Its M3U list %1 is larger than 4 MiB: not read.")
                   .arg(shown));
    // A file without any write bit is read-only for every user, as for
    // every save.
    else if ((st.st_mode & 0222) == 0 || ::faccessat(dir, name.constData(), W_OK, AT_EACCESS) != 0)
        refuse(Outcome::ReadOnly, QCoreApplication::translate(
                                      "chiplore::Planner", "Its M3U list %1 cannot be written: %2.")
                                      .arg(shown, QString::fromLocal8Bit(std::strerror(
                                                      (st.st_mode & 0222) == 0 ? EACCES : errno))));
    else if (::fstatat(dir, newName.constData(), &other, AT_SYMLINK_NOFOLLOW) == 0
             && !(other.st_dev == st.st_dev && other.st_ino == st.st_ino))
        refuse(Outcome::Taken,
               QCoreApplication::translate("chiplore::Planner",
                                           "The name '%1' of its M3U list is already in use "
                                           "in this folder.")
                   .arg(QFile::decodeName(newName)));
    ::close(dir);
    return plan;
}

}  // namespace chiplore
