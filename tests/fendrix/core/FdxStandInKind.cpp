/*
 * Supplies an element kind that passes through the effect library like a real one but simulates
 * nothing. FdxStandInRecord writes the bytes and FdxKindsWithStandIn registers the reader for
 * them, so the record's layout must change in both the writer and the template's constructor. The
 * template then makes elements, which log their updates and carry one float through saving and
 * loading.
 */
#include "tests/fendrix/core/FdxStandInKind.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "fendrix/core/FdxEffect.h"

CFdxStandInTemplate::CFdxStandInTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                                         float fileScale)
    : CFdxEffectElementTemplate(FdxKindEmitter, owner, name), fileScale(fileScale)
{
    float duration = 0.0f;
    // The duration follows the common record, so it is read only if that succeeded; otherwise it
    // stays 0 and the template is marked invalid.
    if (!ReadBase(stream) || !BaseReadChecked(stream, duration))
        SetInvalid();
    SetDuration(duration);
}

CFdxStandInTemplate::CFdxStandInTemplate(const CFdxStandInTemplate& source, CFdxEffectTemplate* owner)
    : CFdxEffectElementTemplate(FdxKindEmitter, source, owner), fileScale(source.fileScale)
{
}

CFdxEffectElement* CFdxStandInTemplate::CreateElement(CFdxEffect* effect)
{
    auto* element = new CFdxStandInElement(effect, this);
    // The effect must not be null, though its responder may be. The element is complete before it
    // is announced.
    if (FdxEffectResponder* responder = effect->GetResponder())
        responder->OnEmitterElement(element, GetResponderCookie());
    return element;
}

CFdxEffectElementTemplate* CFdxStandInTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxStandInTemplate(*this, owner);
}

int32_t CFdxStandInTemplate::NotifyTemplateResponder(FdxEffectTemplateResponder& responder)
{
    return responder.OnRenderElementTemplate(this);
}

CFdxStandInElement::CFdxStandInElement(CFdxEffect* effect, CFdxStandInTemplate* elementTemplate)
    : CFdxEffectElement(effect, elementTemplate), standInTemplate(elementTemplate)
{
    // The box is set here so that it is valid before any update; within a constructor the call
    // reaches this class's own version.
    UpdateLocalBounds();
}

void CFdxStandInElement::UpdateLocalBounds()
{
    LocalBox().Set(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
}

bool CFdxStandInElement::UpdateElement(float totalTime, float phase, float fade)
{
    updates.push_back(SUpdate{totalTime, phase, fade});
    return true;
}

void CFdxStandInElement::SaveState(CBaseStreamOut& stream)
{
    stream.WriteFloat(memory);
}

void CFdxStandInElement::LoadState(CBaseStreamIn& stream)
{
    BaseReadChecked(stream, memory);
}

std::vector<SFdxElementKind> FdxKindsWithStandIn()
{
    // Works on a copy, so the library's own table stays unchanged.
    std::vector<SFdxElementKind> kinds(CFdxEffectTemplate::LibraryKinds().begin(),
                                       CFdxEffectTemplate::LibraryKinds().end());
    kinds.push_back(SFdxElementKind{FdxKindEmitter, [](CFdxEffectTemplate* owner, const std::string& name,
                                                       CBaseStreamIn& stream, float fileScale) {
                                        // The cast gives the lambda the base pointer as its return
                                        // type.
                                        return static_cast<CFdxEffectElementTemplate*>(
                                            new CFdxStandInTemplate(owner, name, stream, fileScale));
                                    }});
    return kinds;
}

std::vector<uint8_t> FdxStandInRecord(const SToolElementCommon& common, float duration)
{
    CBaseMemoryStreamOut out;
    ToolWriteElementCommon(out, common);
    out.WriteFloat(duration);
    // Tell() gives the number of bytes written, and they are copied because the buffer belongs to
    // the local stream.
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}
