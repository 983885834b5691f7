/*
 * Supplies what the drawable elements share: the render description, a fade by distance, a random
 * orientation, and the matrix and light rows for shader constants. The constructor lets the
 * template fill the description and then points its first pixel constant record at the element's
 * own parameters, which SetParameters overwrites in place. The accelerated element also keeps the
 * host's acceleration as asked, so that it can be turned into the element's frame afresh when the
 * transform changes.
 */
#include "fendrix/core/FdxRenderElement.h"

#include "fendrix/base/MatRandom.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxManager.h"

#include <numbers>

namespace {

constexpr uint32_t kBasisSecondSeed = 0xEA8965F5;

}  // namespace

CFdxEffectRenderElement::CFdxEffectRenderElement(CFdxEffect* effect, CFdxRenderElementTemplate* renderTemplate)
    : CFdxEffectElement(effect, renderTemplate), renderTemplate(renderTemplate)
{
    if (renderTemplate)
        renderTemplate->FillRenderDescription(description);
    // Restarting the count puts the element's record first, over anything the template left there.
    // Register and count are copied here, while the values are read through a pointer into this
    // element, so the description must not be used after it.
    description.pixelConstantCount = 0;
    SFdxShaderConstant& record = description.pixelConstants[description.pixelConstantCount++];
    record.firstRegister = renderTemplate ? renderTemplate->GetElementParameterRegister() : 0;
    record.count = renderTemplate ? renderTemplate->GetElementParameterCount() : 0;
    record.data = &parameters[0].x;
}

CFdxEffectRenderElement::~CFdxEffectRenderElement() = default;

void CFdxEffectRenderElement::SetParameters(const CMatVector4& a, const CMatVector4& b)
{
    parameters[0] = a;
    parameters[1] = b;
}

bool CFdxEffectRenderElement::UpdateElement(float, float, float)
{
    const CFdxManager* manager = GetManager();
    // Without a manager the element stays active and its fade is left unchanged.
    if (!manager)
        return true;
    const float d = GetSortValue();
    distanceFade = manager->GetDistanceScale();
    if (d > manager->GetDistanceFar())
        return false;
    // With near 10, an inverse range of 0.05 and a scale of 2, a distance of 15 gives (1 - 5 x
    // 0.05) x 2 = 1.5.
    if (d > manager->GetDistanceNear())
        distanceFade = (1.0f - (d - manager->GetDistanceNear()) * manager->GetDistanceInvRange()) *
                       manager->GetDistanceScale();
    return true;
}

void CFdxEffectRenderElement::WriteRandomBasis(CMatVector4* rows) const
{
    SFdxRandomBasis basis;
    MakeRandomBasis(basis);
    rows[0] = basis.axes[0];
    rows[1] = basis.axes[1];
    rows[2] = basis.axes[2];
    rows[3].CopyFrom(basis.sign);
    rows[4].CopyFrom(basis.mirror);
}

CMatVector3 CFdxEffectRenderElement::AccelerationInElementFrame(const CMatVector3& direction,
                                                               const SFdxParticleMotion& motion) const
{
    if (!motion.HasMotionFlag(FdxMotionWorldAcceleration))
        return direction;
    const CMatMatrix33 rotation = CFdxEffectElement::GetTransform().GetRotation();
    if (rotation.row0.Dot(rotation.row0) > 0.0f)
        return rotation.InverseTransformVector(direction);
    return direction;
}

void CFdxEffectRenderElement::MakeRandomBasis(SFdxRandomBasis& out) const
{
    const CFdxManager* manager = GetManager();
    // This path returns before any seeding, so it takes nothing from MatRand.
    if (manager && (manager->GetFlags() & FdxFlagFixedOrientation)) {
        out.axes[0].Set(1.0f, 0.0f, 0.0f, 0.0f);
        out.axes[1].Set(0.0f, 1.0f, 0.0f, 0.0f);
        out.axes[2].Set(0.0f, 0.0f, 1.0f, 0.0f);
        for (int i = 0; i < 4; ++i) {
            out.sign[i] = 1.0f;
            out.mirror[i] = 0.0f;
        }
        return;
    }
    CMatRandom random;
    // One MatRand draw per call decides the whole basis, as the second seed is constant.
    random.Seed(uint32_t(MatRand()), kBasisSecondSeed);
    const float pi = std::numbers::pi_v<float>;
    // Separate statements fix the order of the draws; as arguments of one call they could be
    // evaluated in any order. A fraction of 0.5 becomes a quarter turn.
    const float r1 = random.GetSignedFraction();
    const float r2 = random.GetSignedFraction();
    const float r3 = random.GetSignedFraction();
    CMatMatrix33 turn;
    MatMatrix33FromEulerAngles(turn, CMatVector3(r1 * pi, r2 * pi, r3 * pi));
    out.axes[0].SetFromDirection(turn.row0);
    out.axes[1].SetFromDirection(turn.row1);
    out.axes[2].SetFromDirection(turn.row2);
    for (int i = 0; i < 4; ++i) {
        // A fraction of exactly 0 counts as negative: sign -1, mirror 1.
        out.sign[i] = random.GetSignedFraction() > 0.0f ? 1.0f : -1.0f;
        out.mirror[i] = out.sign[i] > 0.0f ? 0.0f : 1.0f;
    }
}

void CFdxEffectRenderElement::WriteViewRows(CMatVector4* rows, const CMatMatrix43& transform)
{
    const CMatMatrix43& m = transform;
    // For an unrotated transform with row3 = (7, 8, 9), the first row is (1, 0, 0, 7), and its dot
    // product with (p, 1) is p.x + 7.
    rows[0].Set(m.row0.x, m.row1.x, m.row2.x, m.row3.x);
    rows[1].Set(m.row0.y, m.row1.y, m.row2.y, m.row3.y);
    rows[2].Set(m.row0.z, m.row1.z, m.row2.z, m.row3.z);
}

CMatMatrix43 CFdxEffectRenderElement::ViewTransform() const
{
    const CFdxManager* manager = GetManager();
    const CMatMatrix43 camera = manager ? manager->GetCameraTransform() : CMatMatrix43::Identity;
    CMatMatrix43 view;
    camera.Multiply(view, CFdxEffectElement::GetTransform());
    return view;
}

void CFdxEffectRenderElement::WriteViewProjectionRows(CMatVector4* rows) const
{
    const CFdxManager* manager = GetManager();
    if (!manager)
        return;
    const CMatMatrix44& projection = manager->GetViewProjectionT();
    for (uint32_t row = 0; row < 4; ++row)
        rows[row].CopyFrom(projection.m[row]);
}

void CFdxEffectRenderElement::WriteLightInputs(CMatVector4* light, CMatVector4* lightPoints,
                                               const SFdxLightingLayer& layer) const
{
    // On this return both arrays keep what they held; otherwise `light` needs at least three rows.
    if (!renderTemplate || !renderTemplate->HasFlag(FdxElementExternalParameters) || !GetEffect())
        return;
    GetEffect()->FillExternalParameterConstants(light);
    // Written after the effect's fill, so the layer's values are the ones that remain in w.
    light[1].w = layer.lightValue1;
    light[2].w = layer.lightValue2;
    // The points flag counts only together with the parameters flag tested above.
    if (renderTemplate->HasFlag(FdxElementExternalPoints))
        GetEffect()->FillExternalPointConstants(lightPoints);
}

CFdxAcceleratedElement::CFdxAcceleratedElement(CFdxEffect* effect, CFdxRenderElementTemplate* renderTemplate,
                                               const SFdxParticleMotion& motion)
    : CFdxEffectRenderElement(effect, renderTemplate),
      requestedAcceleration(motion.words[SFdxParticleMotion::Acceleration],
                            motion.words[SFdxParticleMotion::Acceleration + 1],
                            motion.words[SFdxParticleMotion::Acceleration + 2]),
      motion(motion)
{
    // The acceleration goes in unturned here; TakeAcceleration is what carries it into the
    // element's frame.
    acceleration.SetFromVector3(requestedAcceleration, motion.words[SFdxParticleMotion::Deceleration]);
}

void CFdxAcceleratedElement::TakeAcceleration(const CMatVector3& direction)
{
    // The unturned direction is kept because each transform change starts from it again; starting
    // from the turned one would add rotation upon rotation. The deceleration in w passes through
    // untouched.
    requestedAcceleration = direction;
    const CMatVector3 local = AccelerationInElementFrame(direction, motion);
    acceleration.Set(local.x, local.y, local.z, acceleration.w);
}

void CFdxAcceleratedElement::OnTransformChanged()
{
    // Going through the virtual SetDirection lets the kind refresh its bounds and constants too.
    // The argument refers to the member itself, so TakeAcceleration merely assigns it to itself.
    if (motion.HasMotionFlag(FdxMotionWorldAcceleration))
        SetDirection(requestedAcceleration);
}
