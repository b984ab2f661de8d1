#include "nsf/rowtags.h"

#include <algorithm>
#include <limits>

namespace chiplore {

namespace {

constexpr QChar Mark = QChar(1);

}  // namespace

RowTags::RowTags(const NsfHeader& header)
    : m_lengthMs(header.LengthMs), m_songs(quint16(std::max<qint16>(header.Songs, 0))),
      m_titled(quint16(std::max<qint16>(header.TitledTracks, 0))), m_chips(header.ExtraChips),
      m_kind(quint8(header.Kind))
{
    for (int field = 0; field < 3; ++field)
        m_encodings |= quint8(quint8(header.Encodings[std::size_t(field)]) << (2 * field));
    const QString* texts[TextCount] = {&header.Title, &header.Artist, &header.Copyright,
                                       &header.Ripper, &header.TrackTitles};
    qsizetype size = 1;
    for (const QString* text : texts)
        size += text->size() + 1;
    QString block;
    block.reserve(size);
    block += Mark;
    for (const QString* text : texts) {
        // A text with a zero character in it (only a chunk could hold one)
        // keeps a blank in its place.
        if (text->contains(QChar(0)))
            block += QString(*text).replace(QChar(0), QLatin1Char(' '));
        else
            block += *text;
        block += QChar(0);
    }
    m_texts = CompactText(block);
}

std::array<QString, RowTags::TextCount> RowTags::texts() const
{
    std::array<QString, TextCount> out;
    const QString block = m_texts.toString();
    qsizetype at = 1;
    for (int i = 0; i < TextCount && at <= block.size(); ++i) {
        qsizetype end = block.indexOf(QChar(0), at);
        if (end < 0)
            end = block.size();
        out[std::size_t(i)] = block.mid(at, end - at);
        at = end + 1;
    }
    return out;
}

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
    const QString block = m_texts.toString();
    qsizetype at = 1;
    for (int i = 0; i < which && at <= block.size(); ++i) {
        const qsizetype end = block.indexOf(QChar(0), at);
        if (end < 0)
            return QString();
        at = end + 1;
    }
    if (at > block.size())
        return QString();
    qsizetype end = block.indexOf(QChar(0), at);
    if (end < 0)
        end = block.size();
    return block.mid(at, end - at);
}

}  // namespace chiplore
