// Drawable elements as the host sees them. The template's interface gives
// the render state every element of the template shares; the element's
// gives its transform and the render description the host draws from. The
// five drawable kinds add their own interface beside it; each has
// FdxEffectRenderElement (and through it FdxEffectElement) as a virtual
// base, so one element holds one of each whichever interface the host has.
#pragma once

#include "fendrix/include/FdxEffectElement.h"
#include "fendrix/include/FdxMath.h"
#include "fendrix/include/FdxRender.h"

class FdxEffectRenderElementTemplate {
public:
    virtual ~FdxEffectRenderElementTemplate() = default;
    // Constant while elements of the template draw.
    virtual const SFdxRenderParameters& GetRenderParameters() const = 0;
};

class FdxEffectRenderElement : public virtual FdxEffectElement {
public:
    // The element transform: the template's placement, then the effect's.
    virtual const CMatMatrix43& GetTransform() const = 0;
    // Read whole once when the element is announced; the primitive count,
    // the per-frame constants and the instance records every frame.
    virtual const SFdxRenderDescription& GetRenderDescription() const = 0;
    // Null when the element has no template.
    virtual FdxEffectRenderElementTemplate* GetTemplate() = 0;
};

class FdxEffectEmitterElement : public virtual FdxEffectRenderElement {
public:
    // Replaces the acceleration of the element's particles.
    virtual void SetDirection(const CMatVector3& direction) = 0;
};

class FdxEffectEmitterClusterElement : public virtual FdxEffectRenderElement {
public:
    virtual void SetDirection(const CMatVector3& direction) = 0;
};

class FdxEffectTrailElement : public virtual FdxEffectRenderElement {
public:
    virtual void AddTrailPoint(const CMatVector3& position, float age) = 0;
    // Does nothing.
    virtual void Idle() = 0;
    virtual void SetPosition(const CMatVector3& position) = 0;
};

class FdxEffectOrbiterElement : public virtual FdxEffectRenderElement {};

class FdxEffectLightningElement : public virtual FdxEffectRenderElement {};
