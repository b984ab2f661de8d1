#pragma once

#include <QByteArray>
#include <QFile>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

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

    // Made at their exact size: a list holds many of them.
    explicit CompactText(const QString& text)
    {
        if (IsLatin1(text) && !text.startsWith(QChar(0))) {
            m_bytes = text.toLatin1();
            return;
        }
        const qsizetype length = text.size();
        m_bytes = QByteArray(1 + 2 * length, Qt::Uninitialized);
        char* out = m_bytes.data();
        out[0] = WideMark;
        std::memcpy(out + 1, text.constData(), std::size_t(2 * length));
    }

    QString toString() const
    {
        if (!IsWide())
            return QString::fromLatin1(m_bytes);
        const qsizetype size = m_bytes.size() - 1;
        QString text(size / 2, Qt::Uninitialized);
        std::memcpy(text.data(), m_bytes.constData() + 1, std::size_t(size));
        return text;
    }

    // The text in the file system's encoding (what QFile::encodeName gives),
    // into a buffer kept from call to call: an all-ASCII text is copied as
    // it is.
    void ToNativeBytes(QByteArray& out) const
    {
        if (!IsWide()) {
            bool ascii = true;
            for (char ch : m_bytes) {
                if (uchar(ch) >= 0x80) {
                    ascii = false;
                    break;
                }
            }
            if (ascii) {
                out.resize(m_bytes.size());
                std::memcpy(out.data(), m_bytes.constData(), std::size_t(m_bytes.size()));
                return;
            }
        }
        out = QFile::encodeName(toString());
    }

    bool operator==(const CompactText& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const CompactText& other) const { return m_bytes != other.m_bytes; }

    friend size_t qHash(const CompactText& text, size_t seed = 0) noexcept
    {
        return qHash(text.m_bytes, seed);
    }

private:
    // True when every character is below U+0100. One pass without a branch
    // per character, which the compiler vectorizes.
    static bool IsLatin1(const QString& text)
    {
        const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
        char16_t high = 0;
        for (qsizetype i = 0, n = text.size(); i < n; ++i)
            high |= chars[i];
        return high < 0x100;
    }

    // The UTF-16 form begins with a zero byte. A text in Latin-1 whose first
    // character is U+0000 is held in UTF-16 too, so the Latin-1 form never
    // begins with one and the two forms never meet.
    static constexpr char WideMark = '\0';

    bool IsWide() const { return !m_bytes.isEmpty() && m_bytes[0] == WideMark; }

    QByteArray m_bytes;
};

}  // namespace chiplore
