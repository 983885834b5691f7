#include "game/WorldMarker.h"

#include "base/BaseRandom.h"
#include "game/EffectInstances.h"
#include "visual/VisInstances.h"
#include "visual/VisViewContext.h"

namespace Game::Kv {

namespace {

constexpr uint32_t kSeedRange = 10000;

}  // namespace

const std::array<uint32_t, CWorldMarker::KIND_COUNT> CWorldMarker::kTemplateIds = {2880, 2937, 4895, 5805, 6062};

CWorldMarker::CWorldMarker(const CMatMatrix43& transform, int32_t kind, const Visual::CTemplateManager& templates)
    : kind_(kind), transform_(transform)
{
    if (kind >= 0 && kind < KIND_COUNT)
        effect_ = CreateEffectInstance(templates, kTemplateIds[size_t(kind)], uint32_t(BaseRand()) % kSeedRange);
}

CWorldMarker::~CWorldMarker() = default;

void CWorldMarker::Start()
{
    if (!effect_)
        return;
    effect_->ActivatePart("default");
    effect_->SetPosition(transform_);
    effect_->RestartEffects(true);
    if (kind_ != KIND_SELECTION)
        effect_->SetNodeFlags(kNodeFlag, true);
}

void CWorldMarker::SetTransform(const CMatMatrix43& transform)
{
    transform_ = transform;
    if (effect_)
        effect_->SetPosition(transform);
}

void CWorldMarker::Update(float gameDt, float realDt)
{
    if (!visible_ || !effect_)
        return;
    effect_->Update(kind_ == KIND_SELECTION ? realDt : gameDt);
    if (!effect_->IsPlaying())
        visible_ = false;
}

void CWorldMarker::AddToScene(const CDspViewCamera& /*camera*/, CScnList& list, uint32_t /*passId*/,
                              const Visual::SViewContext& view)
{
    if (view.IsReflection() || !effect_)
        return;
    effect_->AddToSceneList(list, false);
}

CWorldMarkerSet::CWorldMarkerSet(const Visual::CTemplateManager& templates)
{
    for (int32_t i = 0; i < kMarkerCount; ++i)
        markers_[size_t(i)] = std::make_unique<CWorldMarker>(CMatMatrix43::Identity, kKinds[i], templates);
    for (auto& marker : markers_)
        marker->SetVisible(false);
}

CWorldMarkerSet::~CWorldMarkerSet() = default;

void CWorldMarkerSet::Reset()
{
    for (auto& marker : markers_) {
        marker->Start();
        marker->SetVisible(false);
    }
}

void CWorldMarkerSet::Show(int32_t index, const CMatMatrix43& transform, bool keepRunning)
{
    if (index < 0 || index >= kMarkerCount)
        return;
    CWorldMarker& marker = *markers_[size_t(index)];
    marker.SetTransform(transform);
    marker.SetVisible(true);
    if (!keepRunning && marker.GetEffect() != nullptr)
        marker.GetEffect()->RestartEffects(false);
}

void CWorldMarkerSet::CollectWorldViewItems(std::vector<Game::CWorldViewItem*>& list)
{
    for (auto& marker : markers_) {
        if (marker->IsVisible())
            list.push_back(marker.get());
    }
}

void CWorldMarkerSet::Update(float gameDt, float realDt)
{
    for (auto& marker : markers_)
        marker->Update(gameDt, realDt);
}

}  // namespace Game::Kv
