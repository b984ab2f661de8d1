#pragma once

#include <QByteArray>
#include <QFile>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace chiplore {

// A text held in one byte per character when every character is in Latin-1,
// as file paths and previews nearly always are, and in UTF-16 otherwise.
// Either way the text comes back exactly as it was given, lone surrogates
// included. The form is chosen by the text alone, so two texts are equal
// exactly when their bytes are.
class CompactText {
public:
    CompactText() = default;

    // Made at their exact size: a list holds many of them. The bytes sit in
    // one block after an 8-byte head (a count of holders and the size), and
    // the text itself is one pointer, so a row pays for its texts and little
    // else; copies share the block, as Qt's own texts do.
    explicit CompactText(const QString& text)
    {
        const qsizetype length = text.size();
        if (length == 0)
            return;
        if (IsLatin1(text) && !text.startsWith(QChar(0))) {
            char* out = Allocate(length);
            const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
            for (qsizetype i = 0; i < length; ++i)
                out[i] = char(chars[i]);
            return;
        }
        char* out = Allocate(1 + 2 * length);
        out[0] = WideMark;
        const QByteArrayView wide(reinterpret_cast<const char*>(text.utf16()), 2 * length);
        std::copy(wide.begin(), wide.end(), out + 1);
    }

    CompactText(const CompactText& other) noexcept : m_block(other.m_block)
    {
        if (m_block)
            m_block->holders.fetch_add(1, std::memory_order_relaxed);
    }
    CompactText(CompactText&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    CompactText& operator=(const CompactText& other) noexcept
    {
        CompactText copy(other);
        std::swap(m_block, copy.m_block);
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~CompactText() { Release(); }

    QString toString() const
    {
        if (!IsWide())
            return QString::fromLatin1(Bytes(), Size());
        const qsizetype size = Size() - 1;
        QString text(size / 2, Qt::Uninitialized);
        std::memcpy(text.data(), Bytes() + 1, std::size_t(size));
        return text;
    }

    // The text in the file system's encoding (what QFile::encodeName gives),
    // into a buffer kept from call to call: an all-ASCII text is copied as
    // it is.
    void ToNativeBytes(QByteArray& out) const { ToNativeBytes(out, 0, Length()); }

    // A text may hold several, each ended by a zero character; these take
    // one part, by the positions of its characters, without the rest.
    qsizetype Length() const { return IsWide() ? (Size() - 1) / 2 : Size(); }
    // The first zero character at or after from, or Length().
    qsizetype EndOfPart(qsizetype from) const
    {
        const qsizetype length = Length();
        if (!IsWide()) {
            const void* zero = from < length
                                   ? std::memchr(Bytes() + from, 0, std::size_t(length - from))
                                   : nullptr;
            return zero ? static_cast<const char*>(zero) - Bytes() : length;
        }
        for (qsizetype i = from; i < length; ++i) {
            if (WideAt(i) == 0)
                return i;
        }
        return length;
    }
    QString Mid(qsizetype from, qsizetype to) const
    {
        if (!IsWide())
            return QString::fromLatin1(Bytes() + from, to - from);
        QString text(to - from, Qt::Uninitialized);
        std::memcpy(text.data(), Bytes() + 1 + 2 * from, std::size_t(2 * (to - from)));
        return text;
    }
    void ToNativeBytes(QByteArray& out, qsizetype from, qsizetype to) const
    {
        if (!IsWide()) {
            const char* bytes = Bytes() + from;
            const qsizetype size = to - from;
            bool ascii = true;
            for (qsizetype i = 0; i < size; ++i) {
                if (uchar(bytes[i]) >= 0x80) {
                    ascii = false;
                    break;
                }
            }
            if (ascii) {
                out.resize(size);
                if (size > 0)
                    std::memcpy(out.data(), bytes, std::size_t(size));
                return;
            }
        }
        out = QFile::encodeName(Mid(from, to));
    }
    // Whether the parts [from, to) of this text and of other hold the same
    // characters.
    bool SamePart(qsizetype from, qsizetype to, const CompactText& other, qsizetype otherFrom,
                  qsizetype otherTo) const
    {
        if (to - from != otherTo - otherFrom)
            return false;
        if (IsWide() == other.IsWide()) {
            const int unit = IsWide() ? 2 : 1;
            const int head = IsWide() ? 1 : 0;
            return std::memcmp(Bytes() + head + unit * from,
                               other.Bytes() + head + unit * otherFrom,
                               std::size_t(unit * (to - from)))
                   == 0;
        }
        for (qsizetype i = 0; i < to - from; ++i) {
            if (CharAt(from + i) != other.CharAt(otherFrom + i))
                return false;
        }
        return true;
    }

    bool operator==(const CompactText& other) const
    {
        if (m_block == other.m_block)
            return true;
        const qsizetype size = Size();
        return size == other.Size() && std::memcmp(Bytes(), other.Bytes(), std::size_t(size)) == 0;
    }
    bool operator!=(const CompactText& other) const { return !(*this == other); }

    friend size_t qHash(const CompactText& text, size_t seed = 0) noexcept
    {
        return qHash(QByteArrayView(text.Bytes(), text.Size()), seed);
    }

private:
    struct Block {
        std::atomic<quint32> holders;
        quint32 size;
    };
    static_assert(sizeof(Block) == 8, "the bytes follow an 8-byte head");

    char* Allocate(qsizetype size)
    {
        void* memory = ::operator new(sizeof(Block) + std::size_t(size));
        m_block = new (memory) Block{{1}, quint32(size)};
        return reinterpret_cast<char*>(m_block + 1);
    }
    void Release() noexcept
    {
        if (m_block && m_block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            m_block->~Block();
            ::operator delete(m_block);
        }
        m_block = nullptr;
    }
    const char* Bytes() const { return m_block ? reinterpret_cast<const char*>(m_block + 1) : ""; }
    qsizetype Size() const { return m_block ? qsizetype(m_block->size) : 0; }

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

    bool IsWide() const { return Size() > 0 && Bytes()[0] == WideMark; }
    char16_t WideAt(qsizetype i) const
    {
        char16_t unit;
        std::memcpy(&unit, Bytes() + 1 + 2 * i, sizeof unit);
        return unit;
    }
    char16_t CharAt(qsizetype i) const
    {
        return IsWide() ? WideAt(i) : char16_t(uchar(Bytes()[i]));
    }

    Block* m_block = nullptr;
};

}  // namespace chiplore
