#pragma once

#include <QByteArray>
#include <QString>

namespace chiplore {

// Header texts hold one byte per character, through the Windows-1252 table.
// The five bytes that table leaves unassigned map to the C1 control
// characters of the same value, so all 256 bytes map to a character and back.

QChar HeaderByteToChar(unsigned char byte);

// The byte for a character, or false when the character has none.
bool HeaderCharToByte(QChar ch, unsigned char& byte);

// One byte per character; a character without a byte becomes '?'. The
// header codec's Windows-1252 writer (common/headercodec.h).
QByteArray EncodeHeaderText(const QString& text);

// True when every character of the text has a byte.
bool IsHeaderEncodable(const QString& text);

}  // namespace chiplore
