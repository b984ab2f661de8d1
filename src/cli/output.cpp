/*
 * Turns names, messages and raw bytes into escaped text and writes it to stdout or stderr. The
 * error functions pass the path and the reason through the escaping of control characters, put the
 * program's prefix before them and hand one finished line to a single writer, while Out writes its
 * bytes as given and escapes nothing. JSON strings go a way of their own, in which the bytes are
 * first made valid UTF-8.
 */
#include "output.h"

#include <QCoreApplication>
#include <QUtf8StringView>

#include <cstdio>

namespace chiplore::cli {

namespace {

const char Hex[] = "0123456789abcdef";

void AppendHexEscape(QByteArray& out, unsigned char byte)
{
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0xF];
}

void WriteErr(const QByteArray& line)
{
    // What is buffered for stdout goes out first, so that on a shared terminal the error follows
    // the lines printed before it.
    std::fflush(stdout);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

// The bytes Printable changes: C0 controls, DEL, the backslash, and 0xC2,
// which may begin a C1 control in UTF-8.
bool NeedsCare(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || byte == '\\' || byte == 0xC2;
}

}  // namespace

void AppendPrintable(QByteArray& out, QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    if (size == 0)
        return;
    qsizetype done = 0;  // the bytes before it are in out
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(data[i]);
        if (!NeedsCare(byte))
            continue;
        out.append(data + done, i - done);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte != 0xC2) {
            AppendHexEscape(out, byte);
        } else if (i + 1 < size && (static_cast<unsigned char>(data[i + 1]) & 0xE0) == 0x80) {
            AppendHexEscape(out, static_cast<unsigned char>(data[++i]));  // U+0080 to U+009F
        } else {
            out += char(byte);
        }
        done = i + 1;
    }
    out.append(data + done, size - done);
}

QByteArray Printable(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    AppendPrintable(out, bytes);
    return out;
}

QByteArray Printable(const QByteArray& bytes)
{
    return Printable(QByteArrayView(bytes));
}

QByteArray Printable(const QString& text)
{
    return Printable(text.toUtf8());
}

bool IsUtf8(const QByteArray& bytes)
{
    return QUtf8StringView(bytes).isValidUtf8();
}

QByteArray JsonString(const QString& text)
{
    return JsonString(text.toUtf8());
}

QByteArray JsonString(const QByteArray& bytes)
{
    const QByteArray utf8 = IsUtf8(bytes) ? bytes : QString::fromUtf8(bytes).toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char ch : utf8) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

void Out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

void FileError(QByteArrayView path, const QString& why)
{
    WriteErr("chiplore-cli: " + Printable(path) + ": " + Printable(why) + "\n");
}

void FileWarning(QByteArrayView path, const QString& why)
{
    WriteErr("chiplore-cli: " + QCoreApplication::translate("chiplore::cli", "warning:").toUtf8()
             + ' ' + Printable(path) + ": " + Printable(why) + "\n");
}

void Error(const QString& text)
{
    WriteErr("chiplore-cli: " + Printable(text) + "\n");
}

}  // namespace chiplore::cli
