#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <cstring>

namespace chiplore {

// A text held in one byte per character when every character is in Latin-1,
// as file paths and previews nearly always are, and in UTF-16 otherwise.
// Either way the text comes back exactly as it was given, lone surrogates
// included. The form is chosen by the text alone, so two texts are equal
// exactly when their bytes are.
class CompactText {
public:
    CompactText() = default;

    explicit CompactText(const QString& text)
    {
        const qsizetype length = text.size();
        const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
        // Any character above 0xFF sets a bit above the low eight.
        char16_t bits = 0;
        for (qsizetype i = 0; i < length; ++i)
            bits |= in[i];
        const bool narrow = bits <= 0xFF;
        // Made at their exact size: a list holds many of them.
        if (narrow) {
            m_bytes = QByteArray(1 + length, Qt::Uninitialized);
            char* out = m_bytes.data();
            out[0] = NarrowTag;
            for (qsizetype i = 0; i < length; ++i)
                out[1 + i] = char(in[i]);
        } else {
            m_bytes = QByteArray(1 + 2 * length, Qt::Uninitialized);
            char* out = m_bytes.data();
            out[0] = WideTag;
            std::memcpy(out + 1, in, std::size_t(2 * length));
        }
    }

    QString toString() const
    {
        if (m_bytes.isEmpty())
            return QString();
        const char* body = m_bytes.constData() + 1;
        const qsizetype size = m_bytes.size() - 1;
        if (m_bytes[0] == NarrowTag)
            return QString::fromLatin1(body, size);
        QString text(size / 2, Qt::Uninitialized);
        std::memcpy(text.data(), body, std::size_t(size));
        return text;
    }

    bool operator==(const CompactText& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const CompactText& other) const { return m_bytes != other.m_bytes; }

    friend size_t qHash(const CompactText& text, size_t seed = 0) noexcept { return qHash(text.m_bytes, seed); }

private:
    // Every text made from a QString begins with the tag of its form; one
    // made by default holds no bytes and reads back as a null text.
    static constexpr char NarrowTag = 'L';
    static constexpr char WideTag = 'W';

    QByteArray m_bytes;
};

}  // namespace chiplore
