#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace chiplore {

// The rows of a list by their paths, for telling at once whether a path is
// listed. An entry holds no path: it names the slot of the row's storage
// where the row sits, and the path's hash. The rows' owner keeps the
// entries in step with the rows: an entry comes with each row, goes with
// it, and follows it when it moves to another slot; a look-up compares the
// path of the row in the slot, so an entry can only ever lead to a row
// that is there. Eight bytes an entry, in one table probed in line, made
// for the count it is to hold (not a power of two of entries).
class RowIndex {
public:
    static quint32 HashOf(QByteArrayView path)
    {
        const size_t hash = qHash(path, QHashSeed::globalSeed());
        return quint32(hash) ^ quint32(quint64(hash) >> 32);
    }

    std::size_t size() const { return m_count; }

    // Room for count entries in all without the table growing.
    void Reserve(std::size_t count)
    {
        if (count <= MaxLoad(m_entries.size()))
            return;
        std::size_t capacity = std::max<std::size_t>(16, count + count / 7 + 1);
        while (count > MaxLoad(capacity))
            ++capacity;
        Rehash(capacity);
    }

    void Clear()
    {
        m_entries.clear();
        m_count = 0;
    }

    // Whether an entry of this hash names a slot for which same(slot)
    // answers true.
    template <typename Same> bool Find(quint32 hash, const Same& same) const
    {
        if (m_entries.empty())
            return false;
        for (std::size_t i = Home(hash);; i = Next(i)) {
            const Entry& entry = m_entries[i];
            if (entry.slot == Empty)
                return false;
            if (entry.hash == hash && same(std::size_t(entry.slot)))
                return true;
        }
    }

    void Insert(quint32 hash, std::size_t slot)
    {
        Q_ASSERT(slot < Empty);
        if (m_count + 1 > MaxLoad(m_entries.size()))
            Rehash(m_entries.empty() ? 16 : 2 * m_entries.size());
        Place({quint32(slot), hash});
        ++m_count;
    }

    // The entry of the row in slot (whose path has this hash) goes; false
    // when there is none.
    bool Remove(quint32 hash, std::size_t slot)
    {
        const std::size_t at = Position(hash, slot);
        if (at == NotFound)
            return false;
        // The entries after it in its run move back over the hole, so that
        // a look-up never stops short of one (no markers of removed entries).
        std::size_t hole = at;
        for (std::size_t i = Next(hole); m_entries[i].slot != Empty; i = Next(i)) {
            const std::size_t home = Home(m_entries[i].hash);
            // Whether home lies cyclically in (hole, i]: then the entry is
            // found from its home without passing the hole.
            const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!stays) {
                m_entries[hole] = m_entries[i];
                hole = i;
            }
        }
        m_entries[hole] = Entry{};
        --m_count;
        return true;
    }

    // The row whose path has this hash moved from one slot to another.
    bool Move(quint32 hash, std::size_t from, std::size_t to)
    {
        Q_ASSERT(to < Empty);
        const std::size_t at = Position(hash, from);
        if (at == NotFound)
            return false;
        m_entries[at].slot = quint32(to);
        return true;
    }

private:
    struct Entry {
        quint32 slot = Empty;
        quint32 hash = 0;
    };
    static constexpr quint32 Empty = 0xffffffffu;
    static constexpr std::size_t NotFound = ~std::size_t(0);

    // At most seven eighths full: runs stay short.
    static std::size_t MaxLoad(std::size_t capacity) { return capacity - capacity / 8; }

    // Where an entry's run starts: the hash scaled to the table.
    std::size_t Home(quint32 hash) const
    {
        return std::size_t((quint64(hash) * m_entries.size()) >> 32);
    }
    std::size_t Next(std::size_t i) const { return i + 1 == m_entries.size() ? 0 : i + 1; }

    std::size_t Position(quint32 hash, std::size_t slot) const
    {
        if (m_entries.empty())
            return NotFound;
        for (std::size_t i = Home(hash);; i = Next(i)) {
            const Entry& entry = m_entries[i];
            if (entry.slot == Empty)
                return NotFound;
            if (entry.hash == hash && entry.slot == slot)
                return i;
        }
    }

    void Place(Entry entry)
    {
        std::size_t i = Home(entry.hash);
        while (m_entries[i].slot != Empty)
            i = Next(i);
        m_entries[i] = entry;
    }

    void Rehash(std::size_t capacity)
    {
        std::vector<Entry> old(capacity);
        old.swap(m_entries);
        for (const Entry& entry : old) {
            if (entry.slot != Empty)
                Place(entry);
        }
    }

    std::vector<Entry> m_entries;
    std::size_t m_count = 0;
};

}  // namespace chiplore
