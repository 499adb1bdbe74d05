#pragma once

#include "ChunkedArray.h"
#include "IndexIterator.h"

#include <QtGlobal>

#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

// The ascending stream offsets of an index in about four bytes an entry instead of eight:
// entries go in blocks of BlockSize, each block keeps its first offset whole and every
// entry its distance from it. An entry farther than 4 GiB from its block's first one (a
// block that spans gigabytes of lines that are not events) is kept whole beside them. The
// distances are kept in chunks (ChunkedArray): growing never copies the index.
//
// It reads like a vector of qint64 that only grows or shrinks at its end and loses entries
// at its start: a random-access iterator of values, so that the standard searches work on it.
//
// Threads: none of its own; its holder guards it like a vector.
class PackedOffsets
{
public:
    static constexpr size_t BlockSize = 256;

    using const_iterator = IndexIterator<PackedOffsets, qint64, qint64>;
    using iterator = const_iterator;

    size_t size() const
    {
        return m_deltas.size();
    }
    bool empty() const
    {
        return m_deltas.empty();
    }
    qint64 operator[](size_t i) const
    {
        const quint32 delta = m_deltas[i];
        return delta == Far ? m_far.at(i) : m_bases[i / BlockSize] + qint64(delta);
    }
    qint64 back() const
    {
        return (*this)[size() - 1];
    }
    const_iterator begin() const
    {
        return const_iterator(this, 0);
    }
    const_iterator end() const
    {
        return const_iterator(this, size());
    }

    void push_back(qint64 offset)
    {
        const size_t i = m_deltas.size();
        if (i % BlockSize == 0) {
            m_bases.push_back(offset);
        }
        const qint64 delta = offset - m_bases.back();
        if (delta >= 0 && delta < qint64(Far)) {
            m_deltas.push_back(quint32(delta));
        } else {
            m_deltas.push_back(Far);
            m_far[i] = offset;
        }
    }
    // Only at the end.
    template<typename Input>
    void insert(const_iterator at, Input first, Input last)
    {
        Q_ASSERT(at == end());
        Q_UNUSED(at);
        for (; first != last; ++first) {
            push_back(*first);
        }
    }
    void pop_back()
    {
        const size_t i = m_deltas.size() - 1;
        if (m_deltas[i] == Far) {
            m_far.erase(i);
        }
        m_deltas.pop_back();
        if (i % BlockSize == 0) {
            m_bases.pop_back();
        }
    }
    // Only from the start: the entries before last go.
    void erase(const_iterator first, const_iterator last);
    void clear()
    {
        m_bases.clear();
        m_deltas.clear();
        m_far.clear();
    }
    void reserve(size_t count)
    {
        m_bases.reserve((count + BlockSize - 1) / BlockSize);
    }
    size_t capacity() const
    {
        return m_deltas.capacity();
    }
    void shrink_to_fit()
    {
        m_deltas.shrink_to_fit();
        m_bases.shrink_to_fit();
    }

private:
    static constexpr quint32 Far = 0xffffffffu; // the entry is in m_far

    std::vector<qint64> m_bases; // the first offset of every block
    ChunkedArray<quint32> m_deltas; // every entry's distance from its block's first offset
    std::map<size_t, qint64> m_far; // entries too far from their block's first offset, by index
};
