/*
 * Builds a fixed set of materials once and on each update hands every character presentation an
 * override and an extra pass chosen from them. The choice runs from faction to side, then to a
 * variant taken from the focus or from the AI control's alert level, and the two together index
 * the plan-mode materials. The highlighter owns the materials and passes out raw pointers only.
 */
#include "game/PlayerHighlighter.h"

#include <string>

#include "game/Player.h"
#include "logic/System.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/tactical/Player.h"
#include "materials/DspStdMaterials.h"
#include "materials/MtlGhostly.h"
#include "materials/MtlMaterialModifier.h"

namespace Game::Kv {

namespace {

// Indexed by side number, so the order must match SideOfFaction; the words become part of the
// texture names.
constexpr const char* kSideWords[CPlayerHighlighter::kSides] = {"pc", "npc", "enemy"};
constexpr int32_t kOwnSide = 0;
constexpr int32_t kHostileSide = 2;
constexpr int32_t kNeutralFaction = 5;

// Depth write on with compare less, counter-clockwise culling, drawn with
// the transparent materials.
constexpr uint32_t kDepthOnlyMode = 3;
constexpr float kDepthOnlyBias = 0.000001f;
constexpr uint32_t kDepthOnlyCull = 2;
constexpr uint32_t kDepthOnlyBlend = 3;

constexpr uint32_t kPlanModeBlend = 5;
constexpr uint32_t kBehindRoofBlend = 3;
constexpr float kDepthScale = 0.05263158f;
constexpr float kLayerScale = 8.0f;

struct SNames {
    std::string layerA, depth, velvet, layerB;
};

// The four texture names of a prefix ("hud_mode_pc" ...): layer A, depth
// gradient, velvet gradient and layer B.
SNames NamesOf(const std::string& prefix)
{
    return {prefix + "_layer_a", prefix + "_depth", prefix + "_velvet", prefix + "_layer_b"};
}

// Sets what the plan-mode and behind-roof looks have in common: the scroll of both layers, their
// scale of 8 and the depth scale. Colours are left to the caller.
std::unique_ptr<CMtlGhostly> MakeGhostly(const SNames& names, int32_t blendKind, uint32_t blendClass)
{
    auto material = std::make_unique<CMtlGhostly>(names.layerA, names.depth, names.velvet, names.layerB);
    material->blendKind = blendKind;
    material->blendClass = blendClass;
    material->depthScale = kDepthScale;
    material->layerAScroll[0] = 0.2f;
    material->layerAScroll[1] = 0.42f;
    material->layerBScroll[0] = -0.171f;
    material->layerBScroll[1] = -0.368f;
    for (float* transform : {material->layerATransform, material->layerBTransform}) {
        transform[0] = kLayerScale;
        transform[1] = kLayerScale;
        transform[2] = 0.0f;
        transform[3] = 0.0f;
    }
    material->scaleLayerAToScreen = 1.0f;
    material->scaleLayerBToScreen = 1.0f;
    return material;
}

// Writes the same grey to the first three components and the strength to the fourth.
void SetColour(float (&colour)[4], float grey, float strength)
{
    colour[0] = colour[1] = colour[2] = grey;
    colour[3] = strength;
}

const Logic::Kv::CAIArmyController* ArmyOf(Logic::Kv::CSystem* logicSystem)
{
    return logicSystem ? &logicSystem->GetControls().GetArmy() : nullptr;
}

}  // namespace

// A null logic system becomes a null army, with which VariantOf answers 0 for every id.
CPlayerHighlighter::CPlayerHighlighter(Logic::Kv::CSystem* logicSystem) : CPlayerHighlighter(ArmyOf(logicSystem)) {}

CPlayerHighlighter::CPlayerHighlighter(const Logic::Kv::CAIArmyController* army) : army_(army)
{
    depthOnly_ = std::make_unique<CDspDepthOnlyMaterial>();
    depthOnly_->depthMode = kDepthOnlyMode;
    depthOnly_->depthBiasIncrement = kDepthOnlyBias;
    depthOnly_->cullMode = kDepthOnlyCull;
    depthOnly_->blendClass = kDepthOnlyBlend;

    // One record serves the modifiers of all three sides.
    const SMtlModifierParameters record = BehindRoofRecord();
    for (int32_t side = 0; side < kSides; ++side) {
        const std::string word = kSideWords[side];
        for (int32_t variant = 0; variant < kVariants; ++variant) {
            // The neutral side has no name of its own for variant 1, so both its variants use the
            // "hud_mode_npc" textures.
            std::string prefix = "hud_mode_" + word;
            if (variant == 1 && side == kOwnSide) {
                prefix = "hud_mode_pc_s";
            } else if (variant == 1 && side == kHostileSide) {
                prefix = "hud_mode_enemy_a";
            }
            // Two variants per side lie next to each other: the hostile side's alerted one is 2 *
            // 2 + 1 = 5, the last of the six.
            planMode_[size_t(side * kVariants + variant)] =
                MakeGhostly(NamesOf(prefix), CMtlGhostly::kSolid, kPlanModeBlend);
        }
        // Only the own side's normal variant gets colours here; the other five keep those the
        // material starts with. It must follow the inner loop, which creates the material at index
        // 0.
        if (side == kOwnSide) {
            CMtlGhostly& normal = *planMode_[0];
            SetColour(normal.depthColor, 0.8f, 0.8f);
            SetColour(normal.velvetColor, 0.0f, 0.0f);
            SetColour(normal.layerColor, 0.5f, 1.0f);
        }
        behindRoof_[size_t(side)] =
            MakeGhostly(NamesOf("behind_roof_" + word), CMtlGhostly::kBlend, kBehindRoofBlend);
        CMtlGhostly& roof = *behindRoof_[size_t(side)];
        SetColour(roof.depthColor, 1.0f, 0.7f);
        SetColour(roof.velvetColor, 1.0f, 1.0f);
        SetColour(roof.layerColor, 1.0f, 0.6f);
        // The modifier is given the address of the side's behind-roof material, so that material
        // must not be replaced while the modifier is in use.
        modifiers_[size_t(side)] = std::make_unique<CMtlMaterialModifier>(&roof, record);
    }
}

// Defined here because the header only declares the material classes, and a unique_ptr needs the
// complete type to delete its object.
CPlayerHighlighter::~CPlayerHighlighter()
{
    for (int32_t side = 0; side < kSides; ++side) {
        planMode_[size_t(side * kVariants)].reset();
        planMode_[size_t(side * kVariants + 1)].reset();
        // The modifier only points at its material; it never reads it again.
        behindRoof_[size_t(side)].reset();
        modifiers_[size_t(side)].reset();
    }
    depthOnly_.reset();
}

SMtlModifierParameters CPlayerHighlighter::BehindRoofRecord()
{
    SMtlModifierParameters record;
    record.flags = 37;
    record.blendAtLeast = 0;
    record.depthMode = 10;  // no depth write, compare greater
    record.colorWriteMask = 14;
    record.blendMode = 1;
    record.blendPreset = 0;
    record.alphaTest = 0;
    record.alphaReference = 0.5f;
    record.blendFactor = 1.0f;
    record.cullMode = 2;
    record.depthBias = 0.0f;
    record.slopeBias = 0.0f;
    return record;
}

int32_t CPlayerHighlighter::SideOfFaction(int32_t faction)
{
    if (faction == 0 || faction == 1) {
        return kOwnSide;
    }
    return faction == kNeutralFaction ? 1 : kHostileSide;
}

// Any alert level other than 1 gives variant 1, a level of 0 included. An id the army has no
// control for counts as calm.
int32_t CPlayerHighlighter::VariantOf(int32_t id) const
{
    const Logic::Kv::CPlayerControlAI* control = army_ ? army_->FindControl(id) : nullptr;
    if (!control) {
        return 0;
    }
    return control->GetPlayer().GetAlertLevel() != kCalmSightState ? 1 : 0;
}

// In plan mode, a hostile character whose alert level is 2 gets material 5 and the hostile side's
// modifier; the focused character of the own side gets material 1 and the own side's modifier.
void CPlayerHighlighter::Update(const std::map<int32_t, CPlayer*>& presentations,
                                const std::map<int32_t, Logic::Kv::CPlayer*>& alive, int32_t focusedId,
                                bool planMode)
{
    for (const auto& [id, presentation] : presentations) {
        if (!presentation) {
            continue;
        }
        // Both start as null, so a character missing from the alive map, or present there with a
        // null player, loses its highlight in either mode.
        CDspMaterial* override = nullptr;
        CDspMaterial* extraPass = nullptr;
        const auto living = alive.find(id);
        if (living != alive.end() && living->second) {
            const int32_t side = SideOfFaction(living->second->GetFaction());
            if (!planMode) {
                // Outside plan mode the override stays null, and the side has no influence.
                if (presentation->GetStateFlags() & CPlayer::kUnderHiddenGroup) {
                    extraPass = depthOnly_.get();
                }
            } else {
                // The focus counts for the own side only; neutral and hostile characters go by
                // their alert level even when their id is the focused one.
                const int32_t variant = side == kOwnSide ? (id == focusedId ? 1 : 0) : VariantOf(id);
                override = GetPlanModeMaterial(side, variant);
                extraPass = modifiers_[size_t(side)].get();
            }
        }
        // Called on every update even with two nulls, since that is what removes the plan-mode
        // look once the mode is left.
        presentation->SetHighlight(override, extraPass);
    }
}

}  // namespace Game::Kv
