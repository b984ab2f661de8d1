#include "rename/newname.h"

#include "nsf/nsfheader.h"
#include "settings/appsettings.h"

#include <QVarLengthArray>

namespace chiplore {

namespace {

bool IsUnknownMarker(const QString& field)
{
    return field == QLatin1String("?") || field == QLatin1String("<?>");
}

const QString& FieldOrUnknown(const QString& field, const QString& unknownText)
{
    return IsUnknownMarker(field) ? unknownText : field;
}

inline bool IsRemoved(QChar ch)
{
    switch (ch.unicode()) {
    case '\\': case '/': case ':': case '*': case '?': case '<': case '>': case '|': case '"':
        return true;
    default:
        return false;
    }
}

bool EndsWithNsf(const QChar* text, qsizetype size)
{
    // Compared letter by letter in ASCII: a letter that merely upper-cases to
    // "S" (the long s) does not make an extension.
    if (size < 4)
        return false;
    const QChar* tail = text + size - 4;
    auto is = [](QChar ch, char lower) {
        return ch.unicode() == char16_t(lower) || ch.unicode() == char16_t(lower - 'a' + 'A');
    };
    return tail[0] == QLatin1Char('.') && is(tail[1], 'n') && is(tail[2], 's') && is(tail[3], 'f');
}

// Takes the expanded format one character at a time and keeps what a file
// name keeps: a blank right after a blank of the expanded text goes, and so
// do the removed characters. Blank runs thus collapse before the removal, so
// that removing a character may leave two blanks side by side, and they stay.
class NameWriter {
public:
    void Put(QChar ch)
    {
        const bool doubledBlank = ch == QLatin1Char(' ') && m_previous == QLatin1Char(' ');
        m_previous = ch;
        if (!doubledBlank && !IsRemoved(ch))
            m_name.append(ch);
    }
    void Put(QStringView text)
    {
        for (QChar ch : text)
            Put(ch);
    }

    // The name, with ".nsf" added unless it already ends so.
    QString Finish()
    {
        if (!EndsWithNsf(m_name.constData(), m_name.size())) {
            for (char ch : {'.', 'n', 's', 'f'})
                m_name.append(QLatin1Char(ch));
        }
        return QString(m_name.constData(), m_name.size());
    }

private:
    QVarLengthArray<QChar, 256> m_name;
    QChar m_previous;
};

}  // namespace

bool HasNsfExtension(const QString& name)
{
    return EndsWithNsf(name.constData(), name.size());
}

bool IsRemovedNameChar(QChar ch)
{
    return IsRemoved(ch);
}

QString ChipText(const NsfHeader& header, const AppSettings& settings)
{
    const QString* texts[6] = {&settings.Vrc6Text, &settings.Vrc7Text, &settings.FdsText,
                               &settings.Mmc5Text, &settings.Namco106Text, &settings.SunsoftText};
    QString result;
    for (int bit = 0; bit < 6; ++bit) {
        if (header.ExtraChips & (1 << bit))
            result.append(*texts[bit]);
    }
    return result;
}

QString BuildNewName(const NsfHeader& header, const AppSettings& settings)
{
    // The format is expanded straight into the name as it is cleaned, in one
    // pass and without a text for each step.
    const QString& format = settings.Format;
    const qsizetype n = format.size();
    NameWriter name;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = format.at(i);
        if (ch != QLatin1Char('%')) {
            name.Put(ch);
            continue;
        }
        ++i;
        if (i >= n) {
            name.Put(QLatin1Char('%'));
            break;
        }
        const QChar code = format.at(i);
        switch (code.toUpper().unicode()) {
        case 'T': name.Put(FieldOrUnknown(header.Title, settings.UnknownTitle)); break;
        case 'A': name.Put(FieldOrUnknown(header.Artist, settings.UnknownArtist)); break;
        case 'C': name.Put(FieldOrUnknown(header.Copyright, settings.UnknownCopyright)); break;
        case 'S': name.Put(QString::number(header.Songs)); break;
        case 'F': {
            const QString* texts[6] = {&settings.Vrc6Text, &settings.Vrc7Text, &settings.FdsText,
                                       &settings.Mmc5Text, &settings.Namco106Text, &settings.SunsoftText};
            for (int bit = 0; bit < 6; ++bit) {
                if (header.ExtraChips & (1 << bit))
                    name.Put(*texts[bit]);
            }
            break;
        }
        default:
            name.Put(QLatin1Char('%'));
            name.Put(code);
            break;
        }
    }
    return name.Finish();
}

}  // namespace chiplore
