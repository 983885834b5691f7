// The online layer's tagged value: integers, floats, an owned wide string or
// an owned byte block. Copies always go through Assign, so a variant never
// shares or loses the buffer it owns.
#pragma once

#include <cstdint>
#include <string>

namespace Network {

class CVariant {
public:
    enum EType : int32_t {
        kTypeInt32 = 0,
        kTypeInt64 = 1,
        kTypeFloat = 2,
        kTypeDouble = 3,
        kTypeString = 4,
        kTypeBlock = 5,
        kTypeEmpty = 6,
    };

    CVariant() = default;
    CVariant(const CVariant& other) { Assign(other); }
    CVariant& operator=(const CVariant& other)
    {
        Assign(other);
        return *this;
    }
    ~CVariant() { Free(); }

    // Frees what this variant owns, then copies the other's type and value
    // (a string or block is copied into a buffer of its own).
    void Assign(const CVariant& other);

    void SetInt32(int32_t value);
    void SetInt64(int64_t value);
    void SetFloat(float value);
    void SetDouble(double value);
    // A null text gives a type-4 variant without a string.
    void SetString(const char16_t* text);
    // A block of `size` bytes; a null data gives a null buffer of that size.
    void SetBlock(const void* data, uint32_t size);
    void Clear();

    int32_t GetType() const { return type; }
    int32_t GetInt32() const { return value.int32; }
    int64_t GetInt64() const { return value.int64; }
    float GetFloat() const { return value.float32; }
    double GetDouble() const { return value.float64; }
    const char16_t* GetString() const { return type == kTypeString ? value.string : nullptr; }
    const uint8_t* GetBlock() const { return type == kTypeBlock ? value.block.data : nullptr; }
    uint32_t GetBlockSize() const { return type == kTypeBlock ? value.block.size : 0; }

private:
    void Free();

    int32_t type = kTypeEmpty;
    union {
        int32_t int32;
        int64_t int64;
        float float32;
        double float64;
        char16_t* string;
        struct {
            uint32_t size;
            uint8_t* data;
        } block;
    } value{};
};

}  // namespace Network
