// A stand-in element kind for the effect tests: it has the emitter's tag, so
// that files of every container version can carry it, reads a small record
// (the common element record, then its duration as a float) and makes
// elements that log what the effect asks of them and save one float of
// state. Its template and element are announced through the render
// notifications, as an emitter's are.
#pragma once

#include "fendrix/core/FdxEffectElement.h"
#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/include/FdxRenderElement.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <cstdint>
#include <string>
#include <vector>

class CFdxStandInTemplate : public CFdxEffectElementTemplate, public FdxEffectRenderElementTemplate {
public:
    CFdxStandInTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream, float fileScale);
    CFdxStandInTemplate(const CFdxStandInTemplate& source, CFdxEffectTemplate* owner);

    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    void Rebuild(bool) override {}
    int32_t NotifyTemplateResponder(FdxEffectTemplateResponder& responder) override;
    const SFdxRenderParameters& GetRenderParameters() const override { return renderParameters; }

    float fileScale = 0.0f;
    SFdxRenderParameters renderParameters;
};

class CFdxStandInElement : public CFdxEffectElement, public FdxEffectEmitterElement {
public:
    struct SUpdate {
        float totalTime;
        float phase;
        float fade;
    };

    CFdxStandInElement(CFdxEffect* effect, CFdxStandInTemplate* elementTemplate);

    // FdxEffectRenderElement and FdxEffectEmitterElement: nothing to draw.
    const CMatMatrix43& GetTransform() const override { return CFdxEffectElement::GetTransform(); }
    const SFdxRenderDescription& GetRenderDescription() const override { return description; }
    FdxEffectRenderElementTemplate* GetTemplate() override { return standInTemplate; }
    void SetDirection(const CMatVector3& direction) override { this->direction = direction; }

    void UpdateLocalBounds() override;
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    bool UpdateElement(float totalTime, float phase, float fade) override;
    void SaveState(CBaseStreamOut& stream) override;
    void LoadState(CBaseStreamIn& stream) override;

    uint32_t starts = 0;
    uint32_t stops = 0;
    std::vector<SUpdate> updates;
    // The saved state.
    float memory = 0.0f;
    CMatVector3 direction;
    SFdxRenderDescription description;
    CFdxStandInTemplate* standInTemplate;
};

// The library's kinds and the stand-in.
std::vector<SFdxElementKind> FdxKindsWithStandIn();

// The stand-in's record.
std::vector<uint8_t> FdxStandInRecord(const SToolElementCommon& common, float duration);
