/*
 * Gives post effects empty default hooks and an optional screen quad, which exists only when the
 * flags equal kOwnsQuad; without it DrawQuad does nothing.
 */
#include "display/postfx/DspPostEffect.h"

#include "display/DspScreenQuad.h"

CDspPostEffect::CDspPostEffect(uint32_t flags) : flags(flags)
{
    if (flags == kOwnsQuad)
        quad_ = std::make_unique<CDspScreenQuad>();
}

CDspPostEffect::~CDspPostEffect() = default;

void CDspPostEffect::Render(CDspTexture*, float, float) {}

void CDspPostEffect::Prepare(CDspTexture*, float, float) {}

void CDspPostEffect::DescribeTimeline(std::vector<SDspTimelineItem>&) const {}

void CDspPostEffect::Update(float, CDspPostEffectEventListener*) {}

void CDspPostEffect::DrawQuad(bool bind)
{
    if (quad_)
        quad_->Draw(bind);
}

// Returns -1 when there is no quad, so check before using it as a declaration id.
int32_t CDspPostEffect::QuadDeclaration() const
{
    return quad_ ? int32_t(quad_->Declaration()) : -1;
}
