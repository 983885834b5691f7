// A growable array of plain records: one owned block that grows by half
// again (plus 16) when an insertion passes its capacity. New elements take
// the element's default value.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
class CBaseGrowArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    CBaseGrowArray() = default;
    ~CBaseGrowArray() { delete[] storage; }
    CBaseGrowArray(const CBaseGrowArray&) = delete;
    CBaseGrowArray& operator=(const CBaseGrowArray&) = delete;

    uint32_t GetCount() const { return count; }
    uint32_t GetCapacity() const { return capacity; }
    bool HasStorage() const { return storage != nullptr; }
    T* GetData() { return elements; }
    const T* GetData() const { return elements; }
    T& operator[](uint32_t i) { return elements[i]; }
    const T& operator[](uint32_t i) const { return elements[i]; }

    // n default elements at position (clamped to the count); later elements
    // move up.
    void Insert(uint32_t position, uint32_t n)
    {
        if (position > count)
            position = count;
        const uint64_t wanted = uint64_t(count) + n;
        if (wanted > capacity) {
            uint64_t grown = uint64_t(count) * 3 / 2 + 16;
            if (wanted > grown)
                grown = wanted;
            T* block = new T[size_t(grown)]();
            if (count)
                std::memcpy(static_cast<void*>(block), elements, sizeof(T) * position);
            if (count > position)
                std::memcpy(static_cast<void*>(block + position + n), elements + position,
                            sizeof(T) * (count - position));
            delete[] storage;
            storage = block;
            elements = block;
            capacity = uint32_t(grown);
        } else {
            std::memmove(static_cast<void*>(elements + position + n), elements + position,
                         sizeof(T) * (count - position));
            for (uint32_t i = 0; i < n; ++i)
                elements[position + i] = T();
        }
        count = uint32_t(wanted);
    }

    // Grows with default elements or lowers the count.
    void Resize(uint32_t n)
    {
        if (n > capacity) {
            Insert(count, n - count);
        } else {
            for (uint32_t i = count; i < n; ++i)
                elements[i] = T();
        }
        count = n;
    }

    void Clear()
    {
        delete[] storage;
        storage = elements = nullptr;
        count = capacity = 0;
    }

private:
    T* storage = nullptr;
    T* elements = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};
