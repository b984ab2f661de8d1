#pragma once

#include "nsf/rowtags.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace chiplore {

// The list's tag columns, beside the file's name and its preview: what each
// shows of a row's tags, what it is called, and how it sorts.
enum class TagColumn : quint8 {
    Title,
    Artist,
    Copyright,
    Ripper,
    Songs,
    Chips,
    Kind,
    Length,
    TracksTitled,
    HeaderText,
};
inline constexpr int TagColumnCount = 10;

// The header's caption: "Title", ..., "Tracks titled", "Header text".
QString TagColumnCaption(TagColumn column);
// The name the settings store keeps it under ("Title", "TracksTitled",
// "HeaderText").
QString TagColumnKey(TagColumn column);
// Reads a stored name, letter case aside; false for a name of no column.
bool TagColumnFromKey(QStringView key, TagColumn& column);

// The stored list of shown columns ("Title,Artist,Songs") in order, each
// once; names of no column are passed over.
QList<TagColumn> ParseTagColumns(QStringView stored);
QString TagColumnsText(const QList<TagColumn>& columns);

// The cell's text: the texts as read, songs in decimal, the chips as the
// naming format's %{chips} gives them, the kind (NSF, NSF2, NSFe), the
// length (the sum of the known track lengths, "—" when none is known), the
// tracks titled ("12 of 14") and how the header's texts were read.
QString TagCellText(const RowTags& tags, TagColumn column);
// The Length column's text for a sum of track lengths ("4:05", "1:02:03";
// "—" for -1).
QString TagLengthText(qint32 ms);

// Whether a column sorts by a number (songs, length, tracks titled), and
// that number; the others sort by their text.
bool TagColumnIsNumeric(TagColumn column);
qint64 TagSortNumber(const RowTags& tags, TagColumn column);

}  // namespace chiplore
