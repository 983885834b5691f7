// The base of the drawable elements: the render description the host draws
// from (filled once through the template), the element parameters the pixel
// shader reads, the fade by distance to the camera, and the random basis
// the particle kinds hand their vertex shaders.
#pragma once

#include "fendrix/core/FdxEffectElement.h"
#include "fendrix/core/FdxParticleRecords.h"
#include "fendrix/core/FdxRenderElementTemplate.h"
#include "fendrix/include/FdxRenderElement.h"

// Rows of a random rotation (w = 0), a sign per random value and the
// matching mirror flag (0 where the sign is +1, 1 where it is -1).
struct SFdxRandomBasis {
    CMatVector4 axes[3];
    float sign[4];
    float mirror[4];
};

class CFdxEffectRenderElement : public CFdxEffectElement, public virtual FdxEffectRenderElement {
public:
    // The description is filled by the template; then one pixel constant
    // record points at the element parameters A = (1, 1, 1, 1) and
    // B = (0, 0, 0, 0), which follow each other in memory.
    CFdxEffectRenderElement(CFdxEffect* effect, CFdxRenderElementTemplate* renderTemplate);
    ~CFdxEffectRenderElement() override;

    // FdxEffectRenderElement
    const CMatMatrix43& GetTransform() const override { return CFdxEffectElement::GetTransform(); }
    const SFdxRenderDescription& GetRenderDescription() const override { return description; }
    FdxEffectRenderElementTemplate* GetTemplate() override { return renderTemplate; }

    // The pixel shader reads the new values through the first pixel
    // constant record; nothing else is needed.
    void SetParameters(const CMatVector4& a, const CMatVector4& b) override;
    // The distance fade from the sort value: the manager's distance scale
    // up to near, falling to 0 at far; false (inactive) beyond far.
    bool UpdateElement(float totalTime, float phase, float fade) override;

    // The identity with manager flag FdxFlagFixedOrientation, else a random
    // rotation and random signs.
    void MakeRandomBasis(SFdxRandomBasis& out) const;

    float GetDistanceFade() const { return distanceFade; }
    CFdxRenderElementTemplate* GetRenderTemplate() const { return renderTemplate; }

protected:
    SFdxRenderDescription& Description() { return description; }

    // A new random basis as five rows: the three axes, the signs, then the
    // mirror flags.
    void WriteRandomBasis(CMatVector4* rows) const;
    // The acceleration in the element's frame: a world direction under
    // FdxMotionWorldAcceleration is turned back by the element's rotation
    // (one squashed to nothing has no axes to carry it, so it stays as it
    // is); otherwise it already is one.
    CMatVector3 AccelerationInElementFrame(const CMatVector3& direction, const SFdxParticleMotion& motion) const;

    // Entry k of the three rows is column k of the transform, so that
    // dot((p, 1), row k) is coordinate k.
    static void WriteViewRows(CMatVector4* rows, const CMatMatrix43& transform);
    // The manager's camera (the identity without one) after the element's
    // transform.
    CMatMatrix43 ViewTransform() const;
    // The four rows of the manager's transposed view-projection; left as
    // they are without a manager.
    void WriteViewProjectionRows(CMatVector4* rows) const;
    // When the template binds light inputs: the effect's light block with
    // the layer's two light values in its last two w entries, and the light
    // points when those are bound too.
    void WriteLightInputs(CMatVector4* light, CMatVector4* lightPoints, const SFdxLightingLayer& layer) const;

private:
    SFdxRenderDescription description;
    float distanceFade = 1.0f;
    // A then B: the standard pixel shader reads both as one block.
    CMatVector4 parameters[2] = {CMatVector4(1.0f, 1.0f, 1.0f, 1.0f), CMatVector4(0.0f, 0.0f, 0.0f, 0.0f)};
    CFdxRenderElementTemplate* renderTemplate;
};

// The base of the emitting kinds' elements: the acceleration the host asks
// for, kept as asked, and the same in the element's frame with the
// deceleration in w.
class CFdxAcceleratedElement : public CFdxEffectRenderElement {
public:
    // The kind takes the new acceleration with TakeAcceleration, then into
    // its bounds and constant block.
    virtual void SetDirection(const CMatVector3& direction) = 0;
    // A world-axis acceleration follows the element's new orientation.
    void OnTransformChanged() override;

    const CMatVector3& GetRequestedAcceleration() const { return requestedAcceleration; }
    const CMatVector4& GetAcceleration() const { return acceleration; }

protected:
    // The motion's acceleration and deceleration; the motion is the
    // template's and lives as long as it.
    CFdxAcceleratedElement(CFdxEffect* effect, CFdxRenderElementTemplate* renderTemplate,
                           const SFdxParticleMotion& motion);
    // Keeps `direction` as asked and carries it into the element's frame.
    void TakeAcceleration(const CMatVector3& direction);

    CMatVector3 requestedAcceleration;
    CMatVector4 acceleration;

private:
    const SFdxParticleMotion& motion;
};
