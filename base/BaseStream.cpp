/*
 * Moves length-prefixed strings, 3x3 matrices and byte-ordered scalars through the virtual Read,
 * Write, WriteValue and Available of a stream. The string readers share one order: read the
 * prefix, test it against Available, and only then size the buffer and read into it. A refused
 * length goes to the stream's short-read hook. The member readers return the stream for chaining,
 * while the checked free functions return whether the read was accepted.
 */
#include "base/BaseStream.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

void BaseSwapBytes(void* value, uint32_t size)
{
    if (size != 2 && size != 4 && size != 8)
        return;
    unsigned char* bytes = static_cast<unsigned char*>(value);
    std::reverse(bytes, bytes + size);
}

void CBaseStreamIn::FailRead(uint32_t)
{
}

CBaseStreamIn& CBaseStreamIn::ReadUInt8(uint8_t& value)
{
    Read(&value, 1);
    return *this;
}

CBaseStreamIn& CBaseStreamIn::ReadBool(bool& value)
{
    // Seeded from the target, since a short read copies nothing and this byte is then written back
    // as the same value.
    uint8_t byte = value ? 1 : 0;
    Read(&byte, 1);
    value = byte != 0;
    return *this;
}

CBaseStreamIn& CBaseStreamIn::ReadString(std::string& value)
{
    uint32_t length = 0;
    // Without this test a cut-off prefix would leave length at 0 and the string would be emptied
    // instead of kept.
    if (Available() < sizeof(length)) {
        FailRead(sizeof(length));
        return *this;
    }
    ReadScalar(length);

    // A corrupt length must not make us allocate what the stream cannot hold.
    if (length > Available()) {
        FailRead(length);
        return *this;
    }
    value.resize(length);
    if (length != 0)
        Read(value.data(), length);
    return *this;
}

CBaseStreamIn& CBaseStreamIn::ReadWString(std::u16string& value)
{
    uint32_t count = 0;
    if (Available() < sizeof(count)) {
        FailRead(sizeof(count));
        return *this;
    }
    ReadScalar(count);

    // Widened before doubling: a count of 0x80000000 would wrap to 0 in 32 bits and pass the test
    // below.
    uint64_t bytes = uint64_t(count) * 2;
    if (bytes > Available()) {
        FailRead(uint32_t(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max())));
        return *this;
    }
    value.resize(count);
    if (count != 0)
        Read(value.data(), uint32_t(bytes));
    return *this;
}

bool BaseReadCheckedWideString(CBaseStreamIn& stream, std::u16string& value)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, sizeof(uint16_t)))
        return false;
    std::u16string text(count, u'\0');
    // The count check has already found two bytes per unit in the stream, so a count of 3 gets
    // here only with at least 6 bytes left.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t unit = 0;
        stream.ReadScalar(unit);
        text[i] = char16_t(unit);
    }
    value = std::move(text);
    return true;
}

bool BaseReadCheckedString(CBaseStreamIn& stream, std::string& value)
{
    uint32_t length = 0;
    if (!BaseReadCheckedCount(stream, length, 1))
        return false;
    std::string text(length, '\0');
    if (length != 0)
        stream.Read(text.data(), length);
    value = std::move(text);
    return true;
}

CBaseStreamOut& CBaseStreamOut::WriteString(const std::string& value)
{
    assert(value.size() <= std::numeric_limits<uint32_t>::max());
    uint32_t length = uint32_t(value.size());
    WriteValue(&length, 4);
    if (length != 0)
        Write(value.data(), length);
    return *this;
}

void CBaseStreamOut::WriteOrdered(const void* value, uint32_t size, bool swap)
{
    // Sizes that are not swapped leave here, which also keeps the copy below within its 8 bytes.
    if (!swap || (size != 2 && size != 4 && size != 8)) {
        Write(value, size);
        return;
    }
    // Reversed in a copy because the caller's value is const: bytes 11 22 33 44 go out as 44 33 22
    // 11.
    unsigned char bytes[8];
    std::memcpy(bytes, value, size);
    BaseSwapBytes(bytes, size);
    Write(bytes, size);
}

CBaseStreamOut& CBaseStreamOut::WriteWString(const std::u16string& value)
{
    return BaseStreamWriteWideString(value, *this);
}

CBaseStreamOut& BaseStreamWriteWideString(const std::u16string& value, CBaseStreamOut& stream)
{
    assert(value.size() <= std::numeric_limits<uint32_t>::max());
    uint32_t count = uint32_t(value.size());
    stream.WriteValue(&count, 4);
    for (char16_t unit : value)
        stream.WriteValue(&unit, 2);
    return stream;
}

CBaseStreamIn& BaseReadMatrix33(CBaseStreamIn& stream, float (&matrix)[3][3])
{
    // Elements are read one by one, so a short read can leave the matrix partly updated: with 20
    // bytes left, the first five floats change and the last four keep their values.
    for (auto& row : matrix)
        stream.ReadArray(row, 3);
    return stream;
}

CBaseStreamOut& BaseWriteMatrix33(CBaseStreamOut& stream, const float (&matrix)[3][3])
{
    for (const auto& row : matrix)
        stream.WriteArray(row, 3);
    return stream;
}
