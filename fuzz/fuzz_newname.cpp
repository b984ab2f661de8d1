// The new-name builder over a fuzzed format, fuzzed replacement texts and
// fuzzed header fields, now and then in plain ASCII; the format is often pieced together from the
// parts of the "%{...}" field syntax, so that its fields, modifiers and quotes are reached.
// Whatever they hold, the name ends in ".nsf" in some ASCII letter case and holds none of the nine
// removed characters; a format without "%" and without a removed character gives the format itself,
// blank runs collapsed, with ".nsf" added unless it already ends in it.

#include "fuzzcheck.h"

#include "nsf/nsfheader.h"
#include "rename/nametemplate.h"
#include "rename/newname.h"
#include "settings/appsettings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

using namespace chiplore;

namespace {

// Texts come either one byte per character (so "%", code letters and the
// removed characters are easy to reach) or as raw UTF-16 units, surrogate
// halves included.
QString ConsumeText(FuzzedDataProvider& input, size_t maxBytes)
{
    const bool wide = input.ConsumeBool();
    const std::string raw = input.ConsumeRandomLengthString(maxBytes);
    if (!wide)
        return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    QString text;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        text.append(QChar(char16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8))));
    return text;
}

bool EndsInNsfAscii(const QString& name)
{
    if (name.size() < 4)
        return false;
    const QString tail = name.right(4);
    auto is = [](QChar ch, char lower) {
        return ch == QLatin1Char(lower) || ch == QLatin1Char(char(lower - 'a' + 'A'));
    };
    return tail[0] == QLatin1Char('.') && is(tail[1], 'n') && is(tail[2], 's') && is(tail[3], 'f');
}

// The nine characters and the control characters no built name holds.
bool HoldsRemovedCharacter(const QString& text)
{
    static const QString removed = QStringLiteral("\\/:*?<>|\"");
    for (QChar ch : text) {
        if (removed.contains(ch) || ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            return true;
    }
    return false;
}

QString CollapseBlanks(const QString& text)
{
    QString result;
    for (QChar ch : text) {
        if (ch == QLatin1Char(' ') && result.endsWith(QLatin1Char(' ')))
            continue;
        result.append(ch);
    }
    return result;
}

// A format of pieces of the field syntax and short fuzzed texts.
QString ConsumeFieldFormat(FuzzedDataProvider& input)
{
    static const char* const parts[] = {
        "%{",    "}",      "'",      "''",     ".",         " ",    "%",       "%T",
        "%A",    "%F",     "title",  "artist", "copyright", "year", "company", "ripper",
        "songs", "chips",  "kind",   "folder", "foo",       ".2",   ".99",     ".100",
        ".0",    ".upper", ".lower", ".title", "' ('",      "')'",  "?",       "/",
        ":",     "\"",     "a",      "{",      "%{'"};
    QString format;
    const int count = input.ConsumeIntegralInRange<int>(0, 24);
    for (int i = 0; i < count && input.remaining_bytes() > 0; ++i) {
        const auto pick = input.ConsumeIntegralInRange<std::size_t>(0, std::size(parts));
        if (pick == std::size(parts))
            format += ConsumeText(input, 8);
        else
            format += QLatin1String(parts[pick]);
    }
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);

    NsfHeader header;
    header.Songs = input.ConsumeIntegral<uint8_t>();
    header.ExtraChips = input.ConsumeIntegral<uint8_t>();
    AppSettings settings;
    // Each replacement text is either kept at its default or fuzzed.
    QString* texts[] = {
        &settings.Vrc6Text,      &settings.Vrc7Text,     &settings.FdsText,
        &settings.Mmc5Text,      &settings.Namco106Text, &settings.SunsoftText,
        &settings.UnknownArtist, &settings.UnknownTitle, &settings.UnknownCopyright};
    const uint16_t fuzzedTexts = input.ConsumeIntegral<uint16_t>();
    for (int i = 0; i < 9; ++i) {
        if (fuzzedTexts & (1u << i))
            *texts[i] = ConsumeText(input, 40);
    }
    // Header fields are often exactly an unknown marker.
    QString* fields[] = {&header.Title, &header.Artist, &header.Copyright};
    for (QString* field : fields) {
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: *field = QStringLiteral("?"); break;
        case 1: *field = QStringLiteral("<?>"); break;
        default: *field = ConsumeText(input, 64); break;
        }
    }
    settings.Format = input.ConsumeBool() ? ConsumeFieldFormat(input) : ConsumeText(input, 256);
    header.Kind = FileKind(input.ConsumeIntegralInRange<int>(0, 2));
    // Now and then in plain ASCII, through ICU and KAKASI.
    settings.PlainAsciiNames = input.ConsumeIntegralInRange<int>(0, 63) == 0;
    header.FilePath = QByteArrayLiteral("/music/")
                      + QByteArray::fromStdString(input.ConsumeRandomLengthString(16))
                      + QByteArrayLiteral("/a.nsf");

    const QString name = BuildNewName(header, settings);

    const bool nsfe = header.Kind == FileKind::Nsfe;
    if (nsfe)
        FUZZ_CHECK(name.endsWith(QLatin1Char('e'), Qt::CaseInsensitive));
    const QString stem = nsfe ? name.chopped(1) : name;
    FUZZ_CHECK(EndsInNsfAscii(stem));
    FUZZ_CHECK(HasNsfExtension(stem));
    FUZZ_CHECK(!HoldsRemovedCharacter(name));
    for (QChar ch : name)
        FUZZ_CHECK(!IsRemovedNameChar(ch));
    FUZZ_CHECK(BuildNewName(header, settings) == name);
    if (settings.PlainAsciiNames) {
        for (QChar ch : name)
            FUZZ_CHECK(ch.unicode() < 0x80);
    }

    const QString& format = settings.Format;
    // Each piece of the format gives at most its longest text: a padded
    // field, a field or replacement text, or its own characters.
    qsizetype longest = MaxFieldWidth + 2 * format.size();
    for (const QString* text : texts)
        longest = std::max(longest, text->size() * 6);
    for (const QString* field : fields)
        longest = std::max(longest, field->size() + 2 * format.size());
    // Folding may write a character as many letters (a kanji's reading,
    // a ligature's letters).
    const qsizetype bound = (format.size() + 1) * (longest + 80) + 5;
    FUZZ_CHECK(name.size() <= (settings.PlainAsciiNames ? 20 * bound : bound));
    const NameTemplate parsed(format, IsNewNameField);
    for (const QString& unknown : parsed.unknownFields())
        FUZZ_CHECK(unknown.startsWith(QLatin1String("%{")) && format.contains(unknown));
    if (!nsfe && !settings.PlainAsciiNames && !format.contains(QLatin1Char('%'))
        && !HoldsRemovedCharacter(format)) {
        QString expected = CollapseBlanks(format);
        if (!EndsInNsfAscii(expected))
            expected += QLatin1String(".nsf");
        FUZZ_CHECK(name == expected);
    }
    return 0;
}
