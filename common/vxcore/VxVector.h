#pragma once

#include <cassert>
#include <new>
#include <utility>
#include <vector>

namespace VxCore {

// Growable array of elements stored by value. Capacity is tracked as the
// callers expect it (an append to a full array grows it by one slot);
// storage is a std::vector, so elements are moved properly, not byte-copied.
template <typename T>
class CVector {
public:
    CVector() = default;
    CVector(const CVector& other) : m_items(other.m_items), m_capacity(other.m_capacity) {}
    CVector(CVector&& other) noexcept
        : m_items(std::move(other.m_items)), m_capacity(other.m_capacity) {
        other.m_items.clear();
        other.m_capacity = 0;
    }
    virtual ~CVector() = default;

    CVector& operator=(const CVector& other) {
        if (this == &other) return *this;
        if (static_cast<int>(other.m_items.size()) > m_capacity) m_capacity = other.m_capacity;
        m_items = other.m_items;
        return *this;
    }
    CVector& operator=(CVector&& other) noexcept {
        if (this != &other) {
            m_items = std::move(other.m_items);
            m_capacity = other.m_capacity;
            other.m_items.clear();
            other.m_capacity = 0;
        }
        return *this;
    }

    int GetCount() const { return static_cast<int>(m_items.size()); }
    int GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_items.empty(); }

    T& operator[](int i) { assert(i >= 0 && i < GetCount()); return m_items[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { assert(i >= 0 && i < GetCount()); return m_items[static_cast<size_t>(i)]; }
    T& GetAt(int i) { return (*this)[i]; }
    const T& GetAt(int i) const { return (*this)[i]; }

    // Appends a copy; returns the new count.
    int Add(const T& item) {
        if (GetCount() == m_capacity) m_capacity = GetCount() + 1;
        m_items.push_back(item);
        return GetCount();
    }
    int Add(T&& item) {
        if (GetCount() == m_capacity) m_capacity = GetCount() + 1;
        m_items.push_back(std::move(item));
        return GetCount();
    }

    // Destroys every element and leaves room for `capacity` elements.
    void RemoveAll(int capacity = 0) {
        std::vector<T>().swap(m_items);
        m_capacity = capacity > 0 ? capacity : 0;
        m_items.reserve(static_cast<size_t>(m_capacity));
    }

    void Reserve(int n) {
        if (n > m_capacity) {
            m_capacity = n;
            m_items.reserve(static_cast<size_t>(n));
        }
    }

    // Destroys the elements [first, last) and closes the gap.
    void RemoveRange(int first, int last) {
        if (first < 0) first = 0;
        if (last > GetCount()) last = GetCount();
        if (first >= last) return;
        m_items.erase(m_items.begin() + first, m_items.begin() + last);
    }
    void RemoveAt(int i) { RemoveRange(i, i + 1); }

    // Copy-constructs `count` elements of `source` into raw storage.
    static void CopyConstruct(T* target, const T* source, int count) {
        for (int i = 0; i < count; ++i) new (target + i) T(source[i]);
    }

    typename std::vector<T>::iterator begin() { return m_items.begin(); }
    typename std::vector<T>::iterator end() { return m_items.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<T> m_items;
    int m_capacity = 0;
};

} // namespace VxCore
