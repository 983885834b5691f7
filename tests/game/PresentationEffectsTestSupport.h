// The dynamics, world markers and vehicles over real effect templates: the
// effect manager on a headless display, headless physics, and a template
// file with a template under every effect id the three name (the dynamics'
// short impact of 0.5 s, the markers' ring of 1 s, the vehicles' smoke of
// 1 s, each file one emitter) and the vehicles' box models and bodies. Ids
// can be left out to make a level that lacks them.
#pragma once

#include "game/Dynamics.h"
#include "game/Vehicle.h"
#include "game/WorldMarker.h"
#include "scene/ScnList.h"
#include "tests/visual/VisInstanceSupport.h"
#include "visual/VisViewContext.h"

#include <algorithm>
#include <set>

namespace gametest {

// Named here because SetUp writes these durations into the effect files, so a test that steps time
// past an effect's end can use the same value.
constexpr float kImpactDuration = 0.5f;
constexpr float kRingDuration = 1.0f;

// A test calls MakeTemplates first, then creates its instances, then calls LoadAssets so that the
// files they ask for get loaded. SetUp leaves templates null, and LoadAssets dereferences it
// unchecked.
class PresentationEffectsTest : public efttest::EffectTest {
protected:
    void SetUp() override
    {
        efttest::EffectTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        physics = PskTestMakeMain();
        ASSERT_TRUE(physics->IsStarted());
        ASSERT_TRUE(CPskMain::SetInstance(physics.get()));
        // The manager reads from the folder the files below are written to, so their names must
        // match those MakeTemplates puts in its records.
        assets = std::make_unique<Visual::CAssetManager>(folder + "/");
        WriteEffect("impact.eff", Effect(kImpactDuration));
        WriteEffect("ring.eff", Effect(kRingDuration));
        WriteEffect("smoke.eff", Effect(1.0f));
        TestWriteDiskFile(folder + "/hull.crf", vistest::BoxModel({-3, 0, -2}, {3, 2, 2}, 1, true));
        TestWriteDiskFile(folder + "/turret.crf", vistest::BoxModel({-1, 2, -1}, {4, 3, 1}, 1, true));
        view_->SetNearFar(0.5f, 500.0f);
        view_->SetPerspective(CMatMatrix43(), 1.5f);
    }
    void TearDown() override
    {
        // Released in reverse order of creation and before the base tears down; left to the
        // destructor, they would outlive the base TearDown. GoogleTest also runs this after a
        // failed SetUp, when some pointers may still be null, which reset accepts.
        templates.reset();
        assets.reset();
        physics.reset();
        efttest::EffectTest::TearDown();
    }

    static SToolEffectFile Effect(float duration)
    {
        SToolEffectFile file;
        file.duration = duration;
        file.entries = {efttest::EmitterEntry("Puff", efttest::Emitter(8, 1, efttest::kLocalSpace))};
        return file;
    }

    // The template manager, without the ids left out.
    void MakeTemplates(const std::set<uint32_t>& leftOut = {})
    {
        using Game::Kv::CDynamics;
        using Game::Kv::CVehicle;
        Tools::STemplateBlock effects{Visual::kTemplateEffect, {}};
        // The first file given for an id wins. An id used by both the dynamics and the markers
        // keeps impact.eff, because the dynamics are added first. Id 0 counts as no effect.
        auto add = [&](uint32_t id, const char* file) {
            if (id == 0 || leftOut.count(id) != 0)
                return;
            for (const Tools::STemplateRecord& r : effects.records)
                if (r.id == id)
                    return;
            effects.records.push_back(vistest::Record(id, "effect", {{"default", 0, {file}}}));
        };
        for (const CDynamics::SKind& kind : CDynamics::kKinds)
            add(kind.templateId, "impact.eff");
        for (uint32_t id : Game::Kv::CWorldMarker::kTemplateIds)
            add(id, "ring.eff");
        for (const CVehicle::STypeTemplates& type : CVehicle::kTypes)
            for (uint32_t id : type.stateEffects)
                add(id, "smoke.eff");
        Tools::STemplateBlock models{Visual::kTemplateResource, {}};
        Tools::STemplateBlock bodies{Visual::kTemplatePhysic, {}};
        auto body = [&](uint32_t model, uint32_t shadow, uint32_t physic, const char* file, float top) {
            // When model and shadow share an id, the second pass finds the record the first one
            // added, so the id is stored once.
            for (uint32_t id : {model, shadow})
                if (leftOut.count(id) == 0 &&
                    std::none_of(models.records.begin(), models.records.end(),
                                 [id](const Tools::STemplateRecord& r) { return r.id == id; }))
                    models.records.push_back(vistest::Record(id, "model", {{"default", 0, {file}}}));
            // Checked only after the models are added, so leaving out a physics id still keeps the
            // vehicle's models.
            if (leftOut.count(physic) != 0)
                return;
            Tools::STemplateRecord record = vistest::Record(physic, "body", {});
            Tools::STemplateShapeRecord box;
            // The box stands on y = 0: for the hull, top 2 gives centre 1 and half height 1, so it
            // spans 0 to 2 like hull.crf.
            box.position[1] = top * 0.5f;
            box.size[0] = 3.0f;
            box.size[1] = top * 0.5f;
            box.size[2] = 2.0f;
            record.shapes = {box};
            bodies.records.push_back(record);
        };
        for (const CVehicle::STypeTemplates& type : CVehicle::kTypes)
            body(type.model, type.shadowModel, type.physics, "hull.crf", 2.0f);
        body(Game::Kv::CVehicleTank::kTurretModel, Game::Kv::CVehicleTank::kTurretShadowModel,
             Game::Kv::CVehicleTank::kTurretPhysics, "turret.crf", 3.0f);
        // The blocks are written to bytes and read back, so tests go through the real template
        // reader.
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::STemplateFile{1, {effects, models, bodies}});
        templates = std::make_unique<Visual::CTemplateManager>(false);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        ASSERT_TRUE(templates->ReadTemplateFile(stream, progress));
    }

    // The assets the instances made so far ask for.
    void LoadAssets()
    {
        CBaseProgress progress;
        // Requests must reach the asset manager before LoadRequested, which has nothing to load
        // otherwise. The second call lets the templates take up what was loaded.
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
    }

    // The items a pass's list takes from the item.
    uint32_t ListedItems(Game::CWorldViewItem& item, bool reflection)
    {
        // A new list on each call, so the count covers this item and pass alone; 0 means the item
        // added nothing.
        CScnList list(16, nullptr, nullptr, 0);
        list.Begin(*view_, 0.0f, 0.0f);
        const Visual::SViewContext context(CDspContext(), reflection);
        item.AddToScene(CDspViewCamera(), list, 0, context);
        return list.ItemCount();
    }

    static CMatMatrix43 At(float x, float y, float z) { return CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z)); }

    PskTestMainPtr physics;
    std::unique_ptr<Visual::CAssetManager> assets;
    std::unique_ptr<Visual::CTemplateManager> templates;
};

}  // namespace gametest
