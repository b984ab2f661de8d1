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

enum class HeaderTextError { None, NoByte, TooLong };

// The 32 bytes of a field for a text: one byte per character through the
// header's code page, then zero bytes. Fails, leaving field as it was, for a
// character without a byte (a zero character counts: it would read back as
// a blank) and for a text longer than MaxHeaderTextLength.
HeaderTextError EncodeHeaderField(const QString& text, QByteArray& field);

// The names of the extra sound chips the bits flag, in bit order.
QStringList SoundChipNames(qint16 extraChips);

}  // namespace chiplore
