#include "tools/demodata/DemoDataEffects.h"

#include "game/Dynamics.h"
#include "game/Vehicle.h"
#include "game/WorldMarker.h"
#include "materials/DspStdMaterials.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"
#include "visual/VisTemplates.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Tools::Demo {

namespace {

using Game::Kv::CDynamics;
using Game::Kv::CVehicle;
using Game::Kv::CVehicleTank;
using Game::Kv::CWorldMarker;

constexpr const char* kParticleTexture = "fx_particle.dds";
constexpr uint32_t kLocalSpace = 0x2;
constexpr uint32_t kWorldSpace = 0x8;
constexpr uint32_t kAlphaBlend = 1;
constexpr uint32_t kAdditive = 2;

// The looks every presentation effect takes one of.
enum class EEffectFile { Puff, Burst, Smoke, Ring, Goal, Pillar };

const char* FileName(EEffectFile file)
{
    switch (file) {
    case EEffectFile::Puff:
        return "effects\\puff.eff";
    case EEffectFile::Burst:
        return "effects\\burst.eff";
    case EEffectFile::Smoke:
        return "effects\\smoke_column.eff";
    case EEffectFile::Ring:
        return "effects\\ground_ring.eff";
    case EEffectFile::Goal:
        return "effects\\goal_ring.eff";
    default:
        return "effects\\pillar.eff";
    }
}

EEffectFile DynamicsFile(int32_t kind)
{
    if (kind < 40)
        return EEffectFile::Puff;  // impacts and the kinds nobody spawns
    if (kind >= 45 && kind <= 51)
        return EEffectFile::Smoke;  // smoke plumes and emissions
    return EEffectFile::Burst;      // explosions and the tank's shots
}

EEffectFile FileOf(uint32_t effectId)
{
    for (int32_t kind = 0; kind < CDynamics::kKindCount; ++kind)
        if (CDynamics::kKinds[size_t(kind)].templateId == effectId)
            return DynamicsFile(kind);
    for (int32_t kind = 0; kind < CWorldMarker::KIND_COUNT; ++kind)
        if (CWorldMarker::kTemplateIds[size_t(kind)] == effectId)
            return kind == CWorldMarker::KIND_TUTORIAL ? EEffectFile::Pillar
                   : kind == CWorldMarker::KIND_SELECTION ? EEffectFile::Ring
                                                           : EEffectFile::Goal;
    // The vehicles' damage states: a smoking hull.
    return EEffectFile::Smoke;
}

struct SEmitterLook {
    const char* name;
    uint32_t count;
    float lifetime;
    float birthSpread;  // share of the life over which particles are born
    std::vector<SToolColorKey> colours;
    std::vector<SToolScalarKey> sizes;
    float alpha;
    uint32_t blend;
    uint32_t space;
    float speed;
    std::array<float, 3> direction;
    float spread;
    std::array<float, 3> acceleration;
    std::array<float, 3> radii;  // birth volume; on its shell when shell is set
    bool shell;
};

SToolEffectEntry EmitterEntry(const SEmitterLook& look)
{
    SToolEmitterRecord record;
    record.count.maxCount = look.count;
    record.count.lifetime = look.lifetime;
    record.look.textureName = kParticleTexture;
    record.look.frames = {{0.0f, 0.0f, 1.0f, 1.0f}};
    record.look.blendMode = look.blend;
    record.ramp.colorKeys = look.colours;
    record.ramp.sizeKeys = look.sizes;
    record.ramp.alphaPair = {look.alpha, look.alpha, 0.0f, 0.0f};
    record.motion.flags = look.space;
    auto& w = record.motion.words;
    w[1] = look.birthSpread;
    std::copy(look.direction.begin(), look.direction.end(), w.begin() + 4);
    w[7] = look.speed;
    std::copy(look.radii.begin(), look.radii.end(), w.begin() + 8);
    w[11] = look.shell ? 1.0f : 0.0f;
    w[12] = w[13] = w[14] = look.spread;
    std::copy(look.acceleration.begin(), look.acceleration.end(), w.begin() + 24);
    w[27] = 0.0f;
    SToolEffectEntry entry;
    entry.name = look.name;
    entry.tag = kToolEffectTagEmitter;
    entry.record = ToolMakeEmitterRecord(record);
    return entry;
}

std::vector<uint8_t> EffectFile(EEffectFile which)
{
    SToolEffectFile file;
    switch (which) {
    case EEffectFile::Puff:
        // A quick grey puff of dust where a bullet strikes, a hand's breadth
        // growing to half a metre (ten units to the metre, as the markers).
        file.duration = 0.6f;
        file.entries = {EmitterEntry({"Dust", 12, 0.5f, 0.05f, {{0.75f, 0.7f, 0.6f, 0.0f}, {0.5f, 0.48f, 0.45f, 1.0f}},
                                      {{1.5f, 0.0f}, {4.5f, 1.0f}}, 0.8f, kAlphaBlend, kLocalSpace, 8.0f,
                                      {0.0f, 1.0f, 0.0f}, 0.5f, {0.0f, -5.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, false})};
        break;
    case EEffectFile::Burst:
        // A fireball a metre or so across and sparks thrown out and falling
        // back.
        file.duration = 1.0f;
        file.entries = {
            EmitterEntry({"Flash", 16, 0.6f, 0.05f, {{1.0f, 0.8f, 0.3f, 0.0f}, {0.6f, 0.15f, 0.05f, 1.0f}},
                          {{6.0f, 0.0f}, {12.0f, 1.0f}}, 0.9f, kAdditive, kLocalSpace, 6.0f, {0.0f, 1.0f, 0.0f}, 0.6f,
                          {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, false}),
            EmitterEntry({"Sparks", 24, 0.8f, 0.1f, {{1.0f, 0.95f, 0.6f, 0.0f}, {1.0f, 0.5f, 0.1f, 1.0f}},
                          {{0.8f, 0.0f}, {0.4f, 1.0f}}, 1.0f, kAdditive, kWorldSpace, 30.0f, {0.0f, 1.0f, 0.0f},
                          0.9f, {0.0f, -60.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, false})};
        break;
    case EEffectFile::Smoke:
        // Dark smoke rising in a column and spreading.
        file.duration = 3.0f;
        file.entries = {EmitterEntry({"Smoke", 24, 2.0f, 0.6f, {{0.3f, 0.3f, 0.3f, 0.0f}, {0.55f, 0.55f, 0.55f, 1.0f}},
                                      {{3.0f, 0.0f}, {11.0f, 1.0f}}, 0.6f, kAlphaBlend, kWorldSpace, 12.0f,
                                      {0.0f, 1.0f, 0.0f}, 0.15f, {1.0f, 2.0f, 0.0f}, {2.0f, 0.5f, 2.0f}, false})};
        break;
    case EEffectFile::Ring:
        // A flat ring of green blobs round a character's feet: the world
        // runs ten units to the metre, so the ring is 1.2 m across. Blended
        // over rather than added, so that it shows on pale ground too.
        file.duration = 1.0f;
        file.entries = {EmitterEntry({"Ring", 48, 1.0f, 1.0f, {{0.1f, 0.85f, 0.1f, 0.0f}, {0.05f, 0.55f, 0.05f, 1.0f}},
                                      {{2.4f, 0.0f}, {1.8f, 1.0f}}, 0.95f, kAlphaBlend, kLocalSpace, 0.0f,
                                      {0.0f, 1.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 6.0f}, true})};
        break;
    case EEffectFile::Goal:
        // A smaller orange ring whose blobs rise off the ground where the
        // mercenaries are sent.
        file.duration = 1.0f;
        file.entries = {EmitterEntry({"Goal", 36, 1.0f, 1.0f, {{0.95f, 0.45f, 0.05f, 0.0f}, {0.8f, 0.2f, 0.05f, 1.0f}},
                                      {{2.4f, 0.0f}, {1.6f, 1.0f}}, 0.95f, kAlphaBlend, kLocalSpace, 3.0f,
                                      {0.0f, 1.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 4.0f}, true})};
        break;
    case EEffectFile::Pillar:
        // A pulsing pillar of light over the tutorial's target, about two
        // metres high.
        file.duration = 2.0f;
        file.entries = {EmitterEntry({"Pillar", 20, 1.5f, 1.0f, {{1.0f, 0.9f, 0.3f, 0.0f}, {0.3f, 0.5f, 1.0f, 1.0f}},
                                      {{3.0f, 0.0f}, {1.0f, 1.0f}}, 0.9f, kAdditive, kLocalSpace, 15.0f,
                                      {0.0f, 1.0f, 0.0f}, 0.05f, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, false})};
        break;
    }
    return ToolMakeEffectFile(file);
}

// A soft white disc that fades to its rim.
std::vector<uint8_t> ParticleTexture()
{
    constexpr uint32_t kSide = 32;
    SDemoPicture picture;
    picture.width = picture.height = kSide;
    picture.bgra.resize(size_t(kSide) * kSide * 4);
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const float dx = (float(x) + 0.5f) / float(kSide) * 2.0f - 1.0f;
            const float dy = (float(y) + 0.5f) / float(kSide) * 2.0f - 1.0f;
            const float fade = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            uint8_t* texel = &picture.bgra[(size_t(y) * kSide + x) * 4];
            texel[0] = texel[1] = texel[2] = 255;
            texel[3] = uint8_t(std::lround(fade * 255.0f));
        }
    }
    return DemoDdsBytes(picture, false, true);
}

// The vehicles' bodies in their own space: forward along x, up along y.
using SBox = SDemoBox;
using SBody = SDemoBody;
const SBody kTruck = {"vehicle_truck", {{{-10, 0, -5}, {10, 8, 5}}, {{6, 8, -4}, {10, 12, 4}}}, {0.45f, 0.5f, 0.35f}};
const SBody kTankHull = {"vehicle_tank_hull", {{{-14, 0, -9}, {14, 10, -6}}, {{-14, 0, 6}, {14, 10, 9}},
                                               {{-12, 3, -6}, {12, 10, 6}}},
                         {0.35f, 0.4f, 0.3f}};
const SBody kTankTurret = {"vehicle_tank_turret", {{{-7, 10, -6}, {7, 16, 6}}, {{7, 12, -1}, {32, 14, 1}}},
                           {0.3f, 0.36f, 0.27f}};
// The dummy's board faces along its heading's z, the way its level object
// faces its stand, and holds its aim point: a shot or the pointer aimed
// there meets the board from any side, its edge as well as its face.
const SBody kDummy = {"vehicle_dummy", {{{-0.75f, 0, -0.75f}, {0.75f, 10, 0.75f}}, {{-4, 10, -0.25f}, {4, 18, 0.25f}}},
                      {0.7f, 0.55f, 0.35f}};

std::string ModelPath(const SBody& body)
{
    return std::string("models\\") + body.model + ".crf";
}

STemplateRecord Record(uint32_t id, const std::string& name, std::vector<std::string> assets)
{
    STemplateRecord record;
    record.id = id;
    record.name = name;
    record.states = {{"default", 0, std::move(assets)}};
    return record;
}

// The bodies of the vehicle types in the type table's order, then the
// tank's turret.
struct SBodyTemplates {
    uint32_t model, shadowModel, physics;
    const SBody* body;
};
std::vector<SBodyTemplates> BodyTemplates()
{
    const SBody* bodies[CVehicle::TYPE_COUNT] = {&kTruck, &kTankHull, &kDummy};
    std::vector<SBodyTemplates> list;
    for (int32_t type = 0; type < CVehicle::TYPE_COUNT; ++type) {
        const CVehicle::STypeTemplates& ids = CVehicle::kTypes[size_t(type)];
        list.push_back({ids.model, ids.shadowModel, ids.physics, bodies[type]});
    }
    list.push_back({CVehicleTank::kTurretModel, CVehicleTank::kTurretShadowModel, CVehicleTank::kTurretPhysics,
                    &kTankTurret});
    return list;
}

}  // namespace

// A model of closed boxes in one colour, with its shadow data for the
// shadow templates.
std::vector<uint8_t> DemoBodyModel(const SDemoBody& body)
{
    tool::SShadowGeometry all;
    tool::SMeshFile::SubMesh sub;
    sub.material.code = kDspMonoColorMaterialCode;
    sub.material.colors = {{kDspIdDiffuse, body.colour[0], body.colour[1], body.colour[2]}};
    std::array<float, 3> lo = body.boxes.front().lo, hi = body.boxes.front().hi;
    for (const SDemoBox& box : body.boxes) {
        const tool::SShadowGeometry geometry = tool::BoxGeometry(box.lo, box.hi);
        const uint32_t base = uint32_t(all.positions.size());
        all.positions.insert(all.positions.end(), geometry.positions.begin(), geometry.positions.end());
        for (uint32_t index : geometry.indices)
            all.indices.push_back(base + index);
        for (int i = 0; i < 3; ++i) {
            lo[size_t(i)] = std::min(lo[size_t(i)], box.lo[size_t(i)]);
            hi[size_t(i)] = std::max(hi[size_t(i)], box.hi[size_t(i)]);
        }
    }
    tool::SMeshFile file = tool::ShadowMeshFile(all);
    sub.mesh = tool::ShadowMeshRecord(all);
    const float bounds[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::copy(std::begin(bounds), std::end(bounds), sub.mesh.bounds);
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    file.subMeshes = {sub};
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

STemplateRecord DemoPhysicRecord(uint32_t id, const SDemoBody& body, const char* material)
{
    STemplateRecord record = Record(id, std::string(body.model) + "_body", {});
    record.layoutKind = 0;
    for (const SDemoBox& box : body.boxes)
        record.shapes.push_back(BoxShapeRecord(box.lo, box.hi, material));
    return record;
}

STemplateBlock& DemoTemplateBlock(STemplateFile& file, uint8_t kind)
{
    for (STemplateBlock& block : file.blocks)
        if (block.kind == kind)
            return block;
    file.blocks.push_back(STemplateBlock{kind, {}});
    return file.blocks.back();
}

std::vector<uint32_t> DemoPresentationEffectIds()
{
    std::vector<uint32_t> ids;
    auto add = [&ids](uint32_t id) {
        if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const CDynamics::SKind& kind : CDynamics::kKinds)
        add(kind.templateId);
    for (uint32_t id : CWorldMarker::kTemplateIds)
        add(id);
    for (const CVehicle::STypeTemplates& type : CVehicle::kTypes)
        for (uint32_t id : type.stateEffects)
            add(id);
    return ids;
}

std::string DemoPresentationEffectFile(uint32_t effectId)
{
    return FileName(FileOf(effectId));
}

void AddPresentationTemplates(STemplateFile& file)
{
    STemplateBlock& effects = DemoTemplateBlock(file, uint8_t(Visual::kTemplateEffect));
    for (uint32_t id : DemoPresentationEffectIds())
        effects.records.push_back(Record(id, "effect_" + std::to_string(id), {DemoPresentationEffectFile(id)}));
    // A body's model and shadow may share an id (the plain vehicle's): the
    // resource map holds one template per id, so the shadow is not repeated.
    for (const SBodyTemplates& body : BodyTemplates()) {
        DemoTemplateBlock(file, uint8_t(Visual::kTemplateResource))
            .records.push_back(Record(body.model, body.body->model, {ModelPath(*body.body)}));
        if (body.shadowModel != body.model)
            DemoTemplateBlock(file, uint8_t(Visual::kTemplateShadow))
                .records.push_back(
                    Record(body.shadowModel, std::string(body.body->model) + "_shadow", {ModelPath(*body.body)}));
        DemoTemplateBlock(file, uint8_t(Visual::kTemplatePhysic))
            .records.push_back(DemoPhysicRecord(body.physics, *body.body, "metal"));
    }
}

void AddPresentationFiles(CDemoSet& set)
{
    for (EEffectFile file : {EEffectFile::Puff, EEffectFile::Burst, EEffectFile::Smoke, EEffectFile::Ring,
                             EEffectFile::Goal, EEffectFile::Pillar}) {
        std::string path = FileName(file);
        std::replace(path.begin(), path.end(), '\\', '/');
        AddStartupFile(set, path, EffectFile(file));
    }
    AddStartupFile(set, std::string("textures/") + kParticleTexture, ParticleTexture());
    for (const SBody* body : {&kTruck, &kTankHull, &kTankTurret, &kDummy})
        AddStartupFile(set, std::string("models/") + body->model + ".crf", DemoBodyModel(*body));
}

}  // namespace Tools::Demo
