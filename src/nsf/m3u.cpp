/*
 * Reads an M3U track list into raw lines plus a parsed entry for each NSF track line, edits it and
 * writes it back. The lines are what JoinM3u writes; an entry points back to its line by index, so
 * lines are replaced in place or appended. ParseM3u comes first, then lookups and edits, then
 * JoinM3u. SetM3uTrack keeps lines and entries in step, while renaming and restoring change the
 * lines alone. Comments, blank lines and tracks that do not read stay in the lines, so an edit
 * leaves them as they were.
 */
#include "nsf/m3u.h"

#include "common/codepage.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <cctype>
#include <utility>

namespace chiplore {

namespace {

// Where the file part of a track line ends: at the "::" that the NSF form's
// type field follows ("::NSF,"), so that a file name that holds "::" itself
// reads; else at the first "::". -1 when there is none.
qsizetype FileSeparator(const QByteArray& line)
{
    const qsizetype first = line.indexOf("::");
    // Moving on by one byte also tries overlapping colons. For "a::b.nsf::NSF,1" the first try
    // sees the type "b.nsf::NSF" and fails, the second sees "NSF" and gives 8, so the file is
    // "a::b.nsf".
    for (qsizetype at = first; at >= 0; at = line.indexOf("::", at + 1)) {
        const qsizetype comma = line.indexOf(',', at + 2);
        const QByteArray type = line.mid(at + 2, comma < 0 ? -1 : comma - at - 2).trimmed();
        if (type.compare("NSF", Qt::CaseInsensitive) == 0)
            return at;
    }
    return first;
}

// Folds only ASCII letters; other bytes must be equal, as the encoding of the names is not known
// here.
bool SameNameIgnoringAsciiCase(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits at commas not escaped by a backslash; the escapes stay.
QList<QByteArray> SplitFields(const QByteArray& text)
{
    QList<QByteArray> fields;
    QByteArray field;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // The backslash and the byte after it are taken together, so "a\,b,c" gives "a\,b" and
        // "c". Keeping the escape lets RebuiltLine write untouched fields back byte for byte.
        if (ch == '\\' && i + 1 < text.size()) {
            field += ch;
            field += text[++i];
        } else if (ch == ',') {
            fields.append(field);
            field.clear();
        } else {
            field += ch;
        }
    }
    // Runs for empty text too, so the result has at least one field.
    fields.append(field);
    return fields;
}

// A track number: decimal counted from 1, or $hex counted from 0. At most
// 256 tracks, as a header can count.
bool ParseTrack(QByteArray field, int& track)
{
    field = field.trimmed();
    bool ok = false;
    int value = 0;
    if (field.startsWith('$')) {
        const QByteArray digits = field.mid(1);
        // The digits are checked by hand because toInt would also take a sign or a "0x" prefix.
        for (char ch : digits) {
            if (!std::isxdigit(static_cast<unsigned char>(ch)))
                return false;
        }
        // Hex counts from 0, so "$0" is track 1 and "$ff" is track 256. When there are no digits
        // or too many, ok stays false and the field is refused.
        value = digits.isEmpty() || digits.size() > 4 ? -1 : digits.toInt(&ok, 16) + 1;
    } else {
        for (char ch : std::as_const(field)) {
            if (ch < '0' || ch > '9')
                return false;
        }
        value = field.isEmpty() || field.size() > 4 ? -1 : field.toInt(&ok, 10);
    }
    if (!ok || value < 1 || value > 256)
        return false;
    track = value;
    return true;
}

// Reads plain decimal digits up to limit, without sign or blanks. Nine digits at most, leading
// zeros included, keep the sum far from overflow. On failure value may already be changed.
bool ParseNumber(const QByteArray& digits, qint64 limit, qint64& value)
{
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + (ch - '0');
    }
    return value <= limit;
}

// Joins the fields as they stand, so a caller must have escaped any new text. The carriage return
// that ParseM3u cut off goes back on here.
QByteArray RebuiltLine(const M3uEntry& entry)
{
    QByteArray line = entry.file + "::";
    for (qsizetype i = 0; i < entry.fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += entry.fields[i];
    }
    if (entry.carriageReturn)
        line += '\r';
    return line;
}

}  // namespace

// Splits at newlines and keeps every line, then makes entries of the NSF lines whose track reads.
// A line with a bad track number adds a problem, counted from 1, and no entry.
M3uList ParseM3u(const QByteArray& bytes)
{
    M3uList list;
    const qsizetype firstEnd = bytes.indexOf('\n');
    if (firstEnd > 0 && bytes[firstEnd - 1] == '\r')
        list.lineEnd = "\r\n";
    // Empty input counts as ended, so a first line added to it gets its newline.
    list.finalLineEnd = bytes.isEmpty() || bytes.endsWith('\n');
    qsizetype from = 0;
    // The mark is cut off before splitting, else it would become part of the first file name or
    // hide a leading "#".
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        list.byteOrderMark = true;
        from = 3;
    }
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size();
        list.lines.append(bytes.mid(from, end - from));
        from = end + 1;
    }
    for (qsizetype i = 0; i < list.lines.size(); ++i) {
        QByteArray line = list.lines[i];
        const bool carriageReturn = line.endsWith('\r');
        if (carriageReturn)
            line.chop(1);
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const qsizetype sep = FileSeparator(line);
        if (sep < 0)
            continue;  // a plain playlist line: another file
        M3uEntry entry;
        entry.line = i;
        entry.carriageReturn = carriageReturn;
        entry.file = line.left(sep);
        entry.fields = SplitFields(line.mid(sep + 2));
        if (entry.fields[M3uField::Type].trimmed().toUpper() != "NSF")
            continue;  // a track of another kind of file
        if (entry.fields.size() <= M3uField::Track
            || !ParseTrack(entry.fields[M3uField::Track], entry.track)) {
            list.problems.append(
                QCoreApplication::translate("chiplore::Metadata",
                                            "line %1: the track number does not read")
                    .arg(i + 1));
            continue;
        }
        list.entries.append(entry);
    }
    return list;
}

// Undoes the splitting of ParseM3u: a newline goes between lines, and after the last one only if
// the input had it. Carriage returns are still inside the lines.
QByteArray JoinM3u(const M3uList& list)
{
    QByteArray bytes = list.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (qsizetype i = 0; i < list.lines.size(); ++i) {
        bytes += list.lines[i];
        if (i + 1 < list.lines.size() || list.finalLineEnd)
            bytes += '\n';
    }
    return bytes;
}

// Names that match exactly win; those differing in letter case count only when there is no exact
// one. The pointers lead into list.entries and hold only until that list changes.
QList<const M3uEntry*> EntriesFor(const M3uList& list, const QByteArray& fileName)
{
    QList<const M3uEntry*> exact;
    QList<const M3uEntry*> loose;
    for (const M3uEntry& entry : list.entries) {
        if (entry.file == fileName)
            exact.append(&entry);
        else if (SameNameIgnoringAsciiCase(entry.file, fileName))
            loose.append(&entry);
    }
    return exact.isEmpty() ? loose : exact;
}

// Works on the lines, not the entries, so lines with an unreadable track or another type are
// renamed too. Returns each changed line's index with its old file part, which RestoreTuneInM3u
// needs to undo the change.
std::vector<std::pair<quint32, QByteArray>>
RenameTuneInM3u(M3uList& list, const QByteArray& oldName, const QByteArray& newName)
{
    std::vector<std::pair<quint32, QByteArray>> exact, loose;
    for (qsizetype i = 0; i < list.lines.size(); ++i) {
        const QByteArray& line = list.lines[i];
        if (line.startsWith('#'))
            continue;
        const qsizetype sep = FileSeparator(line);
        if (sep < 0)
            continue;
        const QByteArray part = line.left(sep);
        if (part == oldName)
            exact.emplace_back(quint32(i), part);
        else if (SameNameIgnoringAsciiCase(part, oldName))
            loose.emplace_back(quint32(i), part);
    }
    std::vector<std::pair<quint32, QByteArray>>& named = exact.empty() ? loose : exact;
    for (const auto& [i, part] : named) {
        QByteArray& line = list.lines[qsizetype(i)];
        line = newName + line.mid(part.size());
    }
    // named is a reference, so without the move the vector would be copied.
    return std::move(named);
}

// Puts back the parts RenameTuneInM3u returned. All lines are checked before the first is changed,
// so a false result leaves the list untouched.
bool RestoreTuneInM3u(M3uList& list, const std::vector<std::pair<quint32, QByteArray>>& parts,
                      const QByteArray& newName)
{
    for (const auto& [i, part] : parts) {
        if (qsizetype(i) >= list.lines.size() || !list.lines[qsizetype(i)].startsWith(newName))
            return false;
    }
    for (const auto& [i, part] : parts) {
        QByteArray& line = list.lines[qsizetype(i)];
        line = part + line.mid(newName.size());
    }
    return true;
}

// Takes the escapes off, then reads the bytes as UTF-8, or one by one as header bytes if they are
// not valid UTF-8. A lone backslash at the end stays.
QString M3uText(const QByteArray& field)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size())
            ++i;
        bytes += field[i];
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens on conversion to QString, so hasError means something only after this
    // line.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    for (char ch : std::as_const(bytes))
        text += HeaderByteToChar(static_cast<unsigned char>(ch));
    return text;
}

// Makes text fit for one field: "A, B\C" becomes "A\, B\\C". Going byte by byte is fine, as UTF-8
// uses no ASCII bytes inside longer characters.
QByteArray M3uEscape(const QString& text)
{
    QByteArray field;
    const QByteArray utf8 = text.toUtf8();
    for (char ch : utf8) {
        if (ch == '\\' || ch == ',')
            field += '\\';
        // A line break would cut the track line in two.
        if (ch == '\n' || ch == '\r')
            ch = ' ';
        field += ch;
    }
    return field;
}

// Reads seconds, m:ss or h:mm:ss with up to three decimals. "1:02:03.5" gives 3723 seconds and
// 500, so 3723500. Empty parts, as in "1:" or ".5", are refused, and ms is set only on success.
bool ParseM3uTime(const QByteArray& field, qint32& ms)
{
    const QByteArray text = field.trimmed();
    if (text.isEmpty())
        return false;
    QByteArray whole = text;
    qint64 fraction = 0;
    const qsizetype dot = text.indexOf('.');
    if (dot >= 0) {
        whole = text.left(dot);
        QByteArray digits = text.mid(dot + 1);
        if (digits.isEmpty() || digits.size() > 3)
            return false;
        const int places = int(digits.size());
        if (!ParseNumber(digits, 999, fraction))
            return false;
        // Scales to thousandths: "5" becomes 500, "05" becomes 50.
        for (int i = places; i < 3; ++i)
            fraction *= 10;
    }
    const QList<QByteArray> parts = whole.split(':');
    if (parts.size() > 3)
        return false;
    qint64 total = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        qint64 value = 0;
        // Hours, minutes and seconds: the first part may be as large as it
        // likes within the limit, the others are below 60.
        if (!ParseNumber(parts[i], i == 0 ? 999999 : 59, value))
            return false;
        total = total * 60 + value;
    }
    total = total * 1000 + fraction;
    // The sum is 64 bits wide, so a time too long for qint32 is caught here instead of wrapping.
    if (total > 0x7FFFFFFF)
        return false;
    ms = qint32(total);
    return true;
}

// Hours and thousandths appear only when needed: 65000 gives "1:05", 3723500 gives "1:02:03.500".
// A negative time gives an empty field.
QByteArray FormatM3uTime(qint32 ms)
{
    if (ms < 0)
        return QByteArray();
    const qint64 seconds = ms / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    QByteArray text;
    if (hours > 0)
        text = QByteArray::number(hours) + ':' + QByteArray::number(minutes).rightJustified(2, '0');
    else
        text = QByteArray::number(minutes);
    text += ':' + QByteArray::number(seconds % 60).rightJustified(2, '0');
    if (ms % 1000 != 0)
        text += '.' + QByteArray::number(ms % 1000).rightJustified(3, '0');
    return text;
}

// Always minutes, seconds and thousandths, with no hours part: 3723500 gives "62:03.500".
QByteArray FormatM3uClock(qint32 ms)
{
    if (ms < 0)
        return QByteArray();
    return QByteArray::number(ms / 60000) + ':'
           + QByteArray::number(ms / 1000 % 60).rightJustified(2, '0') + '.'
           + QByteArray::number(ms % 1000).rightJustified(3, '0');
}

// Builds a line without its line end and with the loop field empty, such as
// "a.nsf::NSF,3,Title,1:05,,0:05".
QByteArray M3uLine(const QByteArray& fileName, int track, const QString& title, qint32 timeMs,
                   qint32 fadeMs)
{
    return fileName + "::NSF," + QByteArray::number(track) + ',' + M3uEscape(title) + ','
           + FormatM3uTime(timeMs) + ",," + FormatM3uTime(fadeMs);
}

// Changes the first entry for this file and track, or appends a new line if there is none. A null
// pointer leaves its field alone, or empty in a new line. Giving a loop time also switches time
// and fade to the FormatM3uClock form.
void SetM3uTrack(M3uList& list, const QByteArray& fileName, int track, const QString* title,
                 const qint32* timeMs, const qint32* fadeMs, const qint32* loopMs)
{
    const auto format = [loopMs](qint32 ms) {
        return loopMs ? FormatM3uClock(ms) : FormatM3uTime(ms);
    };
    for (const M3uEntry* found : EntriesFor(list, fileName)) {
        if (found->track != track)
            continue;
        // EntriesFor gives const pointers, so the offset into the array finds the same entry for
        // writing.
        M3uEntry* entry = &list.entries[found - list.entries.constData()];
        auto set = [entry](int field, const QByteArray& value) {
            // A short line such as "a.nsf::NSF,3" gets empty fields up to the one being set.
            while (entry->fields.size() <= field)
                entry->fields.append(QByteArray());
            entry->fields[field] = value;
        };
        if (title)
            set(M3uField::Title, M3uEscape(*title));
        if (timeMs)
            set(M3uField::Time, format(*timeMs));
        if (loopMs)
            set(M3uField::Loop, FormatM3uClock(*loopMs));
        if (fadeMs)
            set(M3uField::Fade, format(*fadeMs));
        list.lines[entry->line] = RebuiltLine(*entry);
        return;
    }
    M3uEntry entry;
    entry.file = fileName;
    entry.track = track;
    entry.carriageReturn = list.lineEnd == "\r\n";
    // Taken before the append below, so it is the new line's index.
    entry.line = list.lines.size();
    entry.fields = {"NSF",
                    QByteArray::number(track),
                    title ? M3uEscape(*title) : QByteArray(),
                    timeMs ? format(*timeMs) : QByteArray(),
                    loopMs ? FormatM3uClock(*loopMs) : QByteArray(),
                    fadeMs ? format(*fadeMs) : QByteArray()};
    list.lines.append(RebuiltLine(entry));
    list.entries.append(entry);
}

}  // namespace chiplore
