/*
 * Keeps one folded UTF-8 key per list row in a single block and answers which rows hold a typed
 * text by a byte search in that block. Row text and typed text both pass through FoldForFilter, so
 * they meet in one form. The offsets, lengths and found rows are indexed by list row, so each
 * change to the list has to be reported before the next search; a report that doesn't fit the keys
 * held leads to a full rebuild. The found rows stay in ascending order throughout, which the
 * updates in place rely on.
 */
#include "filelist/rowfilter.h"

#include "common/paths.h"
#include "filelist/filelist.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <functional>

namespace chiplore {

namespace {

// Rows below this are searched on this thread alone: starting threads
// costs more than it saves.
constexpr int ParallelRows = 50000;

// Runs work(first, last) over [0, count) in as many parts as there are
// threads, and waits for all of them.
void RunInParts(int count, int threads,
                const std::function<void(int part, int first, int last)>& work, int& parts)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int available = threads < 0 ? pool->maxThreadCount() : threads;
    // A thread count of 0 ends up as one part here, like a short list. The cap of 16 must match
    // the number of result slots in Search.
    parts = count < ParallelRows ? 1 : std::max(1, std::min(available, 16));
    if (parts == 1) {
        work(0, 0, count);
        return;
    }
    QSemaphore done;
    // Rounded up so that the parts cover every row: 50001 rows in 4 parts give 12501 each, and the
    // last part takes the 12498 left from 37503 on.
    const int size = (count + parts - 1) / parts;
    for (int part = 1; part < parts; ++part) {
        const int first = std::min(count, part * size);
        const int last = std::min(count, first + size);
        // work and done are captured by reference, so this function must not return before each
        // pool part has released the semaphore.
        pool->start([&work, &done, part, first, last] {
            work(part, first, last);
            done.release();
        });
    }
    work(0, 0, std::min(count, size));
    done.acquire(parts - 1);
}

// ORs all code units together, so one unit of 0x80 or above shows in the result. An empty text
// counts as ASCII.
bool IsAscii(const QString& text)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    char16_t high = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        high |= chars[i];
    return high < 0x80;
}

}  // namespace

QString FoldForFilter(const QString& text)
{
    // For ASCII, normalization changes nothing and case folding equals lower case, so the short
    // way gives the same text.
    if (IsAscii(text))
        return text.toLower();
    // Normalization comes first: it turns half-width katakana into the full-width forms that the
    // kana step below maps hiragana to.
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    // Qt folds one character to one: the sharp s, which folds to two, is
    // done here.
    folded.replace(QChar(0xDF), QLatin1String("ss"));
    for (QChar& ch : folded) {
        const char16_t code = ch.unicode();
        // Hiragana ぁ to ゖ and the two iteration marks ゝ ゞ have their
        // katakana 0x60 above.
        if ((code >= 0x3041 && code <= 0x3096) || code == 0x309D || code == 0x309E)
            ch = QChar(char16_t(code + 0x60));
    }
    return folded;
}

RowFilter::RowFilter(const FileList& list) : m_list(list) {}

QByteArray RowFilter::KeyOf(int row) const
{
    const std::array<QString, RowTags::TextCount> texts = m_list.TagsAt(row).texts();
    // The name as the list shows it.
    QString joined = m_list.ShownName(m_list.PathAt(row));
    // The line breaks keep a typed word from matching across the end of one text and the start of
    // the next.
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        joined += QLatin1Char('\n');
        joined += text;
    }
    return FoldForFilter(joined).toUtf8();
}

void RowFilter::AppendKeys(int first, int last)
{
    // Both ends are inclusive, so Rebuild on an empty list passes 0 and -1 and gets a count of 0.
    const int count = last - first + 1;
    if (count <= 0)
        return;
    std::vector<QByteArray> keys(static_cast<std::size_t>(count));
    int parts = 1;
    // Each part fills only its own slots of the presized vector, so no lock is needed. The keys
    // are joined afterwards on this thread, in row order.
    RunInParts(
        count, m_threads,
        [&](int, int from, int to) {
            for (int i = from; i < to; ++i)
                keys[std::size_t(i)] = KeyOf(first + i);
        },
        parts);
    qsizetype total = 0;
    for (const QByteArray& key : keys)
        total += key.size();
    m_keys.reserve(m_keys.size() + total);
    m_at.reserve(m_at.size() + std::size_t(count));
    m_length.reserve(m_length.size() + std::size_t(count));
    for (const QByteArray& key : keys) {
        // The offset is the block's size before the key is appended.
        m_at.push_back(quint32(m_keys.size()));
        m_length.push_back(quint32(key.size()));
        m_keys.append(key);
    }
}

bool RowFilter::KeyHas(std::size_t row, const QByteArray& needle) const
{
    const std::size_t length = m_length[row];
    if (std::size_t(needle.size()) > length)
        return false;
    // The search is bounded by the row's own length, so a match can't run on into the key stored
    // next to it.
    return ::memmem(m_keys.constData() + m_at[row], length, needle.constData(),
                    std::size_t(needle.size()))
           != nullptr;
}

bool RowFilter::Matches(int row) const
{
    if (m_needle.isEmpty())
        return true;
    return row >= 0 && std::size_t(row) < m_at.size() && KeyHas(std::size_t(row), m_needle);
}

void RowFilter::SetText(const QString& text)
{
    const QByteArray needle = FoldForFilter(text).toUtf8();
    m_text = text;
    // Texts are compared in folded form: going from "mega" to "MEGA" changes the stored text but
    // starts no search.
    if (needle == m_needle && !(needle.isEmpty() && m_rows.size() != m_at.size()))
        return;
    // A row holding the new text also holds the old one if the new contains it, as with "meg" and
    // then "mega" or "omega". Going back to "me" searches all rows.
    const bool narrow = !m_needle.isEmpty() && needle.contains(m_needle);
    m_needle = needle;
    if (m_at.size() != std::size_t(m_list.Count()))
        Rebuild();
    else
        Search(narrow);
}

void RowFilter::Search(bool narrow)
{
    if (m_needle.isEmpty()) {
        m_rows.resize(m_at.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i] = int(i);
        return;
    }
    const std::vector<int> candidates = narrow ? m_rows : std::vector<int>();
    const int count = narrow ? int(candidates.size()) : int(m_at.size());
    std::vector<std::vector<int>> found(16);
    int parts = 1;
    RunInParts(
        count, m_threads,
        [&](int part, int from, int to) {
            std::vector<int>& rows = found[std::size_t(part)];
            for (int i = from; i < to; ++i) {
                const int row = narrow ? candidates[std::size_t(i)] : i;
                if (KeyHas(std::size_t(row), m_needle))
                    rows.push_back(row);
            }
        },
        parts);
    m_rows.clear();
    // Joining by part number, not by the order in which the threads ended, keeps the rows
    // ascending.
    for (int part = 0; part < parts; ++part)
        m_rows.insert(m_rows.end(), found[std::size_t(part)].begin(),
                      found[std::size_t(part)].end());
}

void RowFilter::Rebuild()
{
    m_keys.clear();
    m_at.clear();
    m_length.clear();
    m_unused = 0;
    AppendKeys(0, m_list.Count() - 1);
    Search(false);
}

void RowFilter::Clear()
{
    // Swapping with empty temporaries gives the memory back, where clearing a vector would keep
    // its capacity. The text looked for stays set.
    QByteArray().swap(m_keys);
    std::vector<quint32>().swap(m_at);
    std::vector<quint32>().swap(m_length);
    std::vector<int>().swap(m_rows);
    m_unused = 0;
}

void RowFilter::RowsAppended(int first, int last)
{
    // New rows must follow directly on the rows that have keys; otherwise the offsets would belong
    // to other rows.
    if (std::size_t(first) != m_at.size()) {
        Rebuild();
        return;
    }
    AppendKeys(first, last);
    for (int row = first; row <= last; ++row) {
        if (m_needle.isEmpty() || KeyHas(std::size_t(row), m_needle))
            m_rows.push_back(row);
    }
}

void RowFilter::RowsRemoved(int first, int last)
{
    const std::size_t from = std::size_t(first);
    const std::size_t to = std::size_t(last) + 1;
    if (to > m_at.size() || from >= to) {
        Rebuild();
        return;
    }
    // The lengths are added up before they are erased below.
    for (std::size_t i = from; i < to; ++i)
        m_unused += m_length[i];
    m_at.erase(m_at.begin() + qsizetype(from), m_at.begin() + qsizetype(to));
    m_length.erase(m_length.begin() + qsizetype(from), m_length.begin() + qsizetype(to));
    // Found rows behind the gap move up: with 3 to 5 removed, found rows 1, 4 and 7 become 1 and
    // 4, the latter being the old 7.
    const int removed = last - first + 1;
    std::vector<int> kept;
    kept.reserve(m_rows.size());
    for (int row : m_rows) {
        if (row < first)
            kept.push_back(row);
        else if (row > last)
            kept.push_back(row - removed);
    }
    m_rows = std::move(kept);
    Compact();
}

void RowFilter::RowsChanged(int first, int last)
{
    if (std::size_t(last) >= m_at.size()) {
        Rebuild();
        return;
    }
    for (int row = first; row <= last; ++row) {
        const QByteArray key = KeyOf(row);
        m_unused += m_length[std::size_t(row)];
        // The new key goes to the end of the block and the old bytes stay behind unused, so no
        // other row's offset moves.
        m_at[std::size_t(row)] = quint32(m_keys.size());
        m_length[std::size_t(row)] = quint32(key.size());
        m_keys.append(key);
    }
    // The rows found outside the change stay; those inside are judged anew.
    auto begin = std::lower_bound(m_rows.begin(), m_rows.end(), first);
    auto end = std::upper_bound(begin, m_rows.end(), last);
    std::vector<int> inside;
    for (int row = first; row <= last; ++row) {
        if (m_needle.isEmpty() || KeyHas(std::size_t(row), m_needle))
            inside.push_back(row);
    }
    const auto at = m_rows.erase(begin, end);
    // Inserted where the old ones were erased, so the order holds: found rows 1, 3, 9 with 3 to 5
    // changed and now 4 and 5 matching become 1, 4, 5, 9.
    m_rows.insert(at, inside.begin(), inside.end());
    Compact();
}

void RowFilter::Compact()
{
    // Bytes no row uses go once they are as many as those in use.
    if (m_unused < 4096 || m_unused * 2 < std::size_t(m_keys.size()))
        return;
    QByteArray keys;
    keys.reserve(m_keys.size() - qsizetype(m_unused));
    for (std::size_t i = 0; i < m_at.size(); ++i) {
        const quint32 at = quint32(keys.size());
        // Copied from the old offset before that is overwritten. The new block is in row order
        // again.
        keys.append(m_keys.constData() + m_at[i], qsizetype(m_length[i]));
        m_at[i] = at;
    }
    m_keys = std::move(keys);
    m_unused = 0;
}

}  // namespace chiplore
