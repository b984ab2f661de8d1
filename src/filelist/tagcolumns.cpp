/*
 * Turns a file's tags into the list's cells, captions and sort values, and turns the set of shown
 * columns into stored text and back. Nothing is kept between calls: each function works from its
 * arguments and two constant tables. Parsing a stored list goes name by name through the key
 * lookup, which compares against the same keys that writing uses, so what is written reads back.
 * Captions are translated while keys are not, so a stored list survives a change of language.
 */
#include "filelist/tagcolumns.h"

#include "rename/nametemplate.h"

#include <QCoreApplication>
#include <QStringList>

namespace chiplore {

namespace {

// Indexed by the value of TagColumn, so the order must match the enum. An entry left out at the
// end would be a null pointer, not a compile error, because the array size is fixed by
// TagColumnCount. The strings are only marked here; TagColumnCaption translates them.
const char* const Captions[TagColumnCount] = {
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Title"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Artist"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Copyright"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Ripper"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Songs"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Chips"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Kind"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Length"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Tracks titled"),
    QT_TRANSLATE_NOOP("chiplore::TagColumns", "Header text"),
};

}  // namespace

QString TagLengthText(qint32 ms)
{
    // A negative sum means no length is known; zero is a real length and gives "0:00".
    if (ms < 0)
        return QStringLiteral("\u2014");
    // Rounds to the nearest second: 59499 ms gives "0:59" and 59500 ms gives "1:00". Widening to
    // 64 bits first keeps the added 500 from overflowing near the top of qint32.
    const qint64 seconds = (qint64(ms) + 500) / 1000;
    const qint64 hours = seconds / 3600;
    const int minutes = int(seconds / 60 % 60);
    const int secs = int(seconds % 60);
    // With hours the minutes are padded too: 3723000 ms is 3723 s, so 1 hour, 2 minutes and 3
    // seconds, shown as "1:02:03". Below an hour they are not: 245000 ms gives "4:05".
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(secs, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QLatin1Char('0'));
}

namespace {

QString EncodingShortName(FieldEncoding encoding)
{
    switch (encoding) {
    case FieldEncoding::Windows1252: return QStringLiteral("Windows-1252");
    case FieldEncoding::ShiftJis: return QStringLiteral("Shift-JIS");
    case FieldEncoding::Utf8: return QStringLiteral("UTF-8");
    case FieldEncoding::Ascii: return QStringLiteral("ASCII");
    }
    return QString();
}

// The three readings, each once in field order: "Shift-JIS" when all were
// read alike, "Shift-JIS, ASCII" when not.
QString ReadingsText(const RowTags& tags)
{
    QStringList names;
    for (int field = 0; field < 3; ++field) {
        const QString name = EncodingShortName(tags.encoding(field));
        // Looks through all names so far, not just the last, so Shift-JIS, ASCII, Shift-JIS names
        // Shift-JIS once.
        if (!names.contains(name))
            names.append(name);
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

QString TagColumnCaption(TagColumn column)
{
    return QCoreApplication::translate("chiplore::TagColumns", Captions[int(column)]);
}

QString TagColumnKey(TagColumn column)
{
    // Same order as the enum, like the captions. Changing a key makes lists already stored under
    // the old name lose that column.
    static const char* const keys[TagColumnCount] = {
        "Title", "Artist", "Copyright", "Ripper",       "Songs",
        "Chips", "Kind",   "Length",    "TracksTitled", "HeaderText",
    };
    return QString::fromLatin1(keys[int(column)]);
}

// Leaves column untouched when it returns false, so callers must check the result first.
bool TagColumnFromKey(QStringView key, TagColumn& column)
{
    const QStringView trimmed = key.trimmed();
    for (int i = 0; i < TagColumnCount; ++i) {
        if (trimmed.compare(TagColumnKey(TagColumn(i)), Qt::CaseInsensitive) == 0) {
            column = TagColumn(i);
            return true;
        }
    }
    return false;
}

QList<TagColumn> ParseTagColumns(QStringView stored)
{
    QList<TagColumn> columns;
    for (QStringView name : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        TagColumn column = TagColumn::Title;
        // Blanks around a name and repeats do no harm: "Title, artist,,title,Foo" gives Title,
        // Artist. An empty text gives an empty list.
        if (TagColumnFromKey(name, column) && !columns.contains(column))
            columns.append(column);
    }
    return columns;
}

QString TagColumnsText(const QList<TagColumn>& columns)
{
    QStringList names;
    for (TagColumn column : columns)
        names.append(TagColumnKey(column));
    return names.join(QLatin1Char(','));
}

QString TagCellText(const RowTags& tags, TagColumn column)
{
    switch (column) {
    case TagColumn::Title: return tags.text(RowTags::Title);
    case TagColumn::Artist: return tags.text(RowTags::Artist);
    case TagColumn::Copyright: return tags.text(RowTags::Copyright);
    case TagColumn::Ripper: return tags.text(RowTags::Ripper);
    case TagColumn::Songs: return QString::number(tags.songs());
    case TagColumn::Chips: return ChipNames(tags.extraChips());
    case TagColumn::Kind:
        switch (tags.kind()) {
        case FileKind::Nsf: return QStringLiteral("NSF");
        case FileKind::Nsf2: return QStringLiteral("NSF2");
        case FileKind::Nsfe: return QStringLiteral("NSFe");
        }
        return QString();
    case TagColumn::Length: return TagLengthText(tags.lengthMs());
    case TagColumn::TracksTitled:
        return QCoreApplication::translate("chiplore::TagColumns", "%1 of %2")
            .arg(tags.titledTracks())
            .arg(tags.songs());
    case TagColumn::HeaderText: return ReadingsText(tags);
    }
    return QString();
}

// Must name the same columns as the cases of TagSortNumber; a column added only here would get 0
// for each row and not sort at all.
bool TagColumnIsNumeric(TagColumn column)
{
    return column == TagColumn::Songs || column == TagColumn::Length
           || column == TagColumn::TracksTitled;
}

qint64 TagSortNumber(const RowTags& tags, TagColumn column)
{
    switch (column) {
    case TagColumn::Songs: return tags.songs();
    case TagColumn::Length: return tags.lengthMs();
    // By the tracks titled, then by the songs.
    case TagColumn::TracksTitled: return qint64(tags.titledTracks()) << 16 | tags.songs();
    default: return 0;
    }
}

}  // namespace chiplore
