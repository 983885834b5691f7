#include "game/WeaponNodes.h"

#include "animation/AniPose.h"
#include "animation/AniSkeleton.h"
#include "game/EffectInstances.h"
#include "game/EquipmentBase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "math/MatMatrix.h"
#include "scene/ScnMeshNode.h"
#include "visual/VisTemplates.h"

#include <numbers>

namespace Game::Kv {

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> * 0.5f;
// Where the grip sits beyond the right finger bone, along world x.
constexpr float kGripOffset = 0.1f;

const char* const kRightFinger = "Bone01_R_Finger1";
const char* const kLeftFinger = "Bone01_L_Finger1";

std::unique_ptr<Visual::CResource> MakeModel(Visual::CResourceTemplate* modelTemplate)
{
    return modelTemplate != nullptr ? std::make_unique<Visual::CResource>(*modelTemplate, 0) : nullptr;
}

// Builds the model's states once and shows only the named one.
void ShowState(Visual::CResource& model, const std::string& state)
{
    model.ActivatePart(state);
    model.ShowOnlyPart(state);
}

// The bone's placement with unit axes; false when the pose lacks the bone.
bool FindFinger(const CAniPose& pose, const char* name, CMatMatrix43& out)
{
    const CAniSkeleton* skeleton = pose.GetSkeleton();
    if (skeleton == nullptr)
        return false;
    const int32_t bone = skeleton->FindBone(AniHashBoneName(name));
    if (bone < 0 || !pose.GetBoneWorldMatrix(uint32_t(bone), out))
        return false;
    out.row0 = out.row0.GetNormalized();
    out.row1 = out.row1.GetNormalized();
    out.row2 = out.row2.GetNormalized();
    return true;
}

}  // namespace

// Shared part ---------------------------------------------------------------

CWeaponModelNode::CWeaponModelNode(Visual::CResourceTemplate* modelTemplate,
                                   Visual::CEffectTemplate* shotEffectTemplate)
    : model_(MakeModel(modelTemplate))
{
    for (std::unique_ptr<Visual::CEffect>& effect : effects_) {
        effect = CreateEffectInstance(shotEffectTemplate, 0);
        if (effect)
            effect->SetNodeFlags(kShotEffectNodeFlag, true);
    }
}

CWeaponModelNode::~CWeaponModelNode() = default;

void CWeaponModelNode::Update(float, float) {}

void CWeaponModelNode::InitModelAndEffects()
{
    if (model_) {
        ShowState(*model_, "default");
        model_->SetNodeFlags(kWeaponModelFlag, true);
    }
    for (std::unique_ptr<Visual::CEffect>& effect : effects_) {
        if (!effect)
            continue;
        effect->ActivatePart("default");
        effect->AddEffectByName("burst");
        // The nodes exist only now; every one of them carries the flag.
        effect->SetNodeFlags(kShotEffectNodeFlag, true);
        effect->SetPartVisible("burst", false);
    }
}

Visual::CEffect* CWeaponModelNode::StartShot(int32_t fireMode, const CMatMatrix43* at)
{
    const bool burst = fireMode == 1 || fireMode == 2;
    for (std::unique_ptr<Visual::CEffect>& effect : effects_) {
        if (!effect || effect->IsPlaying())
            continue;
        effect->SetPartVisible("default", !burst);
        effect->SetPartVisible("burst", burst);
        if (at != nullptr)
            effect->SetPosition(*at);
        effect->RestartEffects(false);
        return effect.get();
    }
    return nullptr;
}

void CWeaponModelNode::UpdateEffects(float dt)
{
    for (std::unique_ptr<Visual::CEffect>& effect : effects_) {
        if (effect)
            effect->Update(dt);
    }
}

void CWeaponModelNode::AddEffectsToScene(CScnList& list)
{
    for (std::unique_ptr<Visual::CEffect>& effect : effects_) {
        if (effect)
            effect->AddToSceneList(list, false);
    }
}

void CWeaponModelNode::AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item)
{
    if (!model_)
        return;
    if (item != nullptr) {
        record_ = *item;
    } else {
        // Taken without culling: nothing to copy but the context.
        record_ = SScnRenderItem{};
        record_.lightContext = lightContext;
        record_.node = this;
    }
    for (CScnMeshNode* node : model_->GetAllNodes()) {
        if ((node->flags & kScnNodeHidden) != 0 || (node->flags & kScnNodeDrawn) == 0)
            continue;
        // Draws take the record's transform: each model node is drawn where
        // it was placed, not at the character's origin.
        record_.transform = node->transform;
        node->AddRenderItems(list, record_.lightContext, &record_);
    }
}

// Weapon --------------------------------------------------------------------

CWeapon::CWeapon(const CWeaponDescription& description)
    : CWeaponModelNode(description.modelTemplate, description.shotEffectTemplate),
      description_(&description),
      shadowModel_(MakeModel(description.modelTemplate))
{
}

CWeapon::~CWeapon() = default;

void CWeapon::Init()
{
    InitModelAndEffects();
    if (shadowModel_) {
        ShowState(*shadowModel_, "shadow");
        shadowModel_->SetNodeFlags(kWeaponModelFlag | kWeaponShadowFlag, true);
        shadowModel_->SetNodeFlags(kScnNodeDrawn, false);
    }
}

void CWeapon::SelectVariant(bool hasAttachment)
{
    if (!model_)
        return;
    const bool upgradable =
        hasAttachment && model_->GetTemplate().FindState("upgradable") != Visual::kNoTemplateState;
    ShowState(*model_, upgradable ? "upgradable" : "default");
}

bool CWeapon::IsLauncher() const
{
    const Logic::Kv::SItemDefinition* definition =
        Logic::Kv::FindItemDefinition(description_->GetItemTable(), description_->GetItemId());
    return definition != nullptr && definition->kind == Logic::Kv::ITEM_KIND_WEAPON &&
           definition->data.weapon.category == 0;
}

void CWeapon::PlaceInHands(const CAniPose& pose, const CMatMatrix43& characterTransform)
{
    CMatMatrix43 right;
    CMatMatrix43 left;
    if (!FindFinger(pose, kRightFinger, right) || !FindFinger(pose, kLeftFinger, left))
        return;

    CMatMatrix43 m = right;
    m.row3.x += kGripOffset;
    MatRotateVectorAboutAxis(m.row1, m.row0, kHalfPi);
    MatRotateVectorAboutAxis(m.row2, m.row0, -kHalfPi);
    // A launcher sits a further quarter turn about the same axis. Both axes
    // turn: turning y alone would lay it onto z and flatten the model.
    if (IsLauncher()) {
        MatRotateVectorAboutAxis(m.row1, m.row0, kHalfPi);
        MatRotateVectorAboutAxis(m.row2, m.row0, kHalfPi);
    }
    if (twoHanded_) {
        const CMatVector3 position = m.row3;
        MatMatrix43LookAt(left.row3, m, right.row3, CMatVector3(0.0f, 1.0f, 0.0f));
        m.row3 = position;
    }

    CMatMatrix43 world;
    characterTransform.Multiply(world, m);
    effectTransform_ = world;
    if (model_)
        model_->SetPosition(world);
    if (shadowModel_)
        shadowModel_->SetPosition(world);
    for (std::unique_ptr<Visual::CEffect>& effect : effects_) {
        if (effect && effect->IsPlaying())
            effect->SetPosition(world);
    }
    handTransform_ = CMatMatrix43(world.GetRotation(), world.TransformPoint(description_->anchorPoint));
}

void CWeapon::Fire(int32_t fireMode)
{
    StartShot(fireMode, &effectTransform_);
}

// Attachment ----------------------------------------------------------------

CWeaponAttachment::CWeaponAttachment(const CWeaponAttachmentDescription& description)
    : CWeaponModelNode(description.modelTemplate, description.shotEffectTemplate), description_(&description)
{
}

CWeaponAttachment::~CWeaponAttachment() = default;

void CWeaponAttachment::Init()
{
    InitModelAndEffects();
}

void CWeaponAttachment::FollowWeapon(const CMatMatrix43& weaponHandTransform)
{
    if (model_)
        model_->SetPosition(weaponHandTransform);
    for (std::unique_ptr<Visual::CEffect>& effect : effects_) {
        if (effect)
            effect->SetPosition(weaponHandTransform);
    }
}

void CWeaponAttachment::Fire(int32_t fireMode)
{
    StartShot(fireMode, nullptr);
}

}  // namespace Game::Kv
