#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace chiplore {

class FileList;

// The text the filter compares: NFKC, letter case folded, hiragana as
// katakana, so that "ﾛｯｸﾏﾝ", "ろっくまん" and "ロックマン" are one text.
QString FoldForFilter(const QString& text);

// The list's filter: which rows hold a typed text in their file name,
// title, artist, copyright, ripper or track titles, the width and kana
// forms of Japanese and letter case aside.
//
// Each row's texts are folded once, into one block of UTF-8 with an offset
// and a length a row, and kept in step with the list as it grows, shrinks,
// is sorted or changes; a text typed is then found by a plain byte search,
// on several threads for a long list. Typing on narrows the rows found
// before instead of searching all of them again.
class RowFilter {
public:
    explicit RowFilter(const FileList& list);

    // Sets the text to look for; an empty one shows every row.
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    bool IsActive() const { return !m_needle.isEmpty(); }

    // The rows that hold the text, in list order (every row when there is
    // no text).
    const std::vector<int>& Rows() const { return m_rows; }
    // Whether a row holds the text.
    bool Matches(int row) const;

    // What the list did: rows appended at its end, rows removed, rows
    // changed in place, everything anew (a sort, a reset). Each keeps the
    // keys and the rows found in step.
    void RowsAppended(int first, int last);
    void RowsRemoved(int first, int last);
    void RowsChanged(int first, int last);
    void Rebuild();
    // Forgets every key, until the next Rebuild (what a hidden filter keeps).
    void Clear();

    // The pool threads a long search or build uses (0: this thread alone).
    void SetThreads(int threads) { m_threads = threads; }

private:
    QByteArray KeyOf(int row) const;
    void AppendKeys(int first, int last);
    bool KeyHas(std::size_t row, const QByteArray& needle) const;
    // Searches all rows, or only those found for a shorter text.
    void Search(bool narrow);
    void Compact();

    const FileList& m_list;
    QString m_text;
    QByteArray m_needle;  // the folded text, UTF-8
    std::vector<int> m_rows;
    // One block of every row's folded texts; a row's are at m_at[row],
    // m_length[row] bytes long. Rows changed or removed leave bytes no row
    // uses, which a compaction gives back.
    QByteArray m_keys;
    std::vector<quint32> m_at;
    std::vector<quint32> m_length;
    std::size_t m_unused = 0;
    int m_threads = -1;  // -1: the pool's own count
};

}  // namespace chiplore
