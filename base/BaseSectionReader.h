// Field readers of a level section that stop at the first refusal. A
// refusal takes the stream's short-read path, so a file stream reports it
// and the section fails as a whole.
#pragma once

#include "base/BaseByteVector.h"
#include "base/BaseStream.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class CBaseSectionReader {
public:
    explicit CBaseSectionReader(CBaseStreamIn& stream) : stream(stream) {}

    template <class T>
    CBaseSectionReader& Value(T& value)
    {
        if (ok)
            ok = BaseReadChecked(stream, value);
        return *this;
    }
    template <class T, size_t N>
    CBaseSectionReader& Values(T (&values)[N])
    {
        for (T& value : values)
            Value(value);
        return *this;
    }
    // A count of elements of at least minSize bytes each.
    template <class T>
    CBaseSectionReader& Count(T& count, uint32_t minSize)
    {
        if (ok)
            ok = BaseReadCheckedCount(stream, count, minSize);
        return *this;
    }
    CBaseSectionReader& String(std::string& value)
    {
        if (ok)
            ok = BaseReadCheckedString(stream, value);
        return *this;
    }
    CBaseSectionReader& Bytes(std::vector<uint8_t>& bytes)
    {
        if (ok)
            ok = ReadByteVector(stream, bytes);
        return *this;
    }
    // size bytes; a size beyond what the stream holds is refused before
    // anything is allocated.
    CBaseSectionReader& Bytes(std::vector<uint8_t>& bytes, uint32_t size)
    {
        if (ok)
            ok = BaseReadCheckedSpace(stream, size);
        if (ok) {
            bytes.resize(size);
            if (size > 0)
                stream.Read(bytes.data(), size);
        }
        return *this;
    }
    // Bytes that were delivered but cannot be right end the read as if the
    // stream had run short.
    void Refuse()
    {
        if (ok)
            stream.RefuseRead(uint32_t(std::min<uint64_t>(stream.Available() + 1, 0xFFFFFFFFu)));
        ok = false;
    }

    CBaseStreamIn& stream;
    bool ok = true;
};

