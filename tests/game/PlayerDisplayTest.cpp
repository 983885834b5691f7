// The character display over the test character set: the records it takes
// by body kind, the skin and the materials its parts' groups choose, the
// slots' rules, the roof look's modifiers and the order of its draws (parts,
// then the weapon and attachment models) with the highlight materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspMeshMaterials.h"
#include "display/DspTexture.h"
#include "game/PlayerDisplay.h"
#include "game/PlayerResources.h"
#include "materials/DspMeshFile.h"
#include "materials/MtlLayered.h"
#include "materials/MtlMaterialModifier.h"
#include "scene/ScnList.h"
#include "scene/ScnResource.h"
#include "tests/display/DspTestSupport.h"
#include "tests/game/CharacterSetTestSupport.h"
#include "tests/game/ItemDescriptionTestSupport.h"
#include "tests/scene/ScnTestSupport.h"
#include "game/ItemDescriptionSets.h"
#include "game/WeaponNodes.h"
#include "logic/world/ItemDefinitionTable.h"
#include "scene/ScnMeshNode.h"
#include "tests/scene/ScnBoxModel.h"
#include "tests/support/DiskFiles.h"
#include "tests/visual/VisTestSupport.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

namespace {

using Game::Kv::CPlayerDisplay;
using Game::Kv::CPlayerResources;
using Logic::Kv::SCharacterTemplate;
using scntest::CTagMaterial;
using scntest::SBegin;
namespace d3d = platform::d3d9;

// A full outfit of the set with one attachment.
SCharacterTemplate Outfit(int32_t bodyKind, int32_t skinColour = 1)
{
    // Fields not set here keep the template's defaults. Body kind 1 wears the female records; 0
    // and 2 wear the male ones.
    SCharacterTemplate look;
    look.gender = bodyKind;
    look.skinColor = skinColour;
    // The order must follow the slot numbers, because the copy below places item i in values[22 +
    // i]. The torso is slot 3, so the shirt lands in values[25]; swapping two items here would
    // dress the wrong slots.
    const int32_t items[7] = {Tools::kItemCap,  Tools::kItemHead, Tools::kItemGlasses, Tools::kItemTorsoShirt,
                              Tools::kItemVest, Tools::kItemLegs, Tools::kItemFeet};
    // The template's body-part values 22 to 28 are the slots' defaults.
    std::copy(std::begin(items), std::end(items), look.values + 22);
    // Attachments have no default among the body-part values. They come from this list, which may
    // hold several items for slot 7.
    look.attachments = {Tools::kItemPouch};
    return look;
}

// The one part of a slot, or null when the slot does not hold exactly one.
const CPlayerDisplay::CPart* OnlyPart(const CPlayerDisplay& display, int32_t slot)
{
    // Null stands for an empty slot as well as for two or more parts, so a non-null result also
    // proves that a part was replaced and not added beside the old one.
    const auto& parts = display.Parts(slot);
    return parts.size() == 1 ? parts.front() : nullptr;
}

// One draw as the list took it.
struct SDraw {
    // Both pointers are borrowed and compared by identity: two materials with equal contents still
    // count as different draws.
    CDspMaterial* material;
    const CDspMesh* mesh;
    bool operator==(const SDraw& other) const { return material == other.material && mesh == other.mesh; }
};

// The list's draws in the order they were added.
std::vector<SDraw> AddedDraws(const CScnList& list)
{
    // The list spreads its entries over buckets, so walking them does not give the order of
    // addition. Pointers are collected first and then sorted by each entry's sequence number,
    // which restores that order.
    std::vector<const SScnDrawEntry*> entries;
    for (uint32_t b = 0; b < CScnList::kBuckets; ++b) {
        for (const SScnDrawEntry& entry : list.Bucket(b)) {
            entries.push_back(&entry);
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const SScnDrawEntry* a, const SScnDrawEntry* b) { return a->sequence < b->sequence; });
    std::vector<SDraw> draws;
    for (const SScnDrawEntry* entry : entries) {
        draws.push_back({entry->material, entry->mesh});
    }
    return draws;
}

// A closed box drawn as `subMeshes` sub-meshes of their own colours.
std::vector<uint8_t> BoxModel(const std::array<float, 3>& lo, const std::array<float, 3>& hi, uint32_t subMeshes)
{
    // Every sub-mesh uses the same box geometry. They differ in the green of their material, 0.2
    // for the first and 0.5 for the second, and each has a mesh record of its own, so draws can be
    // told apart by pointer.
    const tool::SShadowGeometry box = tool::BoxGeometry(lo, hi);
    tool::SMeshFile file;
    for (uint32_t i = 0; i < subMeshes; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = tool::ShadowMeshRecord(box);
        sub.material = scntest::Colour(0.3f, 0.2f + 0.3f * float(i), 0.1f);
        file.subMeshes.push_back(sub);
    }
    // The bounds are the box's own corners, low corner first, then high.
    const float bounds[6] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

// A rifle of two sub-meshes and a scope of one, as weapon set nodes over
// templates of their own.
class CWeaponKit {
public:
    // These ids must match the numbers in the weapon text read by the constructor: Weapon(1, ...)
    // and Attachment(6, ...).
    static constexpr int32_t kRifle = 1;
    static constexpr int32_t kScope = 6;

    explicit CWeaponKit(const std::string& folder) : assets_(folder)
    {
        // The model files have to be on disk before LoadRequested runs below. The rifle gets two
        // sub-meshes and the scope one, so their draw counts differ.
        TestWriteDiskFile(folder + "rifle.crf", BoxModel({-0.2f, -0.1f, -0.1f}, {1.0f, 0.1f, 0.1f}, 2));
        TestWriteDiskFile(folder + "scope.crf", BoxModel({0.0f, 0.0f, -0.05f}, {0.3f, 0.1f, 0.05f}, 1));
        using vistest::Record;
        // Record numbers 1 and 3 are what ResourceId 1 and ResourceId 3 in the weapon text refer
        // to. The rifle's three variants all name the same model file.
        const Tools::STemplateFile file{
            1,
            {Tools::STemplateBlock{
                Visual::kTemplateResource,
                {Record(1, "rifle",
                        {{"default", 0, {"rifle.crf"}},
                         {"shadow", 0, {"rifle.crf"}},
                         {"upgradable", 0, {"rifle.crf"}}}),
                 Record(3, "scope", {{"default", 0, {"scope.crf"}}})}}}};
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        EXPECT_TRUE(templates_.ReadTemplateFile(stream, progress_));
        // The set is given the manager's address, so templates_ has to outlive it.
        set_ = std::make_unique<Game::Kv::CWeaponSet>(&templates_);
        set_->ReadText("Weapon(1, Rifle) { ResourceId 1 }\nAttachment(6, Rifle) { ResourceId 3 }\n", "weapons", table_);
        weapon = set_->CreateWeapon(kRifle);
        attachment = set_->CreateAttachment(kScope);
        // The order matters: the nodes are created first, then requests are updated, loaded and
        // updated again, and only after that are the nodes initialised.
        templates_.UpdateRequests(assets_);
        assets_.LoadRequested(progress_);
        templates_.UpdateRequests(assets_);
        // A node that could not be created stays null here without a crash; the test asserts both
        // pointers before using them.
        if (weapon && attachment) {
            weapon->Init();
            weapon->SelectVariant(true);
            attachment->Init();
        }
    }

    // The nodes go before the templates they use.
    ~CWeaponKit()
    {
        // Members are destroyed in reverse order of declaration, and these two are declared before
        // templates_, so left alone they would outlive it. Resetting them by hand puts them first.
        // Moving the members around could make this unnecessary or leave it vital, so keep the two
        // in step.
        attachment.reset();
        weapon.reset();
    }

    // The draws a node's model gives: with the material when given, else
    // with what its nodes show now.
    static std::vector<SDraw> ModelDraws(const Game::Kv::CWeaponModelNode& node, CDspMaterial* material)
    {
        std::vector<SDraw> draws;
        for (CScnMeshNode* meshNode : node.GetModel()->GetAllNodes()) {
            // A node counts only when it is flagged as drawn and is not hidden, so a model's other
            // nodes add nothing to the expected draws.
            if ((meshNode->flags & kScnNodeHidden) || !(meshNode->flags & kScnNodeDrawn)) {
                continue;
            }
            const CDspMeshFile& file = *meshNode->Resource().GetMeshFile();
            for (uint32_t c = 0; c < file.subMeshes.size(); ++c) {
                // A material set on the node replaces the file's materials, one per sub-mesh.
                // Without a set, each sub-mesh shows the material from its mesh file.
                CDspMaterial* own = meshNode->MaterialSet() ? meshNode->MaterialSet()[c] : file.subMeshes[c].material;
                draws.push_back({material ? material : own, file.subMeshes[c].mesh});
            }
        }
        return draws;
    }

    // Public so that tests can set highlights on the nodes; the display only receives their raw
    // pointers and the kit stays the owner.
    std::unique_ptr<Game::Kv::CWeapon> weapon;
    std::unique_ptr<Game::Kv::CWeaponAttachment> attachment;

private:
    vistest::CRecordingProgress progress_;
    Visual::CTemplateManager templates_{false};
    Visual::CAssetManager assets_;
    Logic::Kv::CItemDefinitionTable table_;
    // Declared after templates_, so it is destroyed before the manager it points to.
    std::unique_ptr<Game::Kv::CWeaponSet> set_;
};

class PlayerDisplayTest : public gametest::CharacterSetTest {
protected:
    void SetUp() override
    {
        CharacterSetTest::SetUp();
        // The view comes from the base class's SetUp. Without it the next lines would dereference
        // null, hence the fatal check.
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 5000.0f);
        view_->SetPerspective(CMatMatrix43(), 1.5f);  // at the origin, along +z
        // Only the address is kept; the fixture's base class hands out the reference and the
        // pointer must not be deleted.
        resources_ = &Load();
    }

    // Takes a record key, not an item number: for a female the caller has to pass -item - 2.
    const Game::Kv::SBodyPartVisual* Visual(int32_t slot, int32_t key) const
    {
        return resources_->FindVisual(slot, key);
    }

    // Stays null until SetUp has run.
    CPlayerResources* resources_ = nullptr;
};

TEST_F(PlayerDisplayTest, BindPoseOnTheBodyKindsReferenceSkeletonWithTheFixedBoxAndFlags)
{
    // The three body kinds are checked one by one because each has its own reference mesh to look
    // up.
    for (int32_t kind : {0, 1, 2}) {
        const SCharacterTemplate look = Outfit(kind);
        CPlayerDisplay display(*resources_, look);
        CScnResource* reference = resources_->GetReferenceMesh(kind);
        ASSERT_NE(reference, nullptr) << kind;
        EXPECT_EQ(display.GetResource(), reference) << kind;
        EXPECT_EQ(display.Pose().GetSkeleton(), reference->GetSkeleton()) << kind;
        // The node must hand out its own pose object, not a copy, or changes made through Pose()
        // would not reach whoever asks the node for its pose.
        EXPECT_EQ(display.GetPose(), &display.Pose());
        // Both bits of 0x21 have to be set; other flag bits are ignored, so the mask must stay on
        // the left side.
        EXPECT_EQ(display.flags & 0x21u, 0x21u) << kind;
        EXPECT_EQ(display.localBounds.minimum.x, -15.0f);
        EXPECT_EQ(display.localBounds.minimum.y, -20.0f);
        EXPECT_EQ(display.localBounds.maximum.z, 15.0f);
        EXPECT_EQ(display.localBounds.maximum.y, 20.0f);
        // Every part is skinned on the display's one palette.
        const CPlayerDisplay::CPart* torso = OnlyPart(display, Game::Kv::kSlotTorso);
        ASSERT_NE(torso, nullptr);
        for (const auto& sub : torso->subMeshes) {
            // The skin refers to the pose's palette by address. A pose change therefore reaches
            // the part without any copying, and the palette must not move while parts exist.
            EXPECT_EQ(sub.skin.boneMatrices, reinterpret_cast<const CMatVector4*>(display.Pose().GetPalette()));
        }
    }
}

TEST_F(PlayerDisplayTest, AFemaleWearsTheFemaleRecordsAChildTheMaleOnes)
{
    struct Case {
        int32_t bodyKind;
        bool female;
    };
    // Only kind 1 is expected to use female keys. Kind 2, the child, goes with the male records.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        const SCharacterTemplate look = Outfit(c.bodyKind);
        CPlayerDisplay display(*resources_, look);
        for (int32_t slot = 0; slot < Game::Kv::kBodyPartSlotCount; ++slot) {
            // Slot 7 has no default value in the template, so its item is named here; the other
            // slots ask the game's own lookup.
            const int32_t item = slot == Game::Kv::kSlotAttachment ? Tools::kItemPouch : Game::Kv::DefaultPartItem(look, slot);
            // The female key of item 40 is -42. The record of the opposite gender is fetched as
            // well, to prove below that the two can be told apart.
            const auto* wanted = Visual(slot, c.female ? -item - 2 : item);
            const auto* other = Visual(slot, c.female ? item : -item - 2);
            ASSERT_NE(wanted, nullptr) << c.bodyKind << " slot " << slot;
            ASSERT_NE(other, nullptr);
            // If both genders shared a mesh, the mesh comparison below would pass whichever record
            // the display had picked.
            ASSERT_NE(wanted->mesh, other->mesh) << "the set gives each gender its own mesh";
            const CPlayerDisplay::CPart* part = OnlyPart(display, slot);
            ASSERT_NE(part, nullptr) << c.bodyKind << " slot " << slot;
            EXPECT_EQ(part->mesh, wanted->mesh) << c.bodyKind << " slot " << slot;
            // A part remembers the plain item number even when a female record was used, never the
            // negative key.
            EXPECT_EQ(part->item, item);
        }
    }
}

TEST_F(PlayerDisplayTest, TheSkinTakesANakedTorsosTexturesElseTheBodyKindsSkin)
{
    struct Case {
        int32_t bodyKind;
        int32_t skinColour;
        int32_t torso;
        bool naked;
    };
    // The cases pair a naked torso with kinds 0 and 1, a shirt with kinds 0 and 2, and finally -1
    // for no torso at all, which must fall back to the body kind's skin just like the shirt.
    for (const Case& c : {Case{0, 2, Tools::kItemTorsoNaked, true}, Case{1, 1, Tools::kItemTorsoNaked, true},
                          Case{0, 2, Tools::kItemTorsoShirt, false}, Case{2, 1, Tools::kItemTorsoShirt, false},
                          Case{1, 0, -1, false}}) {
        SCharacterTemplate look = Outfit(c.bodyKind, c.skinColour);
        // The change has to be made before the display is constructed, since this test never calls
        // SetPart afterwards.
        look.values[22 + Game::Kv::kSlotTorso] = c.torso;
        CPlayerDisplay display(*resources_, look);
        const CMtlSkinLayered* skin = display.SkinMaterial();
        ASSERT_NE(skin, nullptr);
        CDspTexture* colour = resources_->GetSkinColourTexture(c.bodyKind, c.skinColour);
        CDspTexture* normal = resources_->GetSkinNormalTexture(c.bodyKind);
        CDspTexture* x = resources_->GetSkinXTexture(c.bodyKind);
        // A naked torso supplies all three textures from its own record, so the skin colour chosen
        // in the template no longer decides the diffuse texture.
        if (c.naked) {
            const auto* torso = Visual(Game::Kv::kSlotTorso, c.bodyKind == 1 ? -c.torso - 2 : c.torso);
            ASSERT_NE(torso, nullptr);
            // Guards the fixture: the record found under this key must be the naked torso, or the
            // expected textures would come from another part.
            ASSERT_NE(torso->mesh->GetName().find("torso_naked"), std::string::npos);
            colour = torso->textures[0].get();
            normal = torso->textures[1].get();
            x = torso->textures[2].get();
        }
        ASSERT_NE(colour, nullptr);
        // Different textures make a mix-up of the diffuse and normal stages visible.
        EXPECT_NE(colour, normal);
        EXPECT_EQ(skin->textures[CMtlSkinLayered::kDiffuse], colour) << c.bodyKind << " " << c.torso;
        EXPECT_EQ(skin->textures[CMtlSkinLayered::kNormal], normal) << c.bodyKind << " " << c.torso;
        EXPECT_EQ(skin->textures[CMtlSkinLayered::kTranslucency], x) << c.bodyKind << " " << c.torso;
        // The display's skin leaves the overlay stage empty in every case, unlike a head skin,
        // which takes its overlay from the record's fourth texture.
        EXPECT_EQ(skin->textures[CMtlSkinLayered::kOverlayA], nullptr);
    }
}

TEST_F(PlayerDisplayTest, MaterialGroupsChooseTheSkinTheHeadSkinTheClothingOrTheMeshsOwn)
{
    for (int32_t kind : {0, 1}) {
        const SCharacterTemplate look = Outfit(kind);
        CPlayerDisplay display(*resources_, look);
        // Turns an item into its record key for the current kind: unchanged for 0, -item - 2 for
        // 1.
        auto key = [&](int32_t item) { return kind == 1 ? -item - 2 : item; };

        // Head: "m_head_sh" (sub-mesh 0) the head skin, "m_eyes_sh" (1) the mesh's own.
        const CPlayerDisplay::CPart* head = OnlyPart(display, Game::Kv::kSlotHead);
        ASSERT_NE(head, nullptr);
        const auto* headRecord = Visual(Game::Kv::kSlotHead, key(Tools::kItemHead));
        ASSERT_NE(head->headSkinMaterial, nullptr);
        EXPECT_EQ(head->clothingMaterial, nullptr);
        const CMtlSkinLayered& headSkin = *head->headSkinMaterial;
        // The head must have a material of its own. Sharing the display's skin would put the face
        // textures on the body too.
        EXPECT_NE(&headSkin, display.SkinMaterial());
        EXPECT_EQ(headSkin.textures[CMtlSkinLayered::kDiffuse], headRecord->textures[0].get());
        EXPECT_EQ(headSkin.textures[CMtlSkinLayered::kNormal], headRecord->textures[1].get());
        EXPECT_EQ(headSkin.textures[CMtlSkinLayered::kTranslucency], headRecord->textures[2].get());
        // The male head has a fourth texture, the female's fourth name is empty.
        EXPECT_EQ(headSkin.textures[CMtlSkinLayered::kOverlayA], headRecord->textures[3].get());
        // Null is the expected overlay for the female, so this line makes sure that the comparison
        // above has covered a real texture for the male and null for the female.
        EXPECT_EQ(headRecord->textures[3] != nullptr, kind == 0);
        const CDspMeshFile& headFile = *head->mesh->GetMeshFile();
        ASSERT_EQ(head->baseBindings->Count(), 2u);
        EXPECT_EQ(head->baseBindings->Get(0), &headSkin);
        // The eyes' group is none of the recoloured ones, so its binding is the very material
        // stored in the mesh file.
        EXPECT_EQ(head->baseBindings->Get(1), headFile.subMeshes[1].material);
        EXPECT_NE(headFile.subMeshes[1].material, nullptr);

        // Shirt: "m_shirt_sh" (0, 2) one clothing material, "m_skin_sh" (2) the display's skin.
        const CPlayerDisplay::CPart* shirt = OnlyPart(display, Game::Kv::kSlotTorso);
        ASSERT_NE(shirt, nullptr);
        const auto* shirtRecord = Visual(Game::Kv::kSlotTorso, key(Tools::kItemTorsoShirt));
        ASSERT_NE(shirt->clothingMaterial, nullptr);
        EXPECT_EQ(shirt->headSkinMaterial, nullptr);
        const CMtlTangentNormalLayered& cloth = *shirt->clothingMaterial;
        EXPECT_EQ(cloth.textures[CMtlTangentNormalLayered::kDiffuse], shirtRecord->textures[0].get());
        EXPECT_EQ(cloth.textures[CMtlTangentNormalLayered::kNormal], shirtRecord->textures[1].get());
        EXPECT_EQ(cloth.textures[CMtlTangentNormalLayered::kSpecular], shirtRecord->textures[2].get());
        // The pair (0, 2) above is a first sub-mesh and a count, covering sub-meshes 0 and 1,
        // while the skin group covers sub-mesh 2. That makes three bindings in all.
        ASSERT_EQ(shirt->baseBindings->Count(), 3u);
        EXPECT_EQ(shirt->baseBindings->Get(0), &cloth);
        EXPECT_EQ(shirt->baseBindings->Get(1), &cloth);
        EXPECT_EQ(shirt->baseBindings->Get(2), display.SkinMaterial());
        // With no roof look set, the effective bindings are the base bindings themselves.
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(shirt->effectiveBindings->Get(c), shirt->baseBindings->Get(c)) << c;
        }
        // Every other part is one clothing group of its own.
        for (int32_t slot : {Game::Kv::kSlotCap, Game::Kv::kSlotGlasses, Game::Kv::kSlotVest, Game::Kv::kSlotLegs,
                             Game::Kv::kSlotFeet, Game::Kv::kSlotAttachment}) {
            const CPlayerDisplay::CPart* part = OnlyPart(display, slot);
            ASSERT_NE(part, nullptr) << slot;
            ASSERT_NE(part->clothingMaterial, nullptr) << slot;
            EXPECT_EQ(part->baseBindings->Get(0), part->clothingMaterial.get()) << slot;
            // Clothing materials are made per part; a shared one would show the shirt's textures
            // on the other garments.
            EXPECT_NE(part->clothingMaterial.get(), shirt->clothingMaterial.get());
        }
    }
}

TEST_F(PlayerDisplayTest, AGroupReachingPastTheSubMeshesBindsOnlyThoseThatExist)
{
    SCharacterTemplate look = Outfit(0);
    // This item's mesh has a material group that claims more sub-meshes than the file holds.
    look.values[22 + Game::Kv::kSlotTorso] = Tools::kItemTorsoOverreach;
    CPlayerDisplay display(*resources_, look);
    const CPlayerDisplay::CPart* torso = OnlyPart(display, Game::Kv::kSlotTorso);
    ASSERT_NE(torso, nullptr);
    const CDspMeshFile& file = *torso->mesh->GetMeshFile();
    ASSERT_EQ(file.subMeshes.size(), 2u);
    // The group is looked up by name so that the next checks do not depend on its position in the
    // slot table.
    const auto reaching = std::find_if(file.slots.begin(), file.slots.end(),
                                       [](const SDspMaterialSlot& s) { return s.name == "m_shirt_sh"; });
    ASSERT_NE(reaching, file.slots.end());
    // Without this the test would prove nothing. With two sub-meshes, a group starting at 1 with a
    // count of 2 would end at 3, and binding has to stop after sub-mesh 1.
    ASSERT_GT(reaching->firstGroup + reaching->groupCount, 2) << "the fixture names sub-meshes past the last";
    ASSERT_EQ(torso->baseBindings->Count(), 2u);
    ASSERT_EQ(torso->subMeshes.size(), 2u);
    // The clamped group must not spill over: sub-mesh 0 keeps the skin and sub-mesh 1 gets the
    // clothing.
    EXPECT_EQ(torso->baseBindings->Get(0), display.SkinMaterial());
    EXPECT_EQ(torso->baseBindings->Get(1), torso->clothingMaterial.get());
    EXPECT_EQ(torso->effectiveBindings->Get(1), torso->clothingMaterial.get());

    // Drawn alone, the part gives exactly its two sub-meshes.
    SCharacterTemplate bare;
    // The other body-part values keep their defaults and there are no attachments, so the torso
    // alone accounts for the two draws counted below.
    bare.values[22 + Game::Kv::kSlotTorso] = Tools::kItemTorsoOverreach;
    CPlayerDisplay alone(*resources_, bare);
    // The view looks along +z from the origin with planes at 0.5 and 5000, so a distance of 60
    // puts the figure in front of it.
    alone.SetTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 0, 60)), false);
    {
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.02f);
        EXPECT_TRUE(list.AddNode(alone, nullptr));
        std::vector<const SScnDrawEntry*> draws;
        for (uint32_t b = 0; b < CScnList::kBuckets; ++b) {
            for (const SScnDrawEntry& entry : list.Bucket(b)) {
                draws.push_back(&entry);
            }
        }
        ASSERT_EQ(draws.size(), 2u);
        for (const SScnDrawEntry* entry : draws) {
            // The draw entries point at the display's palette and do not hold matrices of their
            // own, so the display has to live until the list has been drawn.
            EXPECT_EQ(entry->params.skin->boneMatrices,
                      reinterpret_cast<const CMatVector4*>(alone.Pose().GetPalette()));
        }
    }
}

TEST_F(PlayerDisplayTest, SlotsZeroToSixAreReplacedSlotSevenAddsEachItemOnce)
{
    const SCharacterTemplate look = Outfit(0);
    CPlayerDisplay display(*resources_, look);
    // Kept to compare by address later: an unchanged pointer shows that editing the torso did not
    // rebuild the legs.
    const CPlayerDisplay::CPart* legs = OnlyPart(display, Game::Kv::kSlotLegs);
    ASSERT_NE(legs, nullptr);

    // An item of -1 means no part and empties the slot.
    display.SetPart(Game::Kv::kSlotTorso, -1);
    EXPECT_TRUE(display.Parts(Game::Kv::kSlotTorso).empty()) << "no torso part, nothing in its place";
    EXPECT_EQ(OnlyPart(display, Game::Kv::kSlotLegs), legs) << "other slots untouched";
    // Two items are set one after the other with no clearing between them; only the second may
    // remain.
    display.SetPart(Game::Kv::kSlotTorso, Tools::kItemTorsoNaked);
    display.SetPart(Game::Kv::kSlotTorso, Tools::kItemTorsoShirt);
    ASSERT_NE(OnlyPart(display, Game::Kv::kSlotTorso), nullptr) << "replaced, not added";
    EXPECT_EQ(OnlyPart(display, Game::Kv::kSlotTorso)->item, Tools::kItemTorsoShirt);
    // An item without a record empties the slot.
    display.SetPart(Game::Kv::kSlotTorso, 9999);
    EXPECT_TRUE(display.Parts(Game::Kv::kSlotTorso).empty());
    // Outside the slots: nothing.
    display.SetPart(8, Tools::kItemPouch);
    display.SetPart(-1, Tools::kItemPouch);

    struct Case {
        std::vector<int32_t> items;
        std::vector<int32_t> shown;
    };
    // Attachments keep the order in which they were first added: 40, 41, 40 shows 40, 41. Neither
    // -1 nor an item without a record empties slot 7, in contrast to the slots below it, so 41,
    // -1, 40 shows both.
    for (const Case& c : {Case{{40, 41, 40}, {40, 41}}, Case{{40, 40}, {40}}, Case{{41, -1, 40}, {41, 40}},
                          Case{{41, 9999}, {41}}}) {
        SCharacterTemplate bare = Outfit(1);
        // Removes the pouch that Outfit adds, so that only the items set in the loop are counted.
        bare.attachments.clear();
        CPlayerDisplay other(*resources_, bare);
        for (int32_t item : c.items) {
            other.SetPart(Game::Kv::kSlotAttachment, item);
        }
        std::vector<int32_t> shown;
        for (const CPlayerDisplay::CPart* part : other.Parts(Game::Kv::kSlotAttachment)) {
            shown.push_back(part->item);
        }
        EXPECT_EQ(shown, c.shown);
    }
    // The construction's list takes the same rule.
    SCharacterTemplate twice = Outfit(0);
    // Pouch, radio, pouch: the repeated pouch is dropped and two parts remain.
    twice.attachments = {Tools::kItemPouch, Tools::kItemRadio, Tools::kItemPouch};
    CPlayerDisplay fromList(*resources_, twice);
    EXPECT_EQ(fromList.Parts(Game::Kv::kSlotAttachment).size(), 2u);
}

TEST_F(PlayerDisplayTest, RoofLookSetTwiceMakesOneSetOfModifiersClearingRestoresTheBase)
{
    const SCharacterTemplate look = Outfit(1);
    CPlayerDisplay display(*resources_, look);
    // A reference, not a copy, because the same address is passed to SetRoofLook both times below.
    const SMtlModifierParameters& roof = resources_->GetRoofParameters();

    // Walks the parts as they are at the time of each call, so it still works after SetPart has
    // replaced one. A fatal assertion inside the check leaves only that check, not the whole test.
    auto eachPart = [&](auto check) {
        for (int32_t slot = 0; slot < Game::Kv::kBodyPartSlotCount; ++slot) {
            for (const CPlayerDisplay::CPart* part : display.Parts(slot)) {
                check(*part, slot);
            }
        }
    };

    display.SetRoofLook(&roof);
    // Filled in slot, part and sub-mesh order. The second list is gathered in the same order, so
    // the two can be compared element by element.
    std::vector<const CMtlMaterialModifier*> first;
    eachPart([&](const CPlayerDisplay::CPart& part, int32_t slot) {
        ASSERT_EQ(part.modifiers.size(), part.baseBindings->Count()) << slot;
        for (uint32_t c = 0; c < part.baseBindings->Count(); ++c) {
            // The bindings hand out plain materials; the cast tells whether a modifier really
            // stands in front of the sub-mesh.
            const auto* modifier = dynamic_cast<const CMtlMaterialModifier*>(part.effectiveBindings->Get(c));
            ASSERT_NE(modifier, nullptr) << slot << " " << c;
            EXPECT_EQ(modifier, part.modifiers[c].get());
            // The modifier wraps the base material and leaves the base bindings alone, which is
            // what makes the way back possible when the look is cleared.
            EXPECT_EQ(modifier->Wrapped(), part.baseBindings->Get(c));
            EXPECT_EQ(modifier->Parameters().flags, roof.flags);
            EXPECT_EQ(modifier->Parameters().depthMode, roof.depthMode);
            first.push_back(modifier);
            // Marked: a rebuild would make fresh modifiers, maybe at the same addresses.
            part.modifiers[c]->stateWord = 0x5EED;
        }
    });
    // Two empty lists would compare equal, so at least one modifier must have been made.
    ASSERT_FALSE(first.empty());

    display.SetRoofLook(&roof);
    std::vector<const CMtlMaterialModifier*> second;
    eachPart([&](const CPlayerDisplay::CPart& part, int32_t) {
        // The mark written in the first pass must still be there, which address comparison alone
        // could not guarantee.
        for (const auto& modifier : part.modifiers) {
            second.push_back(modifier.get());
            EXPECT_EQ(modifier->stateWord, 0x5EEDu);
        }
    });
    EXPECT_EQ(second, first) << "the same parameters again build nothing";

    // A part set under the roof takes the look at once.
    display.SetPart(Game::Kv::kSlotTorso, Tools::kItemTorsoNaked);
    const CPlayerDisplay::CPart* torso = OnlyPart(display, Game::Kv::kSlotTorso);
    ASSERT_NE(torso, nullptr);
    // The naked torso has a single sub-mesh, so exactly one modifier is due, and it wraps the
    // display's skin because there is no clothing on it.
    ASSERT_EQ(torso->modifiers.size(), 1u);
    EXPECT_EQ(torso->effectiveBindings->Get(0), torso->modifiers[0].get());
    EXPECT_EQ(torso->modifiers[0]->Wrapped(), display.SkinMaterial());

    // Null clears the look: the modifiers are dropped and the effective bindings go back to the
    // base ones.
    display.SetRoofLook(nullptr);
    EXPECT_EQ(display.RoofLook(), nullptr);
    eachPart([&](const CPlayerDisplay::CPart& part, int32_t slot) {
        EXPECT_TRUE(part.modifiers.empty()) << slot;
        for (uint32_t c = 0; c < part.baseBindings->Count(); ++c) {
            EXPECT_EQ(part.effectiveBindings->Get(c), part.baseBindings->Get(c)) << slot << " " << c;
        }
    });
}

TEST_F(PlayerDisplayTest, ReleaseDropsTheMaterialsBindingsAndMesh)
{
    const SCharacterTemplate look = Outfit(0);
    CPlayerDisplay display(*resources_, look);
    // Sets the look first so that the part has modifiers to give up as well as materials.
    display.SetRoofLook(&resources_->GetRoofParameters());
    // The display gives out its parts as const, while Release changes the part, hence the cast.
    CPlayerDisplay::CPart* head = const_cast<CPlayerDisplay::CPart*>(OnlyPart(display, Game::Kv::kSlotHead));
    ASSERT_NE(head, nullptr);
    ASSERT_FALSE(head->modifiers.empty());
    // The display still lists the part after this call. Code that walks the slots therefore has to
    // cope with a part whose mesh and bindings are null, as the last call here exercises.
    head->Release();
    EXPECT_EQ(head->mesh, nullptr);
    EXPECT_EQ(head->headSkinMaterial, nullptr);
    EXPECT_EQ(head->baseBindings, nullptr);
    EXPECT_EQ(head->effectiveBindings, nullptr);
    EXPECT_TRUE(head->modifiers.empty());
    EXPECT_TRUE(head->subMeshes.empty());
    // A released part draws nothing and takes a roof look without harm.
    display.SetRoofLook(nullptr);
}

TEST_F(PlayerDisplayTest, RenderItemsGoExtraPassFirstThenThePartsThenTheWeaponsWhoseOverrideComesBack)
{
    // Declared before the display and so destroyed after it; the display is given raw pointers to
    // the kit's nodes.
    CWeaponKit kit(Root());
    ASSERT_NE(kit.weapon, nullptr);
    ASSERT_NE(kit.attachment, nullptr);
    const SCharacterTemplate look = Outfit(0);
    CPlayerDisplay display(*resources_, look);
    display.SetTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 0, 60)), false);
    display.SetWeaponNodes(kit.weapon.get(), kit.attachment.get());
    // Under the roof look the parts' effective bindings are modifiers, so the cases without an
    // override also show that the draws use the effective bindings and not the base ones.
    display.SetRoofLook(&resources_->GetRoofParameters());

    // The tag materials are given its address and append to it when they are begun, so it is
    // declared before them.
    std::vector<SBegin> log;
    // One type id: the list keeps their order of addition when it sorts.
    CTagMaterial extra("extra", 0, 7, &log), override("override", 0, 7, &log);
    CTagMaterial weaponExtra("weapon extra", 0, 7, &log), weaponOverride("weapon override", 0, 7, &log);
    CTagMaterial scopeExtra("scope extra", 0, 7, &log), scopeOverride("scope override", 0, 7, &log);

    // Every part's sub-meshes, slots 0 to 7, with the material or their effective binding.
    auto partDraws = [&](CDspMaterial* material) {
        // Built from the display's present parts at each call. A null material stands for each
        // sub-mesh's own effective binding, the same convention that ModelDraws follows.
        std::vector<SDraw> draws;
        for (int32_t slot = 0; slot < Game::Kv::kBodyPartSlotCount; ++slot) {
            for (const CPlayerDisplay::CPart* part : display.Parts(slot)) {
                for (uint32_t c = 0; c < part->subMeshes.size(); ++c) {
                    draws.push_back({material ? material : part->effectiveBindings->Get(c), part->subMeshes[c].mesh});
                }
            }
        }
        return draws;
    };
    auto append = [](std::vector<SDraw>& to, const std::vector<SDraw>& more) {
        to.insert(to.end(), more.begin(), more.end());
    };

    struct Case {
        bool withOverride;
        bool withExtra;
        // The weapon nodes keep no highlight of their own.
        bool bareWeapons = false;
    };
    // All four combinations of override and extra pass, then both once more with weapon nodes that
    // have no highlight of their own while the body still has one.
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true},
                          Case{true, true, true}}) {
        // Null means that this highlight is absent. The weapon and scope get materials different
        // from the body's, so a draw made with the wrong owner's material cannot pass unnoticed.
        CDspMaterial* o = c.withOverride ? &override : nullptr;
        CDspMaterial* e = c.withExtra ? &extra : nullptr;
        CDspMaterial* wo = c.withOverride && !c.bareWeapons ? &weaponOverride : nullptr;
        CDspMaterial* so = c.withOverride && !c.bareWeapons ? &scopeOverride : nullptr;
        CDspMaterial* we = c.withExtra && !c.bareWeapons ? &weaponExtra : nullptr;
        CDspMaterial* se = c.withExtra && !c.bareWeapons ? &scopeExtra : nullptr;
        // As the character's highlighting sets them.
        display.SetHighlight(o, e);
        // Here the extra-pass material comes first and the override second, the reverse of the
        // display's SetHighlight above.
        kit.weapon->SetHighlightMaterials(we, wo);
        kit.attachment->SetHighlightMaterials(se, so);
        // The models are put into the state they should be in after drawing as well: showing their
        // node's override, or their own materials when it is null.
        kit.weapon->GetModel()->SetOverrideMaterial(wo);
        kit.attachment->GetModel()->SetOverrideMaterial(so);
        // Taken before the display is added to the list, as the record of that state. It serves as
        // the expected second half of the draws and as the reference for the check afterwards.
        const std::vector<SDraw> weaponAfter = CWeaponKit::ModelDraws(*kit.weapon, nullptr);
        const std::vector<SDraw> scopeAfter = CWeaponKit::ModelDraws(*kit.attachment, nullptr);
        ASSERT_EQ(weaponAfter.size(), 2u);
        ASSERT_EQ(scopeAfter.size(), 1u);

        std::vector<SDraw> expected;
        // The extra pass puts the whole figure, weapons included, ahead of the ordinary draws;
        // without an extra material this first half is missing altogether.
        if (c.withExtra) {
            append(expected, partDraws(&extra));
            // A node without an extra-pass material draws its own materials again.
            append(expected, CWeaponKit::ModelDraws(*kit.weapon, we));
            append(expected, CWeaponKit::ModelDraws(*kit.attachment, se));
        }
        // With no override this gives the roof modifiers, since partDraws falls back to the
        // effective bindings.
        append(expected, partDraws(o));
        append(expected, weaponAfter);
        append(expected, scopeAfter);

        // A fresh list for each case, so sequence numbers and entries from the case before cannot
        // mix in.
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.02f);
        ASSERT_TRUE(list.AddNode(display, nullptr));
        EXPECT_EQ(AddedDraws(list), expected) << c.withOverride << c.withExtra << c.bareWeapons;
        // The models show their node's override again (none: their own).
        EXPECT_EQ(CWeaponKit::ModelDraws(*kit.weapon, nullptr), weaponAfter);
        // Adding the figure may switch the models to the extra-pass material for a while. Anything
        // left switched would show up here and in the next frame's draws.
        EXPECT_EQ(CWeaponKit::ModelDraws(*kit.attachment, nullptr), scopeAfter);
        // The flag must agree with the override too: set when the node has one, cleared when it
        // has none.
        EXPECT_EQ((kit.weapon->GetModel()->GetMaterialFlags() & Visual::CResource::kOverrideMaterial) != 0,
                  wo != nullptr);

        // Only this case gives every draw a tag material, so the log accounts for each one. In the
        // others some draws use real materials, which write no tag.
        if (c.withOverride && c.withExtra && !c.bareWeapons) {
            // Drawn on the recording device in that order.
            list.Prepare();
            // Both logs are emptied after Prepare, so that they hold the render pass and nothing
            // from earlier steps.
            log.clear();
            d3d::test::ClearLogs(device_);
            // Direct3D 9 accepts draw calls only between BeginScene and EndScene.
            ASSERT_EQ(device_->BeginScene(), D3D_OK);
            view_->renderMode = 1;
            list.RenderPass(*view_);
            device_->EndScene();
            // With P sub-meshes over all parts, the expected log has 2P + 6 tags: P for the body,
            // two for the rifle and one for the scope, first for the extra pass and then for the
            // override.
            const size_t parts = partDraws(nullptr).size();
            std::vector<std::string> wanted(parts, "extra");
            wanted.insert(wanted.end(), 2, "weapon extra");
            wanted.push_back("scope extra");
            wanted.insert(wanted.end(), parts, "override");
            wanted.insert(wanted.end(), 2, "weapon override");
            wanted.push_back("scope override");
            std::vector<std::string> tags;
            for (const SBegin& begin : log) {
                tags.push_back(begin.tag);
            }
            EXPECT_EQ(tags, wanted);
            // One indexed draw for each tag: no entry is begun without drawing, and none is drawn
            // twice.
            EXPECT_EQ(dsptest::Calls(device_, "DrawIndexedPrimitive(").size(), wanted.size());
        }
    }
}

}  // namespace
