// The growable array of the animation runtime: a raw block with a data
// pointer aligned to 64 bytes inside it, so the four-wide rows can load whole
// matrices. Growing past the capacity takes old size x 3 / 2 + 16 elements
// (at least what is asked). Only for plain values: elements are moved bytewise.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <typename T>
class CAniArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    CAniArray() = default;
    ~CAniArray() { std::free(block); }
    CAniArray(const CAniArray& other) { Assign(other); }
    CAniArray& operator=(const CAniArray& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }

    // New elements are zero bytes.
    void Resize(uint32_t newSize)
    {
        if (newSize > capacity)
            Grow(newSize);
        if (newSize > size)
            std::memset(static_cast<void*>(data + size), 0, size_t(newSize - size) * sizeof(T));
        size = newSize;
    }
    void Clear() { size = 0; }
    void Assign(const CAniArray& other)
    {
        Resize(other.size);
        if (other.size != 0)
            std::memcpy(static_cast<void*>(data), other.data, size_t(other.size) * sizeof(T));
    }

    uint32_t Size() const { return size; }
    uint32_t Capacity() const { return capacity; }
    bool Empty() const { return size == 0; }
    T* Data() { return data; }
    const T* Data() const { return data; }
    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }

private:
    void Grow(uint32_t newSize)
    {
        uint64_t newCapacity = uint64_t(size) * 3 / 2 + 16;
        if (newCapacity < newSize)
            newCapacity = newSize;
        void* newBlock = std::malloc(size_t(newCapacity) * sizeof(T) + 64);
        if (newBlock == nullptr)
            std::abort();
        T* newData = reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(newBlock) + 63) & ~uintptr_t(63));
        if (size != 0)
            std::memcpy(static_cast<void*>(newData), data, size_t(size) * sizeof(T));
        std::free(block);
        block = newBlock;
        data = newData;
        capacity = uint32_t(newCapacity);
    }

    void* block = nullptr;
    T* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
};
