// The character portrait: a character's animated head rendered into a
// texture the owning window draws. The face comes from the character
// resources: the portrait model, a skin material tinted per character, the
// eye texture and the worn cap and glasses. Idle loops play on their own;
// talk loops are fitted to the length of a spoken line, the rest of a long
// line queued; one of four fixed lighting presets lights the head. Main
// thread only; the constructor and SetCharacter reseed the C run-time
// generator, which every other user of it shares.
#pragma once

#include "animation/AniPlayback.h"
#include "animation/CamTarget.h"
#include "display/DspContext.h"
#include "game/PlayerResources.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAniPose;
class CDspMaterial;
class CDspMesh;
class CDspMeshMaterials;
class CDspRendertargetTexture;
class CDspStdTexture;
class CDspView;
class CMtlSkinLayered;
class CMtlTangentNormalLayered;
class CScnResource;

namespace Logic::Kv {
class CItemDefinitionTable;
}

namespace Client::Interface {

// Stands in for the rules' character record until the world character
// carries its look: what the portrait reads of a character.
struct SPortraitCharacter {
    std::string name;
    uint32_t flags = 0;  // 0x4 dead
    int32_t bodyKind = Game::Kv::kBodyMale;
    int32_t portraitVariant = 0;  // the female variant list 0-3
    int32_t eyeColour = 0;
    // The portrait seed's three numbers; the second is also the portrait
    // model's resource id (-1 none).
    int32_t valueA = 0;
    int32_t portraitModel = -1;
    int32_t valueC = 0;
    // The default item of each body-part slot, -1 none.
    int32_t defaultItems[Game::Kv::kBodyPartSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The items in the cap and glasses equipment slots, -1 none.
    int32_t equippedCap = -1;
    int32_t equippedGlasses = -1;
    // What tells a cap that is clothing; none knows no kinds.
    const Logic::Kv::CItemDefinitionTable* items = nullptr;
};

class CCharacterPreview {
public:
    static constexpr uint32_t kDeadFlag = 0x4;
    // Portrait kinds 0 to 10; 11 asks for none.
    static constexpr int32_t kNoKind = 11;
    static constexpr float kCrossFade = 0.25f;
    // A talk rest at most this long is dropped rather than queued.
    static constexpr float kShortestRest = 0.3f;
    // Grey 80, opaque: the head's draws write colour only, so the target's
    // alpha stays as cleared, and the windows draw the portrait blended by it.
    static constexpr uint32_t kClearColour = 0xFF505050u;
    static constexpr int32_t kPresetCount = 4;

    // One sub-mesh of the portrait model: its mesh, the material it draws
    // with and its skin on the pose.
    struct SSubMesh {
        CDspMesh* mesh = nullptr;
        CDspMaterial* material = nullptr;
        SDspSkin skin;
    };

    CCharacterPreview(uint32_t width, uint32_t height);
    ~CCharacterPreview();
    CCharacterPreview(const CCharacterPreview&) = delete;
    CCharacterPreview& operator=(const CCharacterPreview&) = delete;

    // Stores the preset and sets the context's lights from its row; another
    // number leaves the context without lights.
    void SetCameraPreset(int32_t preset);
    // Nothing happens for the character shown unless forced.
    void SetCharacter(const Game::Kv::CPlayerResources& resources, const SPortraitCharacter& character, bool force);
    // The cap (equipped, else the default one) and the glasses.
    void ApplyHeadwear(const Game::Kv::CPlayerResources& resources, const SPortraitCharacter& character);
    // Plays and renders a frame; nothing without a model, pose or skin.
    void Update(const Game::Kv::CPlayerResources& resources, float dt);

    // The texture the window draws.
    CDspRendertargetTexture* GetTexture() const { return renderTarget.get(); }

    std::unique_ptr<CDspRendertargetTexture> renderTarget;
    CDspView* view = nullptr;  // owned
    CCamTarget camera;
    std::string name;
    int32_t bodyKind = Game::Kv::kBodyMale;
    int32_t portraitVariant = 0;
    std::unique_ptr<CDspStdTexture> neutralNormal;
    // Set by the windows: the idle kind played between requests, the kind
    // asked for, and the talk length of a talk kind (seconds).
    int32_t idleKind = kNoKind;
    int32_t requestedKind = kNoKind;
    int32_t queuedKind = kNoKind;
    float talkLength = 1.0f;
    bool dead = false;
    CScnResource* model = nullptr;
    // The model's head bone, found once per character (-1 none).
    int32_t headBone = -1;
    CScnResource* capMesh = nullptr;
    CScnResource* glassesMesh = nullptr;
    int32_t preset = 0;
    std::unique_ptr<CDspMeshMaterials> capBindings;
    std::vector<std::unique_ptr<CMtlTangentNormalLayered>> capMaterials;
    std::unique_ptr<CMtlSkinLayered> skinMaterial;
    std::unique_ptr<CMtlTangentNormalLayered> eyeMaterial;
    std::unique_ptr<CAniPose> pose;
    CAniPlayback playback;
    CDspContext context;
    std::vector<SSubMesh> subMeshes;

private:
    void Render();
};

}  // namespace Client::Interface
