#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace chiplore {

// A sequence with a movable gap: inserting or erasing next to the place of
// the previous change is cheap, wherever that is. The file list shrinks row
// by row from the front while a batch renames and from the back while
// selected rows are removed; both cost time in proportion to the rows
// touched, not to the length of the list.
template <typename T> class GapVector {
public:
    std::size_t size() const { return m_items.size() - gapSize(); }
    bool empty() const { return size() == 0; }

    T& operator[](std::size_t i) { return m_items[slot(i)]; }
    const T& operator[](std::size_t i) const { return m_items[slot(i)]; }

    // Each item sits in a slot of the storage until it moves to another:
    // growing the storage keeps every slot. The calls that move items tell
    // moved(item, from, to) of each, once it is in its new slot, so that an
    // index of the items by slot can follow them.
    std::size_t slotOf(std::size_t i) const { return slot(i); }
    const T& atSlot(std::size_t s) const { return m_items[s]; }
    std::size_t slotCount() const { return m_items.size(); }
    struct NoMoves {
        void operator()(const T&, std::size_t, std::size_t) const {}
    };

    template <typename Moved = NoMoves> void push_back(T value, const Moved& moved = {})
    {
        moveGapTo(size(), moved);
        if (gapSize() == 0) {
            m_items.push_back(std::move(value));
            m_gapBegin = m_gapEnd = m_items.size();
            return;
        }
        m_items[m_gapBegin++] = std::move(value);
    }

    // Erases count items from position first.
    template <typename Moved = NoMoves>
    void erase(std::size_t first, std::size_t count, const Moved& moved = {})
    {
        moveGapTo(first + count, moved);
        for (std::size_t i = 0; i < count; ++i)
            m_items[--m_gapBegin] = T();
        if (m_gapBegin == 0 && m_gapEnd == m_items.size())
            clear();
    }

    void clear()
    {
        m_items.clear();
        m_gapBegin = m_gapEnd = 0;
    }

    void reserve(std::size_t n) { m_items.reserve(n); }

    // Makes room for count more push_back() calls at once: exactly that much
    // when the storage must grow for them anyway (one large batch takes no
    // more than it needs), and at least half as much again as it holds, so
    // that many small batches still grow it geometrically.
    void reserveFor(std::size_t count)
    {
        const std::size_t gap = gapSize();
        const std::size_t needed = m_items.size() + (count > gap ? count - gap : 0);
        if (needed <= m_items.capacity())
            return;
        std::size_t target = needed;
        if (count <= m_items.capacity())
            target = std::max(needed, m_items.capacity() + m_items.capacity() / 2);
        m_items.reserve(target);
    }

private:
    std::size_t gapSize() const { return m_gapEnd - m_gapBegin; }
    std::size_t slot(std::size_t i) const { return i < m_gapBegin ? i : i + gapSize(); }

    template <typename Moved> void moveGapTo(std::size_t position, const Moved& moved)
    {
        if (gapSize() == 0) {
            m_gapBegin = m_gapEnd = position;
            return;
        }
        while (m_gapBegin > position) {
            --m_gapEnd;
            --m_gapBegin;
            m_items[m_gapEnd] = std::move(m_items[m_gapBegin]);
            moved(m_items[m_gapEnd], m_gapBegin, m_gapEnd);
        }
        while (m_gapBegin < position) {
            m_items[m_gapBegin] = std::move(m_items[m_gapEnd]);
            moved(m_items[m_gapBegin], m_gapEnd, m_gapBegin);
            ++m_gapBegin;
            ++m_gapEnd;
        }
    }

    std::vector<T> m_items;
    std::size_t m_gapBegin = 0;
    std::size_t m_gapEnd = 0;
};

}  // namespace chiplore
