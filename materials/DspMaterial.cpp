/*
 * Turns material records into objects and holds the parameter lists they share. DspReadMaterial
 * reads the type code and lets a built-in class or a registered factory construct the material;
 * the stream constructor of CDspMaterial consumes the common body through Read. Constructors
 * cannot return a failure, so damage is kept as a flag that DspReadMaterial tests before handing
 * the object out. Codes that yield no object still have their body read, which keeps the stream
 * aligned on the next record. The set of codes already logged is shared by all callers and guarded
 * by a mutex.
 */
#include "materials/DspMaterial.h"

#include <bitset>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "base/BaseLog.h"
#include "base/BaseStream.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "materials/DspMaterialCallbacks.h"
#include "materials/DspStdMaterials.h"

void CDspMaterialDescription::AddEnumValue(const char* name, uint32_t value)
{
    if (!enums.empty()) {
        enums.back().values.push_back({name, value});
    }
}

CDspMaterial::CDspMaterial(uint32_t blendClass, CBaseStreamIn& stream) : blendClass(blendClass)
{
    Read(stream);
}

bool CDspMaterial::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    return false;
}

void CDspMaterial::EndRender(uint32_t, bool) {}

CDspTexture* CDspMaterial::GetTexture(uint32_t) const
{
    return nullptr;
}

void CDspMaterial::Describe(CDspMaterialDescription&) const {}

bool CDspMaterial::Read(CBaseStreamIn& stream)
{
    // Set first and cleared only at the very end, so that each early return leaves the record
    // marked damaged.
    damaged_ = true;
    uint32_t version = 0;
    if (!BaseReadChecked(stream, version)) {
        return false;
    }
    uint32_t count = 0;
    // Each texture slot holds at least an id, a string length and a skip.
    if (!BaseReadCheckedCount(stream, count, 12)) {
        return false;
    }
    textureSlots.clear();
    textureSlots.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        SDspMaterialTextureSlot slot;
        if (!BaseReadChecked(stream, slot.id) || !BaseReadCheckedString(stream, slot.fileName) ||
            !BaseReadChecked(stream, slot.mipSkip)) {
            return false;
        }
        textureSlots.push_back(std::move(slot));
    }
    // An id and three components of 4 bytes each make 16. The count is checked against the stream
    // for the whole list, so the loop can use plain reads; the scalars (8 bytes) and enumeration
    // values (4 bytes) below work the same way.
    if (!BaseReadCheckedCount(stream, count, 16)) {
        return false;
    }
    colors.assign(count, {});
    for (SDspMaterialColor& c : colors) {
        stream.ReadUInt32(c.id).ReadUInt32(c.color.r).ReadUInt32(c.color.g).ReadUInt32(c.color.b);
    }
    if (!BaseReadCheckedCount(stream, count, 8)) {
        return false;
    }
    scalars.assign(count, {});
    for (SDspMaterialScalar& s : scalars) {
        stream.ReadUInt32(s.id).ReadUInt32(s.bits);
    }
    if (!BaseReadCheckedCount(stream, count, 4)) {
        return false;
    }
    enumValues.assign(count, 0);
    for (uint32_t& v : enumValues) {
        stream.ReadUInt32(v);
    }
    // Version 0 records end before the flag word, and flagWord then keeps the value it had, 0 in a
    // new object.
    if (version >= 1 && !BaseReadChecked(stream, flagWord)) {
        return false;
    }
    damaged_ = false;
    return true;
}

bool CDspMaterial::FindTexture(uint32_t id, std::string& fileName, uint32_t& mipSkip) const
{
    for (const SDspMaterialTextureSlot& slot : textureSlots) {
        if (slot.id == id) {
            fileName = slot.fileName;
            mipSkip = slot.mipSkip;
            return true;
        }
    }
    return false;
}

bool CDspMaterial::FindColor(uint32_t id, SDspRgb& color) const
{
    for (const SDspMaterialColor& c : colors) {
        if (c.id == id) {
            color = c.color;
            return true;
        }
    }
    return false;
}

bool CDspMaterial::FindScalar(uint32_t id, float& value) const
{
    for (const SDspMaterialScalar& s : scalars) {
        if (s.id == id) {
            // Copies the bit pattern and does not convert the number: 0x3F800000 becomes 1.0.
            std::memcpy(&value, &s.bits, 4);
            return true;
        }
    }
    return false;
}

// Copies the parameters only. The damaged flag and members added by subclasses, such as the layer
// of CMtlMaterialBase, keep their values.
void CDspMaterial::CopyFrom(const CDspMaterial& other)
{
    if (&other == this) {
        return;
    }
    blendClass = other.blendClass;
    stateWord = other.stateWord;
    flagWord = other.flagWord;
    textureSlots = other.textureSlots;
    colors = other.colors;
    scalars = other.scalars;
    enumValues = other.enumValues;
}

CMtlMaterialBase::CMtlMaterialBase(uint32_t blendClass, CBaseStreamIn& stream, uint32_t enumIndex)
    : CDspMaterial(blendClass, stream)
{
    // The base constructor has already read the record, so the lists are filled unless it was
    // damaged, which the index test covers. A missing or zero choice keeps layer 1; a stored 8
    // makes GetLayerMask return 8.
    if (enumIndex < enumValues.size() && enumValues[enumIndex] != 0) {
        layer = enumValues[enumIndex];
    }
    noShadow = (flagWord & kDspFlagNoShadow) != 0;
}

void CMtlMaterialBase::DescribeBase(CDspMaterialDescription& description, bool noFog)
{
    description.AddEnum("Target");
    // The values are layer bits that can be combined: 3 is Background (2) with Default (1).
    description.AddEnumValue("Background + Default", 3);
    description.AddEnumValue("Interface", 8);
    description.AddEnumValue("Foreground", 4);
    description.AddEnumValue("Background", 2);
    description.AddEnumValue("Default", 1);
    // Both labels stand for the same bit; noFog changes only the text shown.
    description.AddFlag(noFog ? "No Fog" : "No Shadow", kDspFlagNoShadow, 0);
}

namespace {

// Reads the common body for a code nobody builds, so that the next record
// starts where it should.
class CUnknownMaterial final : public CDspMaterial {
public:
    explicit CUnknownMaterial(CBaseStreamIn& stream) : CDspMaterial(0, stream) {}
    uint16_t GetTypeId() const override { return 0; }
    uint32_t Begin(CDspView&, const CDspContext&, const void*) override { return 0; }
};

std::mutex gUnknownLock;
// One bit for each value of a 16-bit code, so no code can be out of range. Access it only with
// gUnknownLock held.
std::bitset<65536> gUnknownLogged;

void LogUnknown(uint16_t code)
{
    std::lock_guard<std::mutex> lock(gUnknownLock);
    if (gUnknownLogged.test(code)) {
        return;
    }
    gUnknownLogged.set(code);
    char text[96];
    std::snprintf(text, sizeof(text), "material type 0x%04X is unknown; its sub-meshes are not drawn",
                  unsigned(code));
    BaseLog(text);
}

template <typename T>
CDspMaterial* Make(CBaseStreamIn& stream)
{
    // When the allocation fails, the constructor does not run and the stream has not moved, so the
    // caller can still skip the body.
    return new (std::nothrow) T(stream);
}

CDspMaterial* MakeBuiltIn(uint16_t code, CBaseStreamIn& stream, bool& known)
{
    // Tells a failed allocation of a built-in type (null, known) from a code that has no built-in
    // class (null, not known).
    known = true;
    switch (code) {
    case kDspStdMaterialCode: return Make<CDspStdMaterial>(stream);
    case kDspHeatHazeMaterialCode: return Make<CDspHeatHazeMaterial>(stream);
    case kDspSingleColorMaterialCode: return Make<CDspSingleColorMaterial>(stream);
    case kDspMonoColorMaterialCode: return Make<CDspMonoColorMaterial>(stream);
    case kDspVertexColorMaterialCode: return Make<CDspVertexColorMaterial>(stream);
    case kDspTexturedMaterialCode: return Make<CDspTexturedMaterial>(stream);
    default: known = false; return nullptr;
    }
}

}  // namespace

void DspResetUnknownMaterialLog()
{
    std::lock_guard<std::mutex> lock(gUnknownLock);
    gUnknownLogged.reset();
}

// The caller owns the returned material. Null with damaged false means the record was skipped and
// the stream stands at the next one; null with damaged true means its position can no longer be
// relied on.
CDspMaterial* DspReadMaterial(CBaseStreamIn& stream, bool* damaged)
{
    if (damaged) {
        *damaged = false;
    }
    uint16_t code = 0;
    if (!BaseReadChecked(stream, code)) {
        if (damaged) {
            *damaged = true;
        }
        return nullptr;
    }
    bool known = false;
    CDspMaterial* material = MakeBuiltIn(code, stream, known);
    if (!known) {
        if (CDspMain* display = DspEngine().display) {
            for (CDspMaterialCallbacks* callbacks : display->MaterialCallbacks()) {
                // The first factory to return an object wins. One that declines must leave the
                // stream where it was, because the next factory, or the skipping read below,
                // starts from the same position.
                material = callbacks->Create(code, stream);
                if (material) {
                    known = true;
                    break;
                }
            }
        }
    }
    if (!material) {
        // Nobody built it: read past the body so the next record lines up.
        CUnknownMaterial skipped(stream);
        if (skipped.RecordDamaged()) {
            if (damaged) {
                *damaged = true;
            }
        } else if (!known) {
            // Not reached for a built-in type whose allocation failed, since its code is not
            // unknown.
            LogUnknown(code);
        }
        return nullptr;
    }
    if (material->RecordDamaged()) {
        // This also deletes materials made by factories, so Create must return objects allocated
        // with plain new.
        delete material;
        material = nullptr;
        if (damaged) {
            *damaged = true;
        }
    }
    return material;
}
