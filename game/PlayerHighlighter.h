// The highlighting of characters: every frame it chooses the override and
// extra-pass materials of every character presentation. In plan mode each
// side gets a see-through ghostly look, with a behind-roof variant drawn
// only where the character is hidden behind other geometry; outside plan
// mode a character under a hidden roof gets a depth-only pass.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

class CDspDepthOnlyMaterial;
class CMtlGhostly;
class CMtlMaterialModifier;
struct SMtlModifierParameters;

namespace Logic::Kv {
class CAIArmyController;
class CPlayer;
class CSystem;
}  // namespace Logic::Kv

namespace Game::Kv {

class CPlayer;

class CPlayerHighlighter {
public:
    // Sides: 0 own, 1 neutral, 2 hostile; variants 0 normal, 1 focused
    // (own side) or alerted (others).
    static constexpr int32_t kSides = 3;
    static constexpr int32_t kVariants = 2;
    // The rules' sight state in which a character sees with half range.
    static constexpr int32_t kCalmSightState = 1;

    // The sight states of neutral and hostile characters come from the AI
    // controls of the logic system (null: none has one).
    explicit CPlayerHighlighter(Logic::Kv::CSystem* logicSystem);
    // The same over the logic system's army controller itself.
    explicit CPlayerHighlighter(const Logic::Kv::CAIArmyController* army);
    ~CPlayerHighlighter();
    CPlayerHighlighter(const CPlayerHighlighter&) = delete;
    CPlayerHighlighter& operator=(const CPlayerHighlighter&) = delete;

    // Sets the highlight pair of every presentation, in ascending id order.
    // The alive map holds the living characters' logic players by id.
    void Update(const std::map<int32_t, CPlayer*>& presentations,
                const std::map<int32_t, Logic::Kv::CPlayer*>& alive, int32_t focusedId, bool planMode);

    // Factions 0 and 1 are the own side, 5 neutral, every other hostile.
    static int32_t SideOfFaction(int32_t faction);
    // The override record of the behind-roof modifiers: depth test greater
    // without writes and counter-clockwise culling.
    static SMtlModifierParameters BehindRoofRecord();

    CMtlGhostly* GetPlanModeMaterial(int32_t side, int32_t variant) const
    {
        return planMode_[size_t(side * kVariants + variant)].get();
    }
    CDspDepthOnlyMaterial* GetDepthOnlyMaterial() const { return depthOnly_.get(); }
    CMtlGhostly* GetBehindRoofMaterial(int32_t side) const { return behindRoof_[size_t(side)].get(); }
    CMtlMaterialModifier* GetBehindRoofModifier(int32_t side) const { return modifiers_[size_t(side)].get(); }

private:
    // The variant of a neutral or hostile character: 1 unless its sight
    // state is the calm one; 0 without an AI control.
    int32_t VariantOf(int32_t id) const;

    const Logic::Kv::CAIArmyController* army_;
    std::array<std::unique_ptr<CMtlGhostly>, kSides * kVariants> planMode_;
    std::unique_ptr<CDspDepthOnlyMaterial> depthOnly_;
    std::array<std::unique_ptr<CMtlGhostly>, kSides> behindRoof_;
    std::array<std::unique_ptr<CMtlMaterialModifier>, kSides> modifiers_;
};

}  // namespace Game::Kv
