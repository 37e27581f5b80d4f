// GrowableArray: the export model's list storage, which grows when written past its end.
//
//   GrowableArray<float> values(1024);   // capacity 1,024, every element constructed
//   values[1024] = 2.0f;                 // grows to 2,048 first, keeps elements 0..1,023
//
// The element count is kept by the caller (see CollectedList below). Access at an index at or
// beyond the capacity first grows the array: the new capacity is twice the old (1 when the old
// is 0), doubled again while it is still not above the index; the old elements are moved over
// in order and the new ones are default-constructed. Growing never shrinks. References taken
// before a growth are invalid after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class GrowableArray {
public:
    explicit GrowableArray(std::size_t capacity = 0) : items_(capacity) {}

    T& operator[](std::size_t index) {
        if (index >= items_.size()) Grow(index);
        return items_[index];
    }
    // Read access never grows; `index` must be below capacity().
    const T& operator[](std::size_t index) const { return items_[index]; }

    std::size_t capacity() const { return items_.size(); }

    // Frees the storage; the capacity becomes 0.
    void Release() { std::vector<T>().swap(items_); }

private:
    void Grow(std::size_t index) {
        std::size_t capacity = items_.empty() ? 1 : items_.size() * 2;
        while (capacity <= index) capacity *= 2;
        std::vector<T> grown(capacity);
        for (std::size_t i = 0; i < items_.size(); ++i) grown[i] = std::move(items_[i]);
        items_.swap(grown);
    }

    std::vector<T> items_;
};

// One of the model's collected lists: a growable array and its count. Writers append at index
// count and then add one to the count.
template <typename T>
class CollectedList {
public:
    explicit CollectedList(std::size_t initial_capacity = 0) : items_(initial_capacity) {}

    // Appends and returns the new element's index.
    std::int32_t Append(T value) {
        items_[count_] = std::move(value);
        return static_cast<std::int32_t>(count_++);
    }
    T& operator[](std::size_t index) { return items_[index]; }  // grows, see GrowableArray
    const T& operator[](std::size_t index) const { return items_[index]; }

    std::int32_t count() const { return static_cast<std::int32_t>(count_); }
    std::size_t capacity() const { return items_.capacity(); }

    // Frees the storage (capacity 0) and sets the count to 0.
    void Release() {
        items_.Release();
        count_ = 0;
    }

private:
    GrowableArray<T> items_;
    std::size_t count_ = 0;
};
