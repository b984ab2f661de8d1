#include "rename/newname.h"

#include "nsf/nsfheader.h"
#include "settings/appsettings.h"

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

QString Expand(const NsfHeader& header, const AppSettings& settings)
{
    const QString& format = settings.Format;
    const qsizetype n = format.size();
    QString result;
    result.reserve(n + 64);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = format.at(i);
        if (ch != QLatin1Char('%')) {
            result.append(ch);
            continue;
        }
        ++i;
        if (i >= n) {
            result.append(QLatin1Char('%'));
            break;
        }
        const QChar code = format.at(i);
        switch (code.toUpper().unicode()) {
        case 'T': result.append(FieldOrUnknown(header.Title, settings.UnknownTitle)); break;
        case 'A': result.append(FieldOrUnknown(header.Artist, settings.UnknownArtist)); break;
        case 'C': result.append(FieldOrUnknown(header.Copyright, settings.UnknownCopyright)); break;
        case 'S': result.append(QString::number(header.Songs)); break;
        case 'F': result.append(ChipText(header, settings)); break;
        default:
            result.append(QLatin1Char('%'));
            result.append(code);
            break;
        }
    }
    return result;
}

}  // namespace

bool HasNsfExtension(const QString& name)
{
    // Compared letter by letter in ASCII: a letter that merely upper-cases to
    // "S" (the long s) does not make an extension.
    if (name.size() < 4)
        return false;
    const QChar* tail = name.constData() + name.size() - 4;
    auto is = [](QChar ch, char lower) {
        return ch.unicode() == char16_t(lower) || ch.unicode() == char16_t(lower - 'a' + 'A');
    };
    return tail[0] == QLatin1Char('.') && is(tail[1], 'n') && is(tail[2], 's') && is(tail[3], 'f');
}

bool IsRemovedNameChar(QChar ch)
{
    switch (ch.unicode()) {
    case '\\': case '/': case ':': case '*': case '?': case '<': case '>': case '|': case '"':
        return true;
    default:
        return false;
    }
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
    const QString expanded = Expand(header, settings);

    // Blank runs collapse first; removing characters afterwards may leave two
    // blanks side by side, and they stay.
    QString name;
    name.reserve(expanded.size() + 4);
    QChar previous;
    for (QChar ch : expanded) {
        const bool doubledBlank = ch == QLatin1Char(' ') && previous == QLatin1Char(' ');
        previous = ch;
        if (doubledBlank || IsRemovedNameChar(ch))
            continue;
        name.append(ch);
    }

    if (!HasNsfExtension(name))
        name.append(QLatin1String(".nsf"));
    return name;
}

}  // namespace chiplore
