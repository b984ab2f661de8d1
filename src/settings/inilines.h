#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

namespace chiplore {

// One line of a file in Qt's INI form that sets a key, found by the rules
// of Qt's own reader (quotes and backslashes carry a value over line
// breaks, ";" starts a comment, "\" in a key stands for "/", "%XX" for a
// character).
struct IniKeyLine {
    QString key;                // the full key Qt reads: "Section/Key", or "Key" in [General]
    qsizetype textStart = 0;    // the line's text, from its key to the end of its value
    qsizetype textEnd = 0;      //
    qsizetype lineStart = 0;    // the whole line: its indent, its text, a comment after it
    qsizetype lineEnd = 0;      // and its line break
    bool inOwnSection = false;  // under a header of the section asked for
};

struct IniLayout {
    QList<IniKeyLine> keys;
    // Where a key added to the first section headed with the section asked
    // for goes: after that section's last key (after its header when it has
    // none); -1 when no such header.
    // A line whose text runs to the end of the file (a quote or a
    // backslash left open takes in everything after it) is never followed.
    qsizetype sectionEnd = -1;
    // Where a section added to the file goes: its end, or before the header
    // of the last section when the file's last line runs to its end.
    qsizetype newSectionAt = 0;
    QByteArray lineBreak = "\n";  // the line break the file uses
};

IniLayout ReadIniLayout(QByteArrayView data, const QString& section);

// The file with each given key of a section set by the line given for it
// (its text as Qt writes it, "key=value", without a line break). The key's
// first line under a header of the section is replaced, its other lines
// anywhere are removed, and a key the section has no line for is added at
// the end of its first part (a section the file lacks is added at its end).
// Every other byte stays as it was.
QByteArray SetIniLines(QByteArrayView data, const QString& section,
                       const QMap<QString, QByteArray>& lines);

}  // namespace chiplore
