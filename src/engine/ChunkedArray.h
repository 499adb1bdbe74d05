#pragma once

#include "IndexIterator.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// An array of plain values kept in chunks of a fixed size: it grows without moving what it
// holds (no copy, and no spare room beyond one chunk, where a vector that doubles holds
// twice its size at the moment it grows: hundreds of megabytes for an index of 100 million
// events). Grows and shrinks at its end, loses entries at its start.
//
// Threads: none of its own; its holder guards it like a vector.
template<typename T>
class ChunkedArray
{
public:
    static constexpr size_t ChunkBits = 16;
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits; // entries in a chunk

    // A random-access iterator of values, for the standard algorithms.
    using const_iterator = IndexIterator<ChunkedArray, T, const T &>;
    using iterator = const_iterator;

    size_t size() const
    {
        return m_size;
    }
    bool empty() const
    {
        return m_size == 0;
    }
    const T &operator[](size_t i) const
    {
        return m_chunks[i >> ChunkBits][i & (ChunkSize - 1)];
    }
    T &operator[](size_t i)
    {
        return m_chunks[i >> ChunkBits][i & (ChunkSize - 1)];
    }
    const T &back() const
    {
        return (*this)[m_size - 1];
    }
    const_iterator begin() const
    {
        return const_iterator(this, 0);
    }
    const_iterator end() const
    {
        return const_iterator(this, m_size);
    }

    void push_back(const T &value)
    {
        if (m_size == m_chunks.size() * ChunkSize) {
            m_chunks.push_back(std::make_unique<T[]>(ChunkSize));
        }
        (*this)[m_size++] = value;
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
        --m_size;
        dropSpareChunks();
    }
    void resize(size_t size, const T &value = T())
    {
        while (m_size < size) {
            push_back(value);
        }
        m_size = size;
        dropSpareChunks();
    }
    // Only from the start: the entries before last go.
    void erase(const_iterator first, const_iterator last)
    {
        Q_ASSERT(first == begin());
        Q_UNUSED(first);
        const size_t dropped = last.index();
        if (dropped == 0) {
            return;
        }
        ChunkedArray rest;
        for (size_t i = dropped; i < m_size; ++i) {
            rest.push_back((*this)[i]);
        }
        *this = std::move(rest);
    }
    void clear()
    {
        m_chunks.clear();
        m_size = 0;
    }
    // Growing needs no room made ahead: for code written for a vector.
    void reserve(size_t)
    {
    }
    size_t capacity() const
    {
        return m_chunks.size() * ChunkSize;
    }
    void shrink_to_fit()
    {
        m_chunks.resize((m_size + ChunkSize - 1) / ChunkSize);
    }
    // Calls visit(begin, end) for the runs of contiguous entries that make [from, to).
    template<typename Visit>
    void forRuns(size_t from, size_t to, Visit visit) const
    {
        while (from < to) {
            const size_t chunkEnd = std::min(to, (from | (ChunkSize - 1)) + 1);
            const T *run = &(*this)[from];
            visit(run, run + (chunkEnd - from));
            from = chunkEnd;
        }
    }

private:
    // A chunk emptied by a shrink goes, but for one kept for the next growth.
    void dropSpareChunks()
    {
        const size_t needed = (m_size + ChunkSize - 1) / ChunkSize;
        if (m_chunks.size() > needed + 1) {
            m_chunks.resize(needed + 1);
        }
    }

    std::vector<std::unique_ptr<T[]>> m_chunks;
    size_t m_size = 0;
};
