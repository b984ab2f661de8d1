#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace chiplore {

// How the program reads the texts of a header: the "Header text" setting.
// Windows-1252 is the default; Auto finds the reading of each field apart.
enum class HeaderEncoding : quint8 { Windows1252, ShiftJis, Utf8, Auto };

// How one text field was read. Ascii comes only from Auto, for a field of
// ASCII bytes alone, which reads the same whatever the encoding.
enum class FieldEncoding : quint8 { Windows1252, ShiftJis, Utf8, Ascii };

// The stored names: "windows-1252", "shift-jis", "utf-8", "auto".
QString HeaderEncodingName(HeaderEncoding encoding);
// Reads a stored or typed name, ignoring letter case and blanks around it;
// false for a name that is none of the four.
bool HeaderEncodingFromName(QStringView name, HeaderEncoding& encoding);
// The settings dialog's items: "Western (Windows-1252)", "Japanese
// (Shift-JIS)", "Unicode (UTF-8)", "Automatic".
QString HeaderEncodingCaption(HeaderEncoding encoding);

// "windows-1252", "shift-jis", "utf-8" or "ascii".
QString FieldEncodingName(FieldEncoding encoding);
// "Western (Windows-1252)", "Japanese (Shift-JIS)", "Unicode (UTF-8)" or "ASCII".
QString FieldEncodingCaption(FieldEncoding encoding);
// The fixed reading a field encoding stands for (Ascii: Windows-1252).
HeaderEncoding ReadingOf(FieldEncoding encoding);

enum class HeaderTextError { None, NoByte, TooLong };

// Reading and writing the text of one 32-byte header field, in every
// encoding. Windows-1252 goes through the program's own table (common/
// codepage.h); Shift-JIS and UTF-8 through Qt's converters.
namespace HeaderCodec {

inline constexpr int FieldSize = 32;

// The text of a field. Trailing blanks and zero bytes go, and zero bytes
// left inside become blanks (neither byte is ever part of a multi-byte
// character); then the bytes are read in the encoding, for Auto the one
// Detect() finds. A multi-byte character that the field's end cuts off is
// left out; bytes that do not read in the encoding show as U+FFFD. used,
// when given, says how the field was read.
QString Decode(const char* field, HeaderEncoding reading, FieldEncoding* used = nullptr);

// Auto's reading of a field: Ascii when every byte is ASCII; Utf8 when it
// is well-formed UTF-8 holding a multi-byte sequence; ShiftJis when it is
// well-formed Shift-JIS that reads like Japanese (its double-byte
// characters are kana, Japanese signs and common kanji) and not like
// Western text; Windows1252 otherwise.
FieldEncoding Detect(const char* field);

// The bytes of a text in an encoding (Ascii stands for Windows-1252), at
// most maxBytes of them, without padding. Fails, leaving bytes as they were,
// for a character the encoding has no bytes for (a zero character counts:
// it would read back as a blank) and for a text longer than maxBytes.
HeaderTextError Encode(const QString& text, FieldEncoding encoding, int maxBytes,
                       QByteArray& bytes);

// The same for a writer that must write something: a character without
// bytes becomes '?', and the text is cut after its last whole character
// that fits in maxBytes.
QByteArray EncodeLossy(const QString& text, FieldEncoding encoding, int maxBytes);

// Whether the text, written in the encoding, reads back as itself under the
// reading (blanks at its end aside, which a field does not keep). Under
// Auto a text can have bytes and still read back otherwise: rare kanji in
// Shift-JIS read as Western text.
bool ReadsBack(const QString& text, FieldEncoding encoding, HeaderEncoding reading);

// The longest start of the text whose bytes fit in maxBytes (characters
// without bytes count as one byte, as EncodeLossy writes them).
QString Fit(const QString& text, FieldEncoding encoding, int maxBytes);

// A file name as shown: UTF-8 when its bytes are UTF-8 (used: Utf8, or
// Ascii), else read as the "Header text" choice reads a header: Shift-JIS
// for Japanese, Automatic's finding for Automatic (over the whole name),
// Windows-1252 otherwise. For showing only: the name's bytes are what the
// program keeps.
QString DecodeName(QByteArrayView name, HeaderEncoding reading, FieldEncoding* used = nullptr);

}  // namespace HeaderCodec

}  // namespace chiplore
