#include "fendrix/core/FdxRenderElement.h"

#include "fendrix/base/MatRandom.h"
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
    if (!manager)
        return true;
    const float d = GetSortValue();
    distanceFade = manager->GetDistanceScale();
    if (d > manager->GetDistanceFar())
        return false;
    if (d > manager->GetDistanceNear())
        distanceFade = (1.0f - (d - manager->GetDistanceNear()) * manager->GetDistanceInvRange()) *
                       manager->GetDistanceScale();
    return true;
}

void CFdxEffectRenderElement::MakeRandomBasis(SFdxRandomBasis& out) const
{
    const CFdxManager* manager = GetManager();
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
    random.Seed(uint32_t(MatRand()), kBasisSecondSeed);
    const float pi = std::numbers::pi_v<float>;
    const float r1 = random.GetSignedFraction();
    const float r2 = random.GetSignedFraction();
    const float r3 = random.GetSignedFraction();
    CMatMatrix33 turn;
    MatMatrix33FromEulerAngles(turn, CMatVector3(r1 * pi, r2 * pi, r3 * pi));
    out.axes[0].SetFromDirection(turn.row0);
    out.axes[1].SetFromDirection(turn.row1);
    out.axes[2].SetFromDirection(turn.row2);
    for (int i = 0; i < 4; ++i) {
        out.sign[i] = random.GetSignedFraction() > 0.0f ? 1.0f : -1.0f;
        out.mirror[i] = out.sign[i] > 0.0f ? 0.0f : 1.0f;
    }
}
