// An owning list of element pointers that grows by half its capacity when full.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

#include "zqx_impl.h"

// Keeps pointers in a plain array, owns what they point to, and destroys the elements before the
// array. The element trait picks the release: zqxDestroy in general, free() for char, so char
// elements must come from malloc. Elements are only added at the end, and growing swaps in a
// larger array.
template <typename T>
struct GrowableBufferElement {
    static void destroy(T* element) { zqxDestroy(element); }
};
template <>
struct GrowableBufferElement<char> {
    static void destroy(char* element) { std::free(element); }
};

template <typename T>
class GrowableBuffer {
public:
    // The floor of 2 keeps growth working: 2 * 3 / 2 is 3, but 1 * 3 / 2 would stay 1.
    explicit GrowableBuffer(int capacity) : capacity_(capacity < 2 ? 2 : capacity) {
        items_ = new T*[static_cast<size_t>(capacity_)]();
    }
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;
    ~GrowableBuffer() {
        for (int i = 0; i < count_; ++i) {
            // Null elements can be appended and are counted, so they are skipped here.
            if (items_[i] != nullptr) GrowableBufferElement<T>::destroy(items_[i]);
        }
        delete[] items_;
    }

    // Takes ownership of the element, also when growing fails (then it is destroyed).
    void appendElement(T* element) {
        if (count_ + 1 > capacity_) {
            int grown = capacity_ * 3 / 2;
            T** larger = new (std::nothrow) T*[static_cast<size_t>(grown)]();
            if (larger == nullptr) {
                if (element != nullptr) GrowableBufferElement<T>::destroy(element);
                throw std::bad_alloc();
            }
            // Only the pointers are copied, so elements keep their addresses.
            std::memcpy(larger, items_, sizeof(T*) * static_cast<size_t>(count_));
            delete[] items_;
            items_ = larger;
            capacity_ = grown;
        }
        items_[count_++] = element;
    }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    // No bounds check: index must lie from 0 to count() - 1.
    T* at(int index) const { return items_[index]; }

private:
    T** items_ = nullptr;
    int count_ = 0;
    int capacity_;
};
