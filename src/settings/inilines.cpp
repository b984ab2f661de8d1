#include "settings/inilines.h"

#include <QStringView>

#include <algorithm>

namespace chiplore {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

bool IsBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The next line of the file as Qt's reader cuts it: blank space and
// comment lines before it are skipped, a line break inside quotes or after
// a backslash belongs to the line, and an unquoted ";" ends it. The line is
// data[start, start + length); equals is the position of its first unquoted
// "=", or -1; pos moves on to where the search for the next line begins.
bool NextLine(QByteArrayView data, qsizetype& pos, qsizetype& start, qsizetype& length,
              qsizetype& equals)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < size && IsSpace(data[start]))
        ++start;

    qsizetype i = start;
    while (i < size) {
        char ch = data[i];
        while (!IsSpecial(ch)) {
            if (++i == size)
                goto end;
            ch = data[i];
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (IsBreak(ch)) {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                goto end;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else {  // ';'
            if (i == start + 1) {
                while (i < size && !IsBreak(data[i]))
                    ++i;
                while (i < size && IsSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                goto end;
            }
        }
    }
end:
    pos = i;
    length = i - start;
    return length > 0;
}

// Whether the line at text[start, start + length) would take in a line
// added after it: it runs to the end of the text with a quote or a
// backslash left open.
bool RunsToEnd(QByteArrayView text, qsizetype start, qsizetype length)
{
    if (start + length < text.size())
        return false;
    const QByteArray probe = text.sliced(start).toByteArray() + "\nk=v";
    qsizetype pos = 0;
    qsizetype probeStart = 0;
    qsizetype probeLength = 0;
    qsizetype equals = -1;
    NextLine(probe, pos, probeStart, probeLength, equals);
    return probeLength != length;
}

// A key or section name as Qt reads it: UTF-8, "\" for "/", "%XX" and
// "%UXXXX" for the character with that code.
void AppendUnescapedKey(QByteArrayView key, QString& result)
{
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded.at(i);
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        if (decoded.at(first) == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        if (first + digits > size) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = false;
        const ushort code = QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
}

// The end of the whole line whose text ends at end: a comment after it and
// one line break.
qsizetype WholeLineEnd(QByteArrayView data, qsizetype end)
{
    const qsizetype size = data.size();
    while (end < size && !IsBreak(data[end]))
        ++end;
    if (end < size && data[end] == '\r') {
        ++end;
        if (end < size && data[end] == '\n')
            ++end;
    } else if (end < size && data[end] == '\n') {
        ++end;
    }
    return end;
}

// The start of the whole line whose text starts at start: its indent.
qsizetype WholeLineStart(QByteArrayView data, qsizetype start, qsizetype floor)
{
    qsizetype i = start;
    while (i > floor && (data[i - 1] == ' ' || data[i - 1] == '\t'))
        --i;
    return i == floor || IsBreak(data[i - 1]) ? i : start;
}

}  // namespace

IniLayout ReadIniLayout(QByteArrayView data, const QString& section)
{
    IniLayout layout;
    const qsizetype firstBreak = data.indexOf('\n');
    if (firstBreak > 0 && data[firstBreak - 1] == '\r')
        layout.lineBreak = "\r\n";

    // Newer Qt readers skip a UTF-8 byte order mark (Qt 6.4 reads its first
    // line as a key without "=", so such a file is left alone).
    const qsizetype bom = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    const QByteArrayView text = data.sliced(bom);
    const QString own = section + QLatin1Char('/');

    qsizetype lastHeader = -1;  // where the last section header's line starts
    bool openAtEnd = false;     // the last line so far takes in what follows it
    QString prefix;             // the current section's, with its "/"; empty in [General]
    bool inOwn = false;
    bool inFirstOwn = false;
    qsizetype pos = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    while (NextLine(text, pos, start, length, equals)) {
        const QByteArrayView line = text.sliced(start, length);
        if (line.startsWith('[')) {
            qsizetype close = line.indexOf(']');
            if (close < 0)
                close = length;
            const QByteArrayView name = line.first(close).sliced(1).trimmed();
            prefix.clear();
            if (name.compare("general", Qt::CaseInsensitive) != 0) {
                if (name.compare("%general", Qt::CaseInsensitive) == 0)
                    prefix = QString::fromLatin1(name.sliced(1));
                else
                    AppendUnescapedKey(name, prefix);
                prefix += QLatin1Char('/');
            }
            lastHeader = bom + WholeLineStart(text, start, 0);
            openAtEnd = RunsToEnd(text, start, length);
            inOwn = prefix == own;
            inFirstOwn = inOwn && layout.sectionEnd < 0;
            if (inFirstOwn && !openAtEnd)
                layout.sectionEnd = bom + WholeLineEnd(text, start + length);
            continue;
        }
        openAtEnd = RunsToEnd(text, start, length);
        if (equals < 0)
            continue;
        IniKeyLine key;
        key.key = prefix;
        AppendUnescapedKey(line.first(equals - start).trimmed(), key.key);
        key.textStart = bom + start;
        key.textEnd = bom + start + length;
        key.lineStart = bom + WholeLineStart(text, start, 0);
        key.lineEnd = bom + WholeLineEnd(text, start + length);
        key.inOwnSection = inOwn;
        if (inFirstOwn && !openAtEnd)
            layout.sectionEnd = key.lineEnd;
        layout.keys.append(key);
    }
    layout.newSectionAt = openAtEnd && lastHeader >= 0 ? lastHeader : data.size();
    return layout;
}

QByteArray SetIniLines(QByteArrayView data, const QString& section,
                       const QMap<QString, QByteArray>& lines)
{
    const IniLayout layout = ReadIniLayout(data, section);
    const QString own = section + QLatin1Char('/');

    struct Edit {
        qsizetype from;
        qsizetype to;
        QByteArray text;
    };
    QList<Edit> edits;
    QMap<QString, bool> placed;
    for (const IniKeyLine& line : layout.keys) {
        if (!line.key.startsWith(own))
            continue;
        const QString key = line.key.sliced(own.size());
        const auto given = lines.constFind(key);
        if (given == lines.constEnd())
            continue;
        if (line.inOwnSection && !placed.value(key)) {
            placed.insert(key, true);
            edits.append({line.textStart, line.textEnd, given.value()});
        } else {
            edits.append({line.lineStart, line.lineEnd, QByteArray()});
        }
    }

    QByteArray added;
    for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
        if (!placed.value(it.key()))
            added += it.value() + layout.lineBreak;
    }
    if (!added.isEmpty()) {
        qsizetype at = layout.sectionEnd;
        if (at < 0) {
            at = layout.newSectionAt;
            const QByteArray header = "[" + section.toUtf8() + "]" + layout.lineBreak;
            if (at < data.size())
                added = header + added + layout.lineBreak;  // before another section
            else
                added = (data.isEmpty() ? QByteArray() : layout.lineBreak) + header + added;
        }
        edits.append({at, at, added});
    }

    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    QByteArray result;
    result.reserve(data.size() + added.size());
    qsizetype copied = 0;
    for (const Edit& edit : edits) {
        result += data.sliced(copied, edit.from - copied);
        // Added lines begin on a line of their own.
        if (edit.from == edit.to && !result.isEmpty() && !IsBreak(result.back()))
            result += layout.lineBreak;
        result += edit.text;
        copied = edit.to;
    }
    result += data.sliced(copied);
    return result;
}

}  // namespace chiplore
