#include "output.h"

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
    std::fflush(stdout);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

}  // namespace

QByteArray Printable(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendHexEscape(out, byte);
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (byte == 0xC2 && i + 1 < size
                   && (static_cast<unsigned char>(bytes[i + 1]) & 0xE0) == 0x80) {
            AppendHexEscape(out, static_cast<unsigned char>(bytes[++i]));  // U+0080 to U+009F
        } else {
            out += char(byte);
        }
    }
    return out;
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

void FileError(const QByteArray& path, const QString& why)
{
    WriteErr("chiplore-cli: " + Printable(path) + ": " + Printable(why) + "\n");
}

void FileWarning(const QByteArray& path, const QString& why)
{
    WriteErr("chiplore-cli: warning: " + Printable(path) + ": " + Printable(why) + "\n");
}

void Error(const QString& text)
{
    WriteErr("chiplore-cli: " + Printable(text) + "\n");
}

}  // namespace chiplore::cli
