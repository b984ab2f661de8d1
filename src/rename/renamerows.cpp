/*
 * Keeps the rows of a rename list with the outcome planned for each, and plans again only the
 * folders that changed. Edits mark a row's folder as touched and raise a generation count;
 * BeginPlan copies the rows of the marked folders into a RowsPlan and clears the marks, Run judges
 * them through PlanEach using the plan's own copies, and Apply writes the results back, in
 * portions if wanted. A plan whose generation no longer matches is dropped and its folders are
 * marked again. A hash index over the paths finds a listed file without a search through the rows.
 */
#include "rename/renamerows.h"

#include "rename/newname.h"

#include <QPair>
#include <QSet>

#include <algorithm>

namespace chiplore {

RenameRows::RenameRows(FileSystem& fs) : m_fs(fs) {}

RenameRows::~RenameRows() = default;

// Gives the folder's number, adding it on first sight. Everything up to and including the last
// slash is the folder, so "/a/b.nsf" gives "/a/"; a path without a slash gives an empty folder,
// since lastIndexOf returns -1. The folder of the previous call is tried first, which spares a
// copy and a lookup for runs of files from one folder.
quint32 RenameRows::FolderIdOf(const QByteArray& path)
{
    const qsizetype end = path.lastIndexOf('/') + 1;
    const QByteArrayView folder(path.constData(), end);
    if (m_lastFolder < m_folders.size() && m_folders[m_lastFolder].planned.text == folder)
        return m_lastFolder;
    const QByteArray text = folder.toByteArray();
    auto it = m_folderIds.find(text);
    if (it == m_folderIds.end()) {
        it = m_folderIds.insert(text, quint32(m_folders.size()));
        Folder added;
        added.planned.text = text;
        // m_folders and m_touched grow together, as one folder number indexes both.
        m_folders.push_back(std::move(added));
        m_touched.push_back(false);
    }
    m_lastFolder = it.value();
    return m_lastFolder;
}

// With everything due for planning a single mark adds nothing, so it is left out.
void RenameRows::Touch(quint32 folder)
{
    if (m_planAll || folder >= m_touched.size())
        return;
    m_touched[folder] = true;
    m_anyTouched = true;
}

// The path is not checked against those already listed; Contains answers that. The new row starts
// as Renamed, so it adds nothing to m_notRenamed until a plan judges it.
void RenameRows::Append(QByteArray path, quint8 readings, RowTags tags)
{
    const quint32 folder = m_plans ? FolderIdOf(path) : 0;
    // Hashed before the path is moved into the row, which leaves the parameter without its bytes.
    const quint32 hash = RowIndex::HashOf(path);
    m_rows.push_back({std::move(path), Outcome::Renamed, readings, 0, folder, std::move(tags)},
                     Mover());
    m_index.Insert(hash, m_rows.slotOf(m_rows.size() - 1));
    ++m_generation;
    if (m_plans)
        Touch(folder);
}

// An unchanged preview leaves the generation alone, so a plan under way stays valid.
void RenameRows::SetPreview(std::size_t i, const CompactText& preview)
{
    Row& row = m_rows[i];
    const QString text = preview.toString();
    if (text == row.tags.preview())
        return;
    row.tags = row.tags.WithPreview(text);
    ++m_generation;
    Touch(row.folder);
}

// The old preview is carried over into the new tags. The plan depends on the preview and not on
// the other tags, so neither the generation nor the folder's mark changes.
void RenameRows::SetTags(std::size_t i, const RowTags& tags)
{
    Row& row = m_rows[i];
    row.tags = tags.WithPreview(row.tags.preview());
}

void RenameRows::SetTagsAndPreview(std::size_t i, RowTags tags)
{
    Row& row = m_rows[i];
    // Compared before the move below overwrites the old tags.
    const bool same = tags.SamePreview(row.tags);
    row.tags = std::move(tags);
    if (same)
        return;
    ++m_generation;
    Touch(row.folder);
}

void RenameRows::SetNumberDuplicates(bool on)
{
    if (on == m_numberDuplicates)
        return;
    // The switch decides between a number and Taken or Duplicate in every folder, so no folder's
    // plan can be kept.
    m_numberDuplicates = on;
    PlanAll();
}

QString RenameRows::ShownPreview(std::size_t i) const
{
    const Row& row = m_rows[i];
    // Numbering starts at 2, as in "Name (2).nsf"; a row holding 0 shows its preview as it is.
    if (row.number < 2)
        return row.tags.preview();
    return NumberedName(row.tags.preview(), row.number);
}

void RenameRows::Forget(const Row& row)
{
    Touch(row.folder);
    // A row that goes takes its state out of the count; the rows planned
    // again then give theirs anew.
    m_notRenamed -= row.plan != Outcome::Renamed;
}

bool RenameRows::Contains(const QByteArray& path) const
{
    // Different paths can share a hash, so the path in the slot is compared too.
    return m_index.Find(RowIndex::HashOf(path), [&](std::size_t slot) {
        return slot < m_rows.slotCount() && m_rows.atSlot(slot).path == path;
    });
}

void RenameRows::IndexAll()
{
    m_index.Clear();
    m_index.Reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_index.Insert(RowIndex::HashOf(m_rows[i].path), m_rows.slotOf(i));
}

// The rows leave the count and the index first, while their paths and slots can still be read.
// Their folders are touched because a name they held or claimed may now be free for a row that
// stays.
void RenameRows::Erase(std::size_t first, std::size_t count)
{
    for (std::size_t i = first; i < first + count; ++i) {
        Forget(m_rows[i]);
        m_index.Remove(RowIndex::HashOf(m_rows[i].path), m_rows.slotOf(i));
    }
    m_rows.erase(first, count, Mover());
    ++m_generation;
}

// Closes gaps by moving a kept row over one that goes. The index entry of the overwritten row is
// removed before the move, while its path is still there, and the moved row's entry is then
// pointed at its new slot.
void RenameRows::MoveDown(std::size_t from, std::size_t to)
{
    Forget(m_rows[to]);  // the row that was there is gone
    const quint32 hash = RowIndex::HashOf(m_rows[from].path);
    m_index.Remove(RowIndex::HashOf(m_rows[to].path), m_rows.slotOf(to));
    m_rows[to] = std::move(m_rows[from]);
    m_index.Move(hash, m_rows.slotOf(from), m_rows.slotOf(to));
    // What is left behind is erased or overwritten later, and counts for
    // nothing then.
    m_rows[from].plan = Outcome::Renamed;
    ++m_generation;
}

// order[n] is the old position of the row that comes to stand at n; it has to name each row once,
// since rows are moved out. All slots change, so the index is rebuilt, and names are handed out in
// list order, so two rows wanting one name may swap outcomes.
void RenameRows::Permute(const std::vector<int>& order)
{
    GapVector<Row> sorted;
    sorted.reserveFor(order.size());
    for (int from : order)
        sorted.push_back(std::move(m_rows[std::size_t(from)]));
    m_rows = std::move(sorted);
    IndexAll();
    PlanAll();
}

void RenameRows::AddListings(FolderListings& listings) const
{
    for (const Folder& folder : m_folders) {
        if (folder.identified)
            listings.Add(folder.planned);
    }
}

void RenameRows::StartPrefetch()
{
    // The folders new rows bring are listed ahead, as the add meets them;
    // the others are planned again only where rows come into them.
    m_prefetch = std::make_unique<FolderPrefetch>(m_fs);
    m_recentFolders.clear();
}

void RenameRows::NoteFolder(const QByteArray& path)
{
    if (!m_prefetch)
        return;
    const QByteArrayView folder = QByteArrayView(path).first(path.lastIndexOf('/') + 1);
    // Folders of one collection differ near their end: compare from there.
    for (const QByteArray& known : m_recentFolders) {
        // The sizes are compared first, so the backward comparison cannot run past the shorter
        // name.
        if (known.size() == folder.size()
            && std::equal(folder.rbegin(), folder.rend(), known.crbegin()))
            return;
    }
    const QByteArray bytes = folder.toByteArray();
    m_prefetch->Add(bytes);
    // Holds at most 16 folders; after that a new one replaces the entry its hash picks. A folder
    // forgotten this way is merely handed to the prefetch again, which ignores one it was already
    // asked for.
    if (m_recentFolders.size() < 16)
        m_recentFolders.push_back(bytes);
    else
        m_recentFolders[std::size_t(qHash(bytes) % 16)] = bytes;
}

RowsPlan::RowsPlan() = default;

RowsPlan::~RowsPlan() = default;

void RowsPlan::Run(FileSystem& fs)
{
    // Both result vectors get their full size before the walk, so the threads write to separate
    // elements and nothing is moved under them.
    const std::size_t count = m_inputs.size();
    m_states.assign(count, Outcome::Renamed);
    m_numbers.assign(count, 0);
    // The walk may run on several threads: each row is filled and given
    // its state by one of them.
    PlanEach(
        count,
        [&](std::size_t k, PlanInput& input) {
            const Input& row = m_inputs[k];
            input.path = row.path;
            RowTags::PreviewToNativeBytes(row.texts, input.newName);
            // The new name is already built from the row's texts, so no header is read here.
            input.readable = true;
            input.numberDuplicates = m_numberDuplicates;
        },
        [&](std::size_t k, Outcome state, const QByteArray& target) {
            quint16 number = 0;
            if (m_numberDuplicates && !target.isEmpty()) {
                QByteArray built;
                RowTags::PreviewToNativeBytes(m_inputs[k].texts, built);
                const QByteArrayView name =
                    QByteArrayView(target).sliced(target.lastIndexOf('/') + 1);
                // A differing length tells that the target was numbered: "Name.nsf" has 8 bytes,
                // "Name (2).nsf" has 12. The number is capped at 65535 to fit its 16 bits.
                if (name.size() != built.size())
                    number = quint16(std::min(DuplicateNumber(built, name), 65535));
            }
            m_states[k] = state;
            m_numbers[k] = number;
        },
        fs, m_prefetch.get(), &m_planned);
    m_prefetch.reset();
}

// Returns null when there is nothing to plan. The marks are cleared here rather than in Apply, so
// edits made while the plan runs set marks of their own for the next one.
std::unique_ptr<RowsPlan> RenameRows::BeginPlan()
{
    if (!m_plans) {
        m_prefetch.reset();
        return nullptr;
    }
    auto plan = std::make_unique<RowsPlan>();
    plan->m_generation = m_generation;
    plan->m_numberDuplicates = m_numberDuplicates;
    if (m_planAll || m_rows.size() == 0) {
        plan->m_all = true;
        plan->m_inputs.reserve(m_rows.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            plan->m_inputs.push_back({m_rows[i].path, m_rows[i].tags.Block()});
    } else {
        if (m_checkFolders) {
            // A folder no edit touched is still planned again if no plan has identified it yet or
            // its contents may have changed on disk.
            for (std::size_t f = 0; f < m_folders.size(); ++f) {
                if (!m_touched[f]
                    && (!m_folders[f].identified || !StillAsListed(m_folders[f].planned, m_fs))) {
                    m_touched[f] = true;
                    m_anyTouched = true;
                }
            }
        }
        if (!m_anyTouched) {
            m_prefetch.reset();
            ClearMarks();
            return nullptr;
        }
        // Two spellings of one folder are one folder: touching one touches
        // the other.
        auto listed = [this](std::size_t f) {
            return m_folders[f].identified && m_folders[f].planned.listed;
        };
        auto idOf = [this](std::size_t f) {
            return qMakePair(m_folders[f].planned.device, m_folders[f].planned.inode);
        };
        // Only listed folders are compared by device and inode; those that could not be listed
        // have no such pair and would otherwise all seem to be one folder.
        QSet<QPair<quint64, quint64>> touchedIds;
        for (std::size_t f = 0; f < m_folders.size(); ++f) {
            if (m_touched[f] && listed(f))
                touchedIds.insert(idOf(f));
        }
        if (!touchedIds.isEmpty()) {
            for (std::size_t f = 0; f < m_folders.size(); ++f) {
                if (listed(f) && touchedIds.contains(idOf(f)))
                    m_touched[f] = true;
            }
        }
        for (std::size_t f = 0; f < m_folders.size(); ++f) {
            if (m_touched[f])
                plan->m_folders.push_back(quint32(f));
        }
        // Rows are gathered in list order, because an earlier row's claim on a name decides what a
        // later one gets.
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const Row& row = m_rows[i];
            if (m_touched[row.folder]) {
                plan->m_rows.push_back(quint32(i));
                plan->m_inputs.push_back({row.path, row.tags.Block()});
            }
        }
    }
    // The listings made ahead go with the plan, which takes them instead of
    // listing those folders again.
    plan->m_prefetch = std::move(m_prefetch);
    ClearMarks();
    return plan;
}

// Writes back up to count further results and adds the rows whose state or number changed to runs.
// Returns false, with nothing written, when the rows changed since BeginPlan, as the stored
// positions may then point at other rows.
bool RenameRows::Apply(RowsPlan& plan, std::size_t count,
                       std::vector<std::pair<std::size_t, std::size_t>>& runs)
{
    if (plan.m_generation != m_generation) {
        Drop(plan);
        return false;
    }
    if (plan.m_applied == 0) {
        for (const PlannedFolder& planned : plan.m_planned) {
            const auto it = m_folderIds.constFind(planned.text);
            if (it == m_folderIds.cend())
                continue;
            Folder& folder = m_folders[it.value()];
            folder.planned = planned;
            folder.identified = true;
        }
    }
    // Runs are inclusive pairs: changed rows 3, 4, 5 and 9 give (3, 5) and (9, 9). A run left by
    // an earlier portion is extended if the caller passes the same vector.
    auto note = [&runs](std::size_t row) {
        if (!runs.empty() && runs.back().second + 1 == row)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    };
    const std::size_t end = std::min(plan.m_inputs.size(), plan.m_applied + count);
    int notRenamed = m_notRenamed;
    for (std::size_t k = plan.m_applied; k < end; ++k) {
        const std::size_t i = plan.m_all ? k : std::size_t(plan.m_rows[k]);
        Row& row = m_rows[i];
        const Outcome state = plan.m_states[k];
        const quint16 number = plan.m_numbers[k];
        // Adjusts the count by the difference: a row going from Taken to Renamed gives 0 - 1 = -1,
        // one that stays Taken gives 0.
        notRenamed += int(state != Outcome::Renamed) - int(row.plan != Outcome::Renamed);
        if (row.plan != state || row.number != number)
            note(i);
        row.plan = state;
        row.number = number;
    }
    m_notRenamed = notRenamed;
    plan.m_applied = end;
    if (plan.m_all && Applied(plan)) {
        // Every row was planned: the count is made from them all.
        notRenamed = 0;
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            notRenamed += m_rows[i].plan != Outcome::Renamed;
        m_notRenamed = notRenamed;
    }
    return true;
}

void RenameRows::Drop(RowsPlan& plan)
{
    // What the plan was to plan is planned again by the next one.
    if (plan.m_all) {
        m_planAll = true;
    } else {
        for (quint32 f : plan.m_folders) {
            if (f < m_touched.size()) {
                m_touched[f] = true;
                m_anyTouched = true;
            }
        }
    }
    // Counts the plan as used up, so no further results are taken from it.
    plan.m_applied = plan.m_inputs.size();
}

// Plans and applies in one call, so no edit can come between and the generation still matches in
// Apply.
std::vector<std::pair<std::size_t, std::size_t>> RenameRows::Replan()
{
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::unique_ptr<RowsPlan> plan = BeginPlan();
    if (!plan)
        return runs;
    plan->Run(m_fs);
    Apply(*plan, plan->size(), runs);
    return runs;
}

void RenameRows::ClearMarks()
{
    m_planAll = false;
    m_checkFolders = false;
    m_anyTouched = false;
    // The marks are reset but the vector keeps its size, one entry for each folder.
    std::fill(m_touched.begin(), m_touched.end(), false);
}

}  // namespace chiplore
