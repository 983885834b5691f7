// The visible side of one character in a tactical level.
//
// Stand-in: until the character presentation is built this class holds only
// what the highlighting needs of it: the state flags, the display node, the
// weapon and attachment nodes and SetHighlight. The character presentation
// replaces it whole.
#pragma once

#include <cstdint>
#include <memory>

#include "game/PlayerDisplay.h"
#include "game/WeaponNodes.h"

class CDspMaterial;

namespace Game::Kv {

class CPlayerResources;

class CPlayer {
public:
    // Bits of the state flags.
    enum : uint32_t {
        kShown = 0x1,
        kKilled = 0x2,
        kObserversTold = 0x4,
        kInView = 0x10,
        kUnderHiddenGroup = 0x20,
        kNearWater = 0x40,
        kDeadAtStart = 0x80,
    };

    // Both are the caller's and must outlive the player.
    CPlayer(const CPlayerResources& resources, const SCharacterLook& look);
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Takes the nodes (either may be null) and shows them in the display;
    // the old nodes go.
    void SetWeaponNodes(std::unique_ptr<CWeapon> weapon, std::unique_ptr<CWeaponAttachment> attachment);

    // The highlighting's pair, either may be null: into the display node
    // and both weapon nodes, and the override onto every sub-mesh of the
    // weapon's and the attachment's model (null removes it).
    void SetHighlight(CDspMaterial* overrideMaterial, CDspMaterial* extraPassMaterial);

    uint32_t GetStateFlags() const { return stateFlags_; }
    void SetStateFlags(uint32_t flags) { stateFlags_ = flags; }
    CPlayerDisplay& GetDisplay() { return display_; }
    const CPlayerDisplay& GetDisplay() const { return display_; }
    CWeapon* GetWeapon() const { return weapon_.get(); }
    CWeaponAttachment* GetAttachment() const { return attachment_.get(); }

private:
    CPlayerDisplay display_;
    uint32_t stateFlags_ = kShown;
    std::unique_ptr<CWeapon> weapon_;
    std::unique_ptr<CWeaponAttachment> attachment_;
};

}  // namespace Game::Kv
