/*
 * Puts an emitter that logs its starts, stops and updates in the place of the library's own, by
 * way of a kind table with one entry replaced. Templates read through that table make watched
 * elements, and their clones do too. The record builder supplies emitter bytes whose box is easy
 * to predict.
 */
#include "tests/fendrix/core/FdxWatchedEmitter.h"

#include "fendrix/core/FdxEffect.h"
#include "tools/fendrix/ToolEmitterRecord.h"

CFdxEffectElement* CFdxWatchedEmitterTemplate::CreateElement(CFdxEffect* effect)
{
    auto* element = new CFdxWatchedEmitterElement(effect, this);
    // An effect may have no responder; the element is then made without a notice.
    if (FdxEffectResponder* responder = effect->GetResponder())
        responder->OnEmitterElement(element, GetResponderCookie());
    return element;
}

CFdxEffectElementTemplate* CFdxWatchedEmitterTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxWatchedEmitterTemplate(*this, owner);
}

std::vector<SFdxElementKind> FdxKindsWithWatchedEmitter()
{
    std::vector<SFdxElementKind> kinds;
    // The library's emitter entry is left out, so the emitter tag leads to the watched reader
    // alone.
    for (const SFdxElementKind& kind : CFdxEffectTemplate::LibraryKinds())
        if (kind.tag != FdxKindEmitter)
            kinds.push_back(kind);
    kinds.push_back(SFdxElementKind{FdxKindEmitter, [](CFdxEffectTemplate* owner, const std::string& name,
                                                       CBaseStreamIn& stream, float fileScale) {
                                        return static_cast<CFdxEffectElementTemplate*>(
                                            new CFdxWatchedEmitterTemplate(owner, name, stream, fileScale));
                                    }});
    return kinds;
}

std::vector<uint8_t> FdxStillEmitterRecord(const SToolElementCommon& common, float lifetime, bool lit, bool world)
{
    SToolEmitterRecord record;
    record.common = common;
    record.count.maxCount = 16;
    record.count.lifetime = lifetime;
    // No size, no speed, no volume, no acceleration: the swirl radius alone
    // pads the box.
    record.ramp.sizeKeys = {{0.0f, 0.0f}, {0.0f, 1.0f}};
    record.motion.words[7] = 0.0f;
    record.motion.words[8] = record.motion.words[9] = record.motion.words[10] = 0.0f;
    record.motion.words[20] = 0.5f;
    record.motion.words[24] = record.motion.words[25] = record.motion.words[26] = 0.0f;
    record.motion.flags = world ? 0x8 : 0x2;
    record.layer.lit = lit ? 1 : 0;
    return ToolMakeEmitterRecord(record);
}
