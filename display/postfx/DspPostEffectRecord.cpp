/*
 * Reads post-effect fields one at a time behind a shared ok_ flag, so a caller can read a whole
 * run of fields and test Ok() once at the end. After a failure each read gives 0, false or an
 * empty string and leaves the stream alone.
 */
#include "display/postfx/DspPostEffectRecord.h"

uint32_t CDspPfxReader::U32()
{
    uint32_t value = 0;
    if (ok_ && !BaseReadChecked(stream_, value))
        ok_ = false;
    return ok_ ? value : 0;
}

float CDspPfxReader::F32()
{
    float value = 0.0f;
    if (ok_ && !BaseReadChecked(stream_, value))
        ok_ = false;
    return ok_ ? value : 0.0f;
}

// The width follows the record's version: with byteFlagFrom 2, version 1 takes four bytes and
// version 2 takes one.
bool CDspPfxReader::Flag(uint32_t version, uint32_t byteFlagFrom)
{
    if (version >= byteFlagFrom) {
        uint8_t value = 0;
        if (ok_ && !BaseReadChecked(stream_, value))
            ok_ = false;
        return ok_ && value != 0;
    }
    return U32() != 0;
}

std::string CDspPfxReader::String()
{
    std::string value;
    if (ok_ && !BaseReadCheckedString(stream_, value))
        ok_ = false;
    return ok_ ? value : std::string();
}

uint32_t CDspPfxReader::Count(uint32_t minSize)
{
    uint32_t count = 0;
    if (ok_ && !BaseReadCheckedCount(stream_, count, minSize))
        ok_ = false;
    return ok_ ? count : 0;
}

void CDspPfxReader::F32s(float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        values[i] = F32();
}

void DspWritePfxFlag(CBaseStreamOut& out, bool value, bool asByte)
{
    if (asByte)
        out.WriteUInt8(value ? 1 : 0);
    else
        out.WriteUInt32(value ? 1 : 0);
}
