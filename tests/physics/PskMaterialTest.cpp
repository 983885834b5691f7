// Physics materials: the map by name, reference counts, the setters and what
// reaches the engine material, the ray kinds' material test, and materials
// across a scene reset.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterialNX.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

NxMaterial& Engine(CPskMaterial* material)
{
    // The engine material is dereferenced unchecked, so call this on a material that has one;
    // where that is in doubt, test the pointer first.
    return *static_cast<CPskMaterialNX*>(material)->GetEngineMaterial();
}

uint16_t IndexOf(CPskMaterial* material)
{
    return static_cast<CPskMaterialNX*>(material)->GetEngineIndex();
}

}  // namespace

TEST(PskMaterial, NamesIgnoreLetterCaseAndCountReferences)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* first = main->CreateMaterial("Concrete");
    // Names are stored in lower case, so this finds the first material and adds a reference
    // instead of making a second. Each CreateMaterial call needs its own Release.
    CPskMaterial* second = main->CreateMaterial("CONCRETE");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetName(), "concrete");
    EXPECT_EQ(first->GetReferenceCount(), 2);
    // Finding takes no reference.
    EXPECT_EQ(main->FindMaterial("concrete"), first);
    EXPECT_EQ(main->FindMaterialByIndex(IndexOf(first)), first);
    EXPECT_EQ(first->GetReferenceCount(), 2);
    EXPECT_EQ(main->FindMaterial("wood"), nullptr);
    EXPECT_EQ(main->FindMaterialByIndex(999), nullptr);

    // New materials start from the engine's default description.
    const NxMaterial& engine = Engine(first);
    EXPECT_EQ(engine.getRestitution(), 0.0f);
    EXPECT_EQ(engine.getStaticFriction(), 0.0f);
    EXPECT_EQ(engine.getDirOfAnisotropy(), NxVec3(1, 0, 0));
    EXPECT_EQ(engine.getFlags(), 0u);
    // The engine material points back at its wrapper, so code that gets an NxMaterial can reach
    // the game's values.
    EXPECT_EQ(engine.userData, first);
}

TEST(PskMaterial, ReleasedInUseStaysUntilTheLastReference)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* material = main->CreateMaterial("grenade");
    main->CreateMaterial("grenade");
    // Read now, because the wrapper is gone after its last Release while the index is still needed
    // to ask the scene.
    const uint16_t index = IndexOf(material);
    NxScene& scene = *main->GetScene();

    // Release returns the references left: one holder remains, so both the name and the engine
    // material stay.
    EXPECT_EQ(material->Release(), 1);
    EXPECT_EQ(main->FindMaterial("grenade"), material);
    EXPECT_NE(scene.getMaterialFromIndex(index), nullptr);

    EXPECT_EQ(material->Release(), 0);
    EXPECT_EQ(main->FindMaterial("grenade"), nullptr);
    EXPECT_EQ(scene.getMaterialFromIndex(index), nullptr);
}

TEST(PskMaterial, SettersStoreAndApply)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* material = main->CreateMaterial("grenade");
    // With one argument the value goes to both directions; with two, as below, the second
    // direction gets its own.
    material->SetStaticFriction(0.5f);
    EXPECT_EQ(material->staticFriction, 0.5f);
    EXPECT_EQ(material->staticFriction2, 0.5f);
    material->SetStaticFriction(0.3f, 0.7f);
    EXPECT_EQ(material->staticFriction2, 0.7f);
    material->SetDynamicFriction(0.1f);
    EXPECT_EQ(material->dynamicFriction2, 0.1f);
    material->SetRestitution(0.2f);

    // A reference to the live engine material, so the later checks see what has arrived without
    // fetching it again.
    const NxMaterial& engine = Engine(material);
    EXPECT_EQ(engine.getStaticFriction(), 0.3f);
    EXPECT_EQ(engine.getDynamicFriction(), 0.1f);
    EXPECT_EQ(engine.getRestitution(), 0.2f);
    EXPECT_EQ(engine.getFlags(), 2u);
    // A zero direction is handed over as it is and does not make it anisotropic.
    EXPECT_EQ(engine.getDirOfAnisotropy(), NxVec3(0, 0, 0));

    // The anisotropy and the friction switch wait for the next apply.
    material->SetAnisotropy(CMatVector3(0, 0, 1));
    material->frictionDisabled = true;
    EXPECT_EQ(engine.getFlags(), 2u);
    EXPECT_EQ(engine.getDirOfAnisotropy(), NxVec3(0, 0, 0));
    material->Apply();
    // The flag value 2 from before stays in place and the two new bits are added to it.
    EXPECT_EQ(engine.getFlags(), 2u | NX_MF_DISABLE_FRICTION | NX_MF_ANISOTROPIC);
    EXPECT_EQ(engine.getDirOfAnisotropy(), NxVec3(0, 0, 1));
    material->Release();
}

// The material test of RaycastAll as the game's ray kinds use it: value =
// mask, expected false; a kind skips a surface whose flags hold its whole
// (non-empty) mask.
TEST(PskMaterial, RayKindsPassThroughByFlags)
{
    struct SCase {
        uint32_t flags;
        uint32_t mask;
        bool stops;
    };
    // A surface is passed when mask is nonzero and (flags & mask) == mask. Flags 0x08 under mask
    // 0x0A give 0x08, not the whole mask, so the ray stops; 0x3F under 0x01 gives 0x01 and it
    // passes.
    const SCase cases[] = {
        {0x0A, 0x0A, false}, {0x0A, 0x02, false}, {0x0A, 0x08, false},
        {0x0A, 0x04, true},  {0x0A, 0x00, true},  {0x08, 0x0A, true},
        {0x00, 0x08, true},  {0x3F, 0x01, false},
    };
    for (const SCase& c : cases) {
        PskTestMainPtr main = PskTestMakeMain();
        CPskMaterial* surface = main->CreateMaterial("surface");
        surface->flags = c.flags;
        surface->id = 9;
        CPskActorLayout* layout = main->CreateActorLayout("slab", true, false, PSK_GROUP_CODE_DEFAULT);
        layout->AddBox(surface, CMatVector3(10, 1, 10), CMatMatrix43::Identity);
        ASSERT_NE(main->CreateActor(layout, CMatMatrix43::Identity), nullptr);
        // A surface counts as hit when ((flags & mask) == value) equals the expected argument. An
        // empty mask makes the comparison true for every surface, so expected is true for that
        // row; with false, nothing would stop the ray.
        const CPskRaycastHit hit = main->RaycastAll(CMatVector3(0, 10, 0), CMatVector3(0, -1, 0), 1, 100.0f, false,
                                                    c.mask, c.mask, c.mask == 0, nullptr);
        EXPECT_EQ(hit.hit, c.stops) << "flags " << c.flags << " mask " << c.mask;
        if (hit.hit) {
            EXPECT_EQ(hit.materialId, 9u);
        }
        layout->Release();
        surface->Release();
    }
}

TEST(PskMaterial, SceneResetKeepsMaterialsAndTheirIndices)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* a = main->CreateMaterial("a");
    CPskMaterial* b = main->CreateMaterial("b");
    CPskMaterial* c = main->CreateMaterial("c");
    a->SetRestitution(0.5f);
    b->SetDynamicFriction(0.25f);
    c->SetAnisotropy(CMatVector3(0, 1, 0));
    c->Apply();
    a->id = 11;
    // Taken before the reset, which makes a new scene; each material has to come back there under
    // the same index and with the wrapper's stored values.
    const uint16_t indices[3] = {IndexOf(a), IndexOf(b), IndexOf(c)};

    main->ResetScene();
    ASSERT_NE(main->GetScene(), nullptr);
    EXPECT_EQ(IndexOf(a), indices[0]);
    EXPECT_EQ(IndexOf(b), indices[1]);
    EXPECT_EQ(IndexOf(c), indices[2]);
    EXPECT_EQ(Engine(a).getRestitution(), 0.5f);
    EXPECT_EQ(Engine(b).getDynamicFriction(), 0.25f);
    EXPECT_EQ(Engine(c).getFlags() & NX_MF_ANISOTROPIC, NxU32(NX_MF_ANISOTROPIC));
    EXPECT_EQ(Engine(a).userData, a);
    EXPECT_EQ(main->GetScene()->getMaterialFromIndex(indices[0]), &Engine(a));
    EXPECT_EQ(main->FindMaterialByIndex(indices[0]), a);
    EXPECT_EQ(a->id, 11u);
    EXPECT_EQ(a->GetReferenceCount(), 1);

    // A released material leaves a gap that the next reset closes.
    b->Release();
    // Without b the remaining materials are numbered anew without a hole: c moves from its old
    // index to b's. An index kept outside the wrapper is therefore stale after such a reset.
    main->ResetScene();
    EXPECT_EQ(IndexOf(a), indices[0]);
    EXPECT_EQ(IndexOf(c), indices[1]);
    a->Release();
    c->Release();
}

TEST(PskMaterial, ValuesTheEngineWouldRefuseSurviveAReset)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* odd = main->CreateMaterial("odd");
    odd->SetAnisotropy(CMatVector3(0, 0, 3));
    odd->SetRestitution(1.5f);
    odd->SetStaticFriction(-0.5f);
    odd->id = 4;
    main->ResetScene();
    // Checked as a raw pointer first, since Engine() below dereferences it.
    ASSERT_NE(static_cast<CPskMaterialNX*>(odd)->GetEngineMaterial(), nullptr);
    // The reset brings each value into the engine's range: length 3 becomes 1, restitution 1.5
    // becomes 1, friction -0.5 becomes 0. The wrapper's own fields are not touched.
    EXPECT_EQ(Engine(odd).getDirOfAnisotropy(), NxVec3(0, 0, 1));
    EXPECT_EQ(Engine(odd).getRestitution(), 1.0f);
    EXPECT_EQ(Engine(odd).getStaticFriction(), 0.0f);
    // The game's own values stay as they were set.
    EXPECT_EQ(odd->restitution, 1.5f);
    EXPECT_EQ(odd->id, 4u);
    odd->Release();
}

TEST(PskMaterial, ResetCutsLeftoverActorsFromTheOldScene)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* layout = main->CreateActorLayout("ball", false, false, PSK_GROUP_CODE_DEFAULT);
    layout->AddSphere(nullptr, 1.0f, CMatMatrix43::Identity);
    layout->SetMass(1.0f);
    CPskActor* ball = main->CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0, 50, 0)));
    ASSERT_NE(ball, nullptr);
    main->ResetScene();
    EXPECT_EQ(main->GetScene()->getNbActors(), 0u);
    // The wrapper still answers and can be released.
    ball->SetPosition(CMatVector3(1, 2, 3));
    EXPECT_EQ(ball->position.x, 1.0f);
    // With no engine body behind it the wrapper reports zero velocity, while SetPosition still
    // updates its own copy.
    EXPECT_EQ(ball->GetLinearVelocity().y, 0.0f);
    // The step has to pass over the table entry whose engine actor is gone.
    main->Update(0.1f);
    ball->Release();
    EXPECT_EQ(main->GetActorTable()[0], nullptr);

    // The layout makes actors in the new scene.
    CPskActor* again = main->CreateActor(layout, CMatMatrix43::Identity);
    // The layout was built before the reset and still works with no shape added again.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(main->GetScene()->getNbActors(), 1u);
    layout->Release();
}
