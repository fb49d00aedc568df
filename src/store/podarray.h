// A growable array of plain values kept with malloc and realloc, for the cached columns.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Unlike std::vector it grows and shrinks with realloc: a large block (which the C library
// maps page by page) changes size by remapping its pages instead of copying them, so that
// trimming a column of a million rows to its size after the read costs almost nothing.
template<class T>
class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray &other) { assign(other); }
    PodArray(PodArray &&other) noexcept { take(other); }
    PodArray &operator=(const PodArray &other)
    {
        if (this != &other) {
            m_size = 0;
            assign(other);
        }
        return *this;
    }
    PodArray &operator=(PodArray &&other) noexcept
    {
        if (this != &other) {
            std::free(m_data);
            take(other);
        }
        return *this;
    }
    ~PodArray() { std::free(m_data); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }

    void reserve(size_t n)
    {
        if (n > m_capacity)
            resizeBlock(n);
    }
    void shrink_to_fit()
    {
        if (m_capacity > m_size)
            resizeBlock(m_size);
    }
    void push_back(T value)
    {
        if (m_size == m_capacity)
            grow(1);
        m_data[m_size++] = value;
    }
    void append(const T *values, size_t n)
    {
        if (m_size + n > m_capacity)
            grow(n);
        if (n)
            std::memcpy(m_data + m_size, values, n * sizeof(T));
        m_size += n;
    }
    void insert(size_t at, T value)
    {
        if (m_size == m_capacity)
            grow(1);
        std::memmove(m_data + at + 1, m_data + at, (m_size - at) * sizeof(T));
        m_data[at] = value;
        ++m_size;
    }
    void erase(size_t at)
    {
        std::memmove(m_data + at, m_data + at + 1, (m_size - at - 1) * sizeof(T));
        --m_size;
    }

private:
    // Doubling, as a vector grows; callers that add single rows to a long list reserve
    // smaller steps themselves.
    void grow(size_t more)
    {
        size_t n = m_capacity ? m_capacity * 2 : 16;
        if (n < m_size + more)
            n = m_size + more;
        resizeBlock(n);
    }
    void resizeBlock(size_t n)
    {
        if (n == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        void *p = std::realloc(m_data, n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<T *>(p);
        m_capacity = n;
    }
    void assign(const PodArray &other)
    {
        // A copy holds what it copies and no more.
        reserve(other.m_size);
        if (other.m_size)
            std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
        m_size = other.m_size;
    }
    void take(PodArray &other)
    {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
