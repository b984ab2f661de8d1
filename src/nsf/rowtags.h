#pragma once

#include "common/compacttext.h"
#include "nsf/nsfheader.h"

#include <QString>
#include <QtGlobal>

#include <array>

namespace chiplore {

// What the file list keeps of a file for its tag columns and its filter,
// made once from the header read when the row is made: the texts in one
// compact block (one byte a character where they are Latin-1), the numbers
// beside them. A list of a million files holds a million of these. The
// block also holds the row's preview, the name the file is to get, so that
// a row pays for one block of texts, not two.
class RowTags {
public:
    enum Text : quint8 { Title, Artist, Copyright, Ripper, TrackTitles, TextCount };

    RowTags() = default;
    explicit RowTags(const NsfHeader& header, const QString& preview = QString());

    QString preview() const;
    // The same texts with another preview.
    RowTags WithPreview(const QString& preview) const;
    bool SamePreview(const RowTags& other) const;
    // The texts' block, shared (a plan takes the previews of its rows in it).
    const CompactText& Block() const { return m_texts; }
    // The preview held in a block, in the file system's encoding.
    static void PreviewToNativeBytes(const CompactText& block, QByteArray& out);

    QString text(Text which) const;
    // The header fields these stand for (the path and the raw text bytes
    // aside): what a name is built from.
    NsfHeader AsHeader() const;
    // Every text at once, in the order of Text.
    std::array<QString, TextCount> texts() const;

    int songs() const { return m_songs; }
    int titledTracks() const { return m_titled; }
    qint32 lengthMs() const { return m_lengthMs; }
    qint16 extraChips() const { return m_chips; }
    FileKind kind() const { return FileKind(m_kind); }
    // How the header's three texts were read.
    FieldEncoding encoding(int field) const
    {
        return FieldEncoding((m_encodings >> (2 * field)) & 3);
    }

private:
    RowTags(const RowTags& tags, const std::array<QString, TextCount>& texts,
            const QString& preview);
    void SetTexts(const std::array<const QString*, TextCount>& texts, const QString& preview);

    // A mark, then the preview and the texts, each ended by a zero
    // character (no text holds one); the mark keeps a block whose first text
    // is empty one byte a character. Empty for a row made without texts.
    CompactText m_texts;
    qint32 m_lengthMs = -1;
    quint16 m_songs = 0;
    quint16 m_titled = 0;
    qint16 m_chips = 0;
    quint8 m_kind = 0;
    quint8 m_encodings = 0;  // two bits a field
};

}  // namespace chiplore
