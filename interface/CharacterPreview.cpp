#include "interface/CharacterPreview.h"

#include "animation/AniPose.h"
#include "animation/AniSkeleton.h"
#include "base/BaseRandom.h"
#include "display/DspEngine.h"
#include "display/DspLight.h"
#include "display/DspMain.h"
#include "display/DspMesh.h"
#include "display/DspMeshMaterials.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "logic/world/ItemDefinitionTable.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlLayered.h"
#include "math/MatMatrix.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"

#include <algorithm>

namespace Client::Interface {

namespace {

// The display's format table has no code 40; the target takes A8R8G8B8, as
// the render environment's reflection target does.
constexpr uint32_t kTargetFormat = 0;
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;
constexpr uint32_t kRenderMode = 1;
constexpr uint32_t kClearAll = 3;
constexpr int32_t kLightPass = 4;
constexpr uint32_t kBlendedMode = 3;
constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kAlphaTestOff = 0;
const char* const kHeadBone = "Bone01_Head";
const char* const kEyeGroup = "m_eyes_sh";
const char* const kNeutralNormal = "neutral_normal_n";

struct SPointLight {
    CMatVector3 position;
    CMatColor colour;
    float range;
};

struct SLightPreset {
    CMatColor ambient[2];
    float yaw, pitch;
    CMatColor sun;
    bool hasFirst;
    SPointLight lights[2];
};

CMatColor Scaled(float r, float g, float b, float k)
{
    return CMatColor(r * k, g * k, b * k);
}

const SLightPreset kPresets[CCharacterPreview::kPresetCount] = {
    {{CMatColor(0.5255f, 0.5412f, 0.6902f), CMatColor(0.3294f, 0.3059f, 0.2549f)},
     -0.345f,
     0.459998f,
     CMatColor(0.5356f, 0.4159f, 0.2999f),
     true,
     {{CMatVector3(16.059687f, 21.399994f, -3.229738f), CMatColor(0.174f, 0.9114f, 0.9114f), 134.40025f},
      {CMatVector3(-0.561404f, 16.86049f, -2.582176f), CMatColor(0.2617f, 0.2617f, 0.2617f), 70.0f}}},
    {{Scaled(0.1059f, 0.1098f, 0.1529f, 1.5f), Scaled(0.2157f, 0.2392f, 0.2431f, 1.5f)},
     -0.345f,
     0.365001f,
     CMatColor(0.2279f, 0.2887f, 0.3027f),
     true,
     {{CMatVector3(26.095514f, 18.999989f, -12.124942f), CMatColor(0.1078f, 0.1645f, 0.8343f), 34.35015f},
      {CMatVector3(3.999988f, 31.960495f, -34.75012f), CMatColor(0.1692f, 0.2279f, 0.3343f), 48.50006f}}},
    {{CMatColor(0.02f, 0.02f, 0.02f), CMatColor(0.0588f, 0.202f, 0.0627f)},
     0.26f,
     0.530001f,
     CMatColor(0.2054f, 0.4284f, 0.3255f),
     true,
     {{CMatVector3(2.588707f, 14.200002f, -14.165408f), CMatColor(0.0712f, 0.3564f, 0.1012f), 37.000206f},
      {CMatVector3(6.899984f, 0.96053f, -8.32616f), CMatColor(0.1505f, 0.3564f, 0.1166f), 41.850327f}}},
    {{CMatColor(0.5255f, 0.5412f, 0.6902f), CMatColor(0.3294f, 0.3059f, 0.2549f)},
     0.3f,
     0.34f,
     Scaled(0.86f, 0.8229f, 0.7657f, 0.82f),
     false,
     {{CMatVector3(0.0f, 0.0f, 0.0f), CMatColor(0.0f, 0.0f, 0.0f), 0.0f},
      {CMatVector3(14.640986f, 19.099997f, -6.336451f), CMatColor(0.3299f, 0.3584f, 0.514f), 22.700167f}}},
};
constexpr float kPointIntensity = 1.0f;

// Presets 0 and 1 look at the face from the front left, 2 and 3 straight on.
struct SCameraPreset {
    CMatVector3 eye, target;
    float fieldOfView;
};
const SCameraPreset kNearCamera = {CMatVector3(-1.637791f, 15.979314f, -4.151023f),
                                   CMatVector3(-0.001957f, 16.790525f, 0.066534f), 0.8812171f};
const SCameraPreset kFrontCamera = {CMatVector3(0.0f, 16.445835f, -9.478619f), CMatVector3(0.0f, 16.86049f, 0.060235f),
                                    0.523075f};
// The female portrait model's head sits lower.
constexpr float kFemaleHeightOffset = -0.89f;

bool IsClothing(const Logic::Kv::CItemDefinitionTable* items, int32_t item)
{
    const Logic::Kv::SItemDefinition* definition = items != nullptr ? Logic::Kv::FindItemDefinition(*items, item) : nullptr;
    return definition != nullptr && definition->kind == Logic::Kv::ITEM_KIND_CLOTHING;
}

void DrawMesh(CDspMesh& mesh, CDspView& view, const CMatMatrix43& world, CDspContext& context, CDspMaterial& material,
              const SDspSkin* skin)
{
    context.skin = skin;
    DspRenderMesh(mesh, view, world, context, material, nullptr);
    context.skin = nullptr;
}

}  // namespace

CCharacterPreview::CCharacterPreview(uint32_t width, uint32_t height)
{
    BaseSRand(1);
    renderTarget = std::make_unique<CDspRendertargetTexture>(width, height, kTargetFormat, false, false);
    if (CDspMain* display = DspEngine().display)
        view = display->CreateTextureViewWithDepth(renderTarget.get(), CDspView::OwnDepth, nullptr, 1);
    if (view != nullptr)
        view->SetNearFar(kNear, kFar);
    neutralNormal = std::make_unique<CDspStdTexture>(kNeutralNormal, 0u);
    SetCameraPreset(0);
}

CCharacterPreview::~CCharacterPreview()
{
    neutralNormal.reset();
    if (view != nullptr) {
        view->Release();
        view = nullptr;
    }
    renderTarget.reset();
    capBindings.reset();
    capMaterials.clear();
    eyeMaterial.reset();
    skinMaterial.reset();
    pose.reset();
}

void CCharacterPreview::SetCameraPreset(int32_t number)
{
    preset = number;
    context.SetRenderPass(kLightPass);
    context.ClearLights();
    context.sunCount = 0;
    if (number < 0 || number >= kPresetCount)
        return;
    const SLightPreset& row = kPresets[number];
    context.SetAmbientColor(row.ambient[0], 0);
    context.SetAmbientColor(row.ambient[1], 1);
    SDspDirectionalLight sun;
    sun.SetDirectionColor(MatVector3FromYawPitch(row.yaw, row.pitch), row.sun);
    context.SetDirectionalLight(sun);
    for (int32_t i = row.hasFirst ? 0 : 1; i < 2; ++i) {
        SDspLight light;
        DspMakePointLight(light, row.lights[i].colour, row.lights[i].position, row.lights[i].range, kPointIntensity, 0);
        context.AddPointLight(light);
    }
}

void CCharacterPreview::SetCharacter(const Game::Kv::CPlayerResources& resources, const SPortraitCharacter& character,
                                     bool force)
{
    dead = (character.flags & kDeadFlag) != 0;
    if (character.name == name && !force)
        return;
    name = character.name;
    bodyKind = character.bodyKind;
    portraitVariant = character.portraitVariant;

    // The head's textures: colour, normal, "x", and an optional overlay.
    const int32_t headItem = character.defaultItems[Game::Kv::kSlotHead];
    if (const Game::Kv::SBodyPartVisual* head =
            headItem != -1 ? Game::Kv::FindBodyPartVisual(Game::Kv::kSlotHead, headItem, resources, bodyKind)
                           : nullptr) {
        CDspStdTexture* t[4] = {head->textures[0].get(), head->textures[1].get(), head->textures[2].get(),
                                head->textures[3].get()};
        if (!skinMaterial) {
            skinMaterial = std::make_unique<CMtlSkinLayered>(t[0], t[2], t[1]);
        } else {
            skinMaterial->SetTexture(CMtlSkinLayered::kDiffuse, t[0]);
            skinMaterial->SetTexture(CMtlSkinLayered::kTranslucency, t[2]);
            skinMaterial->SetTexture(CMtlSkinLayered::kNormal, t[1]);
        }
        skinMaterial->SetTexture(CMtlSkinLayered::kOverlayA, t[3]);
    }

    // The same character always gets the same slightly varied skin.
    const uint32_t seed = (uint32_t(character.valueC) << 16) + (uint32_t(character.portraitModel) << 8) +
                          uint32_t(character.valueA);
    BaseSRand(seed);
    float r[6];
    for (float& value : r)
        value = BaseRandomFloat();
    if (skinMaterial) {
        skinMaterial->SetDefaultParameters();
        float* colour = skinMaterial->colours[2];
        colour[0] *= r[1] * 0.15f + 0.92f;
        colour[1] *= r[2] * 0.12f + 0.95f;
        colour[2] *= r[3] * 0.25f + 0.85f;
        for (int c = 0; c < 3; ++c)
            colour[c] *= r[0] * 0.17f + 0.92f;
        skinMaterial->skin[3] *= r[4] * 0.6f + 0.1f;
        skinMaterial->skin[2] = r[5] * 0.5f;
    }

    CDspStdTexture* eyes = resources.GetEyeTexture(character.eyeColour);
    if (!eyeMaterial) {
        eyeMaterial = std::make_unique<CMtlTangentNormalLayered>(eyes, neutralNormal.get(), nullptr);
        eyeMaterial->SetColor(SDspRgb{0.0f, 0.0f, 0.0f});
    } else {
        eyeMaterial->SetTexture(CMtlTangentNormalLayered::kDiffuse, eyes);
    }

    subMeshes.clear();
    model = character.portraitModel != -1 ? resources.FindResource(character.portraitModel) : nullptr;
    const CAniSkeleton* skeleton = model != nullptr ? model->GetSkeleton() : nullptr;
    headBone = skeleton != nullptr ? skeleton->FindBoneByName(kHeadBone) : -1;
    if (skeleton != nullptr && model->GetMeshFile() != nullptr) {
        // Made before the old one goes, so that the two are never confused.
        auto fresh = std::make_unique<CAniPose>();
        fresh->Init(skeleton);
        fresh->Evaluate();
        fresh->Skin();
        pose = std::move(fresh);
        const CDspMeshFile& file = *model->GetMeshFile();
        const uint32_t count = uint32_t(file.subMeshes.size());
        std::vector<bool> eyeGroup(count, false);
        for (const SDspMaterialSlot& slot : file.slots) {
            if (slot.name != kEyeGroup)
                continue;
            const uint32_t end = std::min<uint32_t>(uint32_t(slot.firstGroup) + slot.groupCount, count);
            for (uint32_t c = slot.firstGroup; c < end; ++c)
                eyeGroup[c] = true;
        }
        const SScnJointMap* joints = model->GetJointMap();
        const CMatVector4* palette = reinterpret_cast<const CMatVector4*>(pose->GetPalette());
        subMeshes.resize(count);
        for (uint32_t c = 0; c < count; ++c) {
            SSubMesh& sub = subMeshes[c];
            sub.mesh = file.subMeshes[c].mesh;
            CDspMaterial* own = file.subMeshes[c].material;
            if (own != nullptr && own->GetTypeId() == kMtlSkinLayeredCode)
                sub.material = skinMaterial.get();
            else if (eyeGroup[c])
                sub.material = eyeMaterial.get();
            else
                sub.material = own;
            if (joints != nullptr && c < joints->lists.size()) {
                sub.skin.boneIndices = joints->lists[c].data();
                sub.skin.boneCount = uint32_t(joints->lists[c].size());
            }
            sub.skin.boneMatrices = palette;
            sub.skin.rigid = sub.mesh != nullptr && ScnHasRigidStream(*sub.mesh);
        }
    } else {
        pose.reset();
    }

    ApplyHeadwear(resources, character);
    playback.Stop();
}

void CCharacterPreview::ApplyHeadwear(const Game::Kv::CPlayerResources& resources, const SPortraitCharacter& character)
{
    const int32_t defaultCap = character.defaultItems[Game::Kv::kSlotCap];
    int32_t cap = character.equippedCap != -1 ? character.equippedCap : defaultCap;
    // Without a cap of its own a character wears only clothing on its head.
    if (defaultCap == -1 && cap != -1 && !IsClothing(character.items, cap))
        cap = -1;
    capMesh = nullptr;
    capBindings.reset();
    const Game::Kv::SBodyPartVisual* capRecord =
        cap != -1 ? Game::Kv::FindBodyPartVisual(Game::Kv::kSlotCap, cap, resources, bodyKind) : nullptr;
    if (capRecord != nullptr && capRecord->mesh != nullptr && capRecord->mesh->GetMeshFile() != nullptr) {
        capMesh = capRecord->mesh;
        const CDspMeshFile& file = *capMesh->GetMeshFile();
        capBindings = std::make_unique<CDspMeshMaterials>(file);
        CDspStdTexture* t[3] = {capRecord->textures[0].get(), capRecord->textures[1].get(),
                                capRecord->textures[2].get()};
        const uint32_t count = uint32_t(file.subMeshes.size());
        for (size_t group = 0; group < file.slots.size(); ++group) {
            if (group >= capMaterials.size()) {
                capMaterials.push_back(std::make_unique<CMtlTangentNormalLayered>(t[0], t[1], t[2]));
            } else {
                capMaterials[group]->SetTexture(CMtlTangentNormalLayered::kDiffuse, t[0]);
                capMaterials[group]->SetTexture(CMtlTangentNormalLayered::kNormal, t[1]);
                capMaterials[group]->SetTexture(CMtlTangentNormalLayered::kSpecular, t[2]);
            }
            const SDspMaterialSlot& slot = file.slots[group];
            const uint32_t end = std::min<uint32_t>(uint32_t(slot.firstGroup) + slot.groupCount, count);
            for (uint32_t c = slot.firstGroup; c < end; ++c)
                capBindings->Set(c, capMaterials[group].get());
        }
    }
    glassesMesh = nullptr;
    const Game::Kv::SBodyPartVisual* glasses =
        character.equippedGlasses != -1
            ? Game::Kv::FindBodyPartVisual(Game::Kv::kSlotGlasses, character.equippedGlasses, resources, bodyKind)
            : nullptr;
    if (glasses != nullptr)
        glassesMesh = glasses->mesh;
}

void CCharacterPreview::Update(const Game::Kv::CPlayerResources& resources, float dt)
{
    if (model == nullptr || !pose || !skinMaterial)
        return;
    if (dead) {
        dt = 0.0f;
    } else {
        const float left = (1.0f - playback.GetPhase()) * playback.GetDuration();
        const bool ready = !playback.IsPlaying() || left < kCrossFade;
        if (ready && requestedKind == kNoKind && queuedKind != kNoKind && talkLength > 0.0f)
            requestedKind = queuedKind;
        if (requestedKind != kNoKind) {
            const float wanted = Game::Kv::IsTalkLoopKind(requestedKind) ? talkLength : -1.0f;
            const CAniAnimation* clip =
                resources.PickPortraitAnimation(requestedKind, portraitVariant, bodyKind, wanted);
            // An empty list keeps the clip that plays; its rest is dropped.
            float rest = -1.0f;
            if (clip != nullptr) {
                playback.Play(clip, true, kCrossFade);
                rest = wanted - clip->GetDuration();
            }
            if (rest > kShortestRest) {
                queuedKind = requestedKind;
                talkLength = rest;
            } else {
                queuedKind = kNoKind;
                talkLength = -1.0f;
            }
            requestedKind = kNoKind;
        } else if (ready && idleKind != kNoKind) {
            if (const CAniAnimation* clip = resources.PickPortraitAnimation(idleKind, portraitVariant, bodyKind, -1.0f))
                playback.Play(clip, true, kCrossFade);
        }
    }

    playback.Update(dt);
    if (playback.IsChanged()) {
        pose->SetBlendTree(playback.GetRoot());
        playback.ClearChanged();
    }
    pose->Evaluate();
    pose->Skin();

    const float offset = bodyKind == Game::Kv::kBodyFemale ? kFemaleHeightOffset : 0.0f;
    const SCameraPreset& shot = preset == 2 || preset == 3 ? kFrontCamera : kNearCamera;
    camera.LookAt(CMatVector3(shot.target.x, shot.target.y + offset, shot.target.z),
                  CMatVector3(shot.eye.x, shot.eye.y + offset, shot.eye.z));
    camera.fieldOfView = shot.fieldOfView;
    if (view != nullptr) {
        CMatMatrix43 cameraMatrix;
        camera.GetCameraMatrix(cameraMatrix);
        view->SetPerspective(cameraMatrix, camera.fieldOfView);
    }
    Render();
}

void CCharacterPreview::Render()
{
    if (view == nullptr || !view->Begin(kRenderMode, true, true))
        return;
    view->Clear(kClearAll, kClearColour);
    const CMatMatrix43 identity = CMatMatrix43::Identity;
    for (const SSubMesh& sub : subMeshes)
        if (sub.mesh != nullptr && sub.material != nullptr)
            DrawMesh(*sub.mesh, *view, identity, context, *sub.material, &sub.skin);

    CMatMatrix43 at;
    if (headBone >= 0 && pose->GetBoneWorldMatrix(uint32_t(headBone), at)) {
        view->SetWorldMatrix(at);
        if (capMesh != nullptr && capMesh->GetMeshFile() != nullptr) {
            const CDspMeshFile& file = *capMesh->GetMeshFile();
            for (uint32_t c = 0; c < file.subMeshes.size(); ++c) {
                CDspMaterial* material = capBindings ? capBindings->Get(c) : nullptr;
                if (material == nullptr)
                    material = file.subMeshes[c].material;
                if (file.subMeshes[c].mesh != nullptr && material != nullptr)
                    DrawMesh(*file.subMeshes[c].mesh, *view, at, context, *material, nullptr);
            }
        }
        if (glassesMesh != nullptr && glassesMesh->GetMeshFile() != nullptr) {
            // The opaque frame first, the blended lenses over it.
            const CDspMeshFile& file = *glassesMesh->GetMeshFile();
            for (const bool blended : {false, true}) {
                for (const CDspMeshFile::SSubMesh& sub : file.subMeshes) {
                    if (sub.mesh == nullptr || sub.material == nullptr ||
                        (sub.material->GetBlendMode() == kBlendedMode) != blended)
                        continue;
                    DrawMesh(*sub.mesh, *view, at, context, *sub.material, nullptr);
                    if (CDspRenderStateCacheDX9* states = DspMaterialStates())
                        states->SetBlendMode(kBlendOff, kAlphaTestOff, 0.0f);
                }
            }
        }
    }
    view->End(nullptr, true);
}

}  // namespace Client::Interface
