#include "fendrix/core/FdxEffectElement.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "fendrix/core/FdxManager.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kStateBlockVersion = 1;
constexpr uint32_t kStateInitialCapacity = 2000;
// Wrap period of an element whose template lasts exactly 0 s.
constexpr float kZeroDurationPeriod = 1e-4f;

const CMatBox kInitialBox(CMatVector3(-1.0f, -1.0f, -1.0f), CMatVector3(1.0f, 1.0f, 1.0f));

// One element's payload, which notes any read the payload cannot satisfy:
// a kind that reads more than it wrote is told apart from one that fits.
class CPayloadStream : public CBaseStreamIn {
public:
    CPayloadStream(const std::vector<uint8_t>& bytes, bool swapBytes)
        : CBaseStreamIn(swapBytes), bytes(bytes)
    {
    }

    void Read(void* buffer, uint32_t count) override
    {
        if (count > Available()) {
            shortRead = true;
            return;
        }
        if (count != 0)
            std::memcpy(buffer, bytes.data() + position, count);
        position += count;
    }
    bool IsEnd() const override { return position >= bytes.size(); }
    uint64_t Available() const override { return bytes.size() - position; }
    // Read whole, and nothing asked beyond.
    bool ReadExactly() const { return !shortRead && position == bytes.size(); }

protected:
    void FailRead(uint32_t) override { shortRead = true; }

private:
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
    bool shortRead = false;
};

}  // namespace

CFdxEffectElement::CFdxEffectElement(CFdxEffect* effect, CFdxEffectElementTemplate* elementTemplate)
    : effect(effect),
      elementTemplate(elementTemplate),
      localBox(kInitialBox),
      duration(elementTemplate && elementTemplate->GetDuration() != 0.0f ? elementTemplate->GetDuration()
                                                                          : kZeroDurationPeriod)
{
    state.worldBox = kInitialBox;
}

CFdxEffectElement::~CFdxEffectElement() = default;

CFdxManager* CFdxEffectElement::GetManager() const
{
    return elementTemplate ? elementTemplate->GetManager() : nullptr;
}

void CFdxEffectElement::Update(float totalTime, float loopTime, float fade)
{
    bool nowActive = false;
    if (duration > 0.0f && loopTime > elementTemplate->GetStartTime()) {
        float t;
        if (elementTemplate->HasFlag(FdxElementRepeat)) {
            t = std::fmod(totalTime, duration);
        } else {
            const float local = loopTime - elementTemplate->GetStartTime();
            // The window closes on the template's duration, the wrap uses
            // the element's own.
            if (local > elementTemplate->GetDuration()) {
                state.active = false;
                return;
            }
            t = std::fmod(local, duration);
        }
        if (const CFdxManager* manager = GetManager())
            state.sortValue = state.transform.row3.Distance(manager->GetCameraPosition());
        nowActive = UpdateElement(totalTime, t / duration, fade);
    }
    state.active = nowActive;
}

void CFdxEffectElement::SetParameters(const CMatVector4&, const CMatVector4&) {}

bool CFdxEffectElement::UpdateElement(float, float, float)
{
    return true;
}

void CFdxEffectElement::SaveState(CBaseStreamOut&) {}

void CFdxEffectElement::LoadState(CBaseStreamIn&) {}

void CFdxEffectElement::SetEffectTransform(const CMatMatrix43& effectTransform)
{
    effectTransform.Multiply(state.transform, elementTemplate->GetLocalTransform());
    if (elementTemplate->HasFlag(FdxElementLocalSpace))
        localBox.Transform(state.worldBox, state.transform);
    else
        state.worldBox = localBox;
    OnTransformChanged();
}

void CFdxEffectElement::WriteState(CBaseStreamOut& stream)
{
    CBaseMemoryStreamOut payload(kStateInitialCapacity);
    SaveState(payload);
    stream.WriteUInt16(kStateBlockVersion);
    stream.WriteUInt32(elementTemplate->GetKindTag());
    stream.WriteUInt32(payload.Tell());
    if (payload.Tell() > 0)
        stream.Write(payload.GetBuffer(), payload.Tell());
}

bool CFdxEffectElement::ReadState(CBaseStreamIn& stream)
{
    uint16_t version = 0;
    uint32_t tag = 0;
    uint32_t length = 0;
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, tag) || !BaseReadChecked(stream, length))
        return false;
    if (!BaseReadCheckedSpace(stream, length))
        return false;
    // The payload is taken whole, so the kind reads exactly its own bytes
    // and a kind that reads too little or too much cannot move the stream
    // off the next block.
    std::vector<uint8_t> bytes(length);
    if (length > 0)
        stream.Read(bytes.data(), length);
    if (tag != elementTemplate->GetKindTag())
        return true;
    CPayloadStream payload(bytes, stream.IsSwapping());
    LoadState(payload);
    return payload.ReadExactly();
}
