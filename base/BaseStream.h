// Byte streams and the typed readers and writers over them.
// A stream moves raw bytes; every scalar goes through one byte-order rule:
// a stream marked for swapping reverses each 2-, 4- or 8-byte scalar, and
// never one byte, odd sizes or raw runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

// Reverses 2, 4 or 8 bytes in place; any other size is left unchanged.
void BaseSwapBytes(void* value, uint32_t size);

class CBaseStreamIn {
public:
    explicit CBaseStreamIn(bool swapBytes = false) : swapBytes(swapBytes) {}
    virtual ~CBaseStreamIn() = default;

    // Copies count bytes. A read that the stream cannot satisfy whole copies
    // nothing; what else it does (nothing, or report) is the stream's own rule.
    virtual void Read(void* buffer, uint32_t count) = 0;
    virtual bool IsEnd() const = 0;
    // Bytes the stream can still deliver from its position.
    virtual uint64_t Available() const = 0;

    bool IsSwapping() const { return swapBytes; }

    // A read of count bytes refused before reading (a length the stream
    // cannot hold): it takes the stream's short-read path, as Read would.
    void RefuseRead(uint32_t count) { FailRead(count); }

    CBaseStreamIn& ReadByte(uint8_t& value) { return ReadUInt8(value); }
    CBaseStreamIn& ReadUInt8(uint8_t& value);
    CBaseStreamIn& ReadBool(bool& value);
    CBaseStreamIn& ReadUInt16(uint16_t& value) { return ReadScalar(value); }
    CBaseStreamIn& ReadUInt16(int16_t& value) { return ReadScalar(value); }
    // One reader for every 4-byte target.
    CBaseStreamIn& ReadUInt32(uint32_t& value) { return ReadScalar(value); }
    CBaseStreamIn& ReadUInt32(int32_t& value) { return ReadScalar(value); }
    CBaseStreamIn& ReadUInt32(float& value) { return ReadScalar(value); }
    CBaseStreamIn& ReadUInt64(uint64_t& value) { return ReadScalar(value); }
    CBaseStreamIn& ReadUInt64(int64_t& value) { return ReadScalar(value); }

    template <typename T>
    CBaseStreamIn& ReadUInt32Pair(T& first, T& second)
    {
        static_assert(sizeof(T) == 4);
        return ReadScalar(first).ReadScalar(second);
    }
    template <typename T>
    CBaseStreamIn& ReadUInt16Quad(T (&values)[4])
    {
        static_assert(sizeof(T) == 2);
        return ReadArray(values, 4);
    }
    template <typename T>
    CBaseStreamIn& ReadUInt32Quad(T (&values)[4])
    {
        static_assert(sizeof(T) == 4);
        return ReadArray(values, 4);
    }

    // A u32 length, then the bytes. A length cut short, or one beyond what the
    // stream can still deliver, fails the read as a short read would and
    // leaves the string as it was.
    CBaseStreamIn& ReadString(std::string& value);
    // A u32 count of UTF-16 units, then the units as stored (never swapped).
    CBaseStreamIn& ReadWString(std::u16string& value);

    // Read the bytes, then swap when the stream is marked. On a failed read
    // the target keeps what it held.
    template <typename T>
    CBaseStreamIn& ReadScalar(T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        // Only the swap step can tell a short read; check then, so that a
        // failed read leaves the target as it was.
        if (swapBytes && Available() < sizeof(T)) {
            Read(&value, sizeof(T));
            return *this;
        }
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        Read(bytes, sizeof(T));
        if (swapBytes)
            BaseSwapBytes(bytes, sizeof(T));
        std::memcpy(&value, bytes, sizeof(T));
        return *this;
    }

    template <typename T>
    CBaseStreamIn& ReadArray(T* values, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            ReadScalar(values[i]);
        return *this;
    }

protected:
    // A read of count bytes that cannot be satisfied, found before reading.
    // Streams that report short reads do so here; the default does nothing.
    virtual void FailRead(uint32_t count);

private:
    const bool swapBytes;
};

// Checked reads for data from outside: each fails, leaving the target as it
// was, when the stream cannot deliver what is asked. A refusal is a short
// read: the stream hears of it (a file stream reports it).

// True when the stream still holds that many bytes; otherwise the read is
// refused.
inline bool BaseReadCheckedSpace(CBaseStreamIn& stream, uint64_t bytes)
{
    if (bytes <= stream.Available())
        return true;
    stream.RefuseRead(uint32_t(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes));
    return false;
}

template <typename T>
bool BaseReadChecked(CBaseStreamIn& stream, T& value)
{
    if (!BaseReadCheckedSpace(stream, sizeof(T)))
        return false;
    stream.ReadScalar(value);
    return true;
}

// A count of elements of at least minElementSize bytes each (at least 1),
// refused when they cannot lie in what the stream still holds: a bad count
// never drives a long loop or a large allocation.
template <typename T>
bool BaseReadCheckedCount(CBaseStreamIn& stream, T& count, uint32_t minElementSize)
{
    static_assert(std::is_unsigned_v<T>);
    T stored = 0;
    if (!BaseReadChecked(stream, stored))
        return false;
    const uint64_t least = minElementSize == 0 ? 1 : minElementSize;
    if (!BaseReadCheckedSpace(stream, uint64_t(stored) * least))
        return false;
    count = stored;
    return true;
}

// A u32 length and that many bytes.
bool BaseReadCheckedString(CBaseStreamIn& stream, std::string& value);
// A u32 count of UTF-16 units, then each unit as a 2-byte scalar, as
// BaseStreamWriteWideString writes them.
bool BaseReadCheckedWideString(CBaseStreamIn& stream, std::u16string& value);

class CBaseStreamInSeekable : public CBaseStreamIn {
public:
    using CBaseStreamIn::CBaseStreamIn;

    // A new stream over [offset, offset + size) of this one's window; the
    // caller owns it.
    virtual CBaseStreamInSeekable* CreateSubStream(uint32_t offset, uint32_t size) = 0;
    virtual void Skip(uint32_t count) = 0;
    virtual void Seek(uint32_t position) = 0;
    virtual uint32_t Tell() const = 0;
};

class CBaseStreamOut {
public:
    virtual ~CBaseStreamOut() = default;

    virtual void Write(const void* buffer, uint32_t count) = 0;
    // Writes one scalar in the stream's byte order.
    virtual void WriteValue(const void* value, uint32_t size) = 0;

    template <typename T>
    CBaseStreamOut& WriteScalar(T value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        WriteValue(&value, sizeof(T));
        return *this;
    }

    CBaseStreamOut& WriteUInt8(uint8_t value) { return WriteScalar(value); }
    CBaseStreamOut& WriteBool(bool value) { return WriteScalar<uint8_t>(value ? 1 : 0); }
    CBaseStreamOut& WriteUInt16(uint16_t value) { return WriteScalar(value); }
    CBaseStreamOut& WriteUInt32(uint32_t value) { return WriteScalar(value); }
    CBaseStreamOut& WriteInt32(int32_t value) { return WriteScalar(value); }
    CBaseStreamOut& WriteFloat(float value) { return WriteScalar(value); }
    CBaseStreamOut& WriteUInt64(uint64_t value) { return WriteScalar(value); }

    template <typename T>
    CBaseStreamOut& WriteUInt32Pair(T first, T second)
    {
        static_assert(sizeof(T) == 4);
        return WriteScalar(first).WriteScalar(second);
    }
    template <typename T>
    CBaseStreamOut& WriteUInt16Quad(const T (&values)[4])
    {
        static_assert(sizeof(T) == 2);
        return WriteArray(values, 4);
    }
    template <typename T>
    CBaseStreamOut& WriteUInt32Quad(const T (&values)[4])
    {
        static_assert(sizeof(T) == 4);
        return WriteArray(values, 4);
    }
    template <typename T>
    CBaseStreamOut& WriteArray(const T* values, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            WriteScalar(values[i]);
        return *this;
    }

    // A u32 length, then the bytes without a terminator.
    CBaseStreamOut& WriteString(const std::string& value);
    // A u32 count of UTF-16 units, then each unit as a 2-byte scalar; no
    // terminator (BaseStreamWriteWideString).
    CBaseStreamOut& WriteWString(const std::u16string& value);

protected:
    // WriteValue for streams with a byte order: the scalar's bytes, reversed
    // when swap is set (2-, 4- and 8-byte scalars only, as BaseSwapBytes).
    void WriteOrdered(const void* value, uint32_t size, bool swap);
};

class CBaseStreamOutSeekable : public CBaseStreamOut {
public:
    virtual void Skip(uint32_t count) = 0;
    virtual void Seek(uint32_t position) = 0;
    virtual uint32_t Tell() const = 0;
};

// A u32 count, then each UTF-16 unit as a 2-byte scalar (so a swapping
// stream swaps the units, unlike the reader).
CBaseStreamOut& BaseStreamWriteWideString(const std::u16string& value, CBaseStreamOut& stream);

// Nine floats, row after row, each under the byte-order rule.
CBaseStreamIn& BaseReadMatrix33(CBaseStreamIn& stream, float (&matrix)[3][3]);
CBaseStreamOut& BaseWriteMatrix33(CBaseStreamOut& stream, const float (&matrix)[3][3]);
