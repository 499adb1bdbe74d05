/*
 * Gives a container that is read only by position a random-access iterator, so standard searches
 * such as std::lower_bound can run on it. Each iterator stores a container pointer and a position.
 * Moving changes only the position, and dereferencing reads container[position] on demand, giving
 * back whatever Reference type that returns.
 */
#pragma once

#include <cstddef>
#include <iterator>

// A random-access iterator over a container read by position (container[i] gives a
// Reference), for the standard searches on the index's own containers. It holds the
// container and a position only: valid while the container lives and keeps that position.
template<typename Container, typename Value, typename Reference>
class IndexIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value *;
    using reference = Reference;

    // A default iterator has no container: it can be compared or assigned, but not dereferenced.
    IndexIterator() = default;
    IndexIterator(const Container *container, size_t index)
        : m_container(container)
        , m_index(index)
    {
    }
    Reference operator*() const
    {
        return (*m_container)[m_index];
    }
    Reference operator[](difference_type n) const
    {
        // Signed arithmetic lets n be negative: at position 5, it[-2] reads element 3.
        return (*m_container)[size_t(difference_type(m_index) + n)];
    }
    IndexIterator &operator++()
    {
        ++m_index;
        return *this;
    }
    IndexIterator operator++(int)
    {
        // The copy is taken before the step, so the caller gets the old position (4 while the
        // iterator moves to 5).
        IndexIterator before = *this;
        ++m_index;
        return before;
    }
    IndexIterator &operator--()
    {
        --m_index;
        return *this;
    }
    IndexIterator operator--(int)
    {
        IndexIterator before = *this;
        --m_index;
        return before;
    }
    IndexIterator &operator+=(difference_type n)
    {
        // The position goes through ptrdiff_t, so a negative n moves back: position 7 with n = -3
        // gives 4.
        m_index = size_t(difference_type(m_index) + n);
        return *this;
    }
    IndexIterator &operator-=(difference_type n)
    {
        // Reuses += with the negated step, so both directions share one conversion.
        return *this += -n;
    }
    friend IndexIterator operator+(IndexIterator it, difference_type n)
    {
        return it += n;
    }
    friend IndexIterator operator+(difference_type n, IndexIterator it)
    {
        return it += n;
    }
    friend IndexIterator operator-(IndexIterator it, difference_type n)
    {
        return it -= n;
    }
    friend difference_type operator-(const IndexIterator &a, const IndexIterator &b)
    {
        // Only positions take part here and in the comparisons below; the container pointers are
        // never compared.
        return difference_type(a.m_index) - difference_type(b.m_index);
    }
    friend bool operator==(const IndexIterator &a, const IndexIterator &b)
    {
        return a.m_index == b.m_index;
    }
    friend bool operator!=(const IndexIterator &a, const IndexIterator &b)
    {
        return a.m_index != b.m_index;
    }
    friend bool operator<(const IndexIterator &a, const IndexIterator &b)
    {
        return a.m_index < b.m_index;
    }
    friend bool operator>(const IndexIterator &a, const IndexIterator &b)
    {
        return a.m_index > b.m_index;
    }
    friend bool operator<=(const IndexIterator &a, const IndexIterator &b)
    {
        return a.m_index <= b.m_index;
    }
    friend bool operator>=(const IndexIterator &a, const IndexIterator &b)
    {
        return a.m_index >= b.m_index;
    }
    size_t index() const
    {
        return m_index;
    }

private:
    const Container *m_container = nullptr;
    size_t m_index = 0;
};
