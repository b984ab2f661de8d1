#include "nsf/headertext.h"

#include "common/codepage.h"

namespace chiplore {

QString CleanedHeaderText(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    if (text.isEmpty() || text == QLatin1String("?"))
        return MissingHeaderText;
    return text;
}

HeaderTextError EncodeHeaderField(const QString& text, QByteArray& field)
{
    if (text.size() > MaxHeaderTextLength)
        return HeaderTextError::TooLong;
    QByteArray bytes(NsfLayout::TextFieldSize, '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        unsigned char byte = 0;
        if (text.at(i).isNull() || !HeaderCharToByte(text.at(i), byte))
            return HeaderTextError::NoByte;
        bytes[i] = char(byte);
    }
    field = bytes;
    return HeaderTextError::None;
}

QStringList SoundChipNames(qint16 extraChips)
{
    static const char* const names[6] = {"Konami VRCVI", "Konami VRCVII", "FDS Sound",
                                         "MMC5 Audio",   "Namco 106",     "Sunsoft FME-07"};
    QStringList result;
    for (int bit = 0; bit < 6; ++bit) {
        if (extraChips & (1 << bit))
            result.append(QLatin1String(names[bit]));
    }
    return result;
}

}  // namespace chiplore
