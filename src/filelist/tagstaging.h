#pragma once

#include "nsf/metadata.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace chiplore {

// The texts of a file that can be staged.
enum class TagField : quint8 { Title, Artist, Copyright, Ripper };
inline constexpr int TagFieldCount = 4;

// Changes to one file that are staged, not yet written: the texts given
// and the tracks' changes (a track's title, author, length, fade).
struct StagedChange {
    std::array<std::optional<QString>, TagFieldCount> texts;
    QList<TrackEdit> tracks;
    // Found loops' lengths by track number, for an M3U line.
    QHash<int, qint32> loopsMs;
    // The sum of the file's track lengths once the staged ones are
    // written (the Length column's), or -1 when no length is staged.
    qint32 lengthMs = -1;
    bool IsEmpty() const;
    bool operator==(const StagedChange& other) const;
    bool operator!=(const StagedChange& other) const { return !(*this == other); }
};

// The staged changes of the listed files, by path: what "Edit tags" and a
// found track length stage and "Save changes" writes. Only data: the file
// list (FileList::Stage...) keeps its rows in step with it, and the save
// (SaveStaged) writes and clears it.
class TagStaging {
public:
    bool IsEmpty() const { return m_changes.isEmpty(); }
    int Count() const { return int(m_changes.size()); }
    const StagedChange* Find(const QByteArray& path) const;
    bool Contains(const QByteArray& path) const { return m_changes.contains(path); }

    // A text for a file; the same text as the file's own unstages it.
    void SetText(const QByteArray& path, TagField field, const QString& text,
                 const QString& fileText);
    // The same when it is known whether the text is the file's own.
    void SetText(const QByteArray& path, TagField field, const QString& text, bool fileOwn);
    // Room for count files in all, made before many are staged.
    void Reserve(qsizetype count)
    {
        if (m_changes.capacity() < count)
            m_changes.reserve(count);
    }
    // A track's changes, merged with those staged before for that track.
    void SetTrack(const QByteArray& path, const TrackEdit& track);
    // Found lengths for a file's tracks (their times and fades), the loops
    // they come from, and the sum of the file's track lengths they give.
    void SetLengths(const QByteArray& path, const QList<TrackEdit>& tracks,
                    const QHash<int, qint32>& loopsMs, qint32 lengthMs);
    void Remove(const QByteArray& path) { m_changes.remove(path); }
    void Clear() { m_changes.clear(); }
    // A path that changed (a rename) keeps its changes.
    void Move(const QByteArray& from, const QByteArray& to);
    QList<QByteArray> Paths() const { return m_changes.keys(); }

private:
    QHash<QByteArray, StagedChange> m_changes;
};

// The edit that writes a staged change into a file of this kind: an NSF
// file's texts as its header keeps them (trailing blanks gone, "<?>" for an
// empty text), in the encodings its fields were read with; an NSFe or NSF2
// file's texts whole, for its chunks. An NSF file with tracks staged and no
// M3U list beside it gets one.
MetadataEdit EditOf(const StagedChange& change, FileKind kind,
                    const std::array<FieldEncoding, 3>& encodings);

// The text a staged text stands for once written: what the file will read
// back (for an NSF file the header's 31 bytes).
QString WrittenText(const QString& text, FileKind kind, FieldEncoding encoding);

}  // namespace chiplore
