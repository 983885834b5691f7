/*
 * Drives the four kinds of template instance through their life: constructing one requests its
 * template, Load() brings in the files, and ActivatePart or the first SetPosition then builds
 * nodes or the physics actor. Results are read from the nodes themselves, from what a scene list
 * collects, and in one test from the device's call log. An instance made before Load() has nothing
 * to build from, so the order request, load, activate recurs throughout. The fixture's templates
 * hold different numbers of nodes per state, and many expected counts follow from that.
 */
#include "tests/visual/VisInstanceSupport.h"

#include "animation/AniAnimation.h"
#include "base/BaseCRand.h"
#include "base/BaseRandom.h"
#include "display/DspMeshMaterials.h"
#include "display/DspView.h"
#include "materials/DspMeshFile.h"
#include "materials/MtlMaterialModifier.h"
#include "physics/PskActor.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "scene/ScnShadowJob.h"
#include "scene/ScnShadowVolumeMesh.h"
#include "scene/ScnShadowVolumeRenderer.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/scene/ScnArmBend.h"
#include "tools/visual/ToolMaterialParameters.h"
#include "visual/VisViewContext.h"

#include <cmath>
#include <functional>

using namespace vistest;
using Visual::CResource;

namespace {

// A transform that moves without turning, so expected positions can be read straight off the
// arguments.
CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33(), CMatVector3(x, y, z));
}

// Compares the translation row only; a wrong rotation shows here just when it moves the node's
// origin.
void ExpectAt(const CScnNode& node, const CMatVector3& at)
{
    EXPECT_NEAR(node.transform.row3.x, at.x, 1e-5f);
    EXPECT_NEAR(node.transform.row3.y, at.y, 1e-5f);
    EXPECT_NEAR(node.transform.row3.z, at.z, 1e-5f);
}

bool Hidden(const CScnNode& node)
{
    return (node.flags & kScnNodeHidden) != 0;
}

// Goes from the state's name to its index in the template and from there to the node records, kept
// in their order. A state without nodes gives an empty vector, so callers that take element 0 rely
// on the state having been built.
std::vector<CScnMeshNode*> StateNodes(const CResource& instance, const std::string& state)
{
    std::vector<CScnMeshNode*> out;
    const uint16_t index = instance.GetTemplate().FindState(state);
    const auto it = instance.GetNodesByState().find(index);
    if (it != instance.GetNodesByState().end()) {
        for (const CResource::SNodeRecord& record : it->second) {
            out.push_back(record.node);
        }
    }
    return out;
}

SScnMaterialBindings& Bindings(CScnMeshNode& node)
{
    return node.Bindings();
}

// The ASSERT lines leave this helper only, not the calling test, and they must come first: without
// them a missing binding would be indexed past the end.
void ExpectRecord(const SScnMaterialBindings& bindings, uint32_t index, const Tools::SMaterialParameterRecord& record)
{
    ASSERT_TRUE(bindings.Created());
    ASSERT_LT(index, bindings.count);
    const SScnMaterialBinding& b = bindings.bindings[index];
    EXPECT_EQ(b.textureIds[0], record.textureIds[0]);
    EXPECT_EQ(b.textureIds[1], record.textureIds[1]);
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(b.uvTransforms[t][i], record.uvTransforms[t][i]) << t << "," << i;
        }
    }
}

bool ReadBlock(CResource& instance, const Tools::SMaterialParameterBlock& block)
{
    const std::vector<uint8_t> bytes = Tools::WriteMaterialParameters(block);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    const bool read = instance.ReadMaterialParameters(stream);
    // The position is checked only after a successful read, since a failed one may stop anywhere.
    // Being at the end proves that surplus entries were consumed as well and that following data
    // would start at the right byte.
    EXPECT_TRUE(!read || stream.Available() == 0) << "a whole block is read to its end";
    return read;
}

// A resource instance whose static nodes come from its own creation point.
class CCountingResource final : public CResource {
public:
    using CResource::CResource;
    // Leaves the creation to the base class and only notes the result, so the instance behaves as
    // usual while the test can tell that its static nodes came through this virtual call.
    CScnStaticMeshNode* CreateStaticMeshNode(CScnResource& resource) override
    {
        made.push_back(CResource::CreateStaticMeshNode(resource));
        return made.back();
    }
    // In order of creation. These pointers serve for comparison; this class does not delete the
    // nodes.
    std::vector<CScnStaticMeshNode*> made;
};

}  // namespace

TEST_F(InstanceTest, TwoInstancesOfOneTemplateTellTheManagerOnceEachWay)
{
    auto first = std::make_unique<CResource>(Resource(kCrate), 0);
    auto second = std::make_unique<CResource>(Resource(kCrate), 0);
    // The manager hears only of the step from no user to one, and below of the step from one to
    // none. The count itself still follows both instances, and the template is requested once.
    EXPECT_EQ(templates->usedCalls, 1);
    EXPECT_EQ(Resource(kCrate).GetUseCount(), 2);
    EXPECT_EQ(templates->GetRequested().size(), 1u);
    first.reset();
    EXPECT_EQ(templates->unusedCalls, 0);
    second.reset();
    EXPECT_EQ(templates->unusedCalls, 1);
    EXPECT_EQ(Resource(kCrate).GetUseCount(), 0);
}

TEST_F(InstanceTest, ActivatePartBuildsEveryStateOnceAndShowsTheNamedOne)
{
    auto instance = Activated(kCrate);
    const std::vector<CScnMeshNode*> nodes = instance->GetAllNodes();
    // Only "default" was activated, yet the node of "damaged" exists too: the first activation
    // builds all states and hides the others, so a later switch only changes flags.
    ASSERT_EQ(nodes.size(), 2u);
    instance->ActivatePart("default");
    EXPECT_EQ(instance->GetAllNodes(), nodes) << "nothing built again";
    // There is one entry per node even before a volume is built, so the list can be indexed in
    // step with the nodes.
    EXPECT_EQ(instance->GetShadowVolumes().size(), 2u);
    EXPECT_EQ(instance->GetStateNodeCount("default"), 1u);
    EXPECT_EQ(instance->GetStateNodeCount("damaged"), 1u);
    EXPECT_EQ(instance->GetStateNodeCount("burning"), 0u);
    EXPECT_FALSE(Hidden(*StateNodes(*instance, "default")[0]));
    EXPECT_TRUE(Hidden(*StateNodes(*instance, "damaged")[0]));
}

TEST_F(InstanceTest, UnknownStateNamesHideAllOrChangeNothing)
{
    auto instance = Activated(kCrate);
    CScnMeshNode* normal = StateNodes(*instance, "default")[0];
    CScnMeshNode* damaged = StateNodes(*instance, "damaged")[0];
    struct SCase {
        const char* what;
        std::function<void()> call;
        bool normalHidden;
        bool damagedHidden;
    };
    // The rows run in order on one instance, and each starts from what the previous one left.
    // After the unknown name has hidden both, showing "default" brings back that state alone, and
    // the next two rows must change nothing. Reordering the rows changes the expected flags.
    const SCase cases[] = {
        {"show only damaged", [&] { instance->ShowOnlyPart("damaged"); }, true, false},
        {"show only an unknown name", [&] { instance->ShowOnlyPart("burning"); }, true, true},
        {"show default", [&] { instance->SetPartVisible("default", true); }, false, true},
        {"show an unknown name", [&] { instance->SetPartVisible("burning", true); }, false, true},
        {"hide an unknown name", [&] { instance->SetPartVisible("burning", false); }, false, true},
        {"hide default", [&] { instance->SetPartVisible("default", false); }, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(Hidden(*normal), c.normalHidden);
        EXPECT_EQ(Hidden(*damaged), c.damagedHidden);
    }
}

TEST_F(InstanceTest, AStatesTransformRecordMovesItsNodesUnderTheGivenTransform)
{
    auto instance = Activated(kCrate);
    CScnMeshNode* normal = StateNodes(*instance, "default")[0];
    CScnMeshNode* damaged = StateNodes(*instance, "damaged")[0];
    // A quarter turn about +y carries the state's lift along unchanged, one
    // about +z turns it: the given transform must come first.
    const CMatMatrix33 aboutZ(CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0), CMatVector3(0, 0, 1));
    struct SCase {
        CMatMatrix43 given;
        CMatVector3 normalAt;
        CMatVector3 damagedAt;
    };
    // Matrices act on row vectors. In the second case the lift (0, 5, 0) picks five times the
    // second row, (-5, 0, 0), and adding the translation gives (5, 0, 0). With the factors swapped
    // the lift would stay vertical and end at (10, 5, 0), which the first case alone could not
    // tell apart.
    for (const SCase& c : {SCase{At(10, 0, 0), {10, 0, 0}, {10, 5, 0}},
                           SCase{CMatMatrix43(aboutZ, CMatVector3(10, 0, 0)), {10, 0, 0}, {5, 0, 0}}}) {
        instance->SetPosition(c.given);
        ExpectAt(*normal, c.normalAt);
        ExpectAt(*damaged, c.damagedAt);
    }
    // Notified: the world box follows.
    instance->SetPosition(At(10, 0, 0));
    // The crate's own box starts at y = 0, so with the lift of 5 its world box must start at 5. A
    // stale box would make culling work on the old place.
    EXPECT_NEAR(damaged->worldBounds.minimum.y, 5.0f, 1e-5f);
}

TEST_F(InstanceTest, ModelsWithASkeletonBecomeAnimatedNodesAndSlotNineMakesTheStaticOnes)
{
    // The template lists crate, plain model and arm in that order. The node lists keep it: the
    // arm, the one model with a skeleton, is the third of all nodes, while the static lists hold
    // crate and plain model.
    auto mixed = std::make_unique<CCountingResource>(Resource(kMixed), 0);
    Load();
    mixed->ActivatePart("default");
    ASSERT_EQ(mixed->GetAllNodes().size(), 3u);
    EXPECT_EQ(mixed->GetAnimatedNodes().size(), 1u);
    EXPECT_EQ(mixed->GetStaticNodes().size(), 2u);
    EXPECT_EQ(mixed->GetAnimatedMaterials().size(), 1u);
    EXPECT_EQ(mixed->GetStaticMaterials().size(), 2u);
    ASSERT_EQ(mixed->made.size(), 2u);
    EXPECT_EQ(mixed->GetStaticNodes()[0], mixed->made[0]);
    EXPECT_EQ(mixed->GetStaticNodes()[1], mixed->made[1]);
    // The cast brings both pointers to the common base type, so that the same object is compared
    // whatever its base class layout.
    EXPECT_EQ(static_cast<CScnMeshNode*>(mixed->GetAnimatedNodes()[0]), mixed->GetAllNodes()[2]);
    EXPECT_NE(mixed->GetAnimatedNodes()[0]->GetPose(), nullptr);
    EXPECT_EQ(mixed->GetAnimatedMaterials()[0].resource->GetName(), "arm");
    EXPECT_EQ(mixed->GetStaticMaterials()[1].resource->GetName(), "plain");
}

TEST_F(InstanceTest, OverrideWinsThenTheModifiedSetAndRemovedModifiersLeaveTheNormalMaterials)
{
    auto instance = Activated(kCrate);
    CScnMeshNode* node = StateNodes(*instance, "default")[0];
    const CDspMeshFile& mesh = *node->Resource().GetMeshFile();
    ASSERT_EQ(mesh.subMeshes.size(), 2u);
    // Declared after the instance and hence destroyed before it; the override is therefore taken
    // back further down while both still exist.
    CDspMonoColorMaterial paint(SDspRgb{0.1f, 0.9f, 0.1f}, 1.0f);
    SMtlModifierParameters parameters;
    parameters.flags = SMtlModifierParameters::kCullMode;

    instance->ApplyMaterialModifier(&parameters);
    // Modifiers are made for both states at once, the hidden one included, so a later change of
    // state finds its materials ready.
    EXPECT_EQ(instance->GetModifiers().size(), 4u) << "two sub-meshes of two nodes";
    EXPECT_EQ(node->MaterialSet(), nullptr) << "no set is handed over before a switch";
    instance->SetOverrideMaterial(&paint);
    instance->SetAlternateMaterials(true);
    // Two bits: 1 for the alternate materials and 2 for the override. Clearing the override leaves
    // 1, and the node falls back to the modified set instead of the normal one.
    EXPECT_EQ(instance->GetMaterialFlags(), 3u);
    ASSERT_NE(node->MaterialSet(), nullptr);
    EXPECT_EQ(node->MaterialSet()[0], &paint);
    EXPECT_EQ(node->MaterialSet()[1], &paint);

    instance->SetOverrideMaterial(nullptr);
    EXPECT_EQ(instance->GetMaterialFlags(), 1u);
    ASSERT_NE(node->MaterialSet(), nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        // Each modifier must wrap the material of its own sub-mesh; the index shows that the set
        // runs parallel to the sub-meshes.
        auto* modifier = dynamic_cast<CMtlMaterialModifier*>(node->MaterialSet()[i]);
        ASSERT_NE(modifier, nullptr);
        EXPECT_EQ(modifier->Wrapped(), mesh.subMeshes[i].material);
    }

    // Null removes the modifiers but not the switch: bit 1 stays on and the node still has a set,
    // which must now name the plain materials. Entries left from before would point at deleted
    // modifiers, and the draw below would follow them.
    instance->ApplyMaterialModifier(nullptr);
    EXPECT_TRUE(instance->GetModifiers().empty());
    EXPECT_EQ(instance->GetMaterialFlags(), 1u);
    ASSERT_NE(node->MaterialSet(), nullptr);
    EXPECT_EQ(node->MaterialSet()[0], mesh.subMeshes[0].material);
    EXPECT_EQ(node->MaterialSet()[1], mesh.subMeshes[1].material);

    // A draw reaches only live materials.
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    instance->SetPosition(At(0, 0, 10));
    CScnList list(16, nullptr, nullptr, 0);
    list.Begin(*view_, 0.0f, 0.0f);
    instance->AddToSceneList(list, false);
    // One item, as the crate of "damaged" is hidden; its two sub-meshes become two draw entries,
    // gathered from all buckets because the bucket depends on the material.
    ASSERT_EQ(list.ItemCount(), 1u);
    std::vector<CDspMaterial*> drawn;
    for (uint32_t b = 0; b < CScnList::kBuckets; ++b) {
        for (const SScnDrawEntry& entry : list.Bucket(b)) {
            drawn.push_back(entry.material);
        }
    }
    EXPECT_EQ(drawn.size(), 2u);
    for (CDspMaterial* material : drawn) {
        EXPECT_TRUE(material == mesh.subMeshes[0].material || material == mesh.subMeshes[1].material);
    }
    list.Prepare();
    list.RenderPass(*view_);
}

TEST_F(InstanceTest, AlternateMaterialsOffWithoutTheBitChangeNothing)
{
    auto instance = Activated(kCrate);
    CScnMeshNode* node = StateNodes(*instance, "default")[0];
    CDspMonoColorMaterial marker(SDspRgb{1, 0, 0}, 1.0f);
    // The node keeps the address of this array and does not copy it, so comparing the pointers
    // shows whether anything was switched.
    CDspMaterial* const set[2] = {&marker, &marker};
    node->SetMaterialSet(set);
    instance->SetAlternateMaterials(false);
    EXPECT_EQ(node->MaterialSet(), set);
    instance->SetOverrideMaterial(nullptr);
    EXPECT_EQ(node->MaterialSet(), set);
    // Here the bit does change, so a set is handed over, and without a modifier that set is null.
    // The marker must be gone, not kept as a leftover.
    instance->SetAlternateMaterials(true);
    EXPECT_EQ(node->MaterialSet(), nullptr) << "the modified set was never made";
    // The array dies before the instance does. This drops the address even if the expectation
    // above has failed.
    node->SetMaterialSet(nullptr);
}

TEST_F(InstanceTest, BoundsWithoutNodesAreTheUnitBoxElseTheNodesWorldBoxes)
{
    // Never activated, so it has no nodes and the box from -1 to 1 stands in for an empty one.
    auto empty = std::make_unique<CResource>(Resource(kArm), 0);
    const CMatBox none = empty->GetBounds();
    EXPECT_EQ(none.minimum.x, -1.0f);
    EXPECT_EQ(none.minimum.y, -1.0f);
    EXPECT_EQ(none.minimum.z, -1.0f);
    EXPECT_EQ(none.maximum.x, 1.0f);
    EXPECT_EQ(none.maximum.y, 1.0f);
    EXPECT_EQ(none.maximum.z, 1.0f);

    auto shadow = std::make_unique<CResource>(Resource(kShadow), 0);
    Load();
    shadow->ActivatePart("default");
    shadow->SetPosition(At(10, 0, 0));
    const CMatBox box = shadow->GetBounds();
    EXPECT_NEAR(box.minimum.x, 9.0f, 1e-5f);
    EXPECT_NEAR(box.maximum.x, 11.0f, 1e-5f);
    EXPECT_NEAR(box.minimum.y, 0.0f, 1e-5f);
    EXPECT_NEAR(box.maximum.y, 2.0f, 1e-5f);
    EXPECT_NEAR(box.minimum.z, -1.0f, 1e-5f);

    // Both states' crates, the damaged one moved up: the union of the two.
    auto crate = Activated(kCrate);
    crate->ActivatePart("damaged");
    crate->SetPosition(At(10, 0, 0));
    // The lower end, y = 0, comes from the crate of "default" and the upper one from that of
    // "damaged": 2 high plus the lift of 5 is 7.
    const CMatBox both = crate->GetBounds();
    EXPECT_NEAR(both.minimum.x, 9.0f, 1e-5f);
    EXPECT_NEAR(both.maximum.x, 11.0f, 1e-5f);
    EXPECT_NEAR(both.minimum.y, 0.0f, 1e-5f);
    EXPECT_NEAR(both.maximum.y, 7.0f, 1e-5f);
}

TEST_F(InstanceTest, StaticNodesWithAVolumeGoAsTheVolumeAndTheOthersWithTheFirstContextOrNone)
{
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    auto instance = Activated(kMixed);
    instance->SetPosition(At(0, 0, 10));
    SDspLight sun;
    sun.position.Set(30, 60, -20);
    // The second argument comes out again as the technique of the queued volume. Entries run
    // parallel to the nodes, and a node without shadow data keeps a null entry, so the indices
    // still match.
    instance->BuildShadowVolumes(true, 1, sun, 6.0f, 0.05f);
    ASSERT_NE(instance->GetShadowVolumes()[0], nullptr) << "the crate";
    ASSERT_EQ(instance->GetShadowVolumes()[1], nullptr) << "the plain model has no shadow data";
    Visual::SViewContext context(CDspContext(), false);
    EXPECT_EQ(context.contexts[0].renderPass, 10);
    EXPECT_EQ(context.contexts[1].renderPass, 11);

    struct SCase {
        const char* what;
        bool crateHidden;
        bool withContext;
        uint32_t volumes;
        std::vector<CScnNode*> nodes;
    };
    CScnMeshNode* crate = instance->GetAllNodes()[0];
    CScnMeshNode* plain = instance->GetAllNodes()[1];
    CScnMeshNode* arm = instance->GetAllNodes()[2];
    // The arm has shadow data too, but as an animated node it goes into the list as itself; only
    // the static crate is replaced by its volume. Hiding the crate takes away the volume as well,
    // and it must not come back as an ordinary item.
    const SCase cases[] = {
        {"visible crate, with context", false, true, 1, {plain, arm}},
        {"visible crate, without", false, false, 1, {plain, arm}},
        {"hidden crate", true, true, 0, {plain, arm}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets or clears this one bit and leaves the node's other flags alone, so that each row
        // starts from a known visibility.
        crate->flags = c.crateHidden ? crate->flags | kScnNodeHidden : crate->flags & ~kScnNodeHidden;
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.0f);
        if (c.withContext) {
            instance->AddToSceneList(list, true, context);
        } else {
            instance->AddToSceneList(list, false);
        }
        ASSERT_EQ(list.ShadowVolumes().size(), c.volumes);
        if (c.volumes) {
            // The list refers to the instance's own mesh, not to a copy, so the instance has to
            // outlive the use of the list.
            EXPECT_EQ(list.ShadowVolumes()[0].mesh, instance->GetShadowVolumes()[0]->mesh.get());
            EXPECT_EQ(list.ShadowVolumes()[0].technique, 1);
        }
        ASSERT_EQ(list.ItemCount(), c.nodes.size());
        for (uint32_t i = 0; i < list.ItemCount(); ++i) {
            EXPECT_EQ(list.Item(i).node, c.nodes[i]);
            if (c.withContext) {
                EXPECT_EQ(list.Item(i).lightContext, &context.contexts[0]);
            } else {
                // An item added without a context is lit by the list's own environment, so the
                // pointer is never null.
                EXPECT_EQ(list.Item(i).lightContext, &list.Environment());
            }
        }
    }
}

TEST_F(InstanceTest, ShadowVolumesAreBuiltAgainstTheLightInNodeSpaceAndDeletedWhenDisabled)
{
    auto instance = Activated(kMixed);
    instance->SetPosition(At(10, 0, 0));
    SDspLight sun;
    sun.position.Set(13, 40, -6);
    instance->BuildShadowVolumes(true, 3, sun, 6.0f, 0.05f);
    const auto& volumes = instance->GetShadowVolumes();
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[1], nullptr);
    EXPECT_NE(volumes[2], nullptr) << "the arm has shadow data too";
    ASSERT_NE(volumes[0], nullptr);
    EXPECT_EQ(volumes[0]->value, 3);

    // The same shadow data against the light moved by (-10, 0, 0).
    CScnMeshNode& crate = *instance->GetAllNodes()[0];
    const SScnGeometryMesh* geometry = nullptr;
    const SScnSkinInfo* skin = nullptr;
    ASSERT_TRUE(crate.Resource().GetShadowGeometry(geometry, skin));
    const CDspMeshFile& file = *crate.Resource().GetMeshFile();
    SDspLight local = sun;
    // The node stands at (10, 0, 0) unturned, so the sun at (13, 40, -6) is at (3, 40, -6) in the
    // node's space. The light has to be moved there because the shadow vertices are stored in that
    // space.
    local.position.Set(3, 40, -6);
    CDspShadowVolumeMesh expected(false);
    // Builds the reference by hand from the same geometry, connectivity and faces. The light is
    // given in node space, but the node's transform goes in as well and carries the result to
    // world space.
    expected.Build(local, crate.transform, geometry->vertices.data(), uint32_t(geometry->vertices.size()),
                   geometry->indices.data(), uint32_t(geometry->indices.size()), file.connectivity->data(),
                   uint32_t(file.connectivity->size()), *file.faces, 6.0f, 0.05f, true);
    const CDspShadowVolumeMesh& built = *volumes[0]->mesh;
    // Two empty meshes would agree in all the comparisons below, so the reference has to hold
    // triangles first.
    ASSERT_GT(expected.IndexCount(), 0u);
    ASSERT_EQ(built.vertexCount, expected.vertexCount);
    ASSERT_EQ(built.IndexCount(), expected.IndexCount());
    for (uint32_t i = 0; i < built.vertexCount * 3; ++i) {
        EXPECT_NEAR(built.Vertices()[i], expected.Vertices()[i], 1e-4f) << i;
    }
    for (uint32_t i = 0; i < built.IndexCount(); ++i) {
        EXPECT_EQ(built.Indices()[i], expected.Indices()[i]) << i;
    }
    EXPECT_NEAR(built.boundsMin.x, expected.boundsMin.x, 1e-4f);
    // In node space the crate spans -1 to 1, in world space 9 to 11. A bound above 5 can only come
    // from the transformed volume.
    EXPECT_GT(built.boundsMin.x, 5.0f) << "in world space, beside the node";

    // Disabling deletes the volumes but keeps one null entry per node, so code that indexes by
    // node goes on working.
    instance->BuildShadowVolumes(false, 3, sun, 6.0f, 0.05f);
    for (const auto& volume : instance->GetShadowVolumes()) {
        EXPECT_EQ(volume, nullptr);
    }
}

TEST_F(InstanceTest, SurplusBindingsAreReadAndDropped)
{
    auto instance = Activated(kPairs);
    const std::vector<CScnMeshNode*> nodes = StateNodes(*instance, "default");
    ASSERT_EQ(nodes.size(), 2u);
    // The crate has two sub-meshes, hence two bindings. The third record written for this node has
    // no place to go, but its bytes must be consumed or the second node's records would be read
    // from the wrong position.
    ASSERT_EQ(Bindings(*nodes[0]).count, 2);
    Tools::SMaterialParameterBlock block;
    block.nodes.resize(2);
    block.nodes[0].bindings = {Tools::MaterialParameterRecord(1), Tools::MaterialParameterRecord(2),
                               Tools::MaterialParameterRecord(3)};
    // An absent entry still takes up its index, so record 7 lands on sub-mesh 1 and not on 0.
    block.nodes[1].bindings = {std::nullopt, Tools::MaterialParameterRecord(7)};
    EXPECT_TRUE(ReadBlock(*instance, block));
    ExpectRecord(Bindings(*nodes[0]), 0, Tools::MaterialParameterRecord(1));
    ExpectRecord(Bindings(*nodes[0]), 1, Tools::MaterialParameterRecord(2));
    ExpectRecord(Bindings(*nodes[1]), 1, Tools::MaterialParameterRecord(7));
    EXPECT_EQ(Bindings(*nodes[1]).bindings[0].textureIds[0], -1) << "an empty entry leaves the default";
}

TEST_F(InstanceTest, SurplusNodesAreReadAndDropped)
{
    auto instance = Activated(kCrate);
    Tools::SMaterialParameterBlock block;
    // "default" has a single node here. The block's second node is empty and its third carries two
    // records; both are beyond the instance and must be read through without being stored
    // anywhere.
    block.nodes.resize(3);
    block.nodes[0].bindings = {Tools::MaterialParameterRecord(4)};
    block.nodes[2].bindings = {Tools::MaterialParameterRecord(5), Tools::MaterialParameterRecord(6)};
    EXPECT_TRUE(ReadBlock(*instance, block));
    ExpectRecord(Bindings(*StateNodes(*instance, "default")[0]), 0, Tools::MaterialParameterRecord(4));
}

TEST_F(InstanceTest, DamagedTakesTheDefaultRecordsOnlyWithAsManyNodes)
{
    Tools::SMaterialParameterRecord unused = Tools::MaterialParameterRecord(20);
    // A first texture id of -1 marks a record as unused. Such a record is read into "default" but
    // must not be copied on to "damaged".
    unused.textureIds[0] = -1;
    Tools::SMaterialParameterBlock block;
    block.nodes.resize(2);
    // The used record is first in one node and second in the other, so a copy that ignored the
    // node or binding index would be noticed.
    block.nodes[0].bindings = {Tools::MaterialParameterRecord(11), unused};
    block.nodes[1].bindings = {unused, Tools::MaterialParameterRecord(12)};

    auto pairs = Activated(kPairs);
    const std::vector<CScnMeshNode*> damaged = StateNodes(*pairs, "damaged");
    // A record already there stays where "default" has -1.
    SScnMaterialBinding kept;
    kept.textureIds[0] = 77;
    // Set before the read: 77 must survive, since the matching record of "default" is the unused
    // one and copying it would wipe this value.
    Bindings(*damaged[0]).SetBinding(1, kept);
    EXPECT_TRUE(ReadBlock(*pairs, block));
    ExpectRecord(Bindings(*damaged[0]), 0, Tools::MaterialParameterRecord(11));
    EXPECT_EQ(Bindings(*damaged[0]).bindings[1].textureIds[0], 77);
    // This node had no bindings before the read. The copy creates them, and the skipped entry 0
    // keeps the default id of -1.
    ASSERT_TRUE(Bindings(*damaged[1]).Created());
    EXPECT_EQ(Bindings(*damaged[1]).bindings[0].textureIds[0], -1);
    ExpectRecord(Bindings(*damaged[1]), 1, Tools::MaterialParameterRecord(12));

    // Two nodes in "default" against one in "damaged": with unequal counts the nodes cannot be
    // paired by index, so the copy is left out altogether, even for the first node.
    auto uneven = Activated(kUneven);
    EXPECT_TRUE(ReadBlock(*uneven, block));
    ExpectRecord(Bindings(*StateNodes(*uneven, "default")[0]), 0, Tools::MaterialParameterRecord(11));
    EXPECT_FALSE(Bindings(*StateNodes(*uneven, "damaged")[0]).Created()) << "nothing copied";
}

TEST_F(InstanceTest, ABlockThatEndsEarlyKeepsWhatWasRead)
{
    Tools::SMaterialParameterBlock block;
    block.nodes.resize(2);
    block.nodes[0].bindings = {Tools::MaterialParameterRecord(1)};
    block.nodes[1].bindings = {Tools::MaterialParameterRecord(2)};
    const std::vector<uint8_t> whole = Tools::WriteMaterialParameters(block);
    auto instance = Activated(kPairs);
    const std::vector<CScnMeshNode*> nodes = StateNodes(*instance, "default");
    SScnMaterialBinding old;
    old.textureIds[0] = 55;
    // Marks the node whose record will be cut. Finding 55 afterwards shows that a record is stored
    // only once it has been read whole, with no half-filled binding in between.
    Bindings(*nodes[1]).SetBinding(0, old);
    // Cut inside the second node's record.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 10);
    CBaseMemoryStreamIn stream(cut.data(), uint32_t(cut.size()), false, false);
    // The failure does not undo earlier nodes: the first keeps its new record. The copy to
    // "damaged" comes after the whole block, so it never happens here.
    EXPECT_FALSE(instance->ReadMaterialParameters(stream));
    ExpectRecord(Bindings(*nodes[0]), 0, Tools::MaterialParameterRecord(1));
    EXPECT_EQ(Bindings(*nodes[1]).bindings[0].textureIds[0], 55);
    EXPECT_FALSE(Bindings(*StateNodes(*instance, "damaged")[0]).Created()) << "no copy after a cut block";
}

TEST_F(InstanceTest, ApplyPoseEvaluatesTheVisibleAnimatedNodes)
{
    auto instance = Activated(kArm);
    ASSERT_EQ(instance->GetAnimatedNodes().size(), 1u);
    CScnAnimatedMeshNode* arm = instance->GetAnimatedNodes()[0];
    const scntest::SBend bend(90.0f);
    auto palette = [&] {
        const SAniSkinMatrix* p = arm->Pose().GetPalette();
        // Copies the two bones' matrices, 12 floats each. A copy is needed because the palette is
        // rewritten in place by the next pose.
        return std::vector<float>(&p[0].m[0][0], &p[0].m[0][0] + 2 * 12);
    };
    const std::vector<float> before = palette();
    instance->SetPartVisible("default", false);
    // Same call as below, but with the node hidden, so the evaluation is skipped and the palette
    // must stay equal to the last bit.
    instance->ApplyPose(&bend.leaf);
    EXPECT_EQ(palette(), before) << "hidden: not posed";
    instance->SetPartVisible("default", true);
    instance->ApplyPose(&bend.leaf);
    const std::vector<float> after = palette();
    float moved = 0.0f;
    for (size_t i = 0; i < after.size(); ++i) {
        moved += std::fabs(after[i] - before[i]);
    }
    // Without real movement the comparison with the reference could pass on two untouched
    // palettes.
    EXPECT_GT(moved, 0.5f);
    // The same as the pose steps run by hand on a fresh node.
    CScnAnimatedMeshNode reference(arm->Resource(), CMatMatrix43());
    bend.Apply(reference.Pose());
    const SAniSkinMatrix* r = reference.Pose().GetPalette();
    // Exact equality is intended: both sides run the same steps on the same input, so even the
    // rounding must agree.
    EXPECT_EQ(after, std::vector<float>(&r[0].m[0][0], &r[0].m[0][0] + 2 * 12));
}

// Effect instances.

TEST_F(InstanceTest, EffectNodesAreMadeOnceAndStayOutOfTheReflection)
{
    auto effect = std::make_unique<Visual::CEffect>(*templates->FindEffectTemplate(kEffect), 0);
    EXPECT_FALSE(effect->IsPlaying()) << "no nodes";
    Load();
    effect->ActivatePart("burst");
    // A copy, not a reference into the map. If the second activation made new nodes, the
    // comparison below would see different pointers.
    const auto burst = effect->GetNodesByState().at(effect->GetTemplate().FindState("burst"));
    ASSERT_EQ(burst.size(), 1u);
    effect->ActivatePart("burst");
    EXPECT_EQ(effect->GetNodesByState().at(effect->GetTemplate().FindState("burst")), burst);
    // An unknown name must not leave an empty entry in the map, which would count as a state of
    // its own.
    effect->ActivatePart("unknown");
    EXPECT_EQ(effect->GetNodesByState().size(), 1u);
    EXPECT_FALSE(effect->IsPlaying()) << "made, not started";
    // Activation only creates the effect nodes. Playing starts with this call, so a fresh effect
    // stays still until it is asked for.
    effect->RestartEffects(false);
    EXPECT_TRUE(effect->IsPlaying());

    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    effect->SetPosition(At(0, 0, 10));
    ExpectAt(*burst[0], CMatVector3(0, 0, 10));
    Visual::SViewContext context(CDspContext(), true);
    for (bool reflection : {true, false}) {
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.0f);
        // Both overloads run in each pass, with and without a context. The effect therefore
        // appears twice in the normal view, while the reflection takes it from neither.
        effect->AddToSceneList(list, reflection, context);
        effect->AddToSceneList(list, reflection);
        EXPECT_EQ(list.ItemCount(), reflection ? 0u : 2u);
        if (!reflection) {
            EXPECT_EQ(list.Item(0).lightContext, &context.contexts[0]);
        }
    }
}

TEST_F(InstanceTest, OnlyVisiblePlayingEffectsAreUpdatedAndRestarted)
{
    auto effect = std::make_unique<Visual::CEffect>(*templates->FindEffectTemplate(kEffect), 0);
    Load();
    effect->ActivatePart("burst");
    // ActivatePart makes nodes for the named state alone in an effect, unlike in a resource, so
    // "smoke" has to be added separately to have both at hand.
    effect->AddEffectByName("smoke");
    effect->ActivatePart("smoke");
    auto node = [&](const char* state) {
        return effect->GetNodesByState().at(effect->GetTemplate().FindState(state))[0];
    };
    CScnEffectNode* burst = node("burst");
    CScnEffectNode* smoke = node("smoke");
    effect->RestartEffects(false);
    effect->SetPartVisible("burst", false);
    // Stops one effect behind the instance's back while the other is hidden. Each misses a
    // different condition, and since an update clears the idle flag, finding it set shows that
    // neither was updated.
    smoke->GetEffect()->GetFdxEffect()->Stop(0.0f);
    effect->Update(0.1f);
    EXPECT_TRUE(burst->GetEffect()->Flags() & kEftEffectIdle) << "hidden: not updated";
    EXPECT_TRUE(smoke->GetEffect()->Flags() & kEftEffectIdle) << "stopped: not updated";

    effect->SetPartVisible("burst", true);
    effect->Update(0.1f);
    // Shown again, the effect was still playing from the earlier restart; one update is enough to
    // clear the flag without starting it anew.
    EXPECT_FALSE(burst->GetEffect()->Flags() & kEftEffectIdle);

    effect->StopEffects();
    EXPECT_FALSE(effect->IsPlaying());
    // Hidden before the restart, so only "smoke" starts. Had it been hidden afterwards, both would
    // be playing.
    effect->SetPartVisible("burst", false);
    effect->RestartEffects(true);
    EXPECT_FALSE(burst->GetEffect()->GetFdxEffect()->IsPlaying(true));
    EXPECT_TRUE(smoke->GetEffect()->GetFdxEffect()->IsPlaying(true));
    // Looping: still playing long after one run would have ended.
    for (int i = 0; i < 200; ++i) {
        effect->Update(0.1f);
    }
    EXPECT_TRUE(smoke->GetEffect()->GetFdxEffect()->IsPlaying(true));

    // The flag must reach the elements inside each effect, because those are what gets drawn. It
    // applies to the hidden "burst" as well, so showing it later needs no second call.
    effect->SetNodeFlags(kScnNodeFogged, true);
    for (CScnEffectNode* n : {burst, smoke}) {
        // Guards against an effect without elements, for which the loop would pass without
        // checking anything.
        ASSERT_FALSE(n->GetEffect()->Nodes().empty());
        for (const auto& element : n->GetEffect()->Nodes()) {
            EXPECT_TRUE(element->flags & kScnNodeFogged);
        }
    }
}

// Physic instances.

TEST_F(InstanceTest, ThePhysicActorIsMadeAtTheFirstPositionAndMovedLater)
{
    auto body = std::make_unique<Visual::CPhysic>(*templates->FindPhysicTemplate(kBody));
    Load();
    EXPECT_EQ(body->GetActor(), nullptr);
    // There is no actor yet, so the id is only remembered and handed over when the actor is made.
    // The later change to 9 goes straight to the existing actor.
    body->SetOwnerId(4);
    body->SetPosition(At(1, 2, 3));
    CPskActor* actor = body->GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->ownerId, 4u);
    EXPECT_NEAR(actor->position.y, 2.0f, 1e-5f);

    const CMatMatrix33 aboutY(CMatVector3(0, 0, -1), CMatVector3(0, 1, 0), CMatVector3(1, 0, 0));
    // The pointer has to stay the same: making a new actor on each move would leave holders of the
    // old one with a dangling pointer.
    body->SetPosition(CMatMatrix43(aboutY, CMatVector3(-4, 5, 6)));
    EXPECT_EQ(body->GetActor(), actor) << "moved, not made again";
    EXPECT_NEAR(actor->position.x, -4.0f, 1e-5f);
    EXPECT_NEAR(actor->position.z, 6.0f, 1e-5f);
    // The two off-diagonal entries have opposite signs, -1 and 1. A transposed rotation would swap
    // them, so this also checks that rows are passed on as rows.
    EXPECT_NEAR(actor->rotation.row0.z, -1.0f, 1e-5f);
    EXPECT_NEAR(actor->rotation.row2.x, 1.0f, 1e-5f);
    body->SetOwnerId(9);
    EXPECT_EQ(actor->ownerId, 9u);
}

TEST_F(InstanceTest, ALayoutThatIsNotValidGivesNoActorOnEveryCall)
{
    auto body = std::make_unique<Visual::CPhysic>(*templates->FindPhysicTemplate(kNoBody));
    Load();
    for (int i = 0; i < 3; ++i) {
        // The template has no shapes, so no actor can be made. Since the actor is still null, each
        // call comes to the creation again, and a repeated failure must be as harmless as the
        // first.
        body->SetPosition(At(0, float(i), 0));
        EXPECT_EQ(body->GetActor(), nullptr);
    }
    body->SetOwnerId(9);
    // The id is kept by the instance itself, so setting it works without an actor.
    EXPECT_EQ(body->GetOwnerId(), 9u);
}

// Animation instances.

TEST_F(InstanceTest, PlayStateWithARandomPhaseStartsAtTheGeneratorsNextPercent)
{
    auto animation = std::make_unique<Visual::CAnimation>(*templates->FindAnimationTemplate(kClips));
    Load();
    for (uint32_t seed : {7u, 12345u}) {
        SCOPED_TRACE(seed);
        // Seeds the shared generator, while a private one with the same seed predicts its numbers.
        // PlayState draws twice, first to select the clip and then for the phase, so one number
        // has to be skipped; another draw in between would shift the result.
        BaseSRand(seed);
        CBaseCRand expected(seed);
        expected.Next();  // the selector
        const int32_t r = expected.Next();
        ASSERT_TRUE(animation->PlayState("walk", false, 0.0f, true));
        // A percentage of the clip's 2 s: a remainder of 37 gives 0.74 s, which the playback
        // reports as 0.37. The largest is 99, or 1.98 s, so the start never falls on the clip's
        // end.
        const float phase = 2.0f * float(r % 100) * 0.01f;
        // The playback's phase is a fraction of the clip.
        EXPECT_NEAR(animation->GetPlayback().GetPhase() * 2.0f, phase, 1e-4f);
        // One percent of 2 s is 0.02 s, so the phase must be a whole number of such steps.
        const float steps = phase / 0.02f;
        EXPECT_NEAR(steps, std::round(steps), 1e-3f);
        EXPECT_LT(phase, 1.99f);
    }
    // For an unknown state PlayState returns false and SelectClip null, so callers have to check
    // before they use the clip.
    EXPECT_FALSE(animation->PlayState("run", false, 0.0f, true));
    EXPECT_EQ(animation->SelectClip("run"), nullptr);
    ASSERT_TRUE(animation->PlayState("walk", false, 0.0f, false));
    EXPECT_EQ(animation->GetPlayback().GetPhase(), 0.0f);
    animation->Update(0.5f);
    // Half a second of a 2 s clip is a quarter, counted from the phase of 0 that the start without
    // a random phase gives.
    EXPECT_NEAR(animation->GetPlayback().GetPhase(), 0.25f, 1e-5f);
}

// The frame's side: a volume built once is drawn by the list's mode-1
// shadow step, and its node is never handed to a worker as a caster.
TEST_F(InstanceTest, APrecomputedVolumeIsDrawnInModeOneAndItsNodeIsNoCaster)
{
    namespace d3d = platform::d3d9;
    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    view_->UpdateShaderConstants();
    auto crate = std::make_unique<CResource>(Resource(kShadow), 0);
    Load();
    crate->ActivatePart("default");
    // Makes the node a caster on purpose. With a ready volume it must still not be queued for a
    // worker, or its shadow would be computed and drawn a second time.
    crate->SetNodeFlags(kScnNodeShadowCaster, true);
    crate->SetPosition(At(0, -1, 12));
    SDspLight sun;
    sun.position.Set(20, 80, 0);
    crate->BuildShadowVolumes(true, 0, sun, 6.0f, 0.05f);
    const CDspShadowVolumeMesh& volume = *crate->GetShadowVolumes()[0]->mesh;
    ASSERT_GT(volume.primitiveCount, 0u);

    CScnShadowVolumeRenderer renderer;
    static const int32_t kProcessors[1] = {-1};
    // One worker, unlike the lists above, so that there is a caster array that could have received
    // the node.
    CScnList list(16, &renderer, kProcessors, 1);
    list.Begin(*view_, 0.0f, 0.0f);
    crate->AddToSceneList(list, false);
    EXPECT_TRUE(list.CasterArray(0).empty()) << "no caster handed to a worker";
    EXPECT_EQ(list.ItemCount(), 0u);
    list.Prepare();
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Drops what the setup has logged, so that only the calls of the one render pass are examined.
    d3d::test::ClearLogs(device_);
    // Has to be set before RenderPass, because the mode selects the step that draws the shadow
    // volumes.
    view_->renderMode = 1;
    list.RenderPass(*view_);
    device_->EndScene();
    EXPECT_TRUE(d3d::test::ValidationErrors(device_).empty());
    std::vector<std::string> draws;
    bool stencil = false;
    for (const std::string& line : d3d::test::CallLog(device_)) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("SetRenderState(52, 1)", 0) == 0) {  // stencil on
            stencil = true;
        }
        if (line.rfind("DrawIndexedPrimitive(", 0) == 0) {
            draws.push_back(line);
        }
    }
    EXPECT_TRUE(stencil);
    // The volume's two stencil passes, and nothing else drawn indexed.
    const std::string expected = "DrawIndexedPrimitive(4, 0, 0, " + std::to_string(volume.vertexCount) + ", 0, " +
                                 std::to_string(volume.primitiveCount) + ") = D3D_OK";
    // The list must equal two identical draws of the whole volume, so a third indexed draw, or the
    // crate itself being drawn, fails as well.
    EXPECT_EQ(draws, (std::vector<std::string>{expected, expected}));
}

// Whether a list takes nothing from the instance but what its node boxes
// let through: a plain crate's nodes, as flags and volumes come and go; a
// skinned arm never.
TEST_F(InstanceTest, OnlyCulledNodesAreOfferedWithoutVolumesCastersUnculledOrSkinnedNodes)
{
    auto crate = Activated(kShadow);
    EXPECT_TRUE(crate->OffersOnlyCulledNodes());
    SDspLight sun;
    sun.position.Set(20, 80, 0);
    struct SCase {
        uint32_t flag;
        bool volumes;
        bool expected;
    };
    // Caster flags, the unculled flag and volumes each make the instance offer more than its
    // culled nodes; fog and the blended pass change only how a node is drawn and so do not count.
    const SCase cases[] = {
        {kScnNodeShadowCaster, false, false}, {kScnNodeShadowCaster2, false, false},
        {kScnNodeUnculled, false, false},     {kScnNodeFogged | kScnNodeBlendedPass, false, true},
        {0, true, false},                     {0, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", volumes " << c.volumes);
        if (c.flag != 0)
            crate->SetNodeFlags(c.flag, true);
        crate->BuildShadowVolumes(c.volumes, 0, sun, 6.0f, 0.05f);
        // Confirms that the row's precondition holds. A volume that failed to build would
        // otherwise make the row with volumes test something else.
        ASSERT_EQ(crate->GetShadowVolumes()[0] != nullptr, c.volumes);
        EXPECT_EQ(crate->OffersOnlyCulledNodes(), c.expected);
        if (c.flag != 0)
            crate->SetNodeFlags(c.flag, false);
        // Undoes the row, so that each one starts from a plain crate and tests its own cause
        // alone. The answer must return to true, which shows that it follows the present state and
        // not the past.
        crate->BuildShadowVolumes(false, 0, sun, 6.0f, 0.05f);
        EXPECT_TRUE(crate->OffersOnlyCulledNodes()) << "back to plain";
    }
    // The arm is skinned and so never qualifies, even without flags or volumes. In the mixed
    // template this one node is enough to decide for the whole instance.
    EXPECT_FALSE(Activated(kArm)->OffersOnlyCulledNodes());
    EXPECT_FALSE(Activated(kMixed)->OffersOnlyCulledNodes());
}
