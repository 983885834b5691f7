// The library's own emitter, watched: the effect tests read files of real
// emitter records, and each element keeps a log of what the effect asks of
// it (starts, stops, updates) before doing it.
#pragma once

#include "fendrix/core/FdxEmitterElement.h"
#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <cstdint>
#include <string>
#include <vector>

class CFdxWatchedEmitterTemplate : public CFdxPtlEmitterTemplate {
public:
    CFdxWatchedEmitterTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                               float fileScale)
        : CFdxPtlEmitterTemplate(owner, name, stream, fileScale), fileScale(fileScale)
    {
    }
    CFdxWatchedEmitterTemplate(const CFdxWatchedEmitterTemplate& source, CFdxEffectTemplate* owner)
        : CFdxPtlEmitterTemplate(source, owner), fileScale(source.fileScale)
    {
    }

    // A watched element, announced as the emitter announces its own.
    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;

    float fileScale;
};

class CFdxWatchedEmitterElement : public CFdxPtlEmitterElement {
public:
    struct SUpdate {
        float totalTime;
        float phase;
        float fade;
    };

    using CFdxPtlEmitterElement::CFdxPtlEmitterElement;

    void Start() override
    {
        ++starts;
        CFdxPtlEmitterElement::Start();
    }
    void Stop() override
    {
        ++stops;
        CFdxPtlEmitterElement::Stop();
    }
    bool UpdateElement(float totalTime, float phase, float fade) override
    {
        updates.push_back(SUpdate{totalTime, phase, fade});
        return CFdxPtlEmitterElement::UpdateElement(totalTime, phase, fade);
    }

    uint32_t starts = 0;
    uint32_t stops = 0;
    std::vector<SUpdate> updates;
};

// The library's kinds, the emitter watched.
std::vector<SFdxElementKind> FdxKindsWithWatchedEmitter();

// An emitter record whose particles stand still at the element's origin,
// so that its box is the origin padded by 0.5 on every axis: the common
// part, the particle lifetime (the element's duration), lit or not, in
// local or world space.
std::vector<uint8_t> FdxStillEmitterRecord(const SToolElementCommon& common, float lifetime, bool lit = false,
                                           bool world = false);
