#include "rename/planner.h"

#include "common/filesystem.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <climits>

namespace chiplore {

namespace {

// The names of one folder as the batch would find them at each row's turn.
// Names are held as 64-bit hashes (folded for a folder that ignores letter
// case), so that a folder of 100,000 files costs a few bytes per name.
class FolderState {
public:
    enum Flag : quint8 { Present = 1, Claimed = 2 };

    FolderInfo info;
    bool listed = false;  // false: the folder could not be read; ask per name
    QByteArray text;      // the folder path, for names asked one by one

    quint64 Key(QByteArrayView name) const
    {
        quint64 key;
        if (!info.ignoresCase) {
            key = quint64(qHash(name, 0x5ca1ab1e));
        } else {
            QByteArray folded;
            bool ascii = true;
            for (char ch : name)
                ascii = ascii && uchar(ch) < 0x80;
            if (ascii) {
                folded = name.toByteArray().toLower();
            } else {
                folded = QFile::decodeName(name.toByteArray()).toCaseFolded().toUtf8();
            }
            key = quint64(qHash(folded, 0x5ca1ab1e));
        }
        return key == 0 ? 1 : key;
    }

    void AddListed(QByteArrayView name) { Slot(Key(name)) = Present; }

    // Whether the name is held, and whether by a file this batch renamed.
    quint8 Flags(quint64 key, QByteArrayView name, FileSystem& fs)
    {
        if (!m_keys.empty()) {
            const std::size_t at = Find(key);
            if (m_keys[at] == key)
                return m_flags[at];
        }
        if (listed)
            return 0;
        EntryIdentity id;
        const quint8 flags = fs.EntryId(text + name.toByteArray(), id) ? Present : 0;
        Slot(key) = flags;
        return flags;
    }
    void Set(quint64 key, quint8 flags) { Slot(key) = flags; }

private:
    std::size_t Find(quint64 key) const
    {
        if (m_keys.empty())
            return 0;
        const std::size_t mask = m_keys.size() - 1;
        std::size_t at = std::size_t(key * 0x9E3779B97F4A7C15ull >> 7) & mask;
        while (m_keys[at] != 0 && m_keys[at] != key)
            at = (at + 1) & mask;
        return at;
    }
    quint8& Slot(quint64 key)
    {
        if ((m_used + 1) * 2 > m_keys.size())
            Grow();
        const std::size_t at = Find(key);
        if (m_keys[at] == 0) {
            m_keys[at] = key;
            m_flags[at] = 0;
            ++m_used;
        }
        return m_flags[at];
    }
    void Grow()
    {
        std::vector<quint64> keys = std::move(m_keys);
        std::vector<quint8> flags = std::move(m_flags);
        const std::size_t size = keys.empty() ? 64 : keys.size() * 2;
        m_keys.assign(size, 0);
        m_flags.assign(size, 0);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0)
                continue;
            const std::size_t at = Find(keys[i]);
            m_keys[at] = keys[i];
            m_flags[at] = flags[i];
        }
    }

    std::vector<quint64> m_keys;  // 0: empty slot
    std::vector<quint8> m_flags;
    std::size_t m_used = 0;
};

class Planner {
public:
    explicit Planner(FileSystem& fs) : m_fs(fs) {}

    PlanState Plan(const PlanInput& row, QByteArray& target);

private:
    FolderState& Folder(QByteArrayView folder);

    FileSystem& m_fs;
    std::vector<std::unique_ptr<FolderState>> m_folders;
    QHash<QByteArray, FolderState*> m_byText;
    QHash<QPair<quint64, quint64>, FolderState*> m_byId;
    QByteArray m_lastText;
    FolderState* m_last = nullptr;
};

FolderState& Planner::Folder(QByteArrayView folder)
{
    if (m_last && m_lastText == folder)
        return *m_last;
    m_lastText = folder.toByteArray();
    if (FolderState* known = m_byText.value(m_lastText)) {
        m_last = known;
        return *known;
    }
    auto state = std::make_unique<FolderState>();
    state->text = m_lastText;
    FolderInfo info;
    const bool listed = m_fs.ReadFolder(m_lastText, info, [&](QByteArrayView name) {
        if (state->info.device != info.device || state->info.inode != info.inode)
            state->info = info;  // the key depends on whether the folder ignores case
        state->AddListed(name);
    });
    if (listed) {
        if (FolderState* same = m_byId.value(qMakePair(info.device, info.inode))) {
            // Another spelling of a folder already seen: one state for both.
            m_byText.insert(m_lastText, same);
            m_last = same;
            return *same;
        }
    }
    state->listed = listed;
    if (listed && info.ignoresCase) {
        // Names went in before the folder was known to ignore case; key
        // them again, folded.
        auto folded = std::make_unique<FolderState>();
        folded->text = m_lastText;
        folded->info = info;
        folded->listed = true;
        m_fs.ReadFolder(m_lastText, info, [&](QByteArrayView name) { folded->AddListed(name); });
        state = std::move(folded);
    }
    state->info = info;
    if (!listed) {
        state->info.nameMax = m_fs.NameMax(m_lastText);
        state->info.ignoresCase = false;
    }
    FolderState* raw = state.get();
    m_folders.push_back(std::move(state));
    m_byText.insert(m_lastText, raw);
    if (listed)
        m_byId.insert(qMakePair(info.device, info.inode), raw);
    m_last = raw;
    return *raw;
}

PlanState Planner::Plan(const PlanInput& row, QByteArray& target)
{
    target.clear();
    if (!row.readable || row.newName.isEmpty())
        return PlanState::Unreadable;
    qsizetype slash = row.path.lastIndexOf('/');
    const QByteArrayView folderText(row.path.constData(), slash + 1);
    const QByteArrayView name(row.path.constData() + slash + 1, row.path.size() - slash - 1);
    FolderState& folder = Folder(folderText);
    const quint64 own = folder.Key(name);
    const quint8 ownFlags = folder.Flags(own, name, m_fs);
    target.reserve(folderText.size() + row.newName.size());
    target.append(folderText.data(), folderText.size());
    target.append(row.newName);
    if (!(ownFlags & FolderState::Present)) {
        target.clear();
        return PlanState::Unreadable;  // gone before its turn: the batch cannot read it
    }
    if (target == row.path)
        return PlanState::Unchanged;
    if (ownFlags & FolderState::Claimed) {
        // An earlier row's file took this path; the batch reads that file,
        // whose new name is the one it already has.
        return PlanState::Unchanged;
    }
    const PlanState check = CheckNewName(row.newName, target.size(), folder.info.nameMax);
    if (check != PlanState::Rename)
        return check;
    const quint64 wanted = folder.Key(row.newName);
    if (wanted == own) {
        // Only the letter case changes, on a folder that ignores it.
        folder.Set(own, FolderState::Present | FolderState::Claimed);
        return PlanState::Rename;
    }
    const quint8 flags = folder.Flags(wanted, row.newName, m_fs);
    if (flags & FolderState::Present)
        return (flags & FolderState::Claimed) ? PlanState::Duplicate : PlanState::Taken;
    folder.Set(own, 0);
    folder.Set(wanted, FolderState::Present | FolderState::Claimed);
    return PlanState::Rename;
}

}  // namespace

const char* PlanStateName(PlanState state)
{
    switch (state) {
    case PlanState::Rename: return "rename";
    case PlanState::Unchanged: return "unchanged";
    case PlanState::Taken: return "taken";
    case PlanState::Duplicate: return "duplicate";
    case PlanState::TooLong: return "too-long";
    case PlanState::Invalid: return "invalid";
    case PlanState::Unreadable: return "unreadable";
    }
    return "unknown";
}

PlanState CheckNewName(const QByteArray& newName, qsizetype targetSize, qint64 nameMax)
{
    if (newName.size() > nameMax || targetSize >= PATH_MAX)
        return PlanState::TooLong;
    if (newName.isEmpty() || newName.startsWith('.') || newName.contains('/') || newName.contains('\0'))
        return PlanState::Invalid;
    return PlanState::Rename;
}

void PlanEach(std::size_t count, const std::function<void(std::size_t, PlanInput&)>& fill,
              const std::function<void(std::size_t, PlanState, const QByteArray& target)>& result,
              FileSystem& fs)
{
    Planner planner(fs);
    PlanInput input;
    QByteArray target;
    for (std::size_t i = 0; i < count; ++i) {
        fill(i, input);
        const PlanState state = planner.Plan(input, target);
        result(i, state, target);
    }
}

std::vector<PlannedRename> PlanRenames(const std::vector<PlanInput>& rows, FileSystem& fs)
{
    std::vector<PlannedRename> plan(rows.size());
    Planner planner(fs);
    for (std::size_t i = 0; i < rows.size(); ++i)
        plan[i].state = planner.Plan(rows[i], plan[i].target);
    return plan;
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
        header.FilePath = QFile::decodeName(path);
        row.readable = ReadHeader(header, fs);
        if (row.readable)
            row.newName = QFile::encodeName(BuildNewName(header, settings));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace chiplore
