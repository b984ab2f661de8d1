#include "rename/newname.h"

#include "common/paths.h"
#include "nsf/nsfheader.h"
#include "rename/asciiname.h"
#include "rename/nametemplate.h"
#include "settings/appsettings.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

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

}  // namespace

// The nine characters that cannot stand in a file name on every system, and
// the control characters U+0000 to U+001F and U+007F, which Windows forbids
// too and which a shell or a terminal would act on.
bool IsRemovedNameChar(QChar ch)
{
    if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
        return true;
    switch (ch.unicode()) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '<':
    case '>':
    case '|':
    case '"': return true;
    default: return false;
    }
}

namespace {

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
    NameWriter() = default;
    NameWriter(const NameWriter&) = delete;
    NameWriter& operator=(const NameWriter&) = delete;

    void Put(QChar ch)
    {
        Room(1);
        Take(ch);
    }
    // A character kept whatever it is (a name the user typed).
    void PutAsIs(QChar ch)
    {
        Room(1);
        m_data[m_size++] = ch;
        m_previous = ch;
    }
    void Put(QStringView text)
    {
        Room(text.size());
        // The same as Take() for each character, with the state in locals.
        QChar* out = m_data + m_size;
        QChar previous = m_previous;
        for (QChar ch : text) {
            const bool doubledBlank = ch == QLatin1Char(' ') && previous == QLatin1Char(' ');
            previous = ch;
            if (!doubledBlank && !IsRemovedNameChar(ch))
                *out++ = ch;
        }
        m_previous = previous;
        m_size = out - m_data;
    }

    // The name, with ".nsf" added unless it already ends so; for an NSFe
    // file that ".nsf" becomes ".nsfe" (a name already ending in ".nsfe"
    // keeps it).
    QString Finish(FileKind kind)
    {
        if (kind == FileKind::Nsfe && m_size >= 1 && EndsWithNsf(m_data, m_size - 1)
            && (m_data[m_size - 1] == QLatin1Char('e') || m_data[m_size - 1] == QLatin1Char('E')))
            return QString(m_data, m_size);
        if (!EndsWithNsf(m_data, m_size)) {
            Room(4);
            for (char ch : {'.', 'n', 's', 'f'})
                m_data[m_size++] = QLatin1Char(ch);
        }
        if (kind == FileKind::Nsfe) {
            Room(1);
            const bool upper = m_data[m_size - 1] == QLatin1Char('F');
            m_data[m_size++] = QLatin1Char(upper ? 'E' : 'e');
        }
        return QString(m_data, m_size);
    }

private:
    // Room for count more characters; a name longer than the buffer on the
    // stack moves to the heap.
    void Room(qsizetype count)
    {
        if (m_size + count <= m_capacity)
            return;
        const qsizetype capacity = std::max(2 * m_capacity, m_size + count);
        auto larger = std::make_unique<QChar[]>(std::size_t(capacity));
        std::copy(m_data, m_data + m_size, larger.get());
        m_heap = std::move(larger);
        m_data = m_heap.get();
        m_capacity = capacity;
    }
    void Take(QChar ch)
    {
        const bool doubledBlank = ch == QLatin1Char(' ') && m_previous == QLatin1Char(' ');
        m_previous = ch;
        if (!doubledBlank && !IsRemovedNameChar(ch))
            m_data[m_size++] = ch;
    }

    char16_t m_stack[256];  // left unset: only what is written is read
    std::unique_ptr<QChar[]> m_heap;
    QChar* m_data = reinterpret_cast<QChar*>(m_stack);
    qsizetype m_capacity = 256;
    qsizetype m_size = 0;
    QChar m_previous;
};

}  // namespace

bool HasNsfExtension(const QString& name)
{
    return EndsWithNsf(name.constData(), name.size());
}

bool IsControlChar(QChar ch)
{
    return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
}

namespace {

// Hands the text of each chip the header flags to put, in bit order.
template <typename Put>
void ForEachChipText(const NsfHeader& header, const AppSettings& settings, Put put)
{
    const QString* texts[6] = {&settings.Vrc6Text, &settings.Vrc7Text,     &settings.FdsText,
                               &settings.Mmc5Text, &settings.Namco106Text, &settings.SunsoftText};
    for (int bit = 0; bit < 6; ++bit) {
        if (header.ExtraChips & (1 << bit))
            put(*texts[bit]);
    }
}

}  // namespace

QString ChipText(const NsfHeader& header, const AppSettings& settings)
{
    QString result;
    ForEachChipText(header, settings, [&result](const QString& text) { result.append(text); });
    return result;
}

namespace {

// Puts the text of one of the five codes; false for any other character.
template <typename Put>
bool PutCode(QChar code, const NsfHeader& header, const AppSettings& settings, Put&& put)
{
    switch (code.toUpper().unicode()) {
    case 'T': put(QStringView(FieldOrUnknown(header.Title, settings.UnknownTitle))); return true;
    case 'A': put(QStringView(FieldOrUnknown(header.Artist, settings.UnknownArtist))); return true;
    case 'C':
        put(QStringView(FieldOrUnknown(header.Copyright, settings.UnknownCopyright)));
        return true;
    case 'S': put(QStringView(QString::number(header.Songs))); return true;
    case 'F':
        ForEachChipText(header, settings, [&put](const QString& text) { put(QStringView(text)); });
        return true;
    default: return false;
    }
}

// The name of the folder a file stands in, as the list shows a name: a
// name that is not UTF-8 read as the header's texts are.
QString FolderNameOf(const NsfHeader& header)
{
    return HeaderCodec::DecodeName(FileNameOf(FolderOf(header.FilePath)), header.Reading);
}

// The parsed template of the last brace format built on this thread (a
// list is built under one format, row after row), with its fields looked
// up once.
struct ParsedFormat {
    QString format;
    NameTemplate parsed;
    std::vector<quint8> fields;  // a Field for each of parsed.fields()
    bool filled = false;
};

}  // namespace

namespace {

enum class Field : quint8 {
    Title,
    Artist,
    Copyright,
    Year,
    Company,
    Ripper,
    Songs,
    Chips,
    Kind,
    Folder,
    None
};

const char* const FieldNames[] = {"title",  "artist", "copyright", "year", "company",
                                  "ripper", "songs",  "chips",     "kind", "folder"};

Field FieldOf(QStringView name)
{
    for (int i = 0; i < int(std::size(FieldNames)); ++i) {
        if (name == QLatin1String(FieldNames[i]))
            return Field(i);
    }
    return Field::None;
}

QString FieldText(const NsfHeader& header, Field field)
{
    auto known = [](const QString& text) { return IsUnknownText(text) ? QString() : text; };
    switch (field) {
    case Field::Title: return known(header.Title);
    case Field::Artist: return known(header.Artist);
    case Field::Copyright: return known(header.Copyright);
    case Field::Year: return CopyrightYear(header.Copyright);
    case Field::Company: return CopyrightCompany(header.Copyright);
    case Field::Ripper: return known(header.Ripper);
    case Field::Songs: return QString::number(header.Songs);
    case Field::Chips: return ChipNames(header.ExtraChips);
    case Field::Kind:
        switch (header.Kind) {
        case FileKind::Nsf: return QStringLiteral("nsf");
        case FileKind::Nsf2: return QStringLiteral("nsf2");
        case FileKind::Nsfe: return QStringLiteral("nsfe");
        }
        return {};
    case Field::Folder: return FolderNameOf(header);
    case Field::None: break;
    }
    return {};
}

}  // namespace

bool IsNewNameField(QStringView name)
{
    return FieldOf(name) != Field::None;
}

QString NewNameField(const NsfHeader& header, QStringView name)
{
    return FieldText(header, FieldOf(name));
}

namespace {

const ParsedFormat& TemplateOf(const QString& format)
{
    thread_local ParsedFormat last;
    if (!last.filled || last.format != format) {
        last.parsed = NameTemplate(format, IsNewNameField);
        last.fields.clear();
        for (const FieldUse& use : last.parsed.fields())
            last.fields.push_back(quint8(FieldOf(QStringView(use.name))));
        last.format = format;
        last.filled = true;
    }
    return last;
}

}  // namespace

QStringList UnknownNameFields(const QString& format)
{
    if (!format.contains(QLatin1String("%{")))
        return {};
    return NameTemplate(format, IsNewNameField).unknownFields();
}

namespace {

QString ExpandNewName(const NsfHeader& header, const AppSettings& settings);

}  // namespace

QString BuildNewName(const NsfHeader& header, const AppSettings& settings)
{
    QString name = ExpandNewName(header, settings);
    if (!settings.PlainAsciiNames)
        return name;
    // Folding may give removed characters (a fraction slash becomes "/")
    // and blank runs: the name is cleaned once more.
    const QString ascii = ToPlainAscii(name);
    if (ascii == name)
        return name;
    NameWriter writer;
    writer.Put(QStringView(ascii));
    return writer.Finish(header.Kind);
}

namespace {

QString ExpandNewName(const NsfHeader& header, const AppSettings& settings)
{
    const QString& format = settings.Format;
    NameWriter name;
    auto put = [&name](QStringView text) { name.Put(text); };
    if (format.contains(QLatin1String("%{"))) {
        const ParsedFormat& parsed = TemplateOf(format);
        parsed.parsed.ExpandByIndex(
            put,
            [&](int index) { return FieldText(header, Field(parsed.fields[std::size_t(index)])); },
            [&](QChar code, QString&) { return PutCode(code, header, settings, put); });
        return name.Finish(header.Kind);
    }
    // The format is expanded straight into the name as it is cleaned, in one
    // pass and without a text for each step.
    const qsizetype n = format.size();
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
        if (!PutCode(code, header, settings, put)) {
            name.Put(QLatin1Char('%'));
            name.Put(code);
        }
    }
    return name.Finish(header.Kind);
}

}  // namespace

QString WithExtension(const QString& name, FileKind kind)
{
    NameWriter writer;
    for (QChar ch : name)
        writer.PutAsIs(ch);
    return writer.Finish(kind);
}

namespace {

char16_t Unit(QChar ch)
{
    return ch.unicode();
}
char16_t Unit(char ch)
{
    return uchar(ch);
}

template <typename Text> qsizetype EndingAt(const Text& name)
{
    auto is = [&name](qsizetype at, char lower) {
        const char16_t ch = Unit(name[at]);
        return ch == char16_t(lower) || ch == char16_t(lower - 'a' + 'A');
    };
    const qsizetype n = name.size();
    if (n >= 5 && Unit(name[n - 5]) == u'.' && is(n - 4, 'n') && is(n - 3, 's') && is(n - 2, 'f')
        && is(n - 1, 'e'))
        return n - 5;
    if (n >= 4 && Unit(name[n - 4]) == u'.' && is(n - 3, 'n') && is(n - 2, 's') && is(n - 1, 'f'))
        return n - 4;
    return n;
}

}  // namespace

qsizetype NameEndingAt(QByteArrayView name)
{
    return EndingAt(name);
}

QString NumberedName(const QString& name, int number)
{
    const qsizetype at = EndingAt(QStringView(name));
    return name.left(at) + QStringLiteral(" (%1)").arg(number) + name.mid(at);
}

QByteArray NumberedName(const QByteArray& name, int number)
{
    const qsizetype at = EndingAt(QByteArrayView(name));
    QByteArray result;
    result.reserve(name.size() + 8);
    result.append(name.constData(), at);
    result.append(" (");
    result.append(QByteArray::number(number));
    result.append(')');
    result.append(name.constData() + at, name.size() - at);
    return result;
}

int DuplicateNumber(QByteArrayView name, QByteArrayView numbered)
{
    const qsizetype at = EndingAt(name);
    const qsizetype tail = name.size() - at;
    // " (" digits ")" between the stem and the ending.
    if (numbered.size() < name.size() + 4 || !numbered.startsWith(name.first(at))
        || !numbered.endsWith(name.last(tail)))
        return 0;
    const QByteArrayView middle = numbered.sliced(at, numbered.size() - name.size());
    if (!middle.startsWith(" (") || !middle.endsWith(')') || middle.size() > 13)
        return 0;
    const QByteArrayView digits = middle.sliced(2, middle.size() - 3);
    if (digits.isEmpty() || digits[0] == '0'
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok && number >= 2 ? number : 0;
}

}  // namespace chiplore
