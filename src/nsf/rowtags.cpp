/*
 * Packs a header's texts and a preview string into one block of characters, and takes them out
 * again. SetTexts writes the preview first and then the texts, closing each with a zero character,
 * and the readers find a part by counting those zeros. The numbers are kept beside the block, so a
 * change of preview rebuilds the block and copies the rest.
 */
#include "nsf/rowtags.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace chiplore {

namespace {

constexpr QChar Mark = QChar(1);

// Where the parts of a block start: after the mark, the preview, then the
// texts in the order of RowTags::Text.
constexpr qsizetype FirstPart = 1;

// The start and the end of part k of a block (0 the preview), or an empty
// part at its end where the block holds fewer.
std::pair<qsizetype, qsizetype> Part(const CompactText& block, int k)
{
    const qsizetype length = block.Length();
    qsizetype at = std::min(FirstPart, length);
    // Each step goes to the zero that closes a part and one past it, held to the block's length.
    // With preview "ab" and title "X", part 0 runs from 1 to 3 and part 1 from 4 to 5.
    for (int i = 0; i < k && at < length; ++i)
        at = std::min(block.EndOfPart(at) + 1, length);
    return {at, block.EndOfPart(at)};
}

}  // namespace

// Negative counts become 0 before the cast; otherwise -1 would turn into 65535.
RowTags::RowTags(const NsfHeader& header, const QString& preview)
    : m_lengthMs(header.LengthMs), m_songs(quint16(std::max<qint16>(header.Songs, 0))),
      m_titled(quint16(std::max<qint16>(header.TitledTracks, 0))), m_chips(header.ExtraChips),
      m_kind(quint8(header.Kind))
{
    // Two bits a field, title lowest: encodings of value 1, 0 and 2 pack to 1 + 0 + 32 = 33. A
    // value above 3 would spill into the next field.
    for (int field = 0; field < 3; ++field)
        m_encodings |= quint8(quint8(header.Encodings[std::size_t(field)]) << (2 * field));
    SetTexts(
        {&header.Title, &header.Artist, &header.Copyright, &header.Ripper, &header.TrackTitles},
        preview);
}

RowTags::RowTags(const RowTags& tags, const std::array<QString, TextCount>& texts,
                 const QString& preview)
    : RowTags(tags)
{
    std::array<const QString*, TextCount> pointers;
    for (int i = 0; i < TextCount; ++i)
        pointers[std::size_t(i)] = &texts[std::size_t(i)];
    SetTexts(pointers, preview);
}

void RowTags::SetTexts(const std::array<const QString*, TextCount>& texts, const QString& preview)
{
    // The 2 counts the mark and the zero that closes the preview.
    qsizetype size = 2 + preview.size();
    for (const QString* text : texts)
        size += text->size() + 1;
    QString block;
    block.reserve(size);
    block += Mark;
    auto append = [&block](const QString& text) {
        // A text with a zero character in it (only a chunk could hold one)
        // keeps a blank in its place.
        if (text.contains(QChar(0)))
            block += QString(text).replace(QChar(0), QLatin1Char(' '));
        else
            block += text;
        block += QChar(0);
    };
    append(preview);
    for (const QString* text : texts)
        append(*text);
    m_texts = CompactText(block);
}

QString RowTags::preview() const
{
    const auto [from, to] = Part(m_texts, 0);
    return m_texts.Mid(from, to);
}

RowTags RowTags::WithPreview(const QString& preview) const
{
    // A preview of another length moves every text behind it, so the whole block is built anew.
    return RowTags(*this, texts(), preview);
}

bool RowTags::SamePreview(const RowTags& other) const
{
    const auto [from, to] = Part(m_texts, 0);
    const auto [otherFrom, otherTo] = Part(other.m_texts, 0);
    return m_texts.SamePart(from, to, other.m_texts, otherFrom, otherTo);
}

void RowTags::PreviewToNativeBytes(const CompactText& block, QByteArray& out)
{
    const auto [from, to] = Part(block, 0);
    block.ToNativeBytes(out, from, to);
}

std::array<QString, RowTags::TextCount> RowTags::texts() const
{
    std::array<QString, TextCount> out;
    const QString block = m_texts.toString();
    qsizetype at = FirstPart;
    // Past the preview.
    if (at <= block.size()) {
        const qsizetype end = block.indexOf(QChar(0), at);
        // Without a closing zero there are no texts: at lands past the end, the loop is skipped
        // and all stay empty.
        at = end < 0 ? block.size() + 1 : end + 1;
    }
    // One pass over the block, where calling text() for each would count from the front every
    // time.
    for (int i = 0; i < TextCount && at <= block.size(); ++i) {
        qsizetype end = block.indexOf(QChar(0), at);
        if (end < 0)
            end = block.size();
        out[std::size_t(i)] = block.mid(at, end - at);
        at = end + 1;
    }
    return out;
}

// FilePath, Reading and TextBytes are not kept here and come back with their defaults.
NsfHeader RowTags::AsHeader() const
{
    NsfHeader header;
    const std::array<QString, TextCount> all = texts();
    header.Kind = kind();
    header.Title = all[Title];
    header.Artist = all[Artist];
    header.Copyright = all[Copyright];
    header.Ripper = all[Ripper];
    header.TrackTitles = all[TrackTitles];
    header.Songs = qint16(m_songs);
    header.ExtraChips = m_chips;
    header.LengthMs = m_lengthMs;
    header.TitledTracks = qint16(m_titled);
    for (int field = 0; field < 3; ++field)
        header.Encodings[std::size_t(field)] = encoding(field);
    return header;
}

QString RowTags::text(Text which) const
{
    // Part 0 is the preview, so text 0 is part 1.
    const auto [from, to] = Part(m_texts, 1 + int(which));
    return m_texts.Mid(from, to);
}

}  // namespace chiplore
