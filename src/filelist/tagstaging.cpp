/*
 * Keeps the unsaved changes of files in a hash by path, and turns one file's change into the edit
 * that a save writes. Texts and track changes merge into the entry for their path, which is made
 * on first use and dropped once unstaging a text leaves nothing in it. No empty entry is therefore
 * left behind, and the number of entries is the number of files with something staged. EditOf
 * reads a change without altering it, so the entry stays until it is removed or unstaged.
 */
#include "filelist/tagstaging.h"

#include "nsf/headertext.h"

namespace chiplore {

// Loops and the length sum are not looked at, since SetLengths stores them only along with tracks.
// A text staged as an empty string still counts as a change: what matters is whether the optional
// holds a value.
bool StagedChange::IsEmpty() const
{
    for (const std::optional<QString>& text : texts) {
        if (text)
            return false;
    }
    return tracks.isEmpty();
}

bool StagedChange::operator==(const StagedChange& other) const
{
    if (texts != other.texts || loopsMs != other.loopsMs || lengthMs != other.lengthMs
        || tracks.size() != other.tracks.size())
        return false;
    // Tracks are compared by position, so the same edits staged in another order count as
    // different. The size check above keeps the index inside both lists.
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const TrackEdit& a = tracks[i];
        const TrackEdit& b = other.tracks[i];
        if (a.number != b.number || a.title != b.title || a.author != b.author
            || a.durationMs != b.durationMs || a.fadeMs != b.fadeMs)
            return false;
    }
    return true;
}

// The pointer leads into the hash, so copy the change if it must outlive a later staging, removal
// or move.
const StagedChange* TagStaging::Find(const QByteArray& path) const
{
    const auto it = m_changes.constFind(path);
    return it == m_changes.constEnd() ? nullptr : &it.value();
}

void TagStaging::SetText(const QByteArray& path, TagField field, const QString& text,
                         const QString& fileText)
{
    SetText(path, field, text, text == fileText);
}

void TagStaging::SetText(const QByteArray& path, TagField field, const QString& text, bool fileOwn)
{
    if (fileOwn) {
        // Uses find rather than operator[], which would make an empty entry for a file that has
        // nothing staged.
        const auto it = m_changes.find(path);
        if (it == m_changes.end())
            return;
        it->texts[std::size_t(field)].reset();
        if (it->IsEmpty())
            m_changes.erase(decltype(m_changes)::const_iterator(it));
        return;
    }
    m_changes[path].texts[std::size_t(field)] = text;
}

// Merges by track number, and only the fields given replace earlier ones: a title staged first and
// a duration staged later end up in one edit. A number not seen before is appended, so tracks stay
// in the order they were first staged.
void TagStaging::SetTrack(const QByteArray& path, const TrackEdit& track)
{
    StagedChange& change = m_changes[path];
    for (TrackEdit& staged : change.tracks) {
        if (staged.number != track.number)
            continue;
        if (track.title)
            staged.title = track.title;
        if (track.author)
            staged.author = track.author;
        if (track.durationMs)
            staged.durationMs = track.durationMs;
        if (track.fadeMs)
            staged.fadeMs = track.fadeMs;
        return;
    }
    change.tracks.append(track);
}

void TagStaging::SetLengths(const QByteArray& path, const QList<TrackEdit>& tracks,
                            const QHash<int, qint32>& loopsMs, qint32 lengthMs)
{
    // Without tracks nothing is stored, not even the sum; otherwise an entry could exist that
    // IsEmpty calls empty.
    if (tracks.isEmpty())
        return;
    for (const TrackEdit& track : tracks)
        SetTrack(path, track);
    StagedChange& change = m_changes[path];
    // Loops of other tracks staged earlier stay, and a repeated track number takes the new value.
    // The sum is replaced outright, as it covers the whole file.
    for (auto it = loopsMs.constBegin(); it != loopsMs.constEnd(); ++it)
        change.loopsMs.insert(it.key(), it.value());
    change.lengthMs = lengthMs;
}

void TagStaging::Move(const QByteArray& from, const QByteArray& to)
{
    const auto it = m_changes.find(from);
    if (it == m_changes.end() || from == to)
        return;
    // The change is taken out before its entry is erased. Anything already staged under the new
    // path is replaced, not merged.
    StagedChange change = std::move(it.value());
    m_changes.erase(decltype(m_changes)::const_iterator(it));
    m_changes.insert(to, change);
}

QString WrittenText(const QString& text, FileKind kind, FieldEncoding encoding)
{
    if (kind != FileKind::Nsf) {
        QString kept = text;
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        return kept;
    }
    // Cleaning comes before fitting, so the length limit applies to the cleaned text.
    return HeaderCodec::Fit(CleanedHeaderText(text), encoding, MaxHeaderTextLength);
}

MetadataEdit EditOf(const StagedChange& change, FileKind kind,
                    const std::array<FieldEncoding, 3>& encodings)
{
    MetadataEdit edit;
    // Same order as TagField, because the loop uses one index for both arrays.
    std::optional<QString>* fields[TagFieldCount] = {&edit.title, &edit.artist, &edit.copyright,
                                                     &edit.ripper};
    for (int i = 0; i < TagFieldCount; ++i) {
        const std::optional<QString>& text = change.texts[std::size_t(i)];
        // A text that is not staged leaves its edit field without a value, which is different from
        // a staged empty text.
        if (!text)
            continue;
        // Only the first three texts have an encoding in the array. The ripper, index 3, is taken
        // as UTF-8 and trimmed like an NSFe text whatever the file's kind, so it is not fitted to
        // the header's length.
        const FieldEncoding encoding = i < 3 ? encodings[std::size_t(i)] : FieldEncoding::Utf8;
        *fields[i] = i < 3 ? WrittenText(*text, kind, encoding)
                           : WrittenText(*text, FileKind::Nsfe, encoding);
    }
    edit.tracks = change.tracks;
    edit.trackLoopsMs = change.loopsMs;
    // Found lengths were staged for tracks that had none: a length written
    // since by another program stays.
    edit.keepFoundLengths = true;
    edit.createM3u = !change.tracks.isEmpty();
    edit.headerEncodings = encodings;
    return edit;
}

}  // namespace chiplore
