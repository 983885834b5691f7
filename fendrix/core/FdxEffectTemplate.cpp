#include "fendrix/core/FdxEffectTemplate.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "base/BaseString.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/core/FdxEmitterCluster.h"
#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxOrbiter.h"
#include "fendrix/core/FdxLightning.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/core/FdxPointLightTemplate.h"
#include "fendrix/core/FdxSoundTemplate.h"
#include "fendrix/core/FdxTrail.h"

#include <new>

namespace {

// The 16-bit type of an emitter in files up to version 4.
constexpr uint16_t kEmitterType16 = 0xFF01;
// Bytes of each extra-list item of versions 0 and 1.
constexpr uint32_t kExtraItemSize = 20;

// The fewest bytes one entry of a version can take: the name's length, the
// container's placement and the type. A count of more entries than that
// lets fit in the file is refused.
uint32_t MinEntrySize(uint8_t version)
{
    uint32_t size = 4;
    if (version < 2)
        size += 12 * 4 + 3 * 4;
    else if (version <= 5)
        size += 4 + 3 * 4 + 3 * 4;
    if (version >= 4 && version <= 5)
        size += 1;
    size += version <= 4 ? 2 : 4;
    return size;
}

// The container's placement of an entry (versions up to 5).
struct SPlacement {
    CMatVector3 position;
    CMatVector3 rotation;
    float startTime = 0.0f;
    uint8_t repeat = 1;
};

bool ReadPlacement(CBaseStreamIn& stream, uint8_t version, SPlacement& placement)
{
    if (version < 2) {
        // A 12-float transform: the translation, then a 3 x 3 matrix that
        // nothing uses.
        if (!FdxReadVector(stream, placement.position))
            return false;
        for (int i = 0; i < 9; ++i) {
            float unused = 0.0f;
            if (!BaseReadChecked(stream, unused))
                return false;
        }
    } else {
        if (!BaseReadChecked(stream, placement.startTime) || !FdxReadVector(stream, placement.position))
            return false;
    }
    if (!FdxReadVector(stream, placement.rotation))
        return false;
    if (version >= 4 && !BaseReadChecked(stream, placement.repeat))
        return false;
    return true;
}

template <typename TTemplate>
CFdxEffectElementTemplate* ReadKind(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                                    float fileScale)
{
    return new TTemplate(owner, name, stream, fileScale);
}

// The kinds this build reads; an entry of any other kind ends the reading.
constexpr SFdxElementKind kLibraryKinds[] = {
    {FdxKindEmitter, &ReadKind<CFdxPtlEmitterTemplate>},
    {FdxKindOrbiter, &ReadKind<CFdxPtlOrbiterTemplate>},
    {FdxKindEmitterCluster, &ReadKind<CFdxPtlEmitterClusterTemplate>},
    {FdxKindTrail, &ReadKind<CFdxPtlTrailTemplate>},
    {FdxKindLightning, &ReadKind<CFdxPtlLightningTemplate>},
    {FdxKindSound, &ReadKind<CFdxSoundTemplate>},
    {FdxKindPointLight, &ReadKind<CFdxPointLightTemplate>},
};

}  // namespace

std::span<const SFdxElementKind> CFdxEffectTemplate::LibraryKinds()
{
    return kLibraryKinds;
}

CFdxEffectTemplate::CFdxEffectTemplate(CFdxManager* manager, const std::string& fileName,
                                       FdxEffectTemplateResponder* responder)
    : CFdxEffectTemplate(manager, fileName, responder, LibraryKinds())
{
}

CFdxEffectTemplate::CFdxEffectTemplate(CFdxManager* manager, const std::string& fileName,
                                       FdxEffectTemplateResponder* responder, std::span<const SFdxElementKind> kinds)
    : responder(responder), manager(manager)
{
    Load(fileName, kinds);
}

CFdxEffectTemplate::~CFdxEffectTemplate()
{
    // In list order, each through its virtual destructor.
    for (std::unique_ptr<CFdxEffectElementTemplate>& element : elements)
        element.reset();
}

void CFdxEffectTemplate::Release()
{
    delete this;
}

FdxEffect* CFdxEffectTemplate::CreateEffect(FdxEffectResponder* effectResponder)
{
    try {
        return new CFdxEffect(this, effectResponder);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CFdxEffectTemplate::Load(const std::string& fileName, std::span<const SFdxElementKind> kinds)
{
    if (!manager || !responder)
        return;
    std::string lowerName = fileName;
    BaseStringToLower(lowerName);
    uint8_t* buffer = manager->GetEffectFileBuffer();
    const uint32_t capacity = CFdxManager::kEffectFileBufferSize;
    const uint32_t size = responder->LoadFile(lowerName.c_str(), buffer, capacity);
    // A host that claims more than the buffer holds is not believed: the
    // file is refused rather than read past the buffer's end.
    if (size == 0 || size > capacity)
        return;
    CBaseMemoryStreamIn stream(buffer, size, false, false);
    Read(stream, kinds);
}

void CFdxEffectTemplate::Read(CBaseStreamIn& stream, std::span<const SFdxElementKind> kinds)
{
    uint8_t version = 0;
    if (!BaseReadChecked(stream, version))
        return;
    // 0 reads like 1, anything above the newest like the newest.
    if (version == 0)
        version = 1;
    if (version > kNewestVersion)
        version = kNewestVersion;

    // A header cut short keeps the defaults of what it lacks and has no
    // elements.
    if (version >= 2 && (!BaseReadChecked(stream, duration) || !BaseReadChecked(stream, scale)))
        return;
    if (version >= 7 && !BaseReadChecked(stream, effectFlags))
        return;
    if (version >= 8 && !BaseReadChecked(stream, reserved))
        return;
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, MinEntrySize(version)))
        return;

    elements.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadEntry(stream, version, kinds))
            break;
}

bool CFdxEffectTemplate::ReadEntry(CBaseStreamIn& stream, uint8_t version, std::span<const SFdxElementKind> kinds)
{
    std::string name;
    if (!BaseReadCheckedString(stream, name))
        return false;
    SPlacement placement;
    if (version <= 5 && !ReadPlacement(stream, version, placement))
        return false;

    uint32_t tag = 0;
    if (version <= 4) {
        uint16_t type = 0;
        if (!BaseReadChecked(stream, type))
            return false;
        // Only the emitter has a 16-bit type.
        if (type != kEmitterType16)
            return false;
        tag = FdxKindEmitter;
    } else if (!BaseReadChecked(stream, tag)) {
        return false;
    }

    // An unknown kind gives no element; with no record lengths in the file
    // its record cannot be passed over, so nothing after it is read.
    const SFdxElementKind* kind = nullptr;
    for (const SFdxElementKind& candidate : kinds)
        if (candidate.tag == tag)
            kind = &candidate;
    if (!kind || !kind->read)
        return false;

    const float elementScale = (manager->GetFlags() & FdxFlagUnitFileScale) ? 1.0f : scale;
    std::unique_ptr<CFdxEffectElementTemplate> element(kind->read(this, name, stream, elementScale));
    if (!element || !element->IsValid())
        return false;

    element->SetResponderCookie(element->NotifyTemplateResponder(*responder));
    if (version <= 5) {
        // The container's placement replaces what the record carried.
        element->SetPlacement(placement.position, placement.rotation);
        element->SetFlag(FdxElementRepeat, placement.repeat == 1);
        element->SetStartTime(placement.startTime);
    }
    element->UpdateLocalTransform(elementScale);

    // The host has been told of the template, so it is kept even when the
    // extra list after it is damaged; only the reading stops.
    bool extraListRead = true;
    if (version < 2) {
        uint32_t extraCount = 0;
        extraListRead = BaseReadCheckedCount(stream, extraCount, kExtraItemSize);
        if (extraListRead) {
            // Bounded by the bytes left, so the skip stays inside the file.
            for (uint32_t item = 0; item < extraCount; ++item) {
                uint8_t bytes[kExtraItemSize];
                stream.Read(bytes, kExtraItemSize);
            }
        }
    }
    elements.push_back(std::move(element));
    return extraListRead;
}
