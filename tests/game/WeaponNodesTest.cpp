// The weapon set's templates and nodes, and the weapon and attachment nodes,
// over real templates: a rifle model with "default", "shadow" and
// "upgradable" states, a launcher without "upgradable", a scope, and a shot
// effect with "default" and "burst" elements. The hands are a small
// skeleton carrying the finger bones among others, posed through its
// skinning palette with turned, scaled bones.
#include "game/ItemDescriptionSets.h"
#include "game/WeaponNodes.h"
#include "tests/visual/VisInstanceSupport.h"

#include "animation/AniPose.h"
#include "animation/AniSkeleton.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "logic/world/ItemDefinitionTable.h"
#include "math/MatMatrix.h"
#include "scene/ScnMeshNode.h"
#include "tools/game/ToolCharacterSet.h"

#include <cmath>
#include <string>
#include <vector>

using namespace Game::Kv;

namespace {

// Template ids; the shot effect's id is no resource template's.
constexpr uint32_t kRifleModel = 1;
constexpr uint32_t kLauncherModel = 2;
constexpr uint32_t kScopeModel = 3;
constexpr uint32_t kShotEffect = 10;

// Item ids of the weapons file below.
constexpr int32_t kRifle = 1;
constexpr int32_t kLauncher = 2;
// ResourceId 77 and ShotEffectId 78 match no template, so both lookups have to give null while the
// number 77 still reaches the item definition.
constexpr int32_t kUnknownIds = 3;
constexpr int32_t kKnife = 4;
// Its entry has the two kinds crossed: ResourceId 10 is the shot effect and ShotEffectId 1 is the
// rifle model. A lookup that ignored the kind of template would find both.
constexpr int32_t kEffectIdAsModel = 5;
constexpr int32_t kScope = 6;
constexpr int32_t kPlainAttachment = 7;
// Absent from the weapons text below. The creation test reads it as clothing into the shared item
// table, to have an id that the table knows and the weapon set doesn't.
constexpr int32_t kCap = 40;
// Weapons on the character set's models.
constexpr int32_t kSetRifle = 11;
// The ids 11 to 14 go with ResourceIds 7001 to 7004, whose templates SetUp takes from the
// character set rather than from its own records.
constexpr int32_t kSetLauncher = 12;
constexpr int32_t kSetAttachment = 13;
constexpr int32_t kSetPlainRifle = 14;

// Eight weapons and three attachments. The counts in the tests follow from this text: four entries
// (1, 2, 6 and 11) carry ShotEffectId 10, and at five shots each they make the 20 uses expected of
// that effect. Adding or changing an entry means working out those counts again.
const char* const kWeaponsText =
    "// weapons of the node tests\n"
    "Weapon(1, Rifle) { ResourceId 1 ShotEffectId 10 AnchorPoint 0.6 0.05 -0.02 }\n"
    "Weapon(2, Launcher) { ResourceId 2 ShotEffectId 10 AnchorPoint 1.2 0 0 }\n"
    "Weapon(3, Rifle) { ResourceId 77 ShotEffectId 78 }\n"
    "Weapon(4, Knife) { Damage 20 }\n"
    "Weapon(5, Rifle) { ResourceId 10 ShotEffectId 1 }\n"
    "Attachment(6, Rifle) { ResourceId 3 ShotEffectId 10 }\n"
    "Attachment(7, Rifle) { Silencing 2 }\n"
    "Weapon(11, Rifle) { ResourceId 7001 ShotEffectId 10 AnchorPoint 0 0.04 0.9 }\n"
    "Weapon(12, Launcher) { ResourceId 7002 AnchorPoint 0 0.08 1.1 }\n"
    "Attachment(13, Rifle) { ResourceId 7003 }\n"
    "Weapon(14, Rifle) { ResourceId 7004 }\n";

// Builds a placement from rows: three axes, then the position. The third Euler angle is tied to
// the pitch, so a pitch of 0 leaves a turn by yaw alone. All three axes get the same scale, so
// they stay at right angles, and a scale of 1 gives a plain rotation with a position.
CMatMatrix43 Transform(float yaw, float pitch, float scale, const CMatVector3& position)
{
    CMatMatrix33 turn;
    MatMatrix33FromEulerAngles(turn, CMatVector3(pitch, yaw, 0.3f * pitch));
    return CMatMatrix43(CMatVector3(turn.row0.x * scale, turn.row0.y * scale, turn.row0.z * scale),
                        CMatVector3(turn.row1.x * scale, turn.row1.y * scale, turn.row1.z * scale),
                        CMatVector3(turn.row2.x * scale, turn.row2.y * scale, turn.row2.z * scale), position);
}

// The tolerance is absolute, per component. Positions in these tests go up to about 12 units,
// where neighbouring floats lie roughly 1e-6 apart, so 1e-5 leaves room for some ten steps of
// rounding and no more.
void ExpectNear(const CMatVector3& actual, const CMatVector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

void ExpectNear(const CMatMatrix43& actual, const CMatMatrix43& expected)
{
    ExpectNear(actual.row0, expected.row0, "row 0");
    ExpectNear(actual.row1, expected.row1, "row 1");
    ExpectNear(actual.row2, expected.row2, "row 2");
    ExpectNear(actual.row3, expected.row3, "position");
}

// Sums over all buckets, so that the tests depend on how many draws were added and not on which
// bucket the list sorted them into.
size_t DrawCount(const CScnList& list)
{
    size_t count = 0;
    for (uint32_t b = 0; b < CScnList::kBuckets; ++b)
        count += list.Bucket(b).size();
    return count;
}

// Negating one row of a frame reverses its handedness; negating two leaves it as it was. The
// expected placements below are built on that.
CMatVector3 Negated(const CMatVector3& v)
{
    return CMatVector3(-v.x, -v.y, -v.z);
}

// Hands: a pelvis, a spine and both fingers (or the right one alone),
// listed so that no finger sits at a skeleton end. Bind placements are
// rigid.
std::vector<uint8_t> HandsSkeletonBytes(bool withLeftFinger)
{
    CToolSkeletonWriter writer;
    // Each placement is written as three axis rows followed by the position. The right finger's x
    // axis points along the pelvis's y and its y along -x, so a placement that used the pelvis's
    // axes instead of the finger's would not match.
    const CToolSkeletonWriter::Transform pelvis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}};
    const CToolSkeletonWriter::Transform right = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0.4f, 1.3f, 0.2f}};
    const CToolSkeletonWriter::Transform left = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {-0.3f, 1.25f, 0.5f}};
    const CToolSkeletonWriter::Transform spine = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 1.4f, 0}};
    // The index AddBone returns becomes the parent of the other bones; it is cast to a signed type
    // because -1 stands for "no parent".
    const uint32_t root = writer.AddBone("Bone01_Pelvis", -1, pelvis);
    writer.AddBone("Bone01_R_Finger1", int32_t(root), right);
    if (withLeftFinger)
        writer.AddBone("Bone01_L_Finger1", int32_t(root), left);
    // Added last in both variants, so that even without the left finger the right one is still
    // followed by another bone.
    writer.AddBone("Bone01_Spine", int32_t(root), spine);
    return writer.Build();
}

// A skeleton posed through its skinning palette: every bone turned, scaled
// and moved by its own amount.
struct SHands {
    explicit SHands(bool withLeftFinger) : SHands(HandsSkeletonBytes(withLeftFinger)) {}
    // The order matters: the skeleton is read before the pose is initialised with its address, and
    // the palette entries are set after Skin(), so that they are the last thing written and the
    // tests know their values. The pose is given a pointer to a member of this same object, which
    // is why skeleton is declared before pose and so destroyed after it.
    explicit SHands(const std::vector<uint8_t>& skeletonBytes)
    {
        CBaseMemoryStreamIn stream(skeletonBytes.data(), uint32_t(skeletonBytes.size()), false, false);
        EXPECT_TRUE(skeleton.Read(stream));
        pose.Init(&skeleton);
        pose.Evaluate();
        pose.Skin();
        for (uint32_t bone = 0; bone < skeleton.GetBoneCount(); ++bone) {
            // Every bone gets a different entry, so picking the wrong bone shows up as a wrong
            // placement. Bone 1, the right finger of the small skeleton, gets yaw 0.7, pitch -0.1,
            // scale 1.25 and position (0.05, 0.02, 0.2); bone 2 gets yaw 1.0, pitch -0.3, scale
            // 1.5 and position (0, 0.04, 0.1).
            const float b = float(bone);
            const CMatMatrix43 skin =
                Transform(0.4f + 0.3f * b, 0.1f - 0.2f * b, 1.0f + 0.25f * b,
                          CMatVector3(0.1f - 0.05f * b, 0.02f * b, 0.3f - 0.1f * b));
            EXPECT_TRUE(pose.SetSkinMatrix(bone, skin));
        }
    }

    // The bone's world placement with unit axes, by its bind placement and
    // palette entry.
    CMatMatrix43 Finger(const char* name) const
    {
        const int32_t bone = skeleton.FindBoneByName(name);
        EXPECT_GE(bone, 0) << name;
        // The bind matrix is four by four with the axes in its first three rows and the position
        // in the fourth; the last column is dropped to get the 4x3 form the palette uses.
        const float (&b)[4][4] = skeleton.GetBindMatrix(uint32_t(bone)).m;
        const CMatMatrix43 bind(CMatVector3(b[0][0], b[0][1], b[0][2]), CMatVector3(b[1][0], b[1][1], b[1][2]),
                                CMatVector3(b[2][0], b[2][1], b[2][2]), CMatVector3(b[3][0], b[3][1], b[3][2]));
        CMatMatrix43 skin;
        EXPECT_TRUE(pose.GetSkinMatrix(uint32_t(bone), skin));
        CMatMatrix43 world;
        // The result goes into the first argument. The bind placement is applied first and the
        // palette entry then carries it on, in the same way as the character's transform later
        // carries a local placement into the world.
        skin.Multiply(world, bind);
        // The palette scales the bones, so the rows come out longer than one (1.25 for bone 1) and
        // are brought back to unit length. The position is left alone: the scale has rightly moved
        // it.
        return CMatMatrix43(world.row0.GetNormalized(), world.row1.GetNormalized(), world.row2.GetNormalized(),
                            world.row3);
    }

    CAniSkeleton skeleton;
    CAniPose pose;
};

// Fixture that writes small models and an effect to the test folder, registers templates for them
// and reads the weapons text into a set. Nothing is loaded yet when a test starts: a test that
// needs model nodes makes its weapon through Weapon(), or calls Load() and then initialises the
// nodes.
class WeaponNodeTest : public efttest::EffectTest {
protected:
    void SetUp() override
    {
        // The base is set up before anything here and torn down after everything here, so what it
        // provides, such as the folder and the view, is there for the whole life of the fixture's
        // objects.
        efttest::EffectTest::SetUp();
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        templates = std::make_unique<Visual::CTemplateManager>(false);
        assets = std::make_unique<Visual::CAssetManager>(folder + "/");
        // The plain rifle has two parts and the scoped one a single part. The drawing test tells
        // the two states apart by that number, 2 draws against 1.
        TestWriteDiskFile(folder + "/rifle.crf", vistest::BoxModel({-0.2f, -0.1f, -0.1f}, {1.0f, 0.1f, 0.1f}, 2, true));
        TestWriteDiskFile(folder + "/rifle_scoped.crf",
                          vistest::BoxModel({-0.2f, -0.1f, -0.1f}, {1.0f, 0.3f, 0.1f}, 1, true));
        TestWriteDiskFile(folder + "/launcher.crf", vistest::BoxModel({-0.6f, -0.2f, -0.2f}, {1.2f, 0.2f, 0.2f}, 1, true));
        TestWriteDiskFile(folder + "/scope.crf", vistest::BoxModel({0.0f, 0.0f, -0.05f}, {0.3f, 0.1f, 0.05f}, 1, false));
        // One effect file serves both the "default" and the "burst" element of the shot template,
        // so the tests can tell these apart only by state and visibility, not by content.
        SToolEffectFile effect;
        effect.entries = {efttest::EmitterEntry("Flash", efttest::Emitter(8, 1, efttest::kLocalSpace))};
        WriteEffect("flash.eff", effect);
        using vistest::Record;
        // The resource block has to stay first, since the loop below appends the character set's
        // weapon records to blocks[0]. The launcher has no "upgradable" state and the scope only
        // "default", which the variant tests and the use counts build on.
        Tools::STemplateFile file{
            1,
            {Tools::STemplateBlock{
                 Visual::kTemplateResource,
                 {Record(kRifleModel, "rifle",
                         {{"default", 0, {"rifle.crf"}}, {"shadow", 0, {"rifle.crf"}}, {"upgradable", 0, {"rifle_scoped.crf"}}}),
                  Record(kLauncherModel, "launcher", {{"default", 0, {"launcher.crf"}}, {"shadow", 0, {"launcher.crf"}}}),
                  Record(kScopeModel, "scope", {{"default", 0, {"scope.crf"}}})}},
             Tools::STemplateBlock{Visual::kTemplateEffect,
                                   {Record(kShotEffect, "shot", {{"default", 0, {"flash.eff"}}, {"burst", 0, {"flash.eff"}}})}}}};
        // The character set's weapon models beside them.
        for (const Tools::STemplateRecord& record : Tools::WeaponTemplateBlock().records)
            file.blocks[0].records.push_back(record);
        std::vector<Tools::SToolDataFile> models;
        for (const Tools::SToolDataFile& data : Tools::CharacterSetFiles()) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test: "models/a" passes and "x/models/a" does not.
            if (data.path.rfind("models/", 0) == 0)
                models.push_back(data);
        }
        // Guards the filter above: if the set's paths changed, no file would be copied and the
        // failures would only appear later, as models without nodes.
        ASSERT_FALSE(models.empty());
        ASSERT_TRUE(Tools::WriteDataFiles(folder + "/", models));
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(templates->ReadTemplateFile(stream, progress));
        set = std::make_unique<CWeaponSet>(templates.get());
        // Comes after the template file has been read, because the ids in the text are matched
        // against the templates the manager holds. The tests expect the descriptions to point at
        // their templates straight after this call.
        set->ReadText(kWeaponsText, "weapons", table);
    }
    void TearDown() override
    {
        // The set goes first because its nodes hold uses of the templates, which they give back
        // when destroyed. Weapons made by a test are locals of its body and are gone before this
        // runs, so by now no node is left that refers to the manager.
        set.reset();
        templates.reset();
        assets.reset();
        physics.reset();
        efttest::EffectTest::TearDown();
    }

    // The templates the nodes made so far asked for, loaded.
    void Load()
    {
        // The update runs on both sides of the loading: first to pass the nodes' requests on to
        // the asset manager, then again so that the templates can take up what has been loaded.
        // Nodes made after this call need another Load() before their Init().
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
    }

    // Keeps the order a node needs: creating it requests its templates, Load() brings them in, and
    // Init() then sets the node up from them. A googletest ASSERT can't be used in a function that
    // returns a value, so a null result is only recorded here and the caller has to assert on it
    // before using the weapon.
    std::unique_ptr<CWeapon> Weapon(int32_t id)
    {
        std::unique_ptr<CWeapon> weapon = set->CreateWeapon(id);
        EXPECT_NE(weapon, nullptr);
        Load();
        if (weapon)
            weapon->Init();
        return weapon;
    }

    const std::vector<Visual::CResource::SNodeRecord>& StateNodes(const Visual::CResource& model,
                                                                   const std::string& state)
    {
        // Returned for a state the model has no nodes for, so the function can hand out a
        // reference in either case. Callers that need nodes must check for an empty list
        // themselves.
        static const std::vector<Visual::CResource::SNodeRecord> none;
        const auto found = model.GetNodesByState().find(model.GetTemplate().FindState(state));
        return found != model.GetNodesByState().end() ? found->second : none;
    }
    // Every node of the state is shown (true) or hidden (false); a state
    // without nodes fails.
    void ExpectState(const Visual::CResource& model, const std::string& state, bool shown)
    {
        const auto& records = StateNodes(model, state);
        // In a helper an ASSERT leaves only the helper; the calling test carries on, with the
        // failure recorded.
        ASSERT_FALSE(records.empty()) << state;
        for (const Visual::CResource::SNodeRecord& record : records)
            EXPECT_EQ((record.node->flags & kScnNodeHidden) == 0, shown) << state;
    }
    const std::vector<CScnEffectNode*>& ElementNodes(const Visual::CEffect& effect, const std::string& state)
    {
        static const std::vector<CScnEffectNode*> none;
        const auto found = effect.GetNodesByState().find(effect.GetTemplate().FindState(state));
        return found != effect.GetNodesByState().end() ? found->second : none;
    }
    // True only if the element has nodes and none of them is hidden. An element without nodes
    // gives false, which would quietly satisfy an EXPECT_FALSE in a test, so that case is recorded
    // as a failure here as well.
    bool ElementShown(const Visual::CEffect& effect, const std::string& state)
    {
        const auto& nodes = ElementNodes(effect, state);
        EXPECT_FALSE(nodes.empty()) << state;
        for (const CScnEffectNode* node : nodes) {
            if (node->flags & kScnNodeHidden)
                return false;
        }
        return !nodes.empty();
    }
    size_t Playing(const CWeaponModelNode& node)
    {
        size_t playing = 0;
        // A node without a shot effect still has its slots, each of them null, and these count as
        // not playing.
        for (const auto& effect : node.GetShotEffects())
            playing += effect && effect->IsPlaying() ? 1 : 0;
        return playing;
    }

    PskTestMainPtr physics;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    vistest::CRecordingProgress progress;
    // Filled by ReadText beside the set. Tests pass the same table again when they read further
    // text, so weapons, attachments and clothing share one space of ids in it.
    Logic::Kv::CItemDefinitionTable table;
    std::unique_ptr<CWeaponSet> set;
};

// Reading ---------------------------------------------------------------------

struct STemplateCase {
    const char* rule;
    int32_t id;
    bool attachment;
    uint32_t model;   // 0: none
    uint32_t effect;  // 0: none
    // The resourceId expected in the item table. It is kept as written even where no template has
    // that id, and without a ResourceId it is 0 for a weapon and -1 for an attachment.
    int32_t value;    // the rules' value
};

// For the entry with crossed ids, 10 is looked up among the resource templates only and 1 among
// the effect templates only, so both pointers are null although both ids exist; the definition
// still keeps the 10.
TEST_F(WeaponNodeTest, ResourceAndShotEffectIdsNameTemplatesOfTheirOwnKindOnly)
{
    const STemplateCase cases[] = {
        {"known ids", kRifle, false, kRifleModel, kShotEffect, 1},
        {"unknown ids: none, the value kept", kUnknownIds, false, 0, 0, 77},
        {"no ResourceId: value 0", kKnife, false, 0, 0, 0},
        {"ids of the other kind", kEffectIdAsModel, false, 0, 0, 10},
        {"attachment with both", kScope, true, kScopeModel, kShotEffect, 3},
        {"attachment without ResourceId: value -1", kPlainAttachment, true, 0, 0, -1},
    };
    for (const STemplateCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const Visual::CResourceTemplate* model = nullptr;
        const Visual::CEffectTemplate* effect = nullptr;
        if (c.attachment) {
            const CWeaponAttachmentDescription* description = set->FindAttachment(c.id);
            ASSERT_NE(description, nullptr);
            model = description->modelTemplate;
            effect = description->shotEffectTemplate;
        } else {
            const CWeaponDescription* description = set->FindWeapon(c.id);
            ASSERT_NE(description, nullptr);
            model = description->modelTemplate;
            effect = description->shotEffectTemplate;
        }
        // Compares addresses: the description has to refer to the manager's own template and not
        // to some other template with equal content.
        EXPECT_EQ(model, c.model ? templates->FindResourceTemplate(c.model) : nullptr);
        EXPECT_EQ(effect, c.effect ? templates->FindEffectTemplate(c.effect) : nullptr);
        const Logic::Kv::SItemDefinition* definition = Logic::Kv::FindItemDefinition(table, c.id);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->resourceId, c.value);
    }
}

TEST_F(WeaponNodeTest, TheSetKeepsOneNodePerDescriptionWhoseTemplatesItRequests)
{
    EXPECT_EQ(set->GetWeapons().size(), 8u);
    EXPECT_EQ(set->GetAttachments().size(), 3u);
    for (const auto& [id, description] : set->GetWeapons()) {
        ASSERT_NE(set->FindWeaponNode(id), nullptr) << id;
        EXPECT_EQ(&set->FindWeaponNode(id)->GetDescription(), description.get());
        // Weapons 3, 4 and 5 have no model template; their nodes exist all the same, with a null
        // model.
        EXPECT_EQ(set->FindWeaponNode(id)->GetModel() != nullptr, description->modelTemplate != nullptr) << id;
    }
    for (const auto& [id, description] : set->GetAttachments()) {
        ASSERT_NE(set->FindAttachmentNode(id), nullptr) << id;
        EXPECT_EQ(&set->FindAttachmentNode(id)->GetDescription(), description.get());
    }
    // Model and shadow model of each weapon with a model; five shots of
    // each of rifle, launcher, scope and the set's rifle.
    EXPECT_EQ(templates->FindResourceTemplate(kRifleModel)->GetUseCount(), 2);
    // Two uses come from one weapon, for its model and its shadow model. The scope's count below
    // is 1 because an attachment has no shadow model.
    EXPECT_EQ(templates->FindResourceTemplate(kLauncherModel)->GetUseCount(), 2);
    EXPECT_EQ(templates->FindResourceTemplate(kScopeModel)->GetUseCount(), 1);
    EXPECT_EQ(templates->FindResourceTemplate(Tools::kLauncherTemplateId)->GetUseCount(), 2);
    EXPECT_EQ(templates->FindResourceTemplate(Tools::kAttachmentTemplateId)->GetUseCount(), 1);
    // Entries 1, 2, 6 and 11 name this effect and each node holds five instances of it: 4 * 5 =
    // 20.
    EXPECT_EQ(templates->FindEffectTemplate(kShotEffect)->GetUseCount(), 20);
    // Seven models (rifle, launcher, scope and the four from the character set) and the one shot
    // effect. A template counts once here, however many uses it has.
    EXPECT_EQ(templates->GetRequested().size(), 8u);

    // Every use counted above belonged to a kept node, so without the set all counts have to
    // return to zero. Anything left would keep a template requested for good.
    set.reset();
    for (const Visual::CTemplate* t : templates->GetTemplates())
        EXPECT_EQ(t->GetUseCount(), 0) << t->GetName();
}

TEST_F(WeaponNodeTest, ALaterEntryReplacesTheNodeWithItsDescription)
{
    // Both ids exist already. The launcher becomes a weapon on the rifle model without a shot
    // effect, and the scope's entry becomes empty, so each replaced node has to give back its
    // templates.
    set->ReadText("Weapon(2, Rifle) { ResourceId 1 }\nAttachment(6, Rifle) { }\n", "weapons", table);
    const CWeapon* replaced = set->FindWeaponNode(kLauncher);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(&replaced->GetDescription(), set->FindWeapon(kLauncher));
    EXPECT_EQ(&replaced->GetModel()->GetTemplate(), templates->FindResourceTemplate(kRifleModel));
    EXPECT_EQ(templates->FindResourceTemplate(kLauncherModel)->GetUseCount(), 0);
    EXPECT_EQ(templates->FindResourceTemplate(kScopeModel)->GetUseCount(), 0);
    // Of the 20 uses, five went with the old launcher node and five with the old scope node; the
    // rifle and the character set's rifle keep the other ten.
    EXPECT_EQ(templates->FindEffectTemplate(kShotEffect)->GetUseCount(), 10);
    EXPECT_EQ(set->FindAttachmentNode(kScope)->GetModel(), nullptr);
}

TEST_F(WeaponNodeTest, WithoutATemplateManagerNoIdNamesATemplate)
{
    CWeaponSet bare;
    Logic::Kv::CItemDefinitionTable otherTable;
    bare.ReadText(kWeaponsText, "weapons", otherTable);
    ASSERT_NE(bare.FindWeapon(kRifle), nullptr);
    EXPECT_EQ(bare.FindWeapon(kRifle)->modelTemplate, nullptr);
    EXPECT_EQ(bare.FindWeapon(kRifle)->shotEffectTemplate, nullptr);
    EXPECT_EQ(Logic::Kv::FindItemDefinition(otherTable, kRifle)->resourceId, 1);
    ASSERT_NE(bare.FindWeaponNode(kRifle), nullptr);
    EXPECT_EQ(bare.FindWeaponNode(kRifle)->GetModel(), nullptr);
    // There is nothing to compare afterwards: the call just has to cope with nodes that have
    // neither a model nor shot effects.
    bare.LoadResources();
}

// LoadResources and CreateWeapon ------------------------------------------------

TEST_F(WeaponNodeTest, LoadResourcesShowsEveryKeptNodeInItsFirstStates)
{
    // The kept nodes already requested their templates when the text was read, so loading comes
    // first and LoadResources then works on loaded models.
    Load();
    set->LoadResources();
    for (const auto& [id, description] : set->GetWeapons()) {
        SCOPED_TRACE(id);
        const CWeapon& node = *set->FindWeaponNode(id);
        if (!node.GetModel()) {
            EXPECT_EQ(node.GetShadowModel(), nullptr);
            continue;
        }
        const Visual::CResource& model = *node.GetModel();
        ExpectState(model, "default", true);
        ExpectState(model, "shadow", false);
        for (const auto& record : StateNodes(model, "default"))
            EXPECT_TRUE(record.node->flags & kWeaponModelFlag);
        const Visual::CResource& shadow = *node.GetShadowModel();
        // The same model template is used twice with opposite visibility: the main instance shows
        // "default" and hides "shadow", the second one the other way round.
        ExpectState(shadow, "shadow", true);
        ExpectState(shadow, "default", false);
        for (const auto& record : StateNodes(shadow, "shadow")) {
            // The mask includes the drawn flag so that its absence is checked too: shadow nodes
            // carry both weapon flags but must not be marked for ordinary drawing.
            EXPECT_EQ(record.node->flags & (kWeaponModelFlag | kWeaponShadowFlag | kScnNodeDrawn),
                      kWeaponModelFlag | kWeaponShadowFlag);
        }
    }
    // The casts to the common base give the list a single element type; weapons and attachments
    // are different classes.
    for (const CWeaponModelNode* node : {static_cast<const CWeaponModelNode*>(set->FindWeaponNode(kRifle)),
                                         static_cast<const CWeaponModelNode*>(set->FindWeaponNode(kLauncher)),
                                         static_cast<const CWeaponModelNode*>(set->FindAttachmentNode(kScope))}) {
        for (const auto& effect : node->GetShotEffects()) {
            ASSERT_NE(effect, nullptr);
            EXPECT_TRUE(ElementShown(*effect, "default"));
            EXPECT_FALSE(ElementShown(*effect, "burst"));
            // The flag lands on the element nodes of both elements.
            for (const auto& [state, nodes] : effect->GetNodesByState()) {
                for (const CScnEffectNode* node : nodes) {
                    // The flag is looked for one level down, on the nodes of the effect that each
                    // element node holds. The check for an empty list keeps the inner loop from
                    // passing without having looked at anything.
                    ASSERT_FALSE(node->GetEffect()->Nodes().empty());
                    for (const auto& element : node->GetEffect()->Nodes())
                        EXPECT_TRUE(element->flags & kShotEffectNodeFlag);
                }
            }
            EXPECT_FALSE(effect->IsPlaying());
        }
    }
    const Visual::CResource& scope = *set->FindAttachmentNode(kScope)->GetModel();
    ExpectState(scope, "default", true);
    EXPECT_TRUE(StateNodes(scope, "default")[0].node->flags & kWeaponModelFlag);
}

TEST_F(WeaponNodeTest, CreateGivesANewNodeOnlyForAnIdOfItsKind)
{
    set->ReadText("", "weapons", table);
    CClothingSet clothing;
    clothing.ReadText("Clothing(40, Cap) { Armor 2 }\n", "clothings", table);
    // Makes sure the cap really is in the shared table. The null results that follow then show
    // that the set goes by its own descriptions and not by whether the table knows the id.
    ASSERT_NE(Logic::Kv::FindItemDefinition(table, kCap), nullptr);
    EXPECT_EQ(set->CreateWeapon(kCap), nullptr);
    EXPECT_EQ(set->CreateAttachment(kCap), nullptr);
    EXPECT_EQ(set->CreateAttachment(kRifle), nullptr);
    EXPECT_EQ(set->CreateWeapon(kScope), nullptr);

    std::unique_ptr<CWeapon> rifle = set->CreateWeapon(kRifle);
    ASSERT_NE(rifle, nullptr);
    EXPECT_NE(rifle.get(), set->FindWeaponNode(kRifle));
    EXPECT_EQ(&rifle->GetDescription(), set->FindWeapon(kRifle));
    // Two uses from the kept rifle node and two from the new one. After the reset below it is back
    // to the kept node's two.
    EXPECT_EQ(templates->FindResourceTemplate(kRifleModel)->GetUseCount(), 4);
    std::unique_ptr<CWeaponAttachment> scope = set->CreateAttachment(kScope);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(&scope->GetDescription(), set->FindAttachment(kScope));
    rifle.reset();
    scope.reset();
    EXPECT_EQ(templates->FindResourceTemplate(kRifleModel)->GetUseCount(), 2);
    EXPECT_EQ(templates->FindResourceTemplate(kScopeModel)->GetUseCount(), 1);
}

// SelectVariant -----------------------------------------------------------------

struct SVariantCase {
    const char* rule;
    int32_t id;
    bool hasAttachment;
    // A state expected to be shown and one expected to be hidden. Both must have nodes in the
    // model, since ExpectState fails on a state without any; that is why the models lacking
    // "upgradable" name "shadow" as the hidden one.
    const char* shown;
    const char* hidden;
};

// A model without the "upgradable" state has to stay on "default" when an attachment is asked for,
// rather than hide everything.
TEST_F(WeaponNodeTest, TheUpgradableStateShowsOnlyWithAnAttachmentOnAModelThatHasIt)
{
    const SVariantCase cases[] = {
        {"rifle with an attachment", kRifle, true, "upgradable", "default"},
        {"rifle without", kRifle, false, "default", "upgradable"},
        {"launcher lacks the state", kLauncher, true, "default", "shadow"},
        {"the set's rifle with an attachment", kSetRifle, true, "upgradable", "default"},
        {"the set's plain rifle lacks the state", kSetPlainRifle, true, "default", "shadow"},
    };
    for (const SVariantCase& c : cases) {
        SCOPED_TRACE(c.rule);
        std::unique_ptr<CWeapon> weapon = Weapon(c.id);
        ASSERT_NE(weapon, nullptr);
        // From the other variant, so that the switch shows.
        weapon->SelectVariant(!c.hasAttachment);
        weapon->SelectVariant(c.hasAttachment);
        ExpectState(*weapon->GetModel(), c.shown, true);
        ExpectState(*weapon->GetModel(), c.hidden, false);
    }
}

// Fire ----------------------------------------------------------------------------

TEST_F(WeaponNodeTest, SixShotsWithinOneEffectsLengthStartFiveAndTheSixthNothing)
{
    std::unique_ptr<CWeapon> rifle = Weapon(kRifle);
    ASSERT_NE(rifle, nullptr);
    SHands hands(true);
    // Gives the effect transform a value other than its initial one, so the position check on the
    // shots further down means something.
    rifle->PlaceInHands(hands.pose, CMatMatrix43());
    for (int shot = 1; shot <= 5; ++shot) {
        rifle->Fire(0);
        EXPECT_EQ(Playing(*rifle), size_t(shot));
        // Steps of 0.05 add up to 0.25 by the time of the sixth shot, short enough for the first
        // effect still to be running, so all five slots are busy.
        rifle->UpdateEffects(0.05f);
    }
    // The sixth, in burst mode: a busy effect taken again would switch to
    // its burst element.
    rifle->Fire(2);
    EXPECT_EQ(Playing(*rifle), 5u);
    for (const auto& effect : rifle->GetShotEffects()) {
        EXPECT_TRUE(ElementShown(*effect, "default"));
        EXPECT_FALSE(ElementShown(*effect, "burst"));
        for (const CScnEffectNode* node : ElementNodes(*effect, "default"))
            ExpectNear(node->transform.row3, rifle->GetEffectTransform().row3, "shot at the effect transform");
    }

    // Once all have run out, the first is taken again, in burst mode only.
    for (int step = 0; step < 400 && Playing(*rifle) > 0; ++step)
        rifle->UpdateEffects(0.1f);
    ASSERT_EQ(Playing(*rifle), 0u);
    rifle->Fire(2);
    // All slots are free again, so the search starts over at the first one. No update runs between
    // the next three shots, which keeps the earlier slots busy and makes the shots take slots 0, 1
    // and 2 in turn.
    const auto& effects = rifle->GetShotEffects();
    EXPECT_TRUE(effects[0]->IsPlaying());
    EXPECT_EQ(Playing(*rifle), 1u);
    EXPECT_TRUE(ElementShown(*effects[0], "burst"));
    EXPECT_FALSE(ElementShown(*effects[0], "default"));
    // Modes 1 and 2 both show the burst element and mode 0 the default one. This slot last played
    // "default", so the node has to switch it.
    rifle->Fire(1);
    EXPECT_TRUE(effects[1]->IsPlaying());
    EXPECT_TRUE(ElementShown(*effects[1], "burst"));
    rifle->Fire(0);
    EXPECT_TRUE(ElementShown(*effects[2], "default"));
    EXPECT_FALSE(ElementShown(*effects[2], "burst"));
}

TEST_F(WeaponNodeTest, NodesWithoutAShotEffectFireNothing)
{
    // The knife has neither ResourceId nor ShotEffectId, so there is nothing to load and Init()
    // can follow creation directly. Firing and updating then have to pass over five null slots.
    std::unique_ptr<CWeapon> knife = set->CreateWeapon(kKnife);
    ASSERT_NE(knife, nullptr);
    knife->Init();
    knife->Fire(0);
    knife->UpdateEffects(0.1f);
    EXPECT_EQ(Playing(*knife), 0u);
    for (const auto& effect : knife->GetShotEffects())
        EXPECT_EQ(effect, nullptr);
    std::unique_ptr<CWeaponAttachment> plain = set->CreateAttachment(kPlainAttachment);
    ASSERT_NE(plain, nullptr);
    plain->Init();
    plain->Fire(1);
    EXPECT_EQ(plain->GetModel(), nullptr);
}

// PlaceInHands ----------------------------------------------------------------------

struct SPlacementCase {
    const char* rule;
    int32_t id;
    bool twoHanded;
};

// The triple product of the axes. For unit axes at right angles it is 1 for a rotation and -1 for
// a mirror image; it falls to 0 when the axes lie in one plane.
float Handedness(const CMatMatrix43& m)
{
    return m.row0.Dot(m.row1.Cross(m.row2));
}

// The weapon placed by the hands' fingers and the character's transform:
// in the hands' frame a quarter turn about the right finger's x axis takes
// y to z and the opposite turn takes z to y (both negated in a mirrored
// finger frame); a launcher turns a further
// quarter, so its y goes on to -y and its z back to z. Where that frame
// would be a mirror image its x axis points the other way. Both hands aim
// from the right finger at the left one.
void ExpectPlacedInHands(const CWeapon& weapon, const SHands& hands, const CMatMatrix43& character, bool launcher)
{
    const CMatMatrix43 right = hands.Finger("Bone01_R_Finger1");
    const CMatMatrix43 left = hands.Finger("Bone01_L_Finger1");
    // The grip lies 0.1 from the finger along the x axis of the hands' frame, not along the
    // finger's own x axis, so it does not change when the finger turns.
    const CMatVector3 grip(right.row3.x + 0.1f, right.row3.y, right.row3.z);
    // A quarter turn about x takes y to x cross y: z in a right-handed
    // finger frame, -z in a mirrored one.
    const bool mirrored = Handedness(right) < 0.0f;
    const CMatVector3 y = mirrored ? Negated(right.row2) : right.row2;
    const CMatVector3 z = mirrored ? Negated(right.row1) : right.row1;
    // With a finger frame equal to the world axes, the rifle gets x (1,0,0), y (0,0,1) and z
    // (0,1,0), and the launcher x (1,0,0), y (0,-1,0) and z (0,0,1). Both have handedness -1, so
    // the step below turns x round to (-1,0,0).
    CMatMatrix43 local = launcher ? CMatMatrix43(right.row0, Negated(right.row1), right.row2, grip)
                                  : CMatMatrix43(right.row0, y, z, grip);
    // A right-handed finger frame always comes to this point mirrored, because two axes were
    // swapped or one was negated. A mirrored finger frame comes here as a rotation already, for
    // rifle and launcher alike, and keeps its x axis.
    if (Handedness(local) < 0.0f)
        local.row0 = Negated(local.row0);
    // Both hands replace all three axes and keep only the grip, so the launcher's extra quarter
    // turn has no effect here and a launcher is held like a rifle.
    if (weapon.IsTwoHanded()) {
        const CMatVector3 forward =
            CMatVector3(left.row3.x - right.row3.x, left.row3.y - right.row3.y, left.row3.z - right.row3.z)
                .GetNormalized();
        // Completes the frame around the aim, with world up as the helper. An aim of (0,0,1) gives
        // side (1,0,0) and then up (0,1,0). The fingers must not lie straight above one another,
        // since up and aim would then be parallel and their cross product would have no direction.
        const CMatVector3 side = CMatVector3(0.0f, 1.0f, 0.0f).Cross(forward).GetNormalized();
        local = CMatMatrix43(side, forward.Cross(side), forward, grip);
    }
    CMatMatrix43 world;
    character.Multiply(world, local);
    ExpectNear(weapon.GetEffectTransform(), world);
    // Never flattened nor mirrored: the placement keeps three unit axes at
    // right angles, turning as a rotation does (the characters' transforms
    // here are rotations).
    const CMatMatrix43& placed = weapon.GetEffectTransform();
    EXPECT_NEAR(Handedness(placed), 1.0f, 1e-5f);

    // The hand transform has the weapon's rotation but its origin at the muzzle: the anchor point,
    // given in the weapon's own frame, is carried through the full placement.
    const CMatVector3 muzzle = world.TransformPoint(weapon.GetDescription().anchorPoint);
    ExpectNear(weapon.GetHandTransform().row3, muzzle, "muzzle point");
    ExpectNear(weapon.GetHandTransform().row0, world.row0, "hand rotation");
    ExpectNear(weapon.GetHandTransform().row1, world.row1, "hand rotation");
    ExpectNear(weapon.GetHandTransform().row2, world.row2, "hand rotation");
    for (const Visual::CResource* model : {weapon.GetModel(), weapon.GetShadowModel()}) {
        ASSERT_NE(model, nullptr);
        ASSERT_FALSE(model->GetAllNodes().empty());
        // Goes over the nodes of all states, hidden ones included, so that a later change of
        // variant shows nodes that are already in place.
        for (const CScnMeshNode* node : model->GetAllNodes())
            ExpectNear(node->transform, world);
    }
}

// Places the weapon by a case's rule and checks where it went.
void PlaceAndExpect(CWeapon& weapon, const SPlacementCase& c, const SHands& hands, const CMatMatrix43& character,
                    bool launcher)
{
    // Must come before the placement, which reads the setting; changing it later would not move a
    // weapon already placed.
    weapon.SetTwoHanded(c.twoHanded);
    weapon.PlaceInHands(hands.pose, character);
    ExpectPlacedInHands(weapon, hands, character, launcher);
}

TEST_F(WeaponNodeTest, PlaceInHandsPutsTheWeaponBetweenThePosedFingers)
{
    SHands hands(true);
    const CMatMatrix43 character = Transform(2.1f, 0.0f, 1.0f, CMatVector3(10.0f, 0.5f, -4.0f));
    const SPlacementCase cases[] = {
        {"rifle", kRifle, false},
        {"launcher: a further quarter turn", kLauncher, false},
        {"rifle in both hands", kRifle, true},
        {"launcher in both hands", kLauncher, true},
    };
    for (const SPlacementCase& c : cases) {
        SCOPED_TRACE(c.rule);
        std::unique_ptr<CWeapon> weapon = Weapon(c.id);
        ASSERT_NE(weapon, nullptr);
        // With the muzzle at the grip, the hand transform and the effect transform would be the
        // same, and mixing them up would go unnoticed.
        EXPECT_GT(weapon->GetDescription().anchorPoint.x, 0.5f) << "a muzzle away from the grip";
        PlaceAndExpect(*weapon, c, hands, character, c.id == kLauncher);
    }
}

TEST_F(WeaponNodeTest, AMirroredRightFingerKeepsTheTurnedFrameAsItIs)
{
    // A rig whose right hand is mirrored: its finger's palette entry turns
    // the bone's x axis round. Setting y and z apart then gives a rotation,
    // which stays whole.
    SHands hands(true);
    const int32_t finger = hands.skeleton.FindBoneByName("Bone01_R_Finger1");
    ASSERT_GE(finger, 0);
    CMatMatrix43 skin;
    ASSERT_TRUE(hands.pose.GetSkinMatrix(uint32_t(finger), skin));
    // Negating one row makes the entry's determinant negative. The bind placement is a rotation,
    // so the product of the two is mirrored as well, which is asserted below before anything
    // relies on it.
    skin.row0 = Negated(skin.row0);
    ASSERT_TRUE(hands.pose.SetSkinMatrix(uint32_t(finger), skin));
    const CMatMatrix43 right = hands.Finger("Bone01_R_Finger1");
    ASSERT_LT(Handedness(right), 0.0f);

    const CMatMatrix43 character = Transform(-1.3f, 0.0f, 1.0f, CMatVector3(4.0f, 0.0f, -6.0f));
    const SPlacementCase cases[] = {
        {"rifle", kRifle, false},
        {"launcher", kLauncher, false},
        {"rifle in both hands", kRifle, true},
    };
    for (const SPlacementCase& c : cases) {
        SCOPED_TRACE(c.rule);
        std::unique_ptr<CWeapon> weapon = Weapon(c.id);
        ASSERT_NE(weapon, nullptr);
        PlaceAndExpect(*weapon, c, hands, character, c.id == kLauncher);
        // In both hands the axes come from the aim and not from the finger, so there is no finger
        // axis to compare with.
        if (!c.twoHanded) {
            // The finger's own x axis, not turned round.
            ExpectNear(weapon->GetEffectTransform().row0, character.GetRotation().TransformVector(right.row0),
                       "x kept");
        }
    }
}

TEST_F(WeaponNodeTest, PlaceInHandsOnThePosedMannequinOfEveryBodyKind)
{
    const CMatMatrix43 character = Transform(-0.8f, 0.0f, 1.0f, CMatVector3(-3.0f, 0.25f, 12.0f));
    const SPlacementCase cases[] = {
        {"rifle", kSetRifle, false},
        {"launcher", kSetLauncher, false},
        {"rifle in both hands", kSetRifle, true},
        {"launcher in both hands", kSetLauncher, true},
    };
    for (uint32_t bodyKind = 0; bodyKind < 3; ++bodyKind) {
        SCOPED_TRACE(bodyKind);
        SHands mannequin(Tools::MannequinSkeletonBytes(bodyKind));
        ASSERT_EQ(mannequin.skeleton.GetBoneCount(), Tools::kMannequinBoneCount);
        for (const SPlacementCase& c : cases) {
            SCOPED_TRACE(c.rule);
            std::unique_ptr<CWeapon> weapon = Weapon(c.id);
            ASSERT_NE(weapon, nullptr);
            PlaceAndExpect(*weapon, c, mannequin, character, c.id == kSetLauncher);
        }
    }

    std::unique_ptr<CWeapon> rifle = Weapon(kSetRifle);
    SHands mannequin(Tools::MannequinSkeletonBytes(0));
    rifle->PlaceInHands(mannequin.pose, character);
    // A copy, because the next placement would change the weapon's own transform if it went
    // through.
    const CMatMatrix43 placed = rifle->GetEffectTransform();
    SHands withoutLeft(Tools::MannequinSkeletonBytes(0, int32_t(Tools::kBoneLeftFinger)));
    ASSERT_LT(withoutLeft.skeleton.FindBoneByName("Bone01_L_Finger1"), 0);
    // The identity is passed on purpose instead of the character's transform: had the weapon been
    // placed after all, it would have ended up visibly elsewhere.
    rifle->PlaceInHands(withoutLeft.pose, CMatMatrix43());
    ExpectNear(rifle->GetEffectTransform(), placed);
    for (const CScnMeshNode* node : rifle->GetShadowModel()->GetAllNodes())
        ExpectNear(node->transform, placed);
}

TEST_F(WeaponNodeTest, WithoutTheLeftFingerTheWeaponStaysWhereItWas)
{
    std::unique_ptr<CWeapon> rifle = Weapon(kRifle);
    ASSERT_NE(rifle, nullptr);
    SHands hands(true);
    const CMatMatrix43 character = Transform(0.5f, 0.0f, 1.0f, CMatVector3(3.0f, 0.0f, 7.0f));
    rifle->PlaceInHands(hands.pose, character);
    const CMatMatrix43 placed = rifle->GetEffectTransform();
    const CMatMatrix43 hand = rifle->GetHandTransform();

    SHands oneHand(false);
    ASSERT_LT(oneHand.skeleton.FindBoneByName("Bone01_L_Finger1"), 0);
    // Another yaw and a position some 12 units away, so even a partial placement, of the hand
    // transform or the model nodes alone, would show.
    rifle->PlaceInHands(oneHand.pose, Transform(1.5f, 0.0f, 1.0f, CMatVector3(-8.0f, 0.0f, 2.0f)));
    ExpectNear(rifle->GetEffectTransform(), placed);
    ExpectNear(rifle->GetHandTransform(), hand);
    for (const CScnMeshNode* node : rifle->GetModel()->GetAllNodes())
        ExpectNear(node->transform, placed);

    // A pose never initialised with a skeleton has no fingers to look up; the weapon has to stay
    // put here too.
    CAniPose unbound;
    rifle->PlaceInHands(unbound, CMatMatrix43());
    ExpectNear(rifle->GetEffectTransform(), placed);
}

TEST_F(WeaponNodeTest, OnlyPlayingShotsFollowTheHandsAndTheAttachmentFollowsTheMuzzle)
{
    std::unique_ptr<CWeapon> rifle = Weapon(kRifle);
    std::unique_ptr<CWeaponAttachment> scope = set->CreateAttachment(kScope);
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(scope, nullptr);
    Load();
    scope->Init();
    SHands hands(true);
    rifle->PlaceInHands(hands.pose, CMatMatrix43());
    rifle->Fire(0);
    // No rotation, just 5 units along x. The shot fired above uses slot 0 and is still playing, so
    // it has to come along, while slot 1 was never fired and stays behind; with a move this large
    // a gap of more than 1 is a clear sign of that.
    const CMatMatrix43 moved = Transform(0.0f, 0.0f, 1.0f, CMatVector3(5.0f, 0.0f, 0.0f));
    rifle->PlaceInHands(hands.pose, moved);
    const auto& effects = rifle->GetShotEffects();
    ExpectNear(ElementNodes(*effects[0], "default")[0]->transform.row3, rifle->GetEffectTransform().row3,
               "playing shot moved");
    EXPECT_GT(std::fabs(ElementNodes(*effects[1], "default")[0]->transform.row3.x -
                        rifle->GetEffectTransform().row3.x),
              1.0f)
        << "idle shot left";

    // No shot of the scope has been fired, yet all of them have to follow, unlike the weapon's
    // idle shots. Looking at the hidden "burst" nodes shows that the move reaches elements that
    // are not visible as well.
    scope->FollowWeapon(rifle->GetHandTransform());
    for (const CScnMeshNode* node : scope->GetModel()->GetAllNodes())
        ExpectNear(node->transform, rifle->GetHandTransform());
    for (const auto& effect : scope->GetShotEffects()) {
        for (const CScnEffectNode* node : ElementNodes(*effect, "burst"))
            ExpectNear(node->transform.row3, rifle->GetHandTransform().row3, "every attachment shot");
    }
}

// Drawing ---------------------------------------------------------------------------

TEST_F(WeaponNodeTest, AddRenderItemsDrawsVisibleEnabledModelNodesWhereTheyArePlaced)
{
    std::unique_ptr<CWeapon> rifle = Weapon(kRifle);
    ASSERT_NE(rifle, nullptr);
    SHands hands(true);
    const CMatMatrix43 character = Transform(0.3f, 0.0f, 1.0f, CMatVector3(0.0f, 0.0f, 6.0f));
    rifle->PlaceInHands(hands.pose, character);

    view_->SetNearFar(0.5f, 500.0f);
    view_->SetPerspective(CMatMatrix43(), 1.5f);
    CDspContext context;
    // Plays the part of the character's own render record. The weapon takes the light context,
    // distance, flags and bounds from it, but is drawn at its own placement rather than at the
    // transform given here.
    SScnRenderItem item;
    item.transform = character;
    item.bounds = CMatBox(CMatVector3(-15.0f, -20.0f, -15.0f), CMatVector3(15.0f, 20.0f, 15.0f));
    item.lightContext = &context;
    item.distance = 6.5f;
    item.flags = 0x4;

    auto draws = [&](const char* rule, size_t expected) {
        SCOPED_TRACE(rule);
        // A fresh list for each call, so the counts of one case don't add to those of the next.
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.0f);
        rifle->AddRenderItems(list, &context, &item);
        EXPECT_EQ(DrawCount(list), expected);
        for (uint32_t b = 0; b < CScnList::kBuckets; ++b) {
            for (const SScnDrawEntry& draw : list.Bucket(b)) {
                ExpectNear(draw.transform, rifle->GetEffectTransform());
                // Entries point at the record inside the weapon rather than at the item passed in,
                // so the weapon has to outlive the list's use of them.
                EXPECT_EQ(draw.item, &rifle->GetRenderRecord());
            }
        }
    };
    // "default" is a two-part rifle.
    draws("default", 2);
    const SScnRenderItem& record = rifle->GetRenderRecord();
    EXPECT_EQ(record.lightContext, &context);
    EXPECT_FLOAT_EQ(record.distance, 6.5f);
    EXPECT_EQ(record.flags, 0x4u);
    EXPECT_FLOAT_EQ(record.bounds.maximum.y, 20.0f);

    rifle->SelectVariant(true);
    draws("upgradable: one part", 1);
    // Clears the drawn flag while the "upgradable" node stays unhidden. Both conditions have to
    // hold for a node to be drawn, so nothing is left.
    rifle->GetModel()->SetNodeFlags(kScnNodeDrawn, false);
    draws("disabled nodes", 0);

    // Has no model at all, and is neither loaded nor initialised; adding it must simply leave the
    // list empty.
    std::unique_ptr<CWeapon> knife = set->CreateWeapon(kKnife);
    CScnList list(16, nullptr, nullptr, 0);
    list.Begin(*view_, 0.0f, 0.0f);
    knife->AddRenderItems(list, &context, &item);
    EXPECT_EQ(DrawCount(list), 0u);
}

}  // namespace
