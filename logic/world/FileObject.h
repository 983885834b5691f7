// Base of every game-rule object that goes into a savegame or the savegame
// register. A persistent object is stored as a chunk: its four-character tag
// (u32), its class version (u16), then a body that only its class knows. No
// length is stored, so a reader must take each body whole and in order.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>
#include <string>

namespace Logic::Kv {

// The multi-character constant of four letters: the first letter in the most
// significant byte, so 'wrld' is 0x77726C64 and is stored as 64 6C 72 77.
constexpr uint32_t MakeFileObjectTag(const char (&letters)[5])
{
    return (uint32_t(uint8_t(letters[0])) << 24) | (uint32_t(uint8_t(letters[1])) << 16) |
           (uint32_t(uint8_t(letters[2])) << 8) | uint32_t(uint8_t(letters[3]));
}

class CFileObject {
public:
    virtual ~CFileObject() = default;

    // Reads the body that follows a header with this class's tag; version is
    // the one found in that header. False when the body is short or bad.
    virtual bool Load(CBaseStreamIn& stream, uint16_t version) = 0;
    // Writes the body only, never the header.
    virtual bool Save(CBaseStreamOut& stream) const = 0;

    uint32_t GetTag() const { return tag; }
    uint16_t GetVersion() const { return version; }

    // Reads one header and, when its tag is the object's own, the body.
    // False on a short header, a foreign tag or a failed Load. Chunks carry
    // no length, so after any of these the stream position cannot be trusted
    // and the caller must fail its own load in turn.
    static bool ReadChunk(CBaseStreamIn& stream, CFileObject& object);
    // Writes the child's header from its own tag and version, then its body;
    // the result is the child's Save.
    static bool WriteChunk(CBaseStreamOut& stream, const CFileObject& child);

protected:
    CFileObject(uint32_t tag, uint16_t version) : tag(tag), version(version) {}
    CFileObject(const CFileObject&) = default;
    CFileObject& operator=(const CFileObject&) = default;

private:
    uint32_t tag;
    uint16_t version;
};

}  // namespace Logic::Kv
