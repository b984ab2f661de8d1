/*
 * Converts between single header bytes and characters as Windows-1252 does. Bytes 0x80 to 0x9F go
 * through a table, and the others equal their character code. The five bytes without a character,
 * such as 0x81, map to the same code, so each byte survives a round trip.
 */
#include "common/codepage.h"

#include "common/headercodec.h"

namespace chiplore {

namespace {

// Characters for the bytes 0x80 to 0x9F.
constexpr char16_t LettersFor80To9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QChar HeaderByteToChar(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(LettersFor80To9F[byte - 0x80]);
    return QChar(char16_t(byte));
}

// U+20AC is found at index 0 and gives 0x80, while U+0080 is not in the table and fails. On
// failure byte is unchanged.
bool HeaderCharToByte(QChar ch, unsigned char& byte)
{
    const char16_t code = ch.unicode();
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        byte = static_cast<unsigned char>(code);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (LettersFor80To9F[i] == code) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

QByteArray EncodeHeaderText(const QString& text)
{
    return HeaderCodec::EncodeLossy(text, FieldEncoding::Windows1252, int(text.size()));
}

// Empty text passes. A character outside the BMP fails, as neither surrogate half has a byte.
bool IsHeaderEncodable(const QString& text)
{
    unsigned char byte = 0;
    for (QChar ch : text) {
        if (!HeaderCharToByte(ch, byte))
            return false;
    }
    return true;
}

}  // namespace chiplore
