// The template of point lights: a duration and two key curves over the
// element's phase, one for the colour and one for the range.
#pragma once

#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/core/FdxParticleRecords.h"
#include "fendrix/include/FdxLightElement.h"

#include <cstdint>
#include <string>
#include <vector>

struct SFdxPointLightLook {
    // Two keys of each curve, (0.8, 0.1, 0.05) and range 5 at t = 0 and 1.
    SFdxPointLightLook();
    // The largest range key value, 0 when none is above 0.
    void UpdateMaximumRange();
    // The record as the file holds it, version 1.
    void Write(CBaseStreamOut& stream) const;

    float duration = 1.0f;
    float maximumRange = 0.0f;
    std::vector<SFdxColorKey> colorKeys;
    std::vector<SFdxScalarKey> rangeKeys;
};

class CFdxPointLightTemplate : public CFdxEffectElementTemplate, public FdxEffectLightElementTemplate {
public:
    // Default record, Sorted and Repeat clear, duration 1.
    CFdxPointLightTemplate(CFdxEffectTemplate* owner, const std::string& name);
    // From the element record of an effect file; the range keys are scaled
    // by manager scale x fileScale. IsValid tells whether the record was read.
    CFdxPointLightTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                           float fileScale);
    CFdxPointLightTemplate(const CFdxPointLightTemplate& source, CFdxEffectTemplate* owner);
    ~CFdxPointLightTemplate() override;

    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    // Takes the duration from the record again.
    void Rebuild(bool) override;
    int32_t NotifyTemplateResponder(FdxEffectTemplateResponder& responder) override;

    const SFdxPointLightLook& GetLook() const { return look; }
    // The curves at phase x.
    void Evaluate(float x, CMatColor& color, float& range) const;

private:
    bool ReadRecord(CBaseStreamIn& stream, float fileScale);

    SFdxPointLightLook look;
};
