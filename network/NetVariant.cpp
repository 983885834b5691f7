#include "network/NetVariant.h"

#include <cstring>

namespace Network {

void CVariant::Free()
{
    if (type == kTypeString) {
        delete[] value.string;
        value.string = nullptr;
    } else if (type == kTypeBlock) {
        delete[] value.block.data;
        value.block.data = nullptr;
    }
}

void CVariant::Assign(const CVariant& other)
{
    if (&other == this)
        return;
    Free();
    type = other.type;
    value = {};
    switch (type) {
    case kTypeInt32:
    case kTypeFloat:
        std::memcpy(&value, &other.value, 4);
        break;
    case kTypeInt64:
    case kTypeDouble:
        std::memcpy(&value, &other.value, 8);
        break;
    case kTypeString:
        type = kTypeEmpty;
        SetString(other.value.string);
        break;
    case kTypeBlock:
        type = kTypeEmpty;
        SetBlock(other.value.block.data, other.value.block.size);
        break;
    default:
        break;
    }
}

void CVariant::SetInt32(int32_t number)
{
    Free();
    type = kTypeInt32;
    value = {};
    value.int32 = number;
}

void CVariant::SetInt64(int64_t number)
{
    Free();
    type = kTypeInt64;
    value.int64 = number;
}

void CVariant::SetFloat(float number)
{
    Free();
    type = kTypeFloat;
    value = {};
    value.float32 = number;
}

void CVariant::SetDouble(double number)
{
    Free();
    type = kTypeDouble;
    value.float64 = number;
}

void CVariant::SetString(const char16_t* text)
{
    char16_t* copy = nullptr;
    if (text != nullptr) {
        const size_t length = std::char_traits<char16_t>::length(text);
        copy = new char16_t[length + 1];
        std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    }
    Free();
    type = kTypeString;
    value = {};
    value.string = copy;
}

void CVariant::SetBlock(const void* data, uint32_t size)
{
    uint8_t* copy = nullptr;
    if (data != nullptr) {
        copy = new uint8_t[size > 0 ? size : 1];
        std::memcpy(copy, data, size);
    }
    Free();
    type = kTypeBlock;
    value = {};
    value.block.size = size;
    value.block.data = copy;
}

void CVariant::Clear()
{
    Free();
    type = kTypeEmpty;
    value = {};
}

}  // namespace Network
