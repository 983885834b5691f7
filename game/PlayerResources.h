// What every character of the game shares: the reference and shadow meshes
// of the three body kinds with their foot skeletons, the skin and eye
// textures, the visual records of the body parts and clothing items of the
// player body file, the ragdoll sets, the animated-portrait clips of the
// interface, and the material-modifier values used for characters under a
// hidden level group (a roof or upper floor the view hides). Loaded once at
// start-up and read-only afterwards.
#pragma once

#include "materials/MtlMaterialModifier.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAniAnimation;
class CAniSkeleton;
class CBaseProgress;
class CDspStdTexture;
class CScnResource;
struct SPskRagdollSet;

namespace Game::Kv {

struct SPlayerBodyEntry;

// Body kinds: 0 male, 1 female, 2 child.
constexpr int32_t kBodyKindCount = 3;
constexpr int32_t kBodyMale = 0;
constexpr int32_t kBodyFemale = 1;
constexpr int32_t kBodyChild = 2;
constexpr int32_t kSkinColourCount = 3;
constexpr int32_t kEyeColourCount = 4;
constexpr int32_t kPortraitKindCount = 11;
constexpr int32_t kPortraitVariantCount = 4;
constexpr int32_t kTalkLengthCount = 10;

// Body-part slots, in the order the display walks them.
constexpr int32_t kSlotCap = 0;
constexpr int32_t kSlotHead = 1;
constexpr int32_t kSlotGlasses = 2;
constexpr int32_t kSlotTorso = 3;
constexpr int32_t kSlotVest = 4;
constexpr int32_t kSlotLegs = 5;
constexpr int32_t kSlotFeet = 6;
constexpr int32_t kSlotAttachment = 7;
constexpr int32_t kBodyPartSlotCount = 8;

// Ragdoll sets: the death ragdoll, then the alive ragdoll of each body kind.
constexpr int32_t kRagdollDeath = 0;
constexpr int32_t kRagdollCount = 4;

// "m", "f", "c" and "male", "female", "child".
extern const char* const kBodyShortNames[kBodyKindCount];
extern const char* const kBodyLongNames[kBodyKindCount];
extern const char* const kSkinColourNames[kSkinColourCount];
extern const char* const kEyeTextureNames[kEyeColourCount];
// The portrait kinds' names and clip counts; kinds 6 to 9 are talk loops.
extern const char* const kPortraitKindNames[kPortraitKindCount];
extern const int32_t kPortraitClipCounts[kPortraitKindCount];
// Frame counts of the talk-loop clips, shortest first.
extern const char* const kTalkLengths[kTalkLengthCount];
// The female portrait variants, lists 0 to 3.
extern const char* const kFemalePortraitVariants[kPortraitVariantCount];
extern const char* const kRagdollNames[kRagdollCount];
// The keywords of the body-part slots in the player body file.
extern const char* const kBodyPartSlotNames[kBodyPartSlotCount];

bool IsTalkLoopKind(int32_t portraitKind);

// One body part or clothing item in one gender.
struct SBodyPartVisual {
    SBodyPartVisual();
    ~SBodyPartVisual();
    SBodyPartVisual(const SBodyPartVisual&) = delete;
    SBodyPartVisual& operator=(const SBodyPartVisual&) = delete;

    CScnResource* mesh = nullptr;  // the resource map's
    // Colour, normal, "x", and for "Head" entries with a fourth name the
    // texture the head skin takes as its layer 3; owned.
    std::unique_ptr<CDspStdTexture> textures[4];
};

class CPlayerResources {
public:
    // Loads everything from the data root (with its trailing separator);
    // the progress object is the loading screen's. Missing clips, meshes
    // and ragdoll sets take the file system's required-file path; a missing
    // texture takes the texture manager's fallback.
    CPlayerResources(const std::string& dataRoot, CBaseProgress& progress);
    ~CPlayerResources();
    CPlayerResources(const CPlayerResources&) = delete;
    CPlayerResources& operator=(const CPlayerResources&) = delete;

    // With a negative wanted length (seconds) a random clip of the list;
    // otherwise the longest clip shorter than the wanted length, or the
    // shortest when none is. Null for an empty list (the child's) and for a
    // kind, variant or gender out of range.
    const CAniAnimation* PickPortraitAnimation(int32_t portraitKind, int32_t variant, int32_t gender,
                                               float wantedLength) const;
    const std::vector<CAniAnimation*>& GetPortraitAnimations(int32_t bodyKind, int32_t portraitKind,
                                                             int32_t variant) const;

    // The model stored under the id by a "Resource" entry, or null.
    CScnResource* FindResource(int32_t resourceId) const;
    // The slot's record under the key (item id, or -id-2 for the female
    // variant); null when there is none.
    const SBodyPartVisual* FindVisual(int32_t slot, int32_t key) const;
    const std::map<int32_t, std::unique_ptr<SBodyPartVisual>>& GetPartTable(int32_t slot) const;
    const std::map<int32_t, std::unique_ptr<CScnResource>>& GetResourceMap() const { return resources; }

    CDspStdTexture* GetSkinColourTexture(int32_t bodyKind, int32_t skinColour) const;
    CDspStdTexture* GetSkinNormalTexture(int32_t bodyKind) const;
    CDspStdTexture* GetSkinXTexture(int32_t bodyKind) const;
    CDspStdTexture* GetEyeTexture(int32_t eyeColour) const;
    CScnResource* GetReferenceMesh(int32_t bodyKind) const;
    CScnResource* GetShadowMesh(int32_t bodyKind) const;
    // The reference skeleton cut down to the two toe bones.
    const CAniSkeleton* GetFootSkeleton(int32_t bodyKind) const;
    // kRagdollDeath, or 1 + body kind for the alive ragdolls; null out of range.
    const SPskRagdollSet* GetRagdoll(int32_t index) const;
    const SPskRagdollSet* GetDeathRagdoll() const { return GetRagdoll(kRagdollDeath); }
    const SPskRagdollSet* GetAliveRagdoll(int32_t bodyKind) const { return GetRagdoll(1 + bodyKind); }
    const SMtlModifierParameters& GetRoofParameters() const { return roofParameters; }

    // Applies the entries of a player body file in order, as loading does
    // with configs\playerbodies.txt.
    void ApplyBodyEntries(const std::vector<SPlayerBodyEntry>& entries);

    // The values the roof record holds once loading has finished.
    static SMtlModifierParameters LoadedRoofParameters();

private:
    void LoadPortraitClips();
    void LoadMeshes();
    void LoadRagdolls();
    void LoadSkinTextures(CBaseProgress& progress);
    void LoadBodyFile(CBaseProgress& progress);
    CAniAnimation* LoadClip(const std::string& path);

    std::string root;
    std::vector<CAniAnimation*> portraitClips[kBodyKindCount][kPortraitKindCount][kPortraitVariantCount];
    std::unique_ptr<CDspStdTexture> skinColourTextures[kBodyKindCount][kSkinColourCount];
    std::unique_ptr<CDspStdTexture> skinNormalTextures[kBodyKindCount];
    std::unique_ptr<CDspStdTexture> skinXTextures[kBodyKindCount];
    std::unique_ptr<CDspStdTexture> eyeTextures[kEyeColourCount];
    std::unique_ptr<CScnResource> referenceMeshes[kBodyKindCount];
    std::unique_ptr<CScnResource> shadowMeshes[kBodyKindCount];
    std::unique_ptr<CAniSkeleton> footSkeletons[kBodyKindCount];
    std::map<int32_t, std::unique_ptr<CScnResource>> resources;
    // Models whose id a later "Resource" entry took: records made before
    // still draw them.
    std::vector<std::unique_ptr<CScnResource>> replacedResources;
    std::map<int32_t, std::unique_ptr<SBodyPartVisual>> partTables[kBodyPartSlotCount];
    std::unique_ptr<SPskRagdollSet> ragdolls[kRagdollCount];
    SMtlModifierParameters roofParameters;
};

// The record of the item in the slot for the gender (1 female takes the
// key -id-2, others the item id); null when there is none.
const SBodyPartVisual* FindBodyPartVisual(int32_t slot, int32_t itemId, const CPlayerResources& resources,
                                          int32_t gender);

}  // namespace Game::Kv
