#include "common/headercodec.h"

#include "common/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <climits>

namespace chiplore {

namespace {

struct EncodingNames {
    HeaderEncoding encoding;
    const char* name;
    const char* caption;
};

const EncodingNames Names[] = {
    {HeaderEncoding::Windows1252, "windows-1252", "Western (Windows-1252)"},
    {HeaderEncoding::ShiftJis, "shift-jis", "Japanese (Shift-JIS)"},
    {HeaderEncoding::Utf8, "utf-8", "Unicode (UTF-8)"},
    {HeaderEncoding::Auto, "auto", "Automatic"},
};

// Qt's converter name: Debian's Qt reads it through ICU.
constexpr const char* ShiftJisName = "Shift_JIS";

// One converter of each kind per thread (headers are read on the planner's
// threads too); ICU converters are costly to open.
QStringDecoder& ShiftJisDecoder()
{
    thread_local QStringDecoder decoder(ShiftJisName, QStringConverter::Flag::Stateless);
    return decoder;
}

QStringEncoder& ShiftJisEncoder()
{
    thread_local QStringEncoder encoder(ShiftJisName, QStringConverter::Flag::Stateless);
    return encoder;
}

// The field's bytes as the reader takes them: trailing blanks and zero
// bytes dropped, zero bytes inside made blanks. Returns the length.
int CleanField(const char* field, char* out)
{
    int length = HeaderCodec::FieldSize;
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == '\0'))
        --length;
    for (int i = 0; i < length; ++i)
        out[i] = field[i] == '\0' ? ' ' : field[i];
    return length;
}

// Windows-1252, one character per byte; only 0x80 to 0x9F need the table.
QString DecodeWindows1252(const char* bytes, int length)
{
    QString text(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        out[i] = (byte & 0xE0) == 0x80 ? HeaderByteToChar(byte).unicode() : char16_t(byte);
    }
    return text;
}

// ---- Shift-JIS structure ----

bool IsLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

bool IsHalfWidthKana(unsigned char b)
{
    return b >= 0xA1 && b <= 0xDF;
}

bool IsAsciiLetter(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

enum class UnitKind : quint8 { Ascii, HalfWidthKana, DoubleByte, Invalid };

struct Unit {
    quint8 at;
    quint8 size;
    UnitKind kind;
};

// The characters of Shift-JIS bytes. A lead byte at the very end of a full
// field is a character the field's end cut off; it makes no unit and cut
// tells of it.
int SplitShiftJis(const unsigned char* bytes, int length, Unit* units, bool& cut,
                  bool fullFieldCuts = true)
{
    cut = false;
    int count = 0;
    int i = 0;
    while (i < length) {
        const unsigned char b = bytes[i];
        Unit unit{quint8(i), 1, UnitKind::Ascii};
        if (b < 0x80) {
            unit.kind = UnitKind::Ascii;
        } else if (IsHalfWidthKana(b)) {
            unit.kind = UnitKind::HalfWidthKana;
        } else if (IsLead(b) && i + 1 < length && IsTrail(bytes[i + 1])) {
            unit.kind = UnitKind::DoubleByte;
            unit.size = 2;
        } else if (IsLead(b) && i + 1 == length && fullFieldCuts
                   && length == HeaderCodec::FieldSize) {
            cut = true;
            break;
        } else {
            unit.kind = UnitKind::Invalid;
        }
        units[count++] = unit;
        i += unit.size;
    }
    return count;
}

// Decodes the units; clean is false when some unit has no character.
QString DecodeShiftJis(const unsigned char* bytes, const Unit* units, int count, bool& clean)
{
    clean = true;
    QByteArray valid;
    valid.reserve(HeaderCodec::FieldSize);
    int validCount = 0;
    for (int u = 0; u < count; ++u) {
        if (units[u].kind == UnitKind::Invalid) {
            clean = false;
            continue;
        }
        valid.append(reinterpret_cast<const char*>(bytes) + units[u].at, units[u].size);
        ++validCount;
    }
    QStringDecoder& decoder = ShiftJisDecoder();
    QString decoded = decoder(valid);
    // The converter gives one UTF-16 unit for each Shift-JIS character; it
    // marks a pair that holds no character with U+001A. Should it ever give
    // another count, each character is decoded alone.
    if (decoded.size() != validCount) {
        decoded.clear();
        for (int u = 0; u < count; ++u) {
            if (units[u].kind == UnitKind::Invalid)
                continue;
            const QString one = decoder(QByteArrayView(bytes + units[u].at, units[u].size));
            decoded.append(one.size() == 1 ? one.at(0) : QChar(QChar::ReplacementCharacter));
        }
    }
    QString text;
    text.reserve(count);
    int next = 0;
    for (int u = 0; u < count; ++u) {
        if (units[u].kind == UnitKind::Invalid) {
            text.append(QChar(QChar::ReplacementCharacter));
            continue;
        }
        QChar ch = decoded.at(next++);
        if (ch.unicode() == 0x1A && !(units[u].size == 1 && bytes[units[u].at] == 0x1A)) {
            ch = QChar(QChar::ReplacementCharacter);
            clean = false;
        }
        text.append(ch);
    }
    return text;
}

// Japanese double-byte characters: signs, full-width digits and letters,
// hiragana, katakana, circled numbers and Roman numerals, and the kanji of
// both levels. Each tells of Japanese text.
bool IsJapaneseDoubleByte(unsigned lead, unsigned trail)
{
    const unsigned code = lead << 8 | trail;
    return lead == 0x81 || (code >= 0x824F && code <= 0x8258) || (code >= 0x8260 && code <= 0x8279)
           || (code >= 0x8281 && code <= 0x829A) || (code >= 0x829F && code <= 0x82F1)
           || (code >= 0x8340 && code <= 0x8396) || (code >= 0x8740 && code <= 0x875D)
           || (code >= 0x889F && code <= 0x9872) || (code >= 0x989F && code <= 0xEAA4);
}

// Greek and Cyrillic letters and box-drawing lines: Japanese texts hold
// them among kana and kanji, and they tell of nothing by themselves.
bool IsJapaneseSymbol(unsigned lead, unsigned trail)
{
    const unsigned code = lead << 8 | trail;
    return (code >= 0x839F && code <= 0x83B6) || (code >= 0x83BF && code <= 0x83D6)
           || (code >= 0x8440 && code <= 0x8460) || (code >= 0x8470 && code <= 0x8491)
           || (code >= 0x849F && code <= 0x84BE);
}

// A lead byte that Windows-1252 reads as a letter of a Western word: Š, Œ,
// Ž, š, œ, ž, Ÿ and the small accented letters à to ï.
bool IsWesternLetterLead(unsigned char b)
{
    return b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A || b == 0x9C || b == 0x9E || b == 0x9F
           || (b >= 0xE0 && b <= 0xEF);
}

bool IsWesternCapitalLead(unsigned char b)
{
    return b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9F;
}

// Bytes that are well-formed Shift-JIS and still Western text. Read in
// Windows-1252 they show what gives them away:
// - a half-width katakana standing alone among ASCII (an accented capital
//   between letters, "BJÖRK", "CAFÉ", a lone "©" or "®");
// - a title that starts with a capital accented letter followed by
//   lowercase letters ("Škoda", "Œuvre");
// - a single quote or a dash (0x91, 0x92, 0x96, 0x97: a kanji's lead byte
//   in Shift-JIS) right after an ASCII letter and before another ("Don’t",
//   "Rock’n’Roll", "A–Z");
// - when nothing else in the text is Japanese: a letter of a word ("Œ",
//   "š", "é" ... before an ASCII letter, the small ones after one too:
//   "Lodz Œil", "Cœur", "Pokémon") or a bullet between a letter or digit
//   and a letter ("Mega•Man").
bool LooksWestern(const unsigned char* bytes, int length, const Unit* units, int count)
{
    auto isLower = [](unsigned char b) { return b >= 'a' && b <= 'z'; };
    const unsigned char first = bytes[0];
    const bool capitalAccented = (first >= 0xC0 && first <= 0xDE && first != 0xD7) || first == 0x8A
                                 || first == 0x8C || first == 0x8E || first == 0x9F;
    if (capitalAccented && length >= 3 && isLower(bytes[1]) && isLower(bytes[2]))
        return true;

    auto isJapanese = [&](int u) {
        return u >= 0 && u < count
               && (units[u].kind == UnitKind::HalfWidthKana
                   || units[u].kind == UnitKind::DoubleByte);
    };
    auto isLetterUnit = [&](int u) {
        return u >= 0 && u < count && units[u].kind == UnitKind::Ascii
               && IsAsciiLetter(bytes[units[u].at]);
    };
    auto isLetterOrDigitUnit = [&](int u) {
        return isLetterUnit(u)
               || (u >= 0 && u < count && units[u].kind == UnitKind::Ascii
                   && bytes[units[u].at] >= '0' && bytes[units[u].at] <= '9');
    };
    // A single quote or a dash read as a kanji, its "trail" a letter.
    auto isJoiner = [&](int u) {
        if (units[u].kind != UnitKind::DoubleByte)
            return false;
        const unsigned char lead = bytes[units[u].at];
        return (lead == 0x91 || lead == 0x92 || lead == 0x96 || lead == 0x97)
               && IsAsciiLetter(bytes[units[u].at + 1]);
    };
    // A letter of a Western word, or a bullet, read as a kanji.
    auto isWesternLetter = [&](int u) {
        if (units[u].kind != UnitKind::DoubleByte || !IsAsciiLetter(bytes[units[u].at + 1]))
            return false;
        const unsigned char lead = bytes[units[u].at];
        if (lead == 0x95)
            return isLetterOrDigitUnit(u - 1);
        if (!IsWesternLetterLead(lead))
            return false;
        // After a letter: an ASCII one, or the trail of a unit before that
        // reads as one ("Žižek").
        const bool afterLetter =
            u > 0 && IsAsciiLetter(bytes[units[u - 1].at + units[u - 1].size - 1]);
        const bool wordStart = u == 0 || (units[u - 1].kind == UnitKind::Ascii && !afterLetter);
        return afterLetter || (wordStart && IsWesternCapitalLead(lead));
    };
    int westernLetters = 0;
    int japanese = 0;
    for (int u = 0; u < count; ++u) {
        if (units[u].kind == UnitKind::HalfWidthKana && !isJapanese(u - 1) && !isJapanese(u + 1))
            return true;
        if (isJoiner(u) && isLetterUnit(u - 1))
            return true;
        if (isWesternLetter(u))
            ++westernLetters;
        else if (isJapanese(u))
            ++japanese;
    }
    return westernLetters > 0 && japanese == 0;
}

// ---- UTF-8 ----

// How many bytes at the end of a full field are the start of a UTF-8
// sequence that the field's end cut off.
int Utf8CutTail(const unsigned char* bytes, int length)
{
    if (length != HeaderCodec::FieldSize)
        return 0;
    for (int back = 1; back <= 3 && back <= length; ++back) {
        const unsigned char b = bytes[length - back];
        if ((b & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const int needed = b >= 0xF0 && b <= 0xF4   ? 4
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xC2 && b <= 0xDF ? 2
                                                    : 0;
        return needed > back ? back : 0;
    }
    return 0;
}

QString DecodeUtf8(const char* bytes, int length, bool& clean)
{
    const int kept = length - Utf8CutTail(reinterpret_cast<const unsigned char*>(bytes), length);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(QByteArrayView(bytes, kept));
    clean = !decoder.hasError();
    return text;
}

bool IsAscii(const char* bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

// Automatic's reading of bytes: a field's (at most 32 bytes, whose last
// lead byte may be a character cut off), or a file name's (at most 255).
FieldEncoding DetectClean(const char* bytes, int length, bool field = true)
{
    if (IsAscii(bytes, length))
        return FieldEncoding::Ascii;
    bool clean = false;
    if (field) {
        DecodeUtf8(bytes, length, clean);
    } else {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The decoder works when its result is taken.
        (void)QString(decoder(QByteArrayView(bytes, length)));
        clean = !decoder.hasError();
    }
    if (clean)
        return FieldEncoding::Utf8;  // not ASCII, so it holds a multi-byte sequence

    constexpr int MaxUnits = 255;
    if (length > MaxUnits)
        return FieldEncoding::Windows1252;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    Unit units[MaxUnits];
    bool cut = false;
    const int count = SplitShiftJis(b, length, units, cut, field);
    bool japanese = false;
    for (int u = 0; u < count; ++u) {
        switch (units[u].kind) {
        case UnitKind::Invalid: return FieldEncoding::Windows1252;
        case UnitKind::DoubleByte:
            if (IsJapaneseDoubleByte(b[units[u].at], b[units[u].at + 1]))
                japanese = true;
            else if (!IsJapaneseSymbol(b[units[u].at], b[units[u].at + 1]))
                return FieldEncoding::Windows1252;
            break;
        case UnitKind::HalfWidthKana: japanese = true; break;
        case UnitKind::Ascii: break;
        }
    }
    if (!japanese || LooksWestern(b, length, units, count))
        return FieldEncoding::Windows1252;
    DecodeShiftJis(b, units, count, clean);
    return clean ? FieldEncoding::ShiftJis : FieldEncoding::Windows1252;
}

QString DecodeClean(const char* bytes, int length, FieldEncoding encoding)
{
    switch (encoding) {
    case FieldEncoding::Windows1252:
    case FieldEncoding::Ascii: return DecodeWindows1252(bytes, length);
    case FieldEncoding::Utf8: {
        bool clean = false;
        return DecodeUtf8(bytes, length, clean);
    }
    case FieldEncoding::ShiftJis: {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes);
        Unit units[HeaderCodec::FieldSize];
        bool cut = false;
        const int count = SplitShiftJis(b, length, units, cut);
        bool clean = false;
        return DecodeShiftJis(b, units, count, clean);
    }
    }
    return QString();
}

// The bytes of one character (a surrogate pair is one), or false when the
// encoding has none that read back as it.
bool EncodeChar(QStringView ch, FieldEncoding encoding, QByteArray& out)
{
    if (ch.size() == 1 && ch.at(0).isNull())
        return false;
    switch (encoding) {
    case FieldEncoding::Windows1252:
    case FieldEncoding::Ascii: {
        unsigned char byte = 0;
        if (ch.size() != 1 || !HeaderCharToByte(ch.at(0), byte))
            return false;
        out = QByteArray(1, char(byte));
        return true;
    }
    case FieldEncoding::Utf8: {
        if (ch.size() == 1 && ch.at(0).isSurrogate())
            return false;
        out = ch.toUtf8();
        return true;
    }
    case FieldEncoding::ShiftJis: {
        // The converter's error flag, once set, stays set for the thread's
        // converter; a character has bytes here when they read back as it
        // (what it writes for one without bytes reads as another).
        out = ShiftJisEncoder()(ch);
        if (out.isEmpty())
            return false;
        const QString back = ShiftJisDecoder()(out);
        return back == ch;
    }
    }
    return false;
}

// Calls each(character) for every character of the text, a surrogate pair
// as one; stops when it returns false.
template <typename Each> void ForEachChar(const QString& text, Each each)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype size =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        if (!each(QStringView(text).mid(i, size)))
            return;
        i += size;
    }
}

}  // namespace

QString HeaderEncodingName(HeaderEncoding encoding)
{
    for (const EncodingNames& names : Names) {
        if (names.encoding == encoding)
            return QString::fromLatin1(names.name);
    }
    return QString();
}

bool HeaderEncodingFromName(QStringView name, HeaderEncoding& encoding)
{
    const QStringView trimmed = name.trimmed();
    for (const EncodingNames& names : Names) {
        if (trimmed.compare(QLatin1String(names.name), Qt::CaseInsensitive) == 0) {
            encoding = names.encoding;
            return true;
        }
    }
    return false;
}

QString HeaderEncodingCaption(HeaderEncoding encoding)
{
    for (const EncodingNames& names : Names) {
        if (names.encoding == encoding)
            return QString::fromLatin1(names.caption);
    }
    return QString();
}

QString FieldEncodingName(FieldEncoding encoding)
{
    return encoding == FieldEncoding::Ascii ? QStringLiteral("ascii")
                                            : HeaderEncodingName(ReadingOf(encoding));
}

QString FieldEncodingCaption(FieldEncoding encoding)
{
    return encoding == FieldEncoding::Ascii ? QStringLiteral("ASCII")
                                            : HeaderEncodingCaption(ReadingOf(encoding));
}

HeaderEncoding ReadingOf(FieldEncoding encoding)
{
    switch (encoding) {
    case FieldEncoding::ShiftJis: return HeaderEncoding::ShiftJis;
    case FieldEncoding::Utf8: return HeaderEncoding::Utf8;
    case FieldEncoding::Windows1252:
    case FieldEncoding::Ascii: break;
    }
    return HeaderEncoding::Windows1252;
}

namespace HeaderCodec {

QString Decode(const char* field, HeaderEncoding reading, FieldEncoding* used)
{
    char bytes[FieldSize];
    const int length = CleanField(field, bytes);
    FieldEncoding encoding = FieldEncoding::Windows1252;
    switch (reading) {
    case HeaderEncoding::Windows1252: encoding = FieldEncoding::Windows1252; break;
    case HeaderEncoding::ShiftJis: encoding = FieldEncoding::ShiftJis; break;
    case HeaderEncoding::Utf8: encoding = FieldEncoding::Utf8; break;
    case HeaderEncoding::Auto: encoding = DetectClean(bytes, length); break;
    }
    if (used)
        *used = encoding;
    if (encoding == FieldEncoding::Windows1252 || encoding == FieldEncoding::Ascii)
        return DecodeWindows1252(bytes, length);
    QString text = DecodeClean(bytes, length, encoding);
    // Blanks before a character the field's end cut off end the text now.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QString DecodeName(QByteArrayView name, HeaderEncoding reading, FieldEncoding* used)
{
    FieldEncoding encoding = FieldEncoding::Windows1252;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(name);
    if (!utf8.hasError()) {
        if (used)
            *used = IsAscii(name.data(), int(std::min<qsizetype>(name.size(), INT_MAX)))
                        ? FieldEncoding::Ascii
                        : FieldEncoding::Utf8;
        return text;
    }
    if (reading == HeaderEncoding::ShiftJis)
        encoding = FieldEncoding::ShiftJis;
    else if (reading == HeaderEncoding::Auto && name.size() <= 255)
        encoding = DetectClean(name.data(), int(name.size()), false);
    if (encoding != FieldEncoding::ShiftJis)
        encoding = FieldEncoding::Windows1252;
    if (used)
        *used = encoding;
    if (encoding == FieldEncoding::ShiftJis) {
        QStringDecoder sjis(ShiftJisName, QStringConverter::Flag::Stateless);
        return sjis(name);
    }
    return DecodeWindows1252(name.data(), int(name.size()));
}

FieldEncoding Detect(const char* field)
{
    char bytes[FieldSize];
    const int length = CleanField(field, bytes);
    return DetectClean(bytes, length);
}

HeaderTextError Encode(const QString& text, FieldEncoding encoding, int maxBytes, QByteArray& bytes)
{
    if (text.size() > maxBytes)
        return HeaderTextError::TooLong;  // every character takes a byte at least
    QByteArray result;
    result.reserve(maxBytes);
    HeaderTextError error = HeaderTextError::None;
    QByteArray one;
    ForEachChar(text, [&](QStringView ch) {
        if (!EncodeChar(ch, encoding, one)) {
            error = HeaderTextError::NoByte;
            return false;
        }
        result += one;
        return true;
    });
    if (error == HeaderTextError::None && result.size() > maxBytes)
        error = HeaderTextError::TooLong;
    if (error == HeaderTextError::None)
        bytes = result;
    return error;
}

QByteArray EncodeLossy(const QString& text, FieldEncoding encoding, int maxBytes)
{
    QByteArray result;
    result.reserve(std::min<qsizetype>(maxBytes, text.size() * 2));
    QByteArray one;
    ForEachChar(text, [&](QStringView ch) {
        // A zero character is written as the zero byte it stands for.
        if (ch.size() == 1 && ch.at(0).isNull())
            one = QByteArray(1, '\0');
        else if (!EncodeChar(ch, encoding, one))
            one = QByteArray(1, '?');
        if (result.size() + one.size() > maxBytes)
            return false;
        result += one;
        return true;
    });
    return result;
}

bool ReadsBack(const QString& text, FieldEncoding encoding, HeaderEncoding reading)
{
    QByteArray bytes;
    if (Encode(text, encoding, FieldSize, bytes) != HeaderTextError::None)
        return false;
    bytes = bytes.leftJustified(FieldSize, '\0');
    QString trimmed = text;
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    return Decode(bytes.constData(), reading) == trimmed;
}

QString Fit(const QString& text, FieldEncoding encoding, int maxBytes)
{
    qsizetype used = 0;
    qsizetype chars = 0;
    QByteArray one;
    ForEachChar(text, [&](QStringView ch) {
        const qsizetype size = EncodeChar(ch, encoding, one) ? one.size() : 1;
        if (used + size > maxBytes)
            return false;
        used += size;
        chars += ch.size();
        return true;
    });
    return text.left(chars);
}

}  // namespace HeaderCodec

}  // namespace chiplore
