#include "rename/nametemplate.h"

#include <QVarLengthArray>

#include <algorithm>

namespace chiplore {

namespace {

// ASCII only, so a dot, a blank, a quote or "}" ends a name or modifier.
bool IsNameChar(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Narrower than QChar::isDigit, which also takes digits of other scripts; zero padding and the
// year search count on '0' to '9'.
bool IsAsciiDigit(QChar ch)
{
    return ch.unicode() >= '0' && ch.unicode() <= '9';
}

// Reads what stands between "%{" and "}" from pos (just after the "{").
// Returns the position after the "}", or -1 when it makes no field.
qsizetype ParseField(QStringView format, qsizetype pos, const FieldKnown& known, FieldUse& use)
{
    // On failure use may be left half filled, so the caller must drop it when -1 comes back.
    const qsizetype n = format.size();
    auto skipBlanks = [&] {
        while (pos < n && format[pos] == QLatin1Char(' '))
            ++pos;
    };
    // A quoted text; '' inside stands for one quote.
    auto quoted = [&](QString& text) {
        ++pos;
        while (pos < n) {
            if (format[pos] == QLatin1Char('\'')) {
                // The doubled quote is tested before the closing one: 'it''s ' reads as "it's "
                // and does not end after "it".
                if (pos + 1 < n && format[pos + 1] == QLatin1Char('\'')) {
                    text.append(QLatin1Char('\''));
                    pos += 2;
                    continue;
                }
                ++pos;
                return true;
            }
            text.append(format[pos++]);
        }
        // The format ended before a closing quote, which rejects the field.
        return false;
    };

    skipBlanks();
    if (pos < n && format[pos] == QLatin1Char('\'')) {
        use.conditional = true;
        if (!quoted(use.before))
            return -1;
        skipBlanks();
    }
    const qsizetype nameStart = pos;
    while (pos < n && IsNameChar(format[pos]))
        ++pos;
    if (pos == nameStart)
        return -1;
    use.name = format.mid(nameStart, pos - nameStart).toString().toLower();
    // An empty known function makes every field unknown; calling it would throw. The name is
    // already in lower case here, so known can compare exactly.
    if (!known || !known(QStringView(use.name)))
        return -1;
    // Modifiers apply in order and a later one of the same sort replaces the earlier: ".2.3"
    // leaves width 3, ".lower.upper" leaves Upper.
    while (pos < n && format[pos] == QLatin1Char('.')) {
        ++pos;
        const qsizetype start = pos;
        while (pos < n && IsNameChar(format[pos]))
            ++pos;
        const QStringView modifier = format.mid(start, pos - start);
        if (modifier.isEmpty())
            return -1;
        if (std::all_of(modifier.begin(), modifier.end(), IsAsciiDigit)) {
            // Two digits at most and no leading zero keep the width within 1 to 99. "0", "07" and
            // "100" all reject the field, so width 0 can only mean no padding.
            if (modifier.size() > 2 || modifier[0] == QLatin1Char('0'))
                return -1;
            use.width = modifier.toInt();
        } else if (modifier.compare(QLatin1String("lower"), Qt::CaseInsensitive) == 0) {
            use.textCase = FieldCase::Lower;
        } else if (modifier.compare(QLatin1String("upper"), Qt::CaseInsensitive) == 0) {
            use.textCase = FieldCase::Upper;
        } else if (modifier.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0) {
            use.textCase = FieldCase::Title;
        } else {
            return -1;
        }
    }
    skipBlanks();
    if (pos < n && format[pos] == QLatin1Char('\'')) {
        use.conditional = true;
        if (!quoted(use.after))
            return -1;
        skipBlanks();
    }
    if (pos >= n || format[pos] != QLatin1Char('}'))
        return -1;
    return pos + 1;
}

// Letters and digits make words; an apostrophe inside a word ("don't")
// does not start a new one.
bool IsWordChar(QChar ch)
{
    return ch.isLetterOrNumber() || ch == QLatin1Char('\'') || ch.unicode() == 0x2019
           || ch.isMark();
}

}  // namespace

NameTemplate::NameTemplate(QStringView format, const FieldKnown& known)
{
    const qsizetype n = format.size();
    QString text;
    auto flushText = [&] {
        // No empty Text piece is stored, for instance between two adjacent fields.
        if (text.isEmpty())
            return;
        TemplatePiece piece;
        piece.text = text;
        m_pieces.push_back(std::move(piece));
        text.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            text.append(ch);
            continue;
        }
        if (i + 1 >= n) {
            text.append(ch);
            break;
        }
        const QChar next = format[i + 1];
        if (next != QLatin1Char('{')) {
            // Any character makes a Code piece, known or not; whether it means something is
            // decided at expansion.
            flushText();
            TemplatePiece piece;
            piece.kind = TemplatePiece::Code;
            piece.code = next;
            m_pieces.push_back(std::move(piece));
            // Steps over the code character, so it cannot start anything itself: "%%{title}" is
            // the code "%" followed by the plain text "{title}".
            ++i;
            continue;
        }
        FieldUse use;
        const qsizetype end = ParseField(format, i + 2, known, use);
        if (end < 0) {
            // Kept as written: the "%{" here, the rest read on as usual.
            const qsizetype close = format.indexOf(QLatin1Char('}'), i + 2);
            m_unknown.append(format.mid(i, close < 0 ? n - i : close + 1 - i).toString());
            text.append(QLatin1String("%{"));
            // Only "%{" is consumed, so a field further in is still found: "%{x%{title}" gives the
            // text "%{x" and then the field title, while the unknown list holds all of it.
            ++i;
            continue;
        }
        flushText();
        TemplatePiece piece;
        piece.kind = TemplatePiece::Field;
        // Taken before the push, this is the index the new field gets. An index stays valid when
        // the vector grows or the template is copied.
        piece.field = int(m_fields.size());
        m_fields.push_back(std::move(use));
        m_pieces.push_back(std::move(piece));
        // The loop's own increment then lands on end, the first character after "}".
        i = end - 1;
    }
    flushText();
}

QString NameTemplate::Expand(const FieldLookup& field, const CodeLookup& code) const
{
    QString result;
    // Either function may be empty: fields then expand to nothing, quoted texts included, and
    // codes are copied as written.
    Expand([&result](QStringView text) { result.append(text); },
           [&field](QStringView name) { return field ? field(name) : QString(); },
           [&code](QChar ch, QString& text) { return code && code(ch, text); });
    return result;
}

QString NameTemplate::ApplyModifiers(const QString& text, const FieldUse& use)
{
    if (use.width == 0 && use.textCase == FieldCase::AsIs)
        return text;
    QString result;
    // Width 3 turns "7" into "007"; "1234" and "A1" stay as they are. An empty text must stay
    // empty, because that is how expansion knows to leave out the quoted texts.
    if (use.width > text.size() && !text.isEmpty()
        && std::all_of(text.begin(), text.end(), IsAsciiDigit))
        result = QString(use.width - text.size(), QLatin1Char('0')) + text;
    else
        result = text;
    switch (use.textCase) {
    case FieldCase::AsIs: break;
    case FieldCase::Lower: result = result.toLower(); break;
    case FieldCase::Upper: result = result.toUpper(); break;
    // Only the first letter of a word changes, the rest keeps its case: "mega man II" gives "Mega
    // Man II". Digits count as part of a word, so "2nd" stays.
    case FieldCase::Title: {
        bool inWord = false;
        for (qsizetype i = 0; i < result.size(); ++i) {
            const QChar ch = result.at(i);
            if (!inWord && ch.isLower()) {
                // A letter whose capital takes more than one character (ß)
                // stays as it is.
                const QChar upper = ch.toUpper();
                if (upper != ch)
                    result[i] = upper;
            }
            inWord = IsWordChar(ch) || ch.isSurrogate();
        }
        break;
    }
    }
    return result;
}

bool IsUnknownText(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("?") || text == QLatin1String("<?>");
}

QString ChipNames(qint16 extraChips)
{
    static const char* const names[6] = {"VRC6", "VRC7", "FDS", "MMC5", "N163", "5B"};
    QString result;
    for (int bit = 0; bit < 6; ++bit) {
        // Bits above 5 are ignored; 5 (bits 0 and 2) gives "VRC6+FDS".
        if (!(extraChips & (1 << bit)))
            continue;
        if (!result.isEmpty())
            result.append(QLatin1Char('+'));
        result.append(QLatin1String(names[bit]));
    }
    return result;
}

namespace {

// Where the year stands in the copyright text: its start, or -1.
qsizetype YearPosition(const QString& copyright)
{
    const qsizetype n = copyright.size();
    qsizetype i = 0;
    while (i < n) {
        if (!IsAsciiDigit(copyright.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && IsAsciiDigit(copyright.at(i)))
            ++i;
        // The whole run of digits is already behind i, so "19901" cannot yield 1990 and the search
        // goes on after it.
        if (i - start != 4)
            continue;
        const int year = QStringView(copyright).mid(start, 4).toInt();
        // A run of four outside the range does not end the search: "0815 1988" gives position 5.
        if (year >= 1970 && year <= 2099)
            return start;
    }
    return -1;
}

bool IsSeparator(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QLatin1Char(',') || ch == QLatin1Char('-');
}

}  // namespace

QString CopyrightYear(const QString& copyright)
{
    if (IsUnknownText(copyright))
        return {};
    const qsizetype at = YearPosition(copyright);
    return at < 0 ? QString() : copyright.mid(at, 4);
}

QString CopyrightCompany(const QString& copyright)
{
    if (IsUnknownText(copyright))
        return {};
    const qsizetype n = copyright.size();
    // Marks what goes: the year, every copyright sign, and the separators
    // beside each.
    QVarLengthArray<bool, 64> gone(n);
    // QVarLengthArray leaves elements of a primitive type uninitialized, so the flags must be
    // cleared before use.
    std::fill(gone.begin(), gone.end(), false);
    // Widens the range over separators on both sides. It looks at the text and not at the flags,
    // so ranges may overlap and the order of calls does not matter.
    auto remove = [&](qsizetype start, qsizetype length) {
        qsizetype from = start;
        qsizetype to = start + length;
        while (from > 0 && IsSeparator(copyright.at(from - 1)))
            --from;
        while (to < n && IsSeparator(copyright.at(to)))
            ++to;
        for (qsizetype i = from; i < to; ++i)
            gone[i] = true;
    };
    // Only the first year goes: "1990-1992 Konami" becomes "1992 Konami".
    const qsizetype year = YearPosition(copyright);
    if (year >= 0)
        remove(year, 4);
    for (qsizetype i = 0; i < n; ++i) {
        if (copyright.at(i).unicode() == 0x00A9) {
            remove(i, 1);
        } else if (i + 2 < n && copyright.at(i) == QLatin1Char('(')
                   && (copyright.at(i + 1) == QLatin1Char('C')
                       || copyright.at(i + 1) == QLatin1Char('c'))
                   && copyright.at(i + 2) == QLatin1Char(')')) {
            remove(i, 3);
        }
    }
    QString result;
    bool gap = false;
    for (qsizetype i = 0; i < n; ++i) {
        if (gone[i]) {
            gap = true;
            continue;
        }
        // The blank waits for the next kept character, so a gap at the start or end adds none.
        // "Konami, 1990 Japan" loses positions 6 to 12 and becomes "Konami Japan".
        if (gap && !result.isEmpty())
            result.append(QLatin1Char(' '));
        gap = false;
        result.append(copyright.at(i));
    }
    return result;
}

}  // namespace chiplore
