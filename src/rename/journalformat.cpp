/*
 * Turns the journal's events into lines of text and back. Encode writes the kind's word and the
 * batch id, then hands a Writer to Fields; Decode and DecodeHead split off the word, read the
 * batch and hand a Reader to the same Fields, so the order of fields is set in one place for both
 * directions. Spaces part the fields, so paths and bytes are percent-encoded. The Reader remembers
 * a failure until its end, and a line counts as read after Finished() confirms that nothing failed
 * and nothing is left over.
 */
#include "rename/journalformat.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace chiplore {

bool JournalEntry::operator==(const JournalEntry& o) const
{
    return from == o.from && to == o.to && device == o.device && inode == o.inode && born == o.born
           && size == o.size && modified == o.modified && head == o.head && content == o.content;
}

namespace journal {

bool CompanionMove::operator==(const CompanionMove& o) const
{
    return tune == o.tune && size == o.size && hash == o.hash && rewrites == o.rewrites;
}

bool SavedFile::operator==(const SavedFile& o) const
{
    return path == o.path && device == o.device && inode == o.inode && size == o.size
           && modified == o.modified && offset == o.offset && oldBytes == o.oldBytes
           && newBytes == o.newBytes && oldHash == o.oldHash && newHash == o.newHash
           && copy == o.copy;
}

// Compares the fields of all kinds, not just those this line's kind writes, so a value left in an
// unused field makes two lines differ.
bool Line::operator==(const Line& o) const
{
    return kind == o.kind && batch == o.batch && number == o.number && entry == o.entry
           && ranges == o.ranges && companion == o.companion && saved == o.saved;
}

namespace {

struct KindWord {
    Kind kind;
    const char* word;
};
// Read in both directions, by WordOf and KindOfWord. Kind::Rename is written as "entry", while the
// word "rename" belongs to Kind::OldRename with its different fields; swapping them would make
// existing lines fail or be misread.
constexpr KindWord Words[] = {
    {Kind::Begin, "begin"},         {Kind::End, "end"},       {Kind::Rename, "entry"},
    {Kind::Restored, "restored"},   {Kind::Undone, "undone"}, {Kind::OldRename, "rename"},
    {Kind::Created, "created"},     {Kind::Saved, "saved"},   {Kind::Replaced, "replaced"},
    {Kind::Companion, "companion"},
};

// A batch id is written unescaped, so it must hold nothing that could end a field or a line: 1 to
// 64 visible ASCII characters, no space.
bool IsBatchId(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 64)
        return false;
    for (const char c : text) {
        // Bytes from 0x80 up are refused whether char is signed (they are below ' ') or unsigned
        // (they are above '~').
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

// Takes both cases, for the escapes Unescape reads; Reader::Hex narrows this to lower case itself.
// -1 means no hex digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes a line's fields: one space before each.
class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) {}

    void U32(quint32 value) { Number(value); }
    void U64(quint64 value) { Number(value); }
    void S64(qint64 value) { Number(value); }
    void Hex(quint64 value)
    {
        // 64 bits need at most 16 hex digits. to_chars adds no terminating zero, so the length
        // comes from result.ptr.
        char digits[17];
        const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
        m_out.push_back(' ');
        m_out.append(digits, result.ptr);
    }
    void Path(const QByteArray& path) { Bytes(path); }
    void Bytes(const QByteArray& bytes)
    {
        m_out.push_back(' ');
        Escaped(bytes);
    }
    // Leaves ASCII letters, digits and - . _ ~ / as they are and turns any other byte into % and
    // two upper-case digits: "a b" becomes "a%20b". The result thus holds no space, newline, ","
    // or ":", which is what lets the Reader split lines and lists before decoding.
    void Escaped(const QByteArray& bytes)
    {
        static const char hex[] = "0123456789ABCDEF";
        // Written in place, room made once for the longest form.
        const std::size_t at = m_out.size();
        m_out.resize(at + 3 * std::size_t(bytes.size()));
        // Taken after the resize, which may move the string's buffer.
        char* to = m_out.data() + at;
        for (const char c : bytes) {
            // As a signed char, a byte from 0x80 up would be negative, and its shifted value would
            // index outside hex.
            const auto b = static_cast<unsigned char>(c);
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
                || b == '-' || b == '.' || b == '_' || b == '~' || b == '/') {
                *to++ = c;
            } else {
                *to++ = '%';
                *to++ = hex[b >> 4];
                *to++ = hex[b & 15];
            }
        }
        // Cuts off the room not used: "a b" gets 9 bytes and keeps 5.
        m_out.resize(std::size_t(to - m_out.data()));
    }
    // A range of one number is written as that number: {3,3} and {5,9} give "3,5-9". An empty list
    // would leave an empty field, which Reader::Ranges refuses, so callers need at least one
    // range.
    void Ranges(const std::vector<std::pair<quint32, quint32>>& ranges)
    {
        m_out.push_back(' ');
        bool first = true;
        for (const auto& [from, to] : ranges) {
            if (!first)
                m_out.push_back(',');
            first = false;
            Digits(from);
            if (to != from) {
                m_out.push_back('-');
                Digits(to);
            }
        }
    }
    // Line numbers with bytes: "<n>:<bytes>" joined by ",", the bytes
    // percent-encoded (a "," or ":" in them is escaped); "-" for none.
    void Rewrites(const std::vector<std::pair<quint32, QByteArray>>& rewrites)
    {
        // A "-" cannot be mistaken for a list, since a list begins with a line number's digit.
        if (rewrites.empty()) {
            m_out.append(" -");
            return;
        }
        m_out.push_back(' ');
        bool first = true;
        for (const auto& [line, bytes] : rewrites) {
            if (!first)
                m_out.push_back(',');
            first = false;
            Digits(line);
            m_out.push_back(':');
            Escaped(bytes);
        }
    }
    // An optional field at the end: always written.
    bool More() const { return true; }

private:
    template <typename T> void Number(T value)
    {
        m_out.push_back(' ');
        Digits(value);
    }
    template <typename T> void Digits(T value)
    {
        // Room for the longest value: 20 digits unsigned, or a sign and 19 digits.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        m_out.append(digits, result.ptr);
    }

    std::string& m_out;
};

// Reads a line's fields in the order a Writer wrote them; the first field
// that fails makes the whole line fail. With keep false, paths and bytes
// are checked as fully as with keep true, and not kept.
class Reader {
public:
    // Holds a view, not a copy: the text must outlive the Reader and the batch view taken from it.
    Reader(QByteArrayView fields, bool keep) : m_rest(fields), m_keep(keep) {}

    bool Ok() const { return m_ok; }
    // Every field was read, and nothing follows.
    bool Finished() const { return m_ok && m_done; }

    void U32(quint32& value)
    {
        // Read as 64 bits and then checked, so that 4294967296 fails instead of wrapping to 0.
        quint64 v = 0;
        if (Unsigned(Next(), v) && v <= 0xFFFFFFFFull)
            value = quint32(v);
        else
            m_ok = false;
    }
    void U64(quint64& value)
    {
        if (!Unsigned(Next(), value))
            m_ok = false;
    }
    void S64(qint64& value)
    {
        QByteArrayView text = Next();
        const bool negative = text.startsWith('-');
        if (negative)
            text = text.sliced(1);
        quint64 v = 0;
        // The magnitude is held to LLONG_MAX, so neither the conversion nor the negation can
        // overflow. A lone "-" leaves an empty text, which Unsigned refuses.
        if (!Unsigned(text, v) || v > quint64(LLONG_MAX)) {
            m_ok = false;
            return;
        }
        value = negative ? -qint64(v) : qint64(v);
    }
    void Hex(quint64& value)
    {
        const QByteArrayView text = Next();
        // Sixteen digits fill 64 bits exactly; a longer field would shift its first digits out
        // unnoticed.
        if (text.isEmpty() || text.size() > 16) {
            m_ok = false;
            return;
        }
        quint64 v = 0;
        for (const char c : text) {
            // Written in lower case only.
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
                m_ok = false;
                return;
            }
            v = v << 4 | quint64(HexDigit(c));
        }
        value = v;
    }
    // A full path: it begins with "/" and holds no NUL byte.
    void Path(QByteArray& path)
    {
        const QByteArrayView text = Next();
        if (!m_ok)
            return;
        // Without a "%" the text is already the path, so a reader that keeps nothing can check it
        // in place and save the copy.
        if (!m_keep && !text.contains('%')) {
            m_ok = text.startsWith('/') && !text.contains('\0');
            return;
        }
        QByteArray& into = m_keep ? path : m_scratch;
        // The checks follow the decoding, since "%00" turns into a NUL byte and "%2F" into a "/"
        // only then.
        m_ok = Unescape(text, into) && into.startsWith('/') && !into.contains('\0');
    }
    // Any bytes.
    void Bytes(QByteArray& bytes)
    {
        const QByteArrayView text = Next();
        // An empty field is valid here and gives empty bytes.
        if (m_ok)
            m_ok = Unescape(text, m_keep ? bytes : m_scratch);
    }
    void Ranges(std::vector<std::pair<quint32, quint32>>& ranges)
    {
        const QByteArrayView text = Next();
        if (!m_ok)
            return;
        ranges.clear();
        m_ok = EachPart(text, [&ranges](QByteArrayView part) {
            const qsizetype dash = part.indexOf('-');
            quint64 first = 0, last = 0;
            // A number without a dash is both ends of its range: "7" gives 7 to 7, "5-9" gives 5
            // to 9. "5-" fails on its empty second half, and "9-5" on the order check below.
            const bool ok = dash < 0 ? Unsigned(part, first) && (last = first, true)
                                     : Unsigned(part.first(dash), first)
                                           && Unsigned(part.sliced(dash + 1), last);
            if (!ok || first > 0xFFFFFFFFull || last > 0xFFFFFFFFull || last < first)
                return false;
            ranges.emplace_back(quint32(first), quint32(last));
            return true;
        });
        m_ok = m_ok && !ranges.empty();
    }
    void Rewrites(std::vector<std::pair<quint32, QByteArray>>& rewrites)
    {
        const QByteArrayView text = Next();
        if (!m_ok)
            return;
        rewrites.clear();
        if (text == "-")
            return;
        m_ok = EachPart(text, [this, &rewrites](QByteArrayView part) {
            // The first colon is the separator, as the Writer escapes a colon within the bytes.
            const qsizetype colon = part.indexOf(':');
            quint64 line = 0;
            QByteArray bytes;
            if (colon < 0 || !Unsigned(part.first(colon), line) || line > 0xFFFFFFFFull
                || !Unescape(part.sliced(colon + 1), bytes))
                return false;
            // With keep false the line number still goes in, beside empty bytes; the encoded bytes
            // were checked above all the same.
            rewrites.emplace_back(quint32(line), m_keep ? std::move(bytes) : QByteArray());
            return true;
        });
    }
    // Whether an optional field follows.
    bool More() const { return m_ok && !m_done; }
    // Must be the first field read, as Encode writes the batch right after the word. The view
    // returned means something only if the line did not fail.
    QByteArrayView Batch()
    {
        const QByteArrayView text = Next();
        if (m_ok && !IsBatchId(text))
            m_ok = false;
        return text;
    }

private:
    QByteArrayView Next()
    {
        // Asking for a field after the last one fails the line, which is how a line with too few
        // fields is refused. Once failed, each later call lands here too, so the field functions
        // can run on without checking in between.
        if (!m_ok || m_done) {
            m_ok = false;
            return {};
        }
        const qsizetype space = m_rest.indexOf(' ');
        QByteArrayView field;
        if (space < 0) {
            field = m_rest;
            m_done = true;
        } else {
            field = m_rest.first(space);
            m_rest = m_rest.sliced(space + 1);
        }
        return field;
    }

    // Hands each part of a list joined by "," to take, in order: false
    // when take refuses one, or when there are more than MaxRanges.
    template <typename Take> static bool EachPart(QByteArrayView text, Take take)
    {
        std::size_t parts = 0;
        // The "<=" lets a part begin at the very end of the text: "1," yields "1" and then an
        // empty part, which take refuses, so a trailing comma is an error. An empty text likewise
        // yields one empty part.
        for (qsizetype start = 0; start <= text.size(); ++parts) {
            qsizetype end = start;
            while (end < text.size() && text[end] != ',')
                ++end;
            // The count is checked before take, so a list that is too long stops before another
            // element is stored.
            if (parts >= MaxRanges || !take(text.sliced(start, end - start)))
                return false;
            start = end + 1;
        }
        return true;
    }

    static bool Unsigned(QByteArrayView text, quint64& value)
    {
        if (text.isEmpty() || text.size() > 20)
            return false;
        quint64 v = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return false;
            const quint64 digit = quint64(c - '0');
            // Tests for overflow before it happens. With v at 1844674407370955161, a digit 5 gives
            // exactly ULLONG_MAX and passes; for a 6 the limit drops to 1844674407370955160 and
            // the number is refused.
            if (v > (ULLONG_MAX - digit) / 10)
                return false;
            v = v * 10 + digit;
        }
        value = v;
        return true;
    }

    static bool Unescape(QByteArrayView text, QByteArray& bytes)
    {
        bytes.clear();
        // Decoding never lengthens the text, so this one allocation is enough.
        bytes.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c != '%') {
                bytes.append(c);
                continue;
            }
            // Both digits must lie within the text: a "%4" at the end fails. The second digit is
            // looked at only when the first is valid.
            const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
            if (low < 0)
                return false;
            bytes.append(char(high << 4 | low));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        }
        return true;
    }

    QByteArrayView m_rest;
    bool m_keep;
    bool m_ok = true;
    // Set when the last field is handed out, not when it proves valid; Finished() therefore asks
    // for m_ok as well.
    bool m_done = false;
    QByteArray m_scratch;
};

// The fields of each kind after its batch, in order: the one description
// both the writer and the reader follow (L is Line for reading, const Line
// for writing).
// The entry's number and what tells its file again: the same fields, in
// the same order, in a rename's line and in a made file's.
template <typename F, typename L> void NumberAndFileFields(F& f, L& line)
{
    // A change here alters two kinds of line at once, and lines already in a journal must still
    // fit: the Reader refuses a line with a field too few or too many.
    f.U32(line.number);
    f.U64(line.entry.device);
    f.U64(line.entry.inode);
    f.S64(line.entry.born);
    f.S64(line.entry.size);
    f.S64(line.entry.modified);
    f.Hex(line.entry.head);
}

template <typename F, typename L> void RenameFields(F& f, L& line)
{
    NumberAndFileFields(f, line);
    f.Path(line.entry.from);
    f.Path(line.entry.to);
}

template <typename F, typename L> void CreatedFields(F& f, L& line)
{
    NumberAndFileFields(f, line);
    f.Path(line.entry.to);
    // The Writer always writes this field, while the Reader takes it only when something follows
    // the path, so a line without it still reads and leaves content as it was. This works only for
    // the last field.
    if (f.More())
        f.Hex(line.entry.content);
}

template <typename F, typename L> void OldRenameFields(F& f, L& line)
{
    // This kind has no number, so IsNumbered leaves it out. Its born field is optional in the same
    // way as content in CreatedFields.
    f.U64(line.entry.device);
    f.U64(line.entry.inode);
    f.Path(line.entry.from);
    f.Path(line.entry.to);
    if (f.More())
        f.S64(line.entry.born);
}

template <typename F, typename L> void CompanionFields(F& f, L& line)
{
    f.U32(line.number);
    f.U32(line.companion.tune);
    f.S64(line.companion.size);
    f.Hex(line.companion.hash);
    f.Rewrites(line.companion.rewrites);
    // The list's own two paths travel in entry, while companion.tune holds the number of the
    // tune's entry.
    f.Path(line.entry.from);
    f.Path(line.entry.to);
}

template <typename F, typename L> void SavedFields(F& f, L& line)
{
    f.U32(line.number);
    f.U64(line.saved.device);
    f.U64(line.saved.inode);
    f.S64(line.saved.size);
    f.S64(line.saved.modified);
    f.S64(line.saved.offset);
    f.Path(line.saved.path);
    // Either may be empty, since Bytes accepts an empty field.
    f.Bytes(line.saved.oldBytes);
    f.Bytes(line.saved.newBytes);
}

template <typename F, typename L> void ReplacedFields(F& f, L& line)
{
    f.U32(line.number);
    f.S64(line.saved.size);
    f.Hex(line.saved.oldHash);
    f.S64(line.saved.modified);
    f.Hex(line.saved.newHash);
    f.Path(line.saved.path);
    // Written as bytes and not as a path, so it may be empty, which Path would refuse.
    f.Bytes(line.saved.copy);
}

template <typename F, typename L> void Fields(F& f, L& line)
{
    switch (line.kind) {
    case Kind::Other:
    case Kind::Begin:
    case Kind::End:
    // Nothing follows the batch in these kinds: "end b1" is read, "end b1 x" is refused because
    // Finished() finds a field left.
    case Kind::Undone: break;
    case Kind::Rename: RenameFields(f, line); break;
    case Kind::Restored: f.Ranges(line.ranges); break;
    case Kind::OldRename: OldRenameFields(f, line); break;
    case Kind::Companion: CompanionFields(f, line); break;
    case Kind::Saved: SavedFields(f, line); break;
    case Kind::Replaced: ReplacedFields(f, line); break;
    case Kind::Created: CreatedFields(f, line); break;
    }
}

Kind KindOfWord(QByteArrayView word)
{
    for (const KindWord& w : Words) {
        if (word == w.word)
            return w.kind;
    }
    return Kind::Other;
}

// Splits off the word: the kind, and the fields after it.
Kind SplitWord(QByteArrayView line, QByteArrayView& fields)
{
    const qsizetype space = line.indexOf(' ');
    // Without a space there is no batch, so even a known word counts as Other, and fields stays
    // untouched.
    if (space < 0)
        return Kind::Other;
    fields = line.sliced(space + 1);
    return KindOfWord(line.first(space));
}

}  // namespace

const char* WordOf(Kind kind)
{
    for (const KindWord& w : Words) {
        if (w.kind == kind)
            return w.word;
    }
    return "";
}

// Must name exactly the kinds whose field functions handle line.number, because DecodeHead hands
// out that number for them.
bool IsNumbered(Kind kind)
{
    return kind == Kind::Rename || kind == Kind::Created || kind == Kind::Saved
           || kind == Kind::Replaced || kind == Kind::Companion;
}

// Appends to out, so a block of lines can be built in one string. For batch b1 with ranges 1-3 and
// 7 it adds "restored b1 1-3,7" and a newline. The assertion is gone in release builds, so the
// caller must see to a real kind and a valid batch id.
void Encode(std::string& out, const Line& line)
{
    Q_ASSERT(line.kind != Kind::Other && IsBatchId(line.batch));
    out.append(WordOf(line.kind));
    out.push_back(' ');
    out.append(line.batch.constData(), std::size_t(line.batch.size()));
    Writer writer(out);
    Fields(writer, line);
    out.push_back('\n');
}

QByteArray Encoded(const Line& line)
{
    std::string out;
    Encode(out, line);
    // Drops the newline Encode adds. Decode expects text without it, as a newline would become
    // part of the last field.
    out.pop_back();
    return QByteArray(out.data(), qsizetype(out.size()));
}

Line Decode(QByteArrayView text)
{
    Line line;
    QByteArrayView fields;
    line.kind = SplitWord(text, fields);
    if (line.kind == Kind::Other)
        return line;
    Reader reader(fields, true);
    line.batch = reader.Batch().toByteArray();
    Fields(reader, line);
    // A fresh Line, so that fields read before the failure do not reach the caller.
    if (!reader.Finished())
        return Line();
    return line;
}

// Gives a numbered line's kind, batch and number without keeping its paths and bytes, yet refuses
// what Decode would refuse. The results are set only on success, and batch points into text, so it
// lasts no longer than text does.
bool DecodeHead(QByteArrayView text, Kind& kind, QByteArrayView& batch, quint32& number)
{
    QByteArrayView fields;
    Line line;
    line.kind = SplitWord(text, fields);
    if (!IsNumbered(line.kind))
        return false;
    Reader reader(fields, false);
    const QByteArrayView id = reader.Batch();
    Fields(reader, line);
    if (!reader.Finished())
        return false;
    kind = line.kind;
    batch = id;
    number = line.number;
    return true;
}

// Writes the numbers as runs, sorted first, in as many lines as needed. With 2 ranges per line,
// 7,1,2,2,3,9 becomes "1-3,7" and "9". rangesPerLine should lie between 1 and MaxRanges, since the
// Reader refuses longer lists.
void EncodeRestored(std::string& out, const QByteArray& batch, std::vector<quint32> numbers,
                    int rangesPerLine)
{
    if (numbers.empty())
        return;
    std::sort(numbers.begin(), numbers.end());
    Line line;
    line.kind = Kind::Restored;
    line.batch = batch;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        // "<=" rather than "==" takes duplicates into the run as well as the next number up.
        while (j + 1 < numbers.size() && numbers[j + 1] <= numbers[j] + 1)
            ++j;
        line.ranges.emplace_back(numbers[i], numbers[j]);
        if (int(line.ranges.size()) == rangesPerLine) {
            Encode(out, line);
            line.ranges.clear();
        }
        i = j + 1;
    }
    // The last line is usually not full and has not been written in the loop; the check avoids a
    // line with no ranges, which could not be read back.
    if (!line.ranges.empty())
        Encode(out, line);
}

}  // namespace journal

}  // namespace chiplore
