/*
 * Exercises how template files are read and how the resulting templates load and release their
 * assets. A test describes templates as records, hands them to the fixture's Read or ReadBytes,
 * then looks them up by identifier in the manager. Tests that need assets write them with
 * WriteAsset first, mark templates through OnTemplateUsed, and run Frame before checking what was
 * loaded. The helpers above the tests build tiny assets that differ in one countable property, so
 * a check can tell which file a handle came from. Some tests replace the fixture's manager inside
 * a loop, so template pointers must be fetched again after each replacement.
 */
#include "tests/visual/VisTestSupport.h"

#include "animation/AniAnimation.h"
#include "base/BaseLog.h"
#include "filesystem/FsFileInput.h"
#include "physics/PskActorLayout.h"
#include "physics/PskActorLayoutNX.h"
#include "physics/PskMaterial.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolCollisionMeshWriter.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnResource.h"

#include <cmath>

using namespace vistest;
using Tools::STemplateBlock;
using Tools::STemplateFile;
using Tools::STemplateRecord;
using Tools::STemplateShapeRecord;
using Tools::STemplateTransformRecord;

namespace {

// The single key sits at time 0, so the duration has to be set explicitly. That duration is also
// the clip's identity in the tests: clips of 1, 2 and 3 are told apart by GetDuration alone.
std::vector<uint8_t> Clip(float duration)
{
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack("root", 0);
    writer.AddKey(track, 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0});
    writer.SetDuration(duration);
    return writer.Build();
}

// A model told apart by its sub-mesh count.
std::vector<uint8_t> Model(uint32_t subMeshes)
{
    tool::SMeshDescriptor descriptor;
    tool::SMeshFile file;
    for (uint32_t i = 0; i < subMeshes; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::SimpleMesh(4, 2);
        sub.material.code = kDspMonoColorMaterialCode;
        file.subMeshes.push_back(std::move(sub));
    }
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

// One triangle lying in the plane y = 0 is enough, because the tests look only for an 'm' in the
// layout's shape list and not at the geometry.
std::vector<uint8_t> CollisionMesh()
{
    CToolCollisionMeshWriter writer;
    const uint32_t a = writer.AddVertex(0, 0, 0);
    const uint32_t b = writer.AddVertex(2, 0, 0);
    const uint32_t c = writer.AddVertex(0, 0, 3);
    writer.AddTriangle(a, b, c);
    return writer.Build();
}

// Counts the shapes of a layout by kind, keeping their parameters.
class CShapeList : public CPskShapeVisitor {
public:
    // The meaning of size depends on kind: extents for 'b', the radius in x for 's', radius in x
    // and height in y for 'c'. For 'h' and 'm' it is left at its default and says nothing about
    // the shape.
    struct SShape {
        char kind;
        CMatMatrix43 pose;
        CMatVector3 size;
    };
    void VisitBox(uint16_t, const CMatMatrix43& pose, const CMatVector3& extents) override
    {
        shapes.push_back({'b', pose, extents});
    }
    void VisitSphere(uint16_t, const CMatMatrix43& pose, float radius) override
    {
        shapes.push_back({'s', pose, CMatVector3(radius, 0, 0)});
    }
    void VisitCapsule(uint16_t, const CMatMatrix43& pose, float radius, float height) override
    {
        shapes.push_back({'c', pose, CMatVector3(radius, height, 0)});
    }
    void VisitHeightField(uint16_t, const CMatMatrix43&, const CMatVector3&, uint32_t, uint32_t,
                          const std::vector<float>&) override
    {
        // A height field keeps only its kind; the pose passed in is dropped, so the stored one
        // must not be compared.
        shapes.push_back({'h', {}, {}});
    }
    void VisitTriangleMesh(uint16_t, const CMatMatrix43& pose, const std::vector<uint32_t>&,
                           const std::vector<CMatVector3>&) override
    {
        shapes.push_back({'m', pose, {}});
    }
    // Gives one letter per shape in visiting order, so a single string comparison checks number,
    // kind and order together. A layout without shapes gives an empty string.
    std::string Kinds() const
    {
        std::string kinds;
        for (const SShape& shape : shapes)
            kinds += shape.kind;
        return kinds;
    }
    std::vector<SShape> shapes;
};

// The result is a copy taken at the time of the call. After loading or releasing a mesh it has to
// be called again to see the change.
CShapeList Shapes(const CPskActorLayout& layout)
{
    CShapeList list;
    layout.EnumerateShapes(list);
    return list;
}

// The tolerance is absolute and applied to each component separately. Failures are reported at
// these lines and not at the caller's, so callers that loop add a SCOPED_TRACE to show which round
// failed.
void ExpectNear(const CMatVector3& actual, const CMatVector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// The kind is stored unchecked, which lets a test write a kind the reader must refuse. Tests that
// need more blocks push them onto the returned file, and their order there is the order under
// test.
STemplateFile OneBlock(uint8_t kind, std::vector<STemplateRecord> records)
{
    STemplateFile file;
    file.blocks = {STemplateBlock{kind, std::move(records)}};
    return file;
}

// Capture is a plain function with no state of its own, so the lines live in a static. They
// outlast a test, and each test that reads them clears them first.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

void Capture(const std::string& message)
{
    Logged().push_back(message);
}

}  // namespace

// A file without blocks is valid: reading succeeds and progress still ends at 0.5, the same value
// as for a file with records. A stage count of 0 at the end shows that the stages opened were
// closed again.
TEST_F(TemplateTest, KindCountZeroOpensOnlyTheTemplatesStage)
{
    EXPECT_TRUE(Read(STemplateFile{}));
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(progress.reports.empty());
    for (const SReport& report : progress.reports)
        EXPECT_EQ(report.stage, "Templates");
    EXPECT_EQ(progress.GetStageCount(), 0u);
    EXPECT_NEAR(progress.GetProgress(), 0.5f, 1e-6f);
    EXPECT_TRUE(templates->GetTemplates().empty());
}

TEST_F(TemplateTest, BlockOf120RecordsReportsAtRecords0And50And100)
{
    std::vector<STemplateRecord> records;
    for (uint32_t i = 0; i < 120; ++i)
        records.push_back(Record(i, "r" + std::to_string(i), {{"default", 0, {"m.crf"}}}));
    STemplateFile file = OneBlock(Visual::kTemplateResource, records);
    file.blocks.push_back(STemplateBlock{Visual::kTemplateEffect, {Record(1, "fx", {})}});
    ASSERT_TRUE(Read(file));

    std::vector<float> inResource;
    for (const SReport& report : progress.reports) {
        if (report.stage == "Resource" && report.depth == 2)
            inResource.push_back(report.stageProgress);
    }
    // The stage's opening report, then records 0, 50 and 100.
    ASSERT_EQ(inResource.size(), 4u);
    // A record counts as done when it is reported, so record i gives (i + 1) / 120: record 0 gives
    // 1/120, record 50 gives 51/120 = 0.425 and record 100 gives 101/120. Entry 0 is the opening
    // report and is not compared.
    EXPECT_NEAR(inResource[1], 1.0f / 120.0f, 1e-5f);
    EXPECT_NEAR(inResource[2], 51.0f / 120.0f, 1e-4f);
    EXPECT_NEAR(inResource[3], 101.0f / 120.0f, 1e-4f);
    EXPECT_EQ(progress.GetStageCount(), 0u);
    // Both blocks count once in the "Templates" stage's half of the total.
    EXPECT_NEAR(progress.GetProgress(), 0.5f, 1e-4f);
}

// The later record wins the lookup, yet the earlier template stays in the manager's list, hence
// two templates for one identifier. Identifiers are kept per kind, so 7 means nothing to the
// resource and effect lookups.
TEST_F(TemplateTest, RepeatedIdentifierFindsTheSecond)
{
    ASSERT_TRUE(Read(OneBlock(Visual::kTemplateAnimation, {Record(7, "first", {}), Record(7, "second", {})})));
    ASSERT_NE(templates->FindAnimationTemplate(7), nullptr);
    EXPECT_EQ(templates->FindAnimationTemplate(7)->GetName(), "second");
    EXPECT_EQ(templates->GetTemplates().size(), 2u);
    EXPECT_EQ(templates->FindResourceTemplate(7), nullptr);
    EXPECT_EQ(templates->FindEffectTemplate(7), nullptr);
}

// Shadow and resource templates are found through the same call and told apart by GetKind, so
// their identifiers must differ: 3 and 4 here. Physic templates have their own identifiers, which
// is why 3 can be used again for the body.
TEST_F(TemplateTest, ShadowTemplatesShareTheResourceMap)
{
    STemplateFile file = OneBlock(Visual::kTemplateResource, {Record(3, "model", {})});
    file.blocks.push_back(STemplateBlock{Visual::kTemplateShadow, {Record(4, "model_shadow", {})}});
    file.blocks.push_back(STemplateBlock{Visual::kTemplatePhysic, {Record(3, "body", {})}});
    ASSERT_TRUE(Read(file));
    ASSERT_NE(templates->FindResourceTemplate(4), nullptr);
    EXPECT_EQ(templates->FindResourceTemplate(4)->GetKind(), Visual::kTemplateShadow);
    EXPECT_EQ(templates->FindResourceTemplate(3)->GetKind(), Visual::kTemplateResource);
    EXPECT_EQ(templates->FindPhysicTemplate(3)->GetName(), "body");
}

// A state's index comes from the first appearance of its name: "open" gets 0 and "closed" gets 1.
// The third record finds "open" again, adds no index, and replaces mode and names outright, so d,
// e and f are not appended to a and b.
TEST_F(TemplateTest, RepeatedStateNameKeepsOneIndexAndTakesTheSecondRecord)
{
    STemplateRecord record = Record(1, "door",
                                    {{"open", 0, {"a.caf", "b.caf"}},
                                     {"closed", 2, {"c.caf"}},
                                     {"open", 1, {"d.caf", "e.caf", "f.caf"}}});
    record.headerByte = 0x5A;
    ASSERT_TRUE(Read(OneBlock(Visual::kTemplateAnimation, {record})));
    const Visual::CTemplate* t = templates->FindAnimationTemplate(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetHeaderByte(), 0x5A);
    EXPECT_EQ(t->FindState("open"), 0);
    EXPECT_EQ(t->FindState("closed"), 1);
    EXPECT_EQ(t->FindState("Open"), Visual::kNoTemplateState) << "state names are compared exactly";
    ASSERT_EQ(t->GetStates().size(), 2u);
    const Visual::STemplateState* open = t->GetState(0);
    EXPECT_EQ(open->mode, 1u);
    EXPECT_EQ(open->names, (std::vector<std::string>{"d.caf", "e.caf", "f.caf"}));
}

// The nine rotation values fill row0 to row2 in order and the translation becomes row3. A state
// that no transform record names keeps the identity, as "default" shows.
TEST_F(TemplateTest, TransformRecordsReplaceKnownStatesOnly)
{
    STemplateRecord record = Record(2, "lamp", {{"default", 0, {}}, {"idle", 0, {}}});
    STemplateTransformRecord unknown;
    unknown.state = "broken";
    // The large value would show up in row3 if this record were applied to either real state. It
    // comes before the valid one, so the reader must also step over it and carry on.
    unknown.translation[0] = 99.0f;
    STemplateTransformRecord idle;
    idle.state = "idle";
    const float translation[3] = {1.5f, -2.0f, 4.25f};
    // The matrix is not symmetric, so a transposed read is noticed: row0 would then be (0, -1, 0)
    // instead of (0, 1, 0).
    const float rotation[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(translation, translation + 3, idle.translation);
    std::copy(rotation, rotation + 9, idle.rotation);
    record.transforms = {unknown, idle};
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "in order");
        // A fresh manager for each byte order keeps the second round from passing on templates
        // left by the first.
        templates = std::make_unique<Visual::CTemplateManager>(false);
        ASSERT_TRUE(Read(OneBlock(Visual::kTemplateResource, {record}), swapped));
        const Visual::CResourceTemplate* t = templates->FindResourceTemplate(2);
        ASSERT_NE(t, nullptr);
        const CMatMatrix43& idleTransform = t->GetResourceState(t->FindState("idle"))->transform;
        ExpectNear(idleTransform.row0, CMatVector3(0, 1, 0));
        ExpectNear(idleTransform.row1, CMatVector3(-1, 0, 0));
        ExpectNear(idleTransform.row2, CMatVector3(0, 0, 1));
        ExpectNear(idleTransform.row3, CMatVector3(1.5f, -2.0f, 4.25f));
        const CMatMatrix43& plain = t->GetResourceState(t->FindState("default"))->transform;
        ExpectNear(plain.row3, CMatVector3(0, 0, 0));
        ExpectNear(plain.row0, CMatVector3(1, 0, 0));
    }
}

// Type 0 becomes a box, 1 a sphere and 2 a capsule, while 7 is unknown and skipped. Five records
// therefore give the four shapes "bscb", in file order.
TEST_F(TemplateTest, PhysicShapesOfEveryType)
{
    auto shape = [](uint8_t type, const std::string& material, CMatVector3 position, CMatVector3 size,
                    CMatVector3 angles) {
        STemplateShapeRecord s;
        s.type = type;
        s.material = material;
        s.position[0] = position.x, s.position[1] = position.y, s.position[2] = position.z;
        s.size[0] = size.x, s.size[1] = size.y, s.size[2] = size.z;
        s.angles[0] = angles.x, s.angles[1] = angles.y, s.angles[2] = angles.z;
        return s;
    };
    // Three different angles, none of them zero, so that exchanged axes or a different order of
    // rotation would change the expected rows.
    const CMatVector3 boxAngles(0.3f, -0.5f, 1.1f);
    STemplateRecord record = Record(5, "crate", {});
    record.layoutKind = 1;
    // Some values are there to be ignored: the sphere uses only its first size, 0.8, so the nines
    // must not appear, and its angles must not turn its pose. The unknown type stands before the
    // last box, which can only come out right if the whole unknown record was consumed.
    record.shapes = {shape(0, "wood", {1, 2, 3}, {0.5f, 0.75f, 1.25f}, boxAngles),
                     shape(1, "wood", {0, 1, 0}, {0.8f, 9, 9}, {0.4f, 0.4f, 0.4f}),
                     shape(2, "metal", {0, 0, -1}, {2, 3, 0}, {0, 0, 0}),
                     shape(7, "stone", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}),
                     shape(0, "metal", {-4, 0, 0}, {3, 0.25f, 0.5f}, {0, 0, 0})};
    ASSERT_TRUE(Read(OneBlock(Visual::kTemplatePhysic, {record})));
    const Visual::CPhysicTemplate* t = templates->FindPhysicTemplate(5);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->GetActorLayout(), nullptr);
    const CShapeList shapes = Shapes(*t->GetActorLayout());
    // This has to stop the test on failure, since the lines below index shapes 0 to 3.
    ASSERT_EQ(shapes.Kinds(), "bscb");

    CMatMatrix33 euler;
    MatMatrix33FromEulerAngles(euler, boxAngles);
    ExpectNear(shapes.shapes[0].size, CMatVector3(0.5f, 0.75f, 1.25f));
    ExpectNear(shapes.shapes[0].pose.row3, CMatVector3(1, 2, 3));
    // The visitor hands the engine's pose back: the rotation as the angles give it.
    ExpectNear(shapes.shapes[0].pose.row0, euler.row0);
    ExpectNear(shapes.shapes[0].pose.row1, euler.row1);
    // The sphere was given angles of 0.4, yet its rows are those of the identity.
    ExpectNear(shapes.shapes[1].pose.row0, CMatVector3(1, 0, 0));
    ExpectNear(shapes.shapes[1].pose.row2, CMatVector3(0, 0, 1));
    EXPECT_FLOAT_EQ(shapes.shapes[1].size.x, 0.8f);
    EXPECT_FLOAT_EQ(shapes.shapes[2].size.x, 2.0f);
    // The capsule's height comes back as twice the value in the file: 3 is written and 6 is
    // reported. The radius, 2, is passed on unchanged.
    EXPECT_FLOAT_EQ(shapes.shapes[2].size.y, 6.0f);
    ExpectNear(shapes.shapes[3].size, CMatVector3(3, 0.25f, 0.5f));
    ExpectNear(shapes.shapes[3].pose.row3, CMatVector3(-4, 0, 0));
    EXPECT_EQ(physics->FindMaterial("stone"), nullptr) << "an unknown shape type adds nothing";
}

// Layout kind 0 gives a static body, 1 a body that is neither static nor kinematic, and 2 a
// kinematic one. All three boxes name the same material, which shows whether it is created once or
// per shape.
TEST_F(TemplateTest, LayoutKindsAndMaterialsMadeOnce)
{
    std::vector<STemplateRecord> records;
    for (uint8_t kind = 0; kind < 3; ++kind) {
        STemplateRecord record = Record(kind, "body" + std::to_string(kind), {});
        record.layoutKind = kind;
        STemplateShapeRecord box;
        box.material = "felt";
        record.shapes = {box};
        records.push_back(record);
    }
    // The material must be absent beforehand, or the count checked at the end would not show that
    // reading the file created it.
    ASSERT_EQ(physics->FindMaterial("felt"), nullptr);
    ASSERT_TRUE(Read(OneBlock(Visual::kTemplatePhysic, records)));
    struct SCase {
        uint32_t id;
        bool isStatic;
        bool kinematic;
    };
    for (const SCase& c : {SCase{0, true, false}, SCase{1, false, false}, SCase{2, false, true}}) {
        SCOPED_TRACE(c.id);
        // The static and kinematic flags are read from the NX layout, so the cast doubles as a
        // check that the template built that type.
        const auto* layout = dynamic_cast<const CPskActorLayoutNX*>(templates->FindPhysicTemplate(c.id)->GetActorLayout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->IsStatic(), c.isStatic);
        EXPECT_EQ(layout->IsKinematic(), c.kinematic);
    }
    CPskMaterial* felt = physics->FindMaterial("felt");
    ASSERT_NE(felt, nullptr);
    EXPECT_EQ(felt->GetReferenceCount(), 1) << "created by the first shape, found by the others";

    CPskActor* actor = templates->FindPhysicTemplate(1)->CreateActor(CMatMatrix43::Identity);
    EXPECT_NE(actor, nullptr);
}

// The extension is matched as ".cpx" or ".CPX" and not without regard to case, so ".Cpx" stays
// unresolved although its file was written. The three files hold the same bytes, so a file system
// that ignores case does not change the outcome.
TEST_F(TemplateTest, OnlyTheTwoSpellingsOfTheMeshExtensionResolve)
{
    for (const char* name : {"crate.cpx", "crate.CPX", "crate.Cpx"})
        WriteAsset(name, CollisionMesh());
    std::vector<STemplateRecord> records;
    uint32_t id = 0;
    for (const char* name : {"crate.cpx", "crate.CPX", "crate.Cpx"}) {
        STemplateRecord record = Record(id++, name, {{"default", 0, {name}}});
        record.layoutKind = 0;
        records.push_back(record);
    }
    ASSERT_TRUE(Read(OneBlock(Visual::kTemplatePhysic, records)));
    for (uint32_t i = 0; i < 3; ++i)
        templates->OnTemplateUsed(templates->FindPhysicTemplate(i));
    // Several frames give the mixed spelling repeated chances to load; it must still be waiting in
    // the requested list afterwards.
    for (int frame = 0; frame < 3; ++frame)
        Frame();

    // The records carry no shapes of their own, so the 'm' can only be the mesh that loading added
    // to the layout.
    for (uint32_t i = 0; i < 2; ++i) {
        const Visual::CPhysicTemplate* t = templates->FindPhysicTemplate(i);
        EXPECT_TRUE(t->IsLoaded());
        EXPECT_EQ(Shapes(*t->GetActorLayout()).Kinds(), "m");
    }
    const Visual::CPhysicTemplate* mixed = templates->FindPhysicTemplate(2);
    EXPECT_FALSE(mixed->IsLoaded());
    // The unresolved name still has its slot in the mesh list, holding null, so code that walks
    // the list has to allow for null entries.
    EXPECT_EQ(mixed->GetMeshes()[0], nullptr);
    EXPECT_EQ(templates->GetRequested(), (std::vector<Visual::CTemplate*>{templates->FindPhysicTemplate(2)}));
    EXPECT_EQ(assets->Physics().Find("crate.Cpx"), nullptr) << "never asked of the cache";

    Visual::CPhysicTemplate* first = templates->FindPhysicTemplate(0);
    // Releasing undoes the load in three places: the mesh shape leaves the layout, the handle
    // becomes null and the cache's reference count drops to 0. The cache entry itself remains,
    // which is why Find still returns it.
    first->ReleaseAssets(*assets);
    EXPECT_EQ(Shapes(*first->GetActorLayout()).Kinds(), "");
    EXPECT_EQ(first->GetMeshes()[0], nullptr);
    EXPECT_EQ(assets->Physics().Find("crate.cpx")->referenceCount, 0);
}

// The same mode number acts differently per kind. Mode 0 picks one clip by selector for an
// animation template, but collects every available model for a resource template, where picking
// one is mode 1. Mode 3 collects nothing. The selector wraps around the number of names: 7 mod 3 =
// 1 and 4 mod 3 = 1, both the second name.
TEST_F(TemplateTest, CollectAssetsByMode)
{
    WriteAsset("a.crf", Model(1));
    WriteAsset("b.crf", Model(2));
    WriteAsset("c.crf", Model(3));
    WriteAsset("a.caf", Clip(1.0f));
    WriteAsset("b.caf", Clip(2.0f));
    WriteAsset("c.caf", Clip(3.0f));
    STemplateFile file = OneBlock(Visual::kTemplateAnimation,
                                  {Record(1, "walker", {{"walk", 0, {"a.caf", "b.caf", "c.caf"}}})});
    file.blocks.push_back(STemplateBlock{
        Visual::kTemplateResource,
        {Record(1, "model", {{"pick", 1, {"a.crf", "b.crf", "c.crf"}}, {"all", 0, {"a.crf", "missing.crf", "c.crf"}},
                             {"none", 3, {"a.crf"}}, {"empty", 1, {}}})}});
    ASSERT_TRUE(Read(file));
    Visual::CAnimationTemplate* walker = templates->FindAnimationTemplate(1);
    Visual::CResourceTemplate* model = templates->FindResourceTemplate(1);
    templates->OnTemplateUsed(walker);
    templates->OnTemplateUsed(model);
    Frame();
    ASSERT_TRUE(walker->IsLoaded());
    // Not being loaded does not block collecting: the models that were found are used below while
    // the template still waits for the missing one.
    ASSERT_FALSE(model->IsLoaded()) << "one file is missing";

    // A null handle counts as 0 sub-meshes, which no model here has, so a failed load shows as a
    // wrong number and not as a crash.
    auto subMeshes = [](const CScnResource* r) { return r ? r->GetMeshFile()->subMeshes.size() : size_t(0); };
    std::vector<CScnResource*> models;
    EXPECT_EQ(model->CollectAssets(model->FindState("pick"), models, 7), 1u);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(subMeshes(models[0]), 2u) << "selector 7 of three names picks the second";
    models.clear();
    // The missing file is left out instead of being returned as null, so the two results are the
    // first and third models, with 1 and 3 sub-meshes.
    EXPECT_EQ(model->CollectAssets(model->FindState("all"), models, 7), 2u);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(subMeshes(models[0]), 1u);
    EXPECT_EQ(subMeshes(models[1]), 3u);
    models.clear();
    EXPECT_EQ(model->CollectAssets(model->FindState("none"), models, 0), 0u);
    // The mode asks for a pick by selector, but there is no name to pick from; the answer must be
    // 0 results.
    EXPECT_EQ(model->CollectAssets(model->FindState("empty"), models, 0), 0u);
    // An unknown name makes FindState return kNoTemplateState, and CollectAssets has to accept
    // that value, so callers may chain the two calls without a check between them.
    EXPECT_EQ(model->CollectAssets(model->FindState("gone"), models, 0), 0u);
    EXPECT_TRUE(models.empty());

    std::vector<CAniAnimation*> clips;
    ASSERT_EQ(walker->CollectAssets(0, clips, 4), 1u);
    EXPECT_FLOAT_EQ(clips[0]->GetDuration(), 2.0f) << "selector 4 of three names picks the second";
    clips.clear();
    // Index 9 lies past the template's only state, and is treated like an unknown state.
    EXPECT_EQ(walker->CollectAssets(9, clips, 0), 0u);
    EXPECT_EQ(walker->CollectAssets(walker->FindState("run"), clips, 0), 0u);
    EXPECT_TRUE(clips.empty());
}

// The manager's constructor flag decides whether ReleaseUnused does anything. Both templates name
// a.caf, so releasing one of them must take away only its own reference and leave the other's clip
// in place.
TEST_F(TemplateTest, ReleaseUnusedKeepsOrReleases)
{
    WriteAsset("a.caf", Clip(1.0f));
    WriteAsset("b.caf", Clip(2.0f));
    const STemplateFile file = OneBlock(Visual::kTemplateAnimation,
                                        {Record(1, "used", {{"s", 0, {"a.caf"}}}),
                                         Record(2, "unused", {{"s", 0, {"a.caf", "b.caf"}}})});
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        templates = std::make_unique<Visual::CTemplateManager>(keep);
        // A new asset manager for each round keeps reference counts from the previous round out of
        // the comparison.
        assets = std::make_unique<Visual::CAssetManager>(folder);
        ASSERT_TRUE(Read(file));
        Visual::CAnimationTemplate* used = templates->FindAnimationTemplate(1);
        Visual::CAnimationTemplate* unused = templates->FindAnimationTemplate(2);
        // Both templates are reported as used below and both get loaded; the use count is what
        // spares this one in ReleaseUnused.
        used->SetUseCount(1);
        templates->OnTemplateUsed(used);
        templates->OnTemplateUsed(unused);
        Frame();
        ASSERT_EQ(templates->GetLoaded().size(), 2u);
        // The count is compared with its value before the release, so the test does not depend on
        // how many references loading takes.
        const int32_t before = assets->Animations().Find("a.caf")->referenceCount;
        templates->ReleaseUnused(*assets);
        if (keep) {
            EXPECT_EQ(templates->GetLoaded().size(), 2u);
            EXPECT_TRUE(unused->IsLoaded());
            EXPECT_EQ(assets->Animations().Find("a.caf")->referenceCount, before);
        } else {
            EXPECT_EQ(templates->GetLoaded(), (std::vector<Visual::CTemplate*>{used}));
            EXPECT_FALSE(unused->IsLoaded());
            std::vector<CAniAnimation*> clips;
            // The state keeps its names after the release, so one result is still counted, but it
            // is null. Callers have to check the handle as well as the returned number.
            EXPECT_EQ(unused->CollectAssets(0, clips, 1), 1u);
            EXPECT_EQ(clips[0], nullptr) << "handles emptied";
            EXPECT_EQ(assets->Animations().Find("a.caf")->referenceCount, before - 1);
            // No other template held b.caf, so it falls to 0, yet it can still be found in the
            // cache.
            EXPECT_EQ(assets->Animations().Find("b.caf")->referenceCount, 0);
            // Only the assets are given up: the template stays registered under its identifier.
            EXPECT_EQ(templates->FindAnimationTemplate(2), unused);
            EXPECT_TRUE(used->IsLoaded());
        }
    }
}

// A template waits in the requested list until a Frame loads it, then moves to the loaded list.
// One that names no files loads at once, while one whose file is missing keeps waiting.
TEST_F(TemplateTest, UsedAndUnusedTemplatesMoveBetweenLists)
{
    ASSERT_TRUE(Read(OneBlock(Visual::kTemplateAnimation,
                              {Record(1, "missing", {{"s", 0, {"nowhere.caf"}}}), Record(2, "empty", {})})));
    Visual::CTemplate* missing = templates->FindAnimationTemplate(1);
    Visual::CTemplate* empty = templates->FindAnimationTemplate(2);
    templates->OnTemplateUsed(missing);
    // The repeated call must not add a second entry: three calls leave two requests.
    templates->OnTemplateUsed(missing);
    templates->OnTemplateUsed(empty);
    EXPECT_EQ(templates->GetRequested().size(), 2u);
    Frame();
    // The second frame shows that a failed attempt neither drops the request nor duplicates it.
    Frame();
    EXPECT_EQ(templates->GetRequested(), (std::vector<Visual::CTemplate*>{missing}));
    EXPECT_EQ(templates->GetLoaded(), (std::vector<Visual::CTemplate*>{empty}));
    templates->OnTemplateUsed(empty);
    EXPECT_EQ(templates->GetRequested().size(), 1u) << "a loaded template is not requested again";
    // Being unused withdraws a pending request but does not unload: "empty" remains in the loaded
    // list, since giving up assets is left to ReleaseUnused.
    templates->OnTemplateUnused(missing);
    templates->OnTemplateUnused(empty);
    EXPECT_TRUE(templates->GetRequested().empty());
    EXPECT_EQ(templates->GetLoaded().size(), 1u);

    Visual::CTemplateManager other(false);
    other.OnTemplateUsed(missing);
    EXPECT_TRUE(other.GetRequested().empty()) << "another manager's template is ignored";
    other.OnTemplateUsed(nullptr);
    EXPECT_TRUE(other.GetRequested().empty());
}

// A file is taken whole or not at all: whatever was parsed before the damage must leave no
// template, no open progress stage and no material. The log sink is replaced for the duration and
// has to be put back at the end, or later tests would log into the captured list.
TEST_F(TemplateTest, DamagedFilesAreRefusedWhole)
{
    BaseLogSink previous = BaseSetLogSink(&Capture);
    Logged().clear();
    STemplateRecord physic = Record(4, "body", {{"default", 0, {"crate.cpx"}}});
    STemplateShapeRecord box;
    box.material = "refused";
    physic.shapes = {box};
    STemplateFile file = OneBlock(Visual::kTemplateAnimation, {Record(1, "first", {{"s", 1, {"a.caf"}}})});
    // Kind 5 is not one the reader accepts. It comes second on purpose, so the first block has
    // already been read when the file is refused and must be discarded again.
    file.blocks.push_back(STemplateBlock{5, {Record(2, "fifth", {})}});
    EXPECT_FALSE(Read(file));
    EXPECT_TRUE(templates->GetTemplates().empty());
    EXPECT_EQ(templates->FindAnimationTemplate(1), nullptr);
    EXPECT_EQ(progress.GetStageCount(), 0u);
    ASSERT_FALSE(Logged().empty());

    STemplateFile whole = OneBlock(Visual::kTemplatePhysic, {physic});
    // Between them the records carry states, a shape and a transform, so the cuts below also fall
    // inside each of these parts.
    STemplateRecord resource = Record(3, "model", {{"default", 0, {"m.crf"}}, {"damaged", 2, {"d.crf"}}});
    STemplateTransformRecord lifted;
    lifted.state = "default";
    resource.transforms = {lifted};
    whole.blocks.push_back(STemplateBlock{Visual::kTemplateResource, {resource}});
    whole.blocks.push_back(STemplateBlock{Visual::kTemplateEffect, {Record(5, "fx", {{"s", 0, {"x.eff"}}})}});
    const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(whole);
    // Tries each shorter length from 0 to one byte less than the file. Cuts that fall exactly
    // between two blocks are refused too, because the kind count at the start promises more blocks
    // than follow.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        EXPECT_FALSE(ReadBytes(part)) << cut;
    }
    EXPECT_TRUE(templates->GetTemplates().empty());
    EXPECT_EQ(progress.GetStageCount(), 0u);
    // The physic block comes first, so the longer cuts contain its shape complete with the
    // material name, and still nothing may be created from it.
    EXPECT_EQ(physics->FindMaterial("refused"), nullptr) << "a refused file makes no materials";
    // The same manager takes the undamaged bytes after all the refusals, which shows that they
    // left nothing behind to hinder a later read.
    EXPECT_TRUE(ReadBytes(bytes));
    EXPECT_EQ(templates->GetTemplates().size(), 3u);
    BaseSetLogSink(previous);
}

TEST_F(TemplateTest, StringLongerThanTheFileIsRefused)
{
    std::vector<uint8_t> bytes = Tools::WriteTemplateFile(OneBlock(Visual::kTemplateEffect, {Record(1, "fx", {})}));
    // The name's length: version, kind count, kind, record count, id,
    // version, header byte.
    const size_t at = 1 + 1 + 1 + 2 + 4 + 1 + 1;
    // The name's length starts at offset 11 and this changes the last of its four bytes. The
    // length then far exceeds the few bytes that follow, and the reader has to refuse it instead
    // of reading past the end.
    bytes[at + 3] = 0x7F;
    EXPECT_FALSE(ReadBytes(bytes));
    EXPECT_TRUE(templates->GetTemplates().empty());
}

// Each demo resource template has a shadow whose identifier is its own plus kDemoShadowOffset; the
// offset is needed because both kinds share one lookup.
TEST_F(TemplateTest, DemoFileReadsInEitherByteOrder)
{
    for (bool swapped : {false, true}) {
        templates = std::make_unique<Visual::CTemplateManager>(true);
        ASSERT_TRUE(Read(Tools::DemoTemplateFile(), swapped));
        for (uint32_t id : Tools::DemoAnimationTemplateIds())
            EXPECT_NE(templates->FindAnimationTemplate(id), nullptr) << id;
        for (uint32_t id : Tools::DemoResourceTemplateIds()) {
            EXPECT_EQ(templates->FindResourceTemplate(id)->GetKind(), Visual::kTemplateResource);
            EXPECT_EQ(templates->FindResourceTemplate(id + Tools::kDemoShadowOffset)->GetKind(),
                      Visual::kTemplateShadow);
        }
        for (uint32_t id : Tools::DemoEffectTemplateIds())
            EXPECT_NE(templates->FindEffectTemplate(id), nullptr) << id;
        const Visual::CPhysicTemplate* crate = templates->FindPhysicTemplate(Tools::kDemoPhysicTemplateId);
        ASSERT_NE(crate, nullptr);
        // No Frame has run in this test, so the box comes from the template file's own shape
        // record and not from a loaded mesh.
        EXPECT_EQ(Shapes(*crate->GetActorLayout()).Kinds(), "b");
    }
}

TEST_F(TemplateTest, DamagedFileIsNamedInTheLog)
{
    const std::vector<uint8_t> bytes =
        Tools::WriteTemplateFile(OneBlock(Visual::kTemplateEffect, {Record(1, "fx", {{"s", 0, {"x.eff"}}})}));
    // Dropping the last three bytes leaves the beginning intact, so reading starts normally and
    // runs short only near the end.
    WriteAsset("level.vtp", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3));
    BaseLogSink previous = BaseSetLogSink(&Capture);
    Logged().clear();
    // An optional stream reports the short read and returns, as the exit
    // hook would; the reader then refuses the file.
    CFsFileInput input(folder + "level.vtp", true);
    EXPECT_FALSE(templates->ReadTemplateFile(input, progress));
    BaseSetLogSink(previous);
    EXPECT_TRUE(templates->GetTemplates().empty());
    // The name may stand in any of the captured lines and anywhere within one, so the lines are
    // searched for it and the wording of the message stays free to change.
    bool named = false;
    for (const std::string& line : Logged())
        named = named || line.find("level.vtp") != std::string::npos;
    EXPECT_TRUE(named);
}
