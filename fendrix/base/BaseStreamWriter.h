// Typed writes into an output stream with a byte order of the writer's own
// (reversed from construction on), and the axis conversions applied to
// vectors and rotation values before they are written. Strings go through
// the target's own writes, so their lengths follow the target's byte order.
#pragma once

#include <cstdint>
#include <string>

#include "base/BaseStream.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

class CBaseStreamWriter {
public:
    // Flags bits 0 and 1: the axis mode of the conversions.
    static constexpr uint32_t kAxisModeMask = 0x3;

    CBaseStreamWriter(CBaseStreamOut& target, uint32_t value) : target(target), value(value) {}

    CBaseStreamWriter& SetFlags(uint32_t mask, bool on)
    {
        flags = on ? (flags | mask) : (flags & ~mask);
        return *this;
    }
    uint32_t GetFlags() const { return flags; }
    uint32_t GetValue() const { return value; }

    // Mode 0 (x, y, z); 1 (x, z, y); 2 (x, z, -y); 3 (x, -y, z).
    void ConvertVector(CMatVector3& v) const;
    CMatVector4& ConvertVector4(CMatVector4& v) const;
    void ConvertComponents(float& x, float& y, float& z) const;
    // Mode 0 (x, y, z); 1 (-x, -z, -y); 2 (-x, z, y); 3 (-x, y, -z).
    void ConvertRotation(CMatVector3& v) const;

    // 2-, 4- and 8-byte values reversed while the swap flag is set; any
    // other size as it is.
    void WriteValue(const void* data, uint32_t size);
    void Write(const void* data, uint32_t size) { target.Write(data, size); }

    CBaseStreamWriter& WriteByte(uint8_t v) { return Raw(&v, 1); }
    CBaseStreamWriter& WriteByte(int8_t v) { return Raw(&v, 1); }
    CBaseStreamWriter& WriteByte(char v) { return Raw(&v, 1); }
    CBaseStreamWriter& WriteInt16(int16_t v) { return Value(&v, 2); }
    CBaseStreamWriter& WriteInt16(uint16_t v) { return Value(&v, 2); }
    CBaseStreamWriter& WriteInt32(int32_t v) { return Value(&v, 4); }
    CBaseStreamWriter& WriteInt32(uint32_t v) { return Value(&v, 4); }
    CBaseStreamWriter& WriteInt32(float v) { return Value(&v, 4); }
    CBaseStreamWriter& WriteInt64(int64_t v) { return Value(&v, 8); }
    CBaseStreamWriter& WriteInt64(uint64_t v) { return Value(&v, 8); }
    // The bytes up to the terminator, which is not written.
    CBaseStreamWriter& WriteText(const char* text);
    CBaseStreamWriter& WriteString(const std::string& s)
    {
        target.WriteString(s);
        return *this;
    }
    CBaseStreamWriter& WriteWString(const std::u16string& s)
    {
        target.WriteWString(s);
        return *this;
    }
    CBaseStreamWriter& WriteVector4(float x, float y, float z, float w)
    {
        return WriteInt32(x).WriteInt32(y).WriteInt32(z).WriteInt32(w);
    }
    CBaseStreamWriter& WriteVector3(float x, float y, float z) { return WriteInt32(x).WriteInt32(y).WriteInt32(z); }
    CBaseStreamWriter& WriteMatrix33(const CMatMatrix33& m);

private:
    CBaseStreamWriter& Raw(const void* data, uint32_t size)
    {
        target.Write(data, size);
        return *this;
    }
    CBaseStreamWriter& Value(const void* data, uint32_t size)
    {
        WriteValue(data, size);
        return *this;
    }

    uint8_t swap = 1;
    CBaseStreamOut& target;
    uint32_t flags = 0;
    uint32_t value;
};
