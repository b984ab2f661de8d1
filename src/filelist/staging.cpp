// FileList's staged changes: the rows keep showing what is staged for
// them until it is saved or reverted.

#include "filelist/filelist.h"

#include "filelist/onthreads.h"
#include "nsf/metadata.h"
#include "nsf/nsfheader.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <QSet>

#include <algorithm>

namespace chiplore {

namespace {

// The return after the switch serves only values outside the enumeration.
RowTags::Text TextOf(TagField field)
{
    switch (field) {
    case TagField::Title: return RowTags::Title;
    case TagField::Artist: return RowTags::Artist;
    case TagField::Copyright: return RowTags::Copyright;
    case TagField::Ripper: return RowTags::Ripper;
    }
    return RowTags::Title;
}

// Returns false and leaves field alone for a column without a stageable text, the Length column
// among them.
bool FieldOfColumn(int column, TagField& field)
{
    switch (column - FileList::FirstTagColumn) {
    case int(TagColumn::Title): field = TagField::Title; return true;
    case int(TagColumn::Artist): field = TagField::Artist; return true;
    case int(TagColumn::Copyright): field = TagField::Copyright; return true;
    case int(TagColumn::Ripper): field = TagField::Ripper; return true;
    default: return false;
    }
}

}  // namespace

HeaderEncoding FileList::Reading() const
{
    return m_settings.TextEncoding;
}

QString FileList::ShownText(int row, TagField field) const
{
    // A staged empty text is shown as empty; only a field with nothing staged falls back to the
    // text of the row's tags.
    if (const StagedChange* change = StagedAt(row)) {
        if (const std::optional<QString>& text = change->texts[std::size_t(field)])
            return *text;
    }
    return TagsAt(row).text(TextOf(field));
}

// Builds the name the row would get with its staged texts, on a copy of its header. It changes
// neither the row nor the staging, which lets RestagePreviews call it from several threads.
CompactText FileList::StagedPreview(std::size_t i) const
{
    const RenameRows::Row& row = m_rows[i];
    NsfHeader header = row.tags.AsHeader();
    header.FilePath = row.path;
    if (const StagedChange* change = m_staging.Find(row.path)) {
        // The order must be that of the TagField values, since the same index picks the staged
        // text and the header field.
        QString* texts[TagFieldCount] = {&header.Title, &header.Artist, &header.Copyright,
                                         &header.Ripper};
        for (int field = 0; field < TagFieldCount; ++field) {
            if (const std::optional<QString>& text = change->texts[std::size_t(field)]) {
                // The ripper, at index 3, is always taken as NSFe text in UTF-8; the other three
                // follow the file's own kind and encoding.
                const FieldEncoding encoding =
                    field < 3 ? WriteEncoding(header, field) : FieldEncoding::Utf8;
                *texts[field] =
                    WrittenText(*text, field < 3 ? header.Kind : FileKind::Nsfe, encoding);
            }
        }
    }
    return CompactText(BuildNewName(header, m_settings));
}

// Sets the name only; the callers emit dataChanged themselves.
void FileList::RestagePreview(std::size_t i)
{
    m_rows.SetPreview(i, StagedPreview(i));
}

void FileList::RestagePreviews(const std::vector<std::size_t>& rows)
{
    // The names are built on several threads, which only read the rows and
    // what is staged; they are set here.
    std::vector<CompactText> previews(rows.size());
    OverShares(rows.size(), 2000, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k)
            previews[k] = StagedPreview(rows[k]);
    });
    for (std::size_t k = 0; k < rows.size(); ++k)
        m_rows.SetPreview(rows[k], previews[k]);
}

void FileList::StageText(const std::vector<int>& rows, TagField field, const QString& text)
{
    if (rows.empty())
        return;
    const RowTags::Text which = TextOf(field);
    // The range starts out inverted, so last stays -1 if no row is valid. In a list of 10, rows 7,
    // 2 and 12 give the range 2 to 7, with 12 dropped.
    int first = Count();
    int last = -1;
    std::vector<std::size_t> staged;
    staged.reserve(rows.size());
    for (int row : rows) {
        if (row < 0 || row >= Count())
            continue;
        staged.push_back(std::size_t(row));
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (last < 0)
        return;
    // Whether each file holds the text already, told on several threads;
    // then the changes are taken in here.
    std::vector<char> own(staged.size());
    // The flags are char because a vector of bool packs its bits, and threads writing neighbouring
    // flags would then touch the same byte.
    OverShares(staged.size(), 2000, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            own[k] = text == m_rows[staged[k]].tags.text(which);
    });
    m_staging.Reserve(m_staging.Count() + qsizetype(staged.size()));
    for (std::size_t k = 0; k < staged.size(); ++k)
        m_staging.SetText(m_rows[staged[k]].path, field, text, bool(own[k]));
    // This has to follow the staging above, as the previews are built from what is staged now.
    RestagePreviews(staged);
    // One signal spans the lowest to the highest row, so rows between them that were not staged
    // are repainted too.
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    Replan();
    emit stagingChanged();
}

void FileList::StageTrack(int row, const TrackEdit& track)
{
    if (row < 0 || row >= Count())
        return;
    // Neither the preview nor the plan is redone here: StagedPreview uses only the four texts, so
    // a track edit can't change the name.
    m_staging.SetTrack(PathAt(row), track);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit stagingChanged();
}

void FileList::StageLengths(const QList<StagedLengths>& found)
{
    int first = Count();
    int last = -1;
    for (const StagedLengths& lengths : found) {
        // An entry without tracks stages nothing. As with track edits, lengths leave the names and
        // the plan alone.
        if (lengths.row < 0 || lengths.row >= Count() || lengths.tracks.isEmpty())
            continue;
        m_staging.SetLengths(PathAt(lengths.row), lengths.tracks, lengths.loopsMs,
                             lengths.lengthMs);
        first = std::min(first, lengths.row);
        last = std::max(last, lengths.row);
    }
    if (last < 0)
        return;
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    emit stagingChanged();
}

void FileList::RevertStaged(const std::vector<int>& rows)
{
    int first = Count();
    int last = -1;
    std::vector<std::size_t> reverted;
    for (int row : rows) {
        // A row given twice is handled once, because its change is already gone the second time.
        if (row < 0 || row >= Count() || !m_staging.Contains(PathAt(row)))
            continue;
        m_staging.Remove(PathAt(row));
        reverted.push_back(std::size_t(row));
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (last < 0)
        return;
    // With the changes removed, the previews come from the row's own tags again.
    RestagePreviews(reverted);
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
    Replan();
    emit stagingChanged();
}

void FileList::RevertAllStaged()
{
    std::vector<int> rows;
    // Nothing is removed during this loop, so the emptiness check only spares the walk when
    // nothing is staged at all.
    for (int row = 0; row < Count() && !m_staging.IsEmpty(); ++row) {
        if (m_staging.Contains(PathAt(row)))
            rows.push_back(row);
    }
    RevertStaged(rows);
    // Drops what is staged for paths that no row has. It comes after RevertStaged, which must
    // still find the changes to know which previews to rebuild.
    m_staging.Clear();
}

// Ends the staging for a saved row and sets its preview from the header given.
void FileList::SavedRow(int row, const NsfHeader& header)
{
    if (row < 0 || row >= Count())
        return;
    m_staging.Remove(PathAt(row));
    SetPreview(row, header);
    emit stagingChanged();
}

// For a save during which the row may have been edited further; written is what the save took.
void FileList::SavedRow(int row, const NsfHeader& header, const StagedChange& written)
{
    if (row < 0 || row >= Count())
        return;
    const StagedChange* now = m_staging.Find(PathAt(row));
    // If title "A" was written and "B" has been staged since, the two differ: the change stays
    // staged, and the row takes the saved header with "B" shown over it.
    if (!now || *now == written) {
        SavedRow(row, header);
        return;
    }
    SetPreview(row, header);
    RestagePreview(std::size_t(row));
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void FileList::ReadAgain(const QList<QByteArray>& paths)
{
    if (paths.isEmpty())
        return;
    QSet<QByteArray> changed;
    bool lists = false;
    for (const QByteArray& path : paths) {
        changed.insert(path);
        // Remembers whether any M3U list changed, so that the list path is worked out for the rows
        // only when it can matter.
        lists = lists || path.toLower().endsWith(".m3u");
    }
    bool any = false;
    for (int row = 0; row < Count(); ++row) {
        const RenameRows::Row& listed = m_rows[std::size_t(row)];
        // A row is read again if its own file changed or, for a plain NSF file, if the M3U list
        // beside it did.
        if (!changed.contains(listed.path)
            && !(lists && listed.tags.kind() == FileKind::Nsf
                 && changed.contains(M3uPathFor(listed.path))))
            continue;
        NsfHeader header;
        header.FilePath = listed.path;
        header.Reading = Reading();
        // A file that can't be read leaves its row as it was.
        if (!ReadHeader(header, m_fs))
            continue;
        SetPreview(row, header);
        // What is staged for it still shows, over the texts read.
        if (m_staging.Contains(listed.path)) {
            RestagePreview(std::size_t(row));
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        }
        any = true;
    }
    // The plan is made once after all rows, not for each one.
    if (any)
        Replan();
}

// An empty result means that nothing is staged for this cell and role. The index must be a valid
// one, as its row isn't checked.
QVariant FileList::StagedData(const QModelIndex& index, int role) const
{
    const RenameRows::Row& row = m_rows[std::size_t(index.row())];
    const StagedChange* change = m_staging.Find(row.path);
    if (!change)
        return {};
    // This role answers for the whole row, in every column, while StagedRole below is true only
    // for a cell with a staged value.
    if (role == RowStagedRole)
        return true;
    // A negative length means none is staged, so a staged length of 0 still counts.
    if (index.column() == FirstTagColumn + int(TagColumn::Length) && change->lengthMs >= 0) {
        switch (role) {
        case Qt::DisplayRole: return TagLengthText(change->lengthMs);
        case StagedRole: return true;
        case Qt::ToolTipRole:
            return tr("Staged: not saved yet (was %1)").arg(TagLengthText(row.tags.lengthMs()));
        default: return {};
        }
    }
    TagField field = TagField::Title;
    if (!FieldOfColumn(index.column(), field))
        return {};
    const std::optional<QString>& text = change->texts[std::size_t(field)];
    if (!text)
        return {};
    switch (role) {
    case Qt::DisplayRole: return *text;
    case StagedRole: return true;
    case Qt::ToolTipRole:
        // Staging leaves the row's tags untouched, so the earlier text can still be shown here.
        return tr("Staged: not saved yet (was \"%1\")").arg(row.tags.text(TextOf(field)));
    default: return {};
    }
}

}  // namespace chiplore
