#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace chiplore::cli {

// Bytes as they go to a terminal or a script: a control character (C0, DEL
// or C1 in UTF-8) shows as \xHH, a backslash as \\, so that a name can
// neither break a tab-separated line nor drive the terminal. Every other
// byte, one that is not UTF-8 included, goes out as it is.
QByteArray Printable(QByteArrayView bytes);
QByteArray Printable(const QByteArray& bytes);
QByteArray Printable(const QString& text);
// The same, appended to out: no string of its own for each name.
void AppendPrintable(QByteArray& out, QByteArrayView bytes);

// A JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD.
QByteArray JsonString(const QByteArray& utf8);
QByteArray JsonString(const QString& text);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(const QByteArray& bytes);

// Writes to stdout; lines are buffered and flushed at exit.
void Out(const QByteArray& bytes);

// One line on stderr: "chiplore-cli: PATH: why" for a file that was not
// handled, "chiplore-cli: warning: PATH: why" for one that was passed over.
void FileError(QByteArrayView path, const QString& why);
void FileWarning(QByteArrayView path, const QString& why);
// "chiplore-cli: text"
void Error(const QString& text);

}  // namespace chiplore::cli
