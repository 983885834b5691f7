/*
 * Loads the models, textures, ragdoll sets and portrait clips that characters share, and hands out
 * pointers that stay owned here. The constructor does the loading in one pass; its last loader
 * turns the body file's entries into a map of models and one table of records per slot. Records
 * point at models in that map without owning them, so a model that is replaced is kept alive
 * beside it. Lookups check their indices and answer null or a shared empty container, so callers
 * have to expect an asset that is not there.
 */
#include "game/PlayerResources.h"

#include "animation/AniAnimation.h"
#include "animation/AniSkeleton.h"
#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "base/BaseRandom.h"
#include "display/DspTexture.h"
#include "filesystem/FsFileInput.h"
#include "game/PlayerBodyFile.h"
#include "physics/PskMain.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnResource.h"

#include <cmath>
#include <cstdio>

namespace Game::Kv {

// Indexed by body kind and pasted into file names, as in "m_ref_mesh.crf" or "f_skin_01_n".
const char* const kBodyShortNames[kBodyKindCount] = {"m", "f", "c"};
const char* const kBodyLongNames[kBodyKindCount] = {"male", "female", "child"};
const char* const kSkinColourNames[kSkinColourCount] = {"white", "brown", "black"};
const char* const kEyeTextureNames[kEyeColourCount] = {"m_eyes_blue_c", "m_eyes_brown_c", "m_eyes_green_c",
                                                       "m_eyes_grey_c"};
// The position in this table is the portrait kind. IsTalkLoopKind and kPortraitClipCounts rely on
// the same order, so a new name in the middle would shift both.
const char* const kPortraitKindNames[kPortraitKindCount] = {
    "idle_loop_relaxed", "idle_loop_injured", "idle_loop_angry",     "walk",     "run", "attack",
    "talk_loop_relaxed", "talk_loop_happy",   "talk_loop_angry", "talk_loop_surprised", "hit_react"};
// LoadPortraitClips takes the talk loops from kTalkLengths instead, so the counts at 6 to 9 do not
// limit what it loads.
const int32_t kPortraitClipCounts[kPortraitKindCount] = {3, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3};
const char* const kTalkLengths[kTalkLengthCount] = {"15", "30", "45", "60", "75", "90", "120", "180", "240", "300"};
const char* const kFemalePortraitVariants[kPortraitVariantCount] = {"14", "17", "25", "75"};
const char* const kRagdollNames[kRagdollCount] = {"ragdoll01", "ragdollalive01", "ragdollalive02", "ragdollalive03"};
const char* const kBodyPartSlotNames[kBodyPartSlotCount] = {"Cap",  "Head", "Glasses", "Torso",
                                                            "Vest", "Legs", "Feet",    "Attachment"};

namespace {

// Flags of every character texture.
constexpr uint32_t kTextureFlags = 26;

// Returned by reference for indices out of range, so callers can loop over the result without a
// null check. They last as long as the program, which keeps such a reference valid.
const std::vector<CAniAnimation*> kNoClips;
const std::map<int32_t, std::unique_ptr<SBodyPartVisual>> kNoParts;

// Arguments the format does not use are ignored, so the male talk loops can leave out the variant.
// A result longer than 511 characters is cut.
std::string Format(const char* format, const char* a, const char* b, const char* c, const char* d,
                   const char* e = "")
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, a, b, c, d, e);
    return buffer;
}

// The formats print k with %2.2d, which pads to two digits: 1 becomes "01".
std::string FormatNumbered(const char* format, const char* root, const char* body, const char* kind, int32_t k,
                           const char* variant = "")
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, root, body, kind, k, variant);
    return buffer;
}

// The name carries no folder, which is why the constructor sets the texture search path before it
// calls the loaders that use this.
std::unique_ptr<CDspStdTexture> LoadTexture(const std::string& name)
{
    return std::make_unique<CDspStdTexture>(name, kTextureFlags);
}

}  // namespace

bool IsTalkLoopKind(int32_t portraitKind)
{
    return portraitKind >= 6 && portraitKind <= 9;
}

// Defined here, where CDspStdTexture is a complete type: the header only declares it, and the
// owned textures cannot be destroyed through an incomplete type.
SBodyPartVisual::SBodyPartVisual() = default;
SBodyPartVisual::~SBodyPartVisual() = default;

// Builds the record from a fresh object, so assigning it replaces every interim value the
// constructor set, such as the blend factor of 1.0 that becomes 0.45.
SMtlModifierParameters CPlayerResources::LoadedRoofParameters()
{
    SMtlModifierParameters parameters;
    parameters.flags = SMtlModifierParameters::kDepthMode | SMtlModifierParameters::kBlendModeReported |
                       SMtlModifierParameters::kBlendPreset | SMtlModifierParameters::kBlendFactor |
                       SMtlModifierParameters::kCullMode;
    parameters.blendAtLeast = 0;
    parameters.depthMode = 9;
    parameters.colorWriteMask = 14;
    parameters.blendMode = 3;
    parameters.blendPreset = 7;
    parameters.alphaTest = 0;
    parameters.alphaReference = 0.5f;
    parameters.blendFactor = 0.45f;
    parameters.cullMode = 2;
    parameters.depthBias = 0.0f;
    parameters.slopeBias = 0.0f;
    return parameters;
}

// The root is joined to file names as plain text, so without its trailing separator every path
// would be wrong: "data\" gives "data\character\m_ref_mesh.crf".
CPlayerResources::CPlayerResources(const std::string& dataRoot, CBaseProgress& progress) : root(dataRoot)
{
    // The record's values before loading ends.
    roofParameters.depthMode = 3;
    roofParameters.colorWriteMask = 14;
    roofParameters.alphaReference = 0.5f;
    roofParameters.blendFactor = 1.0f;
    roofParameters.cullMode = 2;

    LoadPortraitClips();
    // Clips, meshes and the body file use full paths, but the skin, eye and body-part textures are
    // asked for by bare name. The search path therefore has to be in place before those loaders
    // run.
    if (CDspTextures* textures = DspTextures())
        textures->SetSearchPath(root + "textures\\characters\\", 1);
    LoadMeshes();
    LoadRagdolls();
    LoadSkinTextures(progress);
    LoadBodyFile(progress);
    roofParameters = LoadedRoofParameters();
}

// The clips are raw pointers owned by the lists, and each was put into exactly one list, so it is
// deleted once. Pointers handed out by PickPortraitAnimation end here; the other assets are freed
// by their smart pointers.
CPlayerResources::~CPlayerResources()
{
    for (auto& kinds : portraitClips) {
        for (auto& variants : kinds) {
            for (std::vector<CAniAnimation*>& list : variants) {
                for (CAniAnimation* clip : list)
                    delete clip;
                list.clear();
            }
        }
    }
}

// The caller takes ownership of the clip returned.
CAniAnimation* CPlayerResources::LoadClip(const std::string& path)
{
    // A missing clip takes the file system's required-file path; should that
    // return, the empty clip is left out of its list.
    auto* clip = new CAniAnimation(path);
    if (!clip->IsLoaded()) {
        delete clip;
        return nullptr;
    }
    return clip;
}

// Fills the lists of the male and female bodies only; the child's stay empty. Male clips all go
// into variant 0, while female clips are spread over the four variants. A talk loop kind thus gets
// ten male clips in one list, and ten female clips in each of four.
void CPlayerResources::LoadPortraitClips()
{
    const char* rootText = root.c_str();
    for (int32_t body = kBodyMale; body <= kBodyFemale; ++body) {
        const char* bodyName = kBodyLongNames[body];
        for (int32_t kind = 0; kind < kPortraitKindCount; ++kind) {
            const char* kindName = kPortraitKindNames[kind];
            // A clip that did not load is skipped, so the lists hold no null pointers.
            auto add = [&](int32_t variant, const std::string& path) {
                if (CAniAnimation* clip = LoadClip(path))
                    portraitClips[body][kind][variant].push_back(clip);
            };
            // Gives names such as "male_portrait_talk_loop_happy_15frames_01.caf". The lengths are
            // walked from shortest to longest, and PickPortraitAnimation counts on the first clip
            // being the shortest.
            if (body == kBodyMale && IsTalkLoopKind(kind)) {
                for (const char* length : kTalkLengths)
                    add(0, Format("%scharacter\\%s_portrait_%s_%sframes_01.caf", rootText, bodyName, kindName, length));
            } else if (body == kBodyMale) {
                for (int32_t k = 1; k <= kPortraitClipCounts[kind]; ++k)
                    add(0, FormatNumbered("%scharacter\\%s_portrait_%s_%2.2d.caf", rootText, bodyName, kindName, k));
            } else if (IsTalkLoopKind(kind)) {
                for (int32_t v = 0; v < kPortraitVariantCount; ++v) {
                    for (const char* length : kTalkLengths) {
                        add(v, Format("%scharacter\\%s_portrait_%s_%sframes_01_%s.caf", rootText, bodyName, kindName,
                                      length, kFemalePortraitVariants[v]));
                    }
                }
            } else {
                // The variant loop is the inner one, yet each variant's list still receives its
                // clips in number order. For example "female_portrait_hit_react_02_25.caf" becomes
                // the second clip of list 2.
                for (int32_t k = 1; k <= kPortraitClipCounts[kind]; ++k) {
                    for (int32_t v = 0; v < kPortraitVariantCount; ++v) {
                        add(v, FormatNumbered("%scharacter\\%s_portrait_%s_%2.2d_%s.caf", rootText, bodyName,
                                              kindName, k, kFemalePortraitVariants[v]));
                    }
                }
            }
        }
    }
}

void CPlayerResources::LoadMeshes()
{
    static const std::vector<std::string> kToeBones = {"Bone01_L_Toe0", "Bone01_R_Toe0"};
    for (int32_t body = 0; body < kBodyKindCount; ++body) {
        referenceMeshes[body] = std::make_unique<CScnResource>(
            root + "character\\" + kBodyShortNames[body] + "_ref_mesh.crf", 0);
        shadowMeshes[body] = std::make_unique<CScnResource>(
            root + "character\\" + kBodyLongNames[body] + "_shadowmesh_01.crf", 0);
        // A reference mesh without a skeleton leaves the foot skeleton null, and GetFootSkeleton
        // then returns null for that body.
        if (const CAniSkeleton* skeleton = referenceMeshes[body]->GetSkeleton())
            footSkeletons[body] = std::make_unique<CAniSkeleton>(*skeleton, kToeBones);
    }
}

// Needs the physics service to exist already. Without it the sets stay null, which GetRagdoll
// passes on, and the rest of the loading continues.
void CPlayerResources::LoadRagdolls()
{
    CPskMain* physics = CPskMain::GetInstance();
    if (physics == nullptr) {
        BaseLog("character resources: no physics service, ragdoll sets not loaded");
        return;
    }
    for (int32_t i = 0; i < kRagdollCount; ++i)
        ragdolls[i] = PskLoadRagdollSet(*physics, kRagdollNames[i], root + "configs\\");
}

void CPlayerResources::LoadSkinTextures(CBaseProgress& progress)
{
    // Three bodies at 0.25 each bring the stage to 0.75; the eye textures follow without a step of
    // their own before the stage ends.
    progress.BeginStage(0.1f, "Player skin textures");
    for (int32_t body = 0; body < kBodyKindCount; ++body) {
        const std::string shortName = kBodyShortNames[body];
        for (int32_t colour = 0; colour < kSkinColourCount; ++colour)
            skinColourTextures[body][colour] = LoadTexture(shortName + "_skin_" + kSkinColourNames[colour] + "_01_c");
        // The normal and "x" textures exist once per body and serve all three skin colours.
        skinNormalTextures[body] = LoadTexture(shortName + "_skin_01_n");
        skinXTextures[body] = LoadTexture(shortName + "_skin_01_x");
        progress.Advance(0.25f, true);
    }
    for (int32_t eye = 0; eye < kEyeColourCount; ++eye)
        eyeTextures[eye] = LoadTexture(kEyeTextureNames[eye]);
    progress.EndStage();
}

void CPlayerResources::LoadBodyFile(CBaseProgress& progress)
{
    progress.BeginStage(0.8f, "Player body parts");
    std::string text;
    {
        // The inner block closes the file before the models and textures it lists are loaded.
        CFsFileInput file(root + "configs\\playerbodies.txt", false);
        if (file.IsOpen()) {
            text.resize(file.GetSize());
            if (!text.empty())
                file.Read(text.data(), uint32_t(text.size()));
            // The file is checked again after the read: if it is no longer open, the text is
            // dropped so that no half-filled buffer is parsed.
            if (!file.IsOpen())
                text.clear();
        }
    }
    ApplyBodyEntries(ReadPlayerBodyFile(text));
    progress.EndStage();
}

// The order of the entries matters. A part finds only a resource listed before it, and is skipped
// otherwise. For parts the first entry of a key wins, for resources the last: if id 5 is loaded,
// used by a part, then loaded again, that part keeps the old model and later parts get the new
// one.
void CPlayerResources::ApplyBodyEntries(const std::vector<SPlayerBodyEntry>& entries)
{
    for (const SPlayerBodyEntry& entry : entries) {
        if (entry.slot == kBodyEntryResource) {
            // The name is joined onto the data folder: it must stay inside.
            if (!IsSafeResourceName(entry.names[0])) {
                BaseLog("player body file: resource " + std::to_string(entry.id) + " \"" + entry.names[0] +
                        "\" refused: the name leaves the character folder");
                // A refused entry leaves any model already stored under the id in place, and the
                // remaining entries still apply.
                continue;
            }
            auto resource = std::make_unique<CScnResource>(root + "character\\" + entry.names[0], 0);
            // Indexing creates a null slot for a new id, so the null check below tells a first
            // entry from a replacement.
            std::unique_ptr<CScnResource>& slot = resources[entry.id];
            // Records made from the old model still point at it.
            if (slot != nullptr)
                replacedResources.push_back(std::move(slot));
            slot = std::move(resource);
            continue;
        }
        // The slot indexes partTables directly, so a value outside the eight slots is dropped
        // here.
        if (entry.slot < 0 || entry.slot >= kBodyPartSlotCount)
            continue;
        auto& table = partTables[entry.slot];
        // Both genders share one table: item 7 has key 7, and its female variant key -9.
        const int32_t key = entry.Key();
        if (table.count(key) != 0)
            continue;
        // Looked up with find, since indexing would leave an empty model in the map for an unknown
        // id.
        const auto found = resources.find(entry.resourceId);
        if (found == resources.end())
            continue;
        auto record = std::make_unique<SBodyPartVisual>();
        // Not owned by the record; the model lives in the map or, once replaced, in
        // replacedResources.
        record->mesh = found->second.get();
        for (int32_t i = 0; i < 3; ++i)
            record->textures[i] = LoadTexture(entry.names[i]);
        // Only the first three textures are loaded for every part. In other cases the fourth stays
        // null, so users must test it.
        if (entry.slot == kSlotHead && !entry.names[3].empty())
            record->textures[3] = LoadTexture(entry.names[3]);
        table.emplace(key, std::move(record));
    }
}

// With a wanted length, the first clip is the starting choice and gives way only to a clip that is
// shorter than wanted and closer to it. Clips of 1, 2 and 3 seconds with 2.5 wanted give the 2
// second one; with 0.5 wanted none qualifies and the first is returned.
const CAniAnimation* CPlayerResources::PickPortraitAnimation(int32_t portraitKind, int32_t variant, int32_t gender,
                                                             float wantedLength) const
{
    const std::vector<CAniAnimation*>& list = GetPortraitAnimations(gender, portraitKind, variant);
    // Also keeps the remainder below from dividing by zero.
    if (list.empty())
        return nullptr;
    if (wantedLength < 0.0f)
        return list[size_t(BaseRand()) % list.size()];
    const CAniAnimation* best = list[0];
    for (size_t i = 1; i < list.size(); ++i) {
        const float duration = list[i]->GetDuration();
        if (duration < wantedLength &&
            std::fabs(wantedLength - duration) < std::fabs(wantedLength - best->GetDuration()))
            best = list[i];
    }
    return best;
}

// The body kind comes first here, while PickPortraitAnimation takes it third; all are plain
// integers, so the compiler will not notice a swap.
const std::vector<CAniAnimation*>& CPlayerResources::GetPortraitAnimations(int32_t bodyKind, int32_t portraitKind,
                                                                           int32_t variant) const
{
    if (bodyKind < 0 || bodyKind >= kBodyKindCount || portraitKind < 0 || portraitKind >= kPortraitKindCount ||
        variant < 0 || variant >= kPortraitVariantCount)
        return kNoClips;
    return portraitClips[bodyKind][portraitKind][variant];
}

// The pointer stays valid when a later entry takes the id, because the old model is moved aside
// and not deleted.
CScnResource* CPlayerResources::FindResource(int32_t resourceId) const
{
    const auto found = resources.find(resourceId);
    return found != resources.end() ? found->second.get() : nullptr;
}

const SBodyPartVisual* CPlayerResources::FindVisual(int32_t slot, int32_t key) const
{
    if (slot < 0 || slot >= kBodyPartSlotCount)
        return nullptr;
    const auto found = partTables[slot].find(key);
    return found != partTables[slot].end() ? found->second.get() : nullptr;
}

// Both branches are constant objects of the same type, so the caller gets a reference to the table
// itself and not to a temporary copy.
const std::map<int32_t, std::unique_ptr<SBodyPartVisual>>& CPlayerResources::GetPartTable(int32_t slot) const
{
    return slot >= 0 && slot < kBodyPartSlotCount ? partTables[slot] : kNoParts;
}

CDspStdTexture* CPlayerResources::GetSkinColourTexture(int32_t bodyKind, int32_t skinColour) const
{
    if (bodyKind < 0 || bodyKind >= kBodyKindCount || skinColour < 0 || skinColour >= kSkinColourCount)
        return nullptr;
    return skinColourTextures[bodyKind][skinColour].get();
}

CDspStdTexture* CPlayerResources::GetSkinNormalTexture(int32_t bodyKind) const
{
    return bodyKind >= 0 && bodyKind < kBodyKindCount ? skinNormalTextures[bodyKind].get() : nullptr;
}

CDspStdTexture* CPlayerResources::GetSkinXTexture(int32_t bodyKind) const
{
    return bodyKind >= 0 && bodyKind < kBodyKindCount ? skinXTextures[bodyKind].get() : nullptr;
}

CDspStdTexture* CPlayerResources::GetEyeTexture(int32_t eyeColour) const
{
    return eyeColour >= 0 && eyeColour < kEyeColourCount ? eyeTextures[eyeColour].get() : nullptr;
}

CScnResource* CPlayerResources::GetReferenceMesh(int32_t bodyKind) const
{
    return bodyKind >= 0 && bodyKind < kBodyKindCount ? referenceMeshes[bodyKind].get() : nullptr;
}

CScnResource* CPlayerResources::GetShadowMesh(int32_t bodyKind) const
{
    return bodyKind >= 0 && bodyKind < kBodyKindCount ? shadowMeshes[bodyKind].get() : nullptr;
}

const CAniSkeleton* CPlayerResources::GetFootSkeleton(int32_t bodyKind) const
{
    return bodyKind >= 0 && bodyKind < kBodyKindCount ? footSkeletons[bodyKind].get() : nullptr;
}

// Null for a valid index too when the physics service was absent at loading.
const SPskRagdollSet* CPlayerResources::GetRagdoll(int32_t index) const
{
    return index >= 0 && index < kRagdollCount ? ragdolls[index].get() : nullptr;
}

// Fills a temporary entry to get the key, so that the lookup follows the same rule as
// ApplyBodyEntries. Any gender other than female, the child included, uses the plain item id.
const SBodyPartVisual* FindBodyPartVisual(int32_t slot, int32_t itemId, const CPlayerResources& resources,
                                          int32_t gender)
{
    SPlayerBodyEntry entry;
    entry.id = itemId;
    entry.female = gender == kBodyFemale;
    return resources.FindVisual(slot, entry.Key());
}

}  // namespace Game::Kv
