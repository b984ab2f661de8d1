#pragma once

#include "nsf/nsfheader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace chiplore {

// The longest text a header field is given: its 32 bytes end with a zero.
inline constexpr int MaxHeaderTextLength = NsfLayout::TextFieldSize - 1;

// What a field holds once its text is saved as missing.
inline const QString MissingHeaderText = QStringLiteral("<?>");

// The text that saving a field writes for what the user typed: trailing
// blanks go, and an empty text or a lone question mark marks the field as
// missing. The file information dialog's Save and chiplore-cli's tag use it.
QString CleanedHeaderText(QString text);

// The 32 bytes of a field for a text: its bytes in the encoding (by
// default Windows-1252, one byte per character), then zero bytes. Fails,
// leaving field as it was, for a character without bytes in the encoding (a
// zero character counts: it would read back as a blank) and for a text of
// more than MaxHeaderTextLength bytes, so that the field always ends in a
// zero byte and never in a part of a character.
HeaderTextError EncodeHeaderField(const QString& text, QByteArray& field);
HeaderTextError EncodeHeaderField(const QString& text, FieldEncoding encoding, QByteArray& field);

// The names of the extra sound chips the bits flag, in bit order.
QStringList SoundChipNames(qint16 extraChips);

}  // namespace chiplore
