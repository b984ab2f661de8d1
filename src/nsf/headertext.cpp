/*
 * Prepares typed text for the fixed-size header fields and names the sound chips flagged in a
 * header.
 */
#include "nsf/headertext.h"

#include "common/headercodec.h"

namespace chiplore {

QString CleanedHeaderText(QString text)
{
    // Blanks go first, so "? " and a text of blanks alone also count as missing.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    if (text.isEmpty() || text == QLatin1String("?"))
        return MissingHeaderText;
    return text;
}

HeaderTextError EncodeHeaderField(const QString& text, QByteArray& field)
{
    return EncodeHeaderField(text, FieldEncoding::Windows1252, field);
}

HeaderTextError EncodeHeaderField(const QString& text, FieldEncoding encoding, QByteArray& field)
{
    QByteArray bytes;
    // Encoded into a separate array, so a failure leaves field untouched.
    const HeaderTextError error = HeaderCodec::Encode(text, encoding, MaxHeaderTextLength, bytes);
    if (error == HeaderTextError::None)
        field = bytes.leftJustified(NsfLayout::TextFieldSize, '\0');
    return error;
}

QStringList SoundChipNames(qint16 extraChips)
{
    static const char* const names[6] = {"Konami VRCVI", "Konami VRCVII", "FDS Sound",
                                         "MMC5 Audio",   "Namco 106",     "Sunsoft FME-07"};
    QStringList result;
    // Bit 0 is the first name: 5 gives "Konami VRCVI" and "FDS Sound". Bits above 5 are ignored.
    for (int bit = 0; bit < 6; ++bit) {
        if (extraChips & (1 << bit))
            result.append(QLatin1String(names[bit]));
    }
    return result;
}

}  // namespace chiplore
