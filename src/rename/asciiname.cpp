#include "rename/asciiname.h"

#include <QByteArray>
#include <QFileInfo>

// The library's header declares C functions without saying so.
extern "C" {
#include <libkakasi.h>
}
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace chiplore {

namespace {

bool IsAscii(const QString& text)
{
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80)
            return false;
    }
    return true;
}

// What KAKASI reads: kana, kanji and the Japanese signs (the ideographic
// blank and comma, brackets, the iteration marks).
bool IsJapanese(char32_t ch)
{
    return (ch >= 0x3000 && ch <= 0x30FF)      // signs, hiragana, katakana
           || (ch >= 0x3400 && ch <= 0x4DBF)   // rare kanji
           || (ch >= 0x4E00 && ch <= 0x9FFF)   // kanji
           || (ch >= 0xF900 && ch <= 0xFAFF)   // compatibility kanji
           || (ch >= 0x31F0 && ch <= 0x31FF);  // small katakana
}

// KAKASI's dictionary, where the library looks for it.
QByteArray KakasiDictionary()
{
    const QByteArray set = qgetenv("KANWADICTPATH");
    return set.isEmpty() ? QByteArrayLiteral("/usr/share/kakasi/kanwadict") : set;
}

// KAKASI keeps its options and dictionaries in globals: one caller at a
// time, all through here.
class Kakasi {
public:
    static Kakasi& Instance()
    {
        static Kakasi kakasi;
        return kakasi;
    }

    bool available() const { return m_ready; }

    // The romaji of a Japanese text, words apart; empty when KAKASI cannot
    // be used.
    QString Read(const QString& text)
    {
        const QByteArray euc = ToEucJp(text);
        if (euc.isEmpty())
            return {};
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ready)
            return {};
        QByteArray input = euc;
        char* out = kakasi_do(input.data());
        if (!out)
            return {};
        QString result = FromEucJp(out);
        kakasi_free(out);
        return result;
    }

private:
    Kakasi()
    {
        // Started only when the dictionary is there: without it the
        // library gives up in ways a caller cannot catch.
        const QFileInfo dictionary(QString::fromLocal8Bit(KakasiDictionary()));
        if (!dictionary.isFile() || !dictionary.isReadable())
            return;
        // Kanji, hiragana, katakana, JIS signs and half-width kana to ASCII,
        // words apart, EUC-JP in and out.
        static char options[][8] = {"kakasi", "-Ja", "-Ha",   "-Ka",  "-Ea",
                                    "-ka",    "-s",  "-ieuc", "-oeuc"};
        char* argv[std::size(options)];
        for (std::size_t i = 0; i < std::size(options); ++i)
            argv[i] = options[i];
        m_ready = kakasi_getopt_argv(int(std::size(options)), argv) == 0;
    }

    static QByteArray ToEucJp(const QString& text)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open("EUC-JP", &status);
        if (U_FAILURE(status))
            return {};
        // A character EUC-JP has no bytes for is left out.
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr,
                              &status);
        QByteArray bytes(text.size() * 4 + 8, '\0');
        const int32_t size = ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                                             reinterpret_cast<const UChar*>(text.utf16()),
                                             int32_t(text.size()), &status);
        ucnv_close(converter);
        if (U_FAILURE(status))
            return {};
        bytes.truncate(size);
        return bytes;
    }

    // What KAKASI could not read stays in EUC-JP, for ICU to try.
    static QString FromEucJp(const char* bytes)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open("EUC-JP", &status);
        if (U_FAILURE(status))
            return {};
        const int32_t size = int32_t(std::strlen(bytes));
        std::vector<UChar> text(std::size_t(size) + 1);
        const int32_t length =
            ucnv_toUChars(converter, text.data(), int32_t(text.size()), bytes, size, &status);
        ucnv_close(converter);
        if (U_FAILURE(status))
            return {};
        return QString(reinterpret_cast<const QChar*>(text.data()), length);
    }

    std::mutex m_mutex;
    bool m_ready = false;
};

// ICU's transliterator, one per thread: an instance is not to be shared.
icu::Transliterator* Latin()
{
    struct Holder {
        std::unique_ptr<icu::Transliterator> transliterator;
        bool tried = false;
    };
    thread_local Holder holder;
    if (!holder.tried) {
        holder.tried = true;
        UErrorCode status = U_ZERO_ERROR;
        holder.transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            holder.transliterator.reset();
    }
    return holder.transliterator.get();
}

QString ToLatinAscii(const QString& text)
{
    icu::Transliterator* latin = Latin();
    if (!latin)
        return text;
    icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    latin->transliterate(unicode);
    return QString(reinterpret_cast<const QChar*>(unicode.getBuffer()), unicode.length());
}

// The romaji as a name shows it: each word capitalised, and without the
// "^" KAKASI writes for a long vowel.
QString RomajiWords(const QString& romaji)
{
    QString result;
    result.reserve(romaji.size());
    bool wordStart = true;
    for (QChar ch : romaji) {
        if (ch == QLatin1Char('^'))
            continue;
        if (wordStart && ch.isLower())
            ch = ch.toUpper();
        wordStart = ch == QLatin1Char(' ');
        result.append(ch);
    }
    return result;
}

bool IsAsciiLetterOrDigit(QChar ch)
{
    return ch.unicode() < 0x80 && ch.isLetterOrNumber();
}

// Whether a reading may follow the character without a blank between.
bool OpensWord(QChar ch)
{
    return ch.isSpace() || QStringView(u"([{<'\"-_~/").contains(ch);
}

// Japanese runs through KAKASI, the rest as it stands; a blank keeps a
// reading apart from a letter or digit beside it.
QString ReadJapanese(const QString& text)
{
    Kakasi& kakasi = Kakasi::Instance();
    if (!kakasi.available())
        return text;
    QString result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto codeAt = [&](qsizetype at, int& units) -> char32_t {
        const QChar ch = text.at(at);
        if (ch.isHighSurrogate() && at + 1 < n && text.at(at + 1).isLowSurrogate()) {
            units = 2;
            return QChar::surrogateToUcs4(ch, text.at(at + 1));
        }
        units = 1;
        return ch.unicode();
    };
    while (i < n) {
        int units = 1;
        if (!IsJapanese(codeAt(i, units))) {
            result.append(text.mid(i, units));
            i += units;
            continue;
        }
        const qsizetype start = i;
        while (i < n && IsJapanese(codeAt(i, units)))
            i += units;
        QString romaji = RomajiWords(kakasi.Read(text.mid(start, i - start)).trimmed());
        if (romaji.isEmpty())
            romaji = text.mid(start, i - start);  // for ICU to try
        if (!result.isEmpty() && !OpensWord(result.back()))
            result.append(QLatin1Char(' '));
        result.append(romaji);
        if (i < n && IsAsciiLetterOrDigit(text.at(i)))
            result.append(QLatin1Char(' '));
    }
    return result;
}

}  // namespace

bool KakasiAvailable()
{
    return Kakasi::Instance().available();
}

QString ToPlainAscii(const QString& text)
{
    if (IsAscii(text))
        return text;
    QString result = text.normalized(QString::NormalizationForm_KC);
    if (!IsAscii(result))
        result = ReadJapanese(result);
    if (!IsAscii(result))
        result = ToLatinAscii(result);
    if (!IsAscii(result)) {
        QString kept;
        kept.reserve(result.size());
        for (QChar ch : std::as_const(result)) {
            if (ch.unicode() < 0x80)
                kept.append(ch);
        }
        result = kept;
    }
    return result;
}

}  // namespace chiplore
