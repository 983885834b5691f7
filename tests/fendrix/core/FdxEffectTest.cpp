// Effects made from templates: their elements and the host's notices, the
// play states (looping, ending, fading out), sort values, bounds, external
// parameters, and the saved state with its round trip.
#include "fendrix/core/FdxEffect.h"

#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/core/FdxPointLightElement.h"
#include "tests/fendrix/core/FdxWatchedEmitter.h"
#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using ENotice = CFdxRecordingEffectResponder::EKind;

struct SRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
    void operator()(FdxEffectTemplate* effectTemplate) const { effectTemplate->Release(); }
    void operator()(FdxEffect* effect) const { effect->Release(); }
};
using ManagerPtr = std::unique_ptr<CFdxManager, SRelease>;
using TemplatePtr = std::unique_ptr<CFdxEffectTemplate, SRelease>;
using EffectPtr = std::unique_ptr<CFdxEffect, SRelease>;

// One element of a file: where it is, its flags (0x2: lit, so that it
// takes the effect's external parameters) and duration. Emitters are always
// sorted; an element without 0x8 is a point light, which never is.
struct SElement {
    CMatVector3 position;
    uint32_t flags = 0x19;
    float duration = 100.0f;
};

SToolEffectEntry Entry(const SElement& element)
{
    SToolElementCommon common;
    common.position = element.position;
    common.flags = element.flags;
    common.startTime = 0.0f;
    SToolEffectEntry entry;
    entry.name = "Part";
    if (element.flags & 0x8) {
        entry.tag = kToolEffectTagEmitter;
        entry.record = FdxStillEmitterRecord(common, element.duration, (element.flags & 0x2) != 0);
    } else {
        entry.tag = kToolEffectTagPointLight;
        SToolPointLightRecord light;
        light.common = common;
        light.duration = element.duration;
        entry.record = ToolMakePointLightRecord(light);
    }
    return entry;
}

class FdxEffectTest : public ::testing::Test {
protected:
    FdxEffectTest() : manager(new CFdxManager(host, 0x1, 1.0f)) {}

    TemplatePtr MakeTemplate(const std::vector<SElement>& elements, float duration = 2.0f, uint32_t effectFlags = 0)
    {
        SToolEffectFile file;
        file.duration = duration;
        file.effectFlags = effectFlags;
        for (const SElement& element : elements)
            file.entries.push_back(Entry(element));
        return Load(file);
    }

    TemplatePtr Load(const SToolEffectFile& file)
    {
        templateResponder.files["fx.fxb"] = ToolMakeEffectFile(file);
        return TemplatePtr(new CFdxEffectTemplate(manager.get(), "fx.fxb", &templateResponder, kinds));
    }

    static EffectPtr MakeEffect(CFdxEffectTemplate& effectTemplate, FdxEffectResponder* responder = nullptr)
    {
        return EffectPtr(static_cast<CFdxEffect*>(effectTemplate.CreateEffect(responder)));
    }

    static CFdxWatchedEmitterElement& Element(CFdxEffect& effect, size_t i)
    {
        return dynamic_cast<CFdxWatchedEmitterElement&>(*effect.GetElements()[i]);
    }

    static std::vector<uint8_t> Save(CFdxEffect& effect)
    {
        uint32_t size = 0;
        effect.SaveState(nullptr, 0, &size);
        std::vector<uint8_t> bytes(size);
        EXPECT_TRUE(effect.SaveState(bytes.data(), size, &size));
        return bytes;
    }

    CFdxRecordingHost host;
    ManagerPtr manager;
    CFdxRecordingTemplateResponder templateResponder;
    const std::vector<SFdxElementKind> kinds = FdxKindsWithWatchedEmitter();
};

TEST_F(FdxEffectTest, MakesOneElementPerTemplateAndAnnouncesEachWithItsCookie)
{
    // An emitter, a sound and a point light.
    SToolEffectFile file;
    file.entries.push_back(Entry(SElement{}));
    SToolEffectEntry sound;
    sound.name = "Sound";
    sound.tag = kToolEffectTagSound;
    sound.record = ToolMakeSoundRecord(SToolSoundRecord{});
    file.entries.push_back(sound);
    SToolEffectEntry light;
    light.name = "Light";
    light.tag = kToolEffectTagPointLight;
    light.record = ToolMakePointLightRecord(SToolPointLightRecord{});
    file.entries.push_back(light);
    TemplatePtr effectTemplate = Load(file);
    ASSERT_EQ(3u, effectTemplate->GetElementCount());

    CFdxRecordingEffectResponder responder;
    EffectPtr effect = MakeEffect(*effectTemplate, &responder);
    EXPECT_EQ(3u, effect->GetElementCount());
    ASSERT_EQ(3u, effect->GetElements().size());
    ASSERT_EQ(3u, responder.notices.size());
    const ENotice kinds[] = {ENotice::Emitter, ENotice::Sound, ENotice::Light};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(kinds[i], responder.notices[i].kind);
        EXPECT_EQ(100 + int32_t(i), responder.notices[i].cookie);
    }
    EXPECT_FALSE(effect->IsPlaying(true)) << "a new effect is stopped";
    EXPECT_FALSE(effect->HasExternalParameters());

    // Without a responder the elements are made all the same.
    EffectPtr quiet = MakeEffect(*effectTemplate);
    EXPECT_EQ(3u, quiet->GetElements().size());
    EXPECT_EQ(3u, responder.notices.size());
}

TEST_F(FdxEffectTest, AnEffectWithoutLoopEndsAfterItsDuration)
{
    TemplatePtr effectTemplate = MakeTemplate({SElement{}, SElement{}}, 2.0f);
    EffectPtr effect = MakeEffect(*effectTemplate);
    effect->Start(false);
    EXPECT_TRUE(effect->IsPlaying(false));
    EXPECT_EQ(1u, Element(*effect, 0).starts);
    const bool playingAfter[] = {true, true, true, false, false};
    for (bool playing : playingAfter) {
        effect->Update(0.5f);
        EXPECT_EQ(playing, effect->IsPlaying(true));
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(1u, Element(*effect, i).stops) << "Stop once, at the end of the pass";
        EXPECT_FALSE(Element(*effect, i).IsActive());
        EXPECT_EQ(3u, Element(*effect, i).updates.size()) << "no updates after the end";
    }
    EXPECT_EQ(0.0f, effect->GetTime());
}

TEST_F(FdxEffectTest, ALoopingEffectWrapsItsTimeByTheTotalTime)
{
    TemplatePtr effectTemplate = MakeTemplate({SElement{}}, 2.0f);
    EffectPtr effect = MakeEffect(*effectTemplate);
    effect->Start(true);
    EXPECT_FLOAT_EQ(1e-5f, effect->GetTime());
    EXPECT_FLOAT_EQ(2e-5f, effect->GetTotalTime()) << "duration x 1e-5";
    const float times[] = {0.50001f, 1.00001f, 1.50001f};
    for (float expected : times) {
        effect->Update(0.5f);
        EXPECT_NEAR(expected, effect->GetTime(), 1e-6f);
    }
    effect->Update(0.5f);
    EXPECT_NEAR(2e-5f, effect->GetTime(), 1e-6f) << "fmod of the total time, not time - duration";
    EXPECT_TRUE(effect->IsPlaying(false));
    EXPECT_EQ(0u, Element(*effect, 0).stops);
    EXPECT_TRUE(Element(*effect, 0).IsActive());
}

TEST_F(FdxEffectTest, StopWithAFadeTimeFadesOutThenStops)
{
    TemplatePtr effectTemplate = MakeTemplate({SElement{}}, 10.0f);
    EffectPtr effect = MakeEffect(*effectTemplate);
    CFdxWatchedEmitterElement& element = Element(*effect, 0);
    effect->Start(true);
    effect->Update(0.25f);
    EXPECT_EQ(0.0f, element.updates.back().fade) << "0 while no fade-out runs";

    effect->Stop(0.5f);
    EXPECT_EQ(1u, element.stops);
    EXPECT_FALSE(effect->IsPlaying(false));
    EXPECT_TRUE(effect->IsPlaying(true));
    effect->Update(0.125f);
    EXPECT_FLOAT_EQ(0.75f, element.updates.back().fade);
    effect->Update(0.125f);
    EXPECT_FLOAT_EQ(0.5f, element.updates.back().fade);
    EXPECT_TRUE(effect->IsPlaying(true));
    const size_t updates = element.updates.size();
    // Exactly to 0: stopped.
    effect->Update(0.25f);
    EXPECT_FALSE(effect->IsPlaying(true));
    EXPECT_EQ(updates, element.updates.size());
    EXPECT_FALSE(element.IsActive());
    EXPECT_EQ(1u, element.stops);
}

TEST_F(FdxEffectTest, StopWithoutAPositiveFadeTimeStopsAtOnce)
{
    TemplatePtr effectTemplate = MakeTemplate({SElement{}}, 10.0f);
    for (float fadeTime : {0.0f, -1.0f, NAN}) {
        SCOPED_TRACE(fadeTime);
        EffectPtr effect = MakeEffect(*effectTemplate);
        effect->Start(false);
        effect->Update(0.5f);
        effect->Stop(fadeTime);
        EXPECT_FALSE(effect->IsPlaying(true));
        EXPECT_EQ(0.0f, effect->GetTime());
        EXPECT_EQ(0.0f, effect->GetTotalTime());
        EXPECT_EQ(1u, Element(*effect, 0).stops);
        effect->Update(0.5f);
        EXPECT_FALSE(Element(*effect, 0).IsActive());
    }
}

TEST_F(FdxEffectTest, AFileDurationOfZeroKeepsTheTimeAtZeroWhenLooping)
{
    TemplatePtr effectTemplate = MakeTemplate({SElement{}}, 0.0f);
    EffectPtr effect = MakeEffect(*effectTemplate);
    effect->Start(true);
    for (int i = 0; i < 3; ++i) {
        effect->Update(0.5f);
        EXPECT_EQ(0.0f, effect->GetTime());
        EXPECT_TRUE(effect->IsPlaying(false));
    }
}

TEST_F(FdxEffectTest, SortedElementsTakeConsecutiveSortValuesFromTheNearest)
{
    constexpr uint32_t kSorted = 0x19;
    struct SCase {
        const char* rule;
        uint32_t effectFlags;
        std::vector<SElement> elements;
        std::vector<float> sortValues;
        float effectSortValue;
    };
    const SCase cases[] = {
        {"sorted group at 10, 5, 7",
         FdxEffectSortElements,
         {{CMatVector3(10, 0, 0), kSorted}, {CMatVector3(0, 5, 0), kSorted}, {CMatVector3(0, 0, 7), kSorted}},
         {5.0f, 4.999f, 4.998f},
         5.0f},
        {"without the effect flag the distances stay",
         0,
         {{CMatVector3(10, 0, 0), kSorted}, {CMatVector3(0, 5, 0), kSorted}, {CMatVector3(0, 0, 7), kSorted}},
         {10.0f, 5.0f, 7.0f},
         5.0f},
        {"an unsorted element keeps its distance",
         FdxEffectSortElements,
         {{CMatVector3(10, 0, 0), kSorted}, {CMatVector3(0, 3, 0), 0x11}, {CMatVector3(0, 0, 7), kSorted}},
         {7.0f, 3.0f, 6.999f},
         3.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rule);
        TemplatePtr effectTemplate = MakeTemplate(c.elements, 2.0f, c.effectFlags);
        EffectPtr effect = MakeEffect(*effectTemplate);
        EXPECT_EQ(0.0f, effect->GetSortValue()) << "0 before the first update";
        effect->Start(true);
        effect->Update(0.1f);
        for (size_t i = 0; i < c.sortValues.size(); ++i)
            EXPECT_FLOAT_EQ(c.sortValues[i], effect->GetElements()[i]->GetSortValue()) << i;
        EXPECT_FLOAT_EQ(c.effectSortValue, effect->GetSortValue());
    }
}

TEST_F(FdxEffectTest, TheBoundingBoxCoversEveryElementAndMovesWithTheEffect)
{
    TemplatePtr effectTemplate = MakeTemplate({{CMatVector3(10, 0, 0)}, {CMatVector3(0, 5, -2)}});
    EffectPtr effect = MakeEffect(*effectTemplate);
    const CMatBox& box = effect->GetBoundingBox();
    EXPECT_FLOAT_EQ(-0.5f, box.minimum.x);
    EXPECT_FLOAT_EQ(10.5f, box.maximum.x);
    EXPECT_FLOAT_EQ(-0.5f, box.minimum.y);
    EXPECT_FLOAT_EQ(5.5f, box.maximum.y);
    EXPECT_FLOAT_EQ(-2.5f, box.minimum.z);
    EXPECT_FLOAT_EQ(0.5f, box.maximum.z);

    effect->SetPosition(CMatVector3(100, 0, 0));
    EXPECT_FLOAT_EQ(99.5f, effect->GetBoundingBox().minimum.x);
    EXPECT_FLOAT_EQ(100.0f, effect->GetElements()[1]->GetPosition().x);
    // A quarter turn about z: x goes to y.
    const CMatMatrix33 turn(CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0), CMatVector3(0, 0, 1));
    effect->SetRotation(turn);
    EXPECT_FLOAT_EQ(100.0f, effect->GetElements()[0]->GetPosition().x);
    EXPECT_FLOAT_EQ(10.0f, effect->GetElements()[0]->GetPosition().y);
    EXPECT_FLOAT_EQ(10.5f, effect->GetBoundingBox().maximum.y);

    // No elements: a tiny box at the position.
    TemplatePtr empty = MakeTemplate({});
    EffectPtr lone = MakeEffect(*empty);
    lone->SetPosition(CMatVector3(1, 2, 3));
    EXPECT_EQ(1.0f, lone->GetBoundingBox().minimum.x);
    EXPECT_FLOAT_EQ(1.00001f, lone->GetBoundingBox().maximum.x);
}

TEST_F(FdxEffectTest, TheRecordsAHostReadsInPlaceFollowEveryChange)
{
    // An emitter and a point light; the host keeps the records' addresses
    // from the start and reads them after each step.
    TemplatePtr effectTemplate = MakeTemplate({{CMatVector3(10, 0, 0)}, {CMatVector3(0, 5, -2), 0x1}}, 2.0f);
    EffectPtr effect = MakeEffect(*effectTemplate);
    const SFdxEffectState& state = effect->GetState();
    const FdxEffectElement& emitter = *effect->GetElements()[0];
    const auto& light = dynamic_cast<const CFdxPointLightElement&>(*effect->GetElements()[1]);
    const SFdxElementState& emitterState = emitter.GetState();
    const SFdxElementState& lightState = light.GetState();
    const SFdxLightState& lightValues = light.GetLightState();

    const auto expectRecordsAgree = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(&state, &effect->GetState());
        EXPECT_EQ(effect->IsPlaying(true), (state.flags & FdxEffectPlaying) != 0);
        EXPECT_EQ(effect->GetPosition().x, state.position.x);
        EXPECT_EQ(effect->GetPosition().z, state.position.z);
        EXPECT_EQ(effect->GetRotation().row0.y, state.rotation.row0.y);
        for (const FdxEffectElement* element : {&emitter, static_cast<const FdxEffectElement*>(&light)}) {
            const SFdxElementState& record = element == &emitter ? emitterState : lightState;
            EXPECT_EQ(&record, &element->GetState());
            EXPECT_EQ(element->IsActive(), record.active);
            EXPECT_EQ(element->GetSortValue(), record.sortValue);
            EXPECT_EQ(element->GetPosition().x, record.transform.row3.x);
            EXPECT_EQ(element->GetPosition().y, record.transform.row3.y);
            EXPECT_EQ(element->GetBoundingBox().minimum.x, record.worldBox.minimum.x);
            EXPECT_EQ(element->GetBoundingBox().maximum.z, record.worldBox.maximum.z);
        }
        EXPECT_EQ(&lightValues, &light.GetLightState());
        EXPECT_EQ(light.GetColor().r, lightValues.color.r);
        EXPECT_EQ(light.GetColor().b, lightValues.color.b);
        EXPECT_EQ(light.GetRange(), lightValues.range);
    };

    expectRecordsAgree("made");
    EXPECT_EQ(0u, state.flags & FdxEffectPlaying);
    EXPECT_FALSE(emitterState.active);
    EXPECT_EQ(0.0f, lightValues.range) << "no light before the first update";

    effect->Start(false);
    expectRecordsAgree("started");
    effect->Update(0.5f);
    expectRecordsAgree("updated");
    EXPECT_TRUE(emitterState.active);
    EXPECT_TRUE(lightState.active);
    EXPECT_FLOAT_EQ(5.0f, lightValues.range);
    EXPECT_FLOAT_EQ(0.8f, lightValues.color.r);
    EXPECT_GT(emitterState.sortValue, 0.0f) << "a distance to the camera";

    // A move and a quarter turn about z reach the effect's and the
    // elements' records without an update.
    effect->SetPosition(CMatVector3(100, 0, 0));
    expectRecordsAgree("moved");
    EXPECT_EQ(110.0f, emitterState.transform.row3.x);
    const CMatMatrix33 turn(CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0), CMatVector3(0, 0, 1));
    effect->SetRotation(turn);
    expectRecordsAgree("turned");
    EXPECT_EQ(1.0f, state.rotation.row0.y);
    EXPECT_EQ(10.0f, emitterState.transform.row3.y);

    // Fading out still plays; the end of the fade stops, and the elements
    // go inactive.
    effect->Stop(0.5f);
    expectRecordsAgree("fading");
    EXPECT_NE(0u, state.flags & FdxEffectPlaying);
    effect->Update(0.5f);
    expectRecordsAgree("stopped");
    EXPECT_EQ(0u, state.flags & FdxEffectPlaying);
    EXPECT_FALSE(emitterState.active);
    EXPECT_FALSE(lightState.active);

    // A saved playing state loads into the same records.
    EffectPtr source = MakeEffect(*effectTemplate);
    source->SetPosition(CMatVector3(-3, 4, 0));
    source->Start(true);
    source->Update(0.25f);
    const std::vector<uint8_t> saved = Save(*source);
    effect->LoadState(saved.data(), uint32_t(saved.size()));
    expectRecordsAgree("loaded");
    EXPECT_NE(0u, state.flags & FdxEffectPlaying);
    EXPECT_EQ(-3.0f, state.position.x);
    EXPECT_EQ(7.0f, emitterState.transform.row3.x);
}

TEST_F(FdxEffectTest, ExternalParametersAreKeptForTheRenderConstants)
{
    TemplatePtr effectTemplate = MakeTemplate({{CMatVector3(), 0x19}, {CMatVector3(), 0x19 | 0x2}});
    EffectPtr effect = MakeEffect(*effectTemplate);
    EXPECT_TRUE(effect->HasExternalParameters()) << "one element uses them";
    EXPECT_EQ(3u, effect->GetExternalPointCount());

    CMatVector4 points[6];
    effect->FillExternalPointConstants(points);
    EXPECT_EQ(1.0f, points[0].w) << "inverse squared radius 1 at first";

    effect->SetExternalVector(CMatVector3(1, 2, 3));
    effect->SetExternalPair(CMatVector3(1, 0, -1), CMatVector3(4, 5, 6));
    effect->SetExternalPoint(1, CMatVector3(0.5f, 1, 0), CMatVector3(7, 8, 9), 2.0f);
    effect->SetExternalPoint(3, CMatVector3(9, 9, 9), CMatVector3(9, 9, 9), 9.0f);  // ignored
    CMatVector4 parameters[3];
    effect->FillExternalParameterConstants(parameters);
    EXPECT_EQ(3.0f, parameters[0].z);
    EXPECT_EQ(2.0f, parameters[1].x) << "first x 2";
    EXPECT_EQ(-2.0f, parameters[1].z);
    EXPECT_EQ(5.0f, parameters[2].y) << "identity camera";
    effect->FillExternalPointConstants(points);
    EXPECT_EQ(7.0f, points[2].x);
    EXPECT_EQ(0.25f, points[2].w);
    EXPECT_EQ(2.0f, points[3].y);
    EXPECT_EQ(1.0f, points[3].w);
    EXPECT_EQ(0.0f, points[4].x) << "index 3 changed nothing";
    EXPECT_EQ(1.0f, points[4].w);

    // Turned into camera space by the manager's camera: a quarter turn and
    // a shift.
    const CMatMatrix33 turn(CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0), CMatVector3(0, 0, 1));
    manager->SetCamera(CMatVector3(0, 0, 10), turn, CMatMatrix44::Identity);
    effect->FillExternalParameterConstants(parameters);
    EXPECT_FLOAT_EQ(-5.0f, parameters[2].x);
    EXPECT_FLOAT_EQ(4.0f, parameters[2].y);
    EXPECT_FLOAT_EQ(6.0f, parameters[2].z) << "a direction: no shift";
    effect->FillExternalPointConstants(points);
    EXPECT_FLOAT_EQ(-8.0f, points[2].x);
    EXPECT_FLOAT_EQ(7.0f, points[2].y);
    EXPECT_FLOAT_EQ(19.0f, points[2].z);
}

TEST_F(FdxEffectTest, AnEmptyEffectSaves74Bytes)
{
    TemplatePtr effectTemplate = MakeTemplate({});
    EffectPtr effect = MakeEffect(*effectTemplate);
    uint32_t size = 0;
    uint8_t buffer[80];
    std::fill(std::begin(buffer), std::end(buffer), uint8_t(0xAB));
    EXPECT_FALSE(effect->SaveState(buffer, 0, &size));
    EXPECT_EQ(74u, size);
    EXPECT_FALSE(effect->SaveState(buffer, 73, &size));
    EXPECT_EQ(0xAB, buffer[0]) << "a buffer too small is left untouched";
    EXPECT_TRUE(effect->SaveState(buffer, sizeof buffer, &size));
    EXPECT_EQ(74u, size);
    EXPECT_EQ(1, buffer[0]) << "version 1";
    EXPECT_EQ(0, buffer[1]);
    EXPECT_EQ(0xAB, buffer[74]);

    // Into another empty effect, and back out unchanged.
    effect->SetPosition(CMatVector3(1, 2, 3));
    effect->Start(true);
    effect->Update(0.5f);
    const std::vector<uint8_t> saved = Save(*effect);
    ASSERT_EQ(74u, saved.size());
    EffectPtr copy = MakeEffect(*effectTemplate);
    copy->LoadState(saved.data(), uint32_t(saved.size()));
    EXPECT_EQ(saved, Save(*copy));
    EXPECT_EQ(2.0f, copy->GetPosition().y);
    EXPECT_TRUE(copy->IsPlaying(false));
    EXPECT_EQ(2.0f, copy->GetBoundingBox().minimum.y) << "the box follows the loaded position";
}

TEST_F(FdxEffectTest, ASavedStateLoadsBackIntoAnotherEffect)
{
    TemplatePtr effectTemplate = MakeTemplate({{CMatVector3(1, 0, 0)}, {CMatVector3(0, 1, 0), 0x19 | 0x2}}, 3.0f);
    EffectPtr source = MakeEffect(*effectTemplate);
    // The accelerations first: the boxes they bend are placed with the effect.
    Element(*source, 0).SetDirection(CMatVector3(11.0f, 0.0f, 0.0f));
    Element(*source, 1).SetDirection(CMatVector3(-3.5f, 0.0f, 0.0f));
    const CMatMatrix33 turn(CMatVector3(0, 0, 1), CMatVector3(0, 1, 0), CMatVector3(-1, 0, 0));
    source->SetTransform(CMatVector3(5, -6, 7), turn);
    source->SetExternalVector(CMatVector3(1, 2, 3));
    source->SetExternalPair(CMatVector3(4, 5, 6), CMatVector3(7, 8, 9));
    source->SetExternalPoint(2, CMatVector3(1, 1, 1), CMatVector3(2, 2, 2), 0.5f);
    source->Start(true);
    source->Update(1.25f);
    const std::vector<uint8_t> saved = Save(*source);
    // Header 62, flags 4, 30 external floats, count and size 8, two blocks
    // of 10 + 17 (the acceleration asked for, the time, no pool).
    EXPECT_EQ(74u + 120u + 54u, saved.size());

    EffectPtr copy = MakeEffect(*effectTemplate);
    copy->LoadState(saved.data(), uint32_t(saved.size()));
    EXPECT_EQ(saved, Save(*copy));
    EXPECT_TRUE(copy->IsPlaying(false));
    EXPECT_EQ(7.0f, copy->GetPosition().z);
    EXPECT_EQ(-1.0f, copy->GetRotation().row2.x);
    EXPECT_EQ(11.0f, Element(*copy, 0).GetRequestedAcceleration().x);
    EXPECT_EQ(-3.5f, Element(*copy, 1).GetRequestedAcceleration().x);
    EXPECT_EQ(source->GetElements()[1]->GetPosition().x, copy->GetElements()[1]->GetPosition().x)
        << "the elements are placed again";
    EXPECT_EQ(source->GetBoundingBox().maximum.z, copy->GetBoundingBox().maximum.z);
    copy->Update(0.25f);
    EXPECT_FLOAT_EQ(1.50001f, copy->GetTime());

    // Another element count: the effect's own values, no element blocks.
    TemplatePtr three = MakeTemplate({{}, {}, {}}, 3.0f);
    EffectPtr other = MakeEffect(*three);
    other->LoadState(saved.data(), uint32_t(saved.size()));
    EXPECT_EQ(7.0f, other->GetPosition().z);
    EXPECT_TRUE(other->HasExternalParameters()) << "the flags come from the state";
    EXPECT_EQ(0.0f, Element(*other, 0).GetRequestedAcceleration().x);
}

TEST_F(FdxEffectTest, AStateCutAtAnyLengthLoadsWhatItHolds)
{
    TemplatePtr effectTemplate = MakeTemplate({{CMatVector3(1, 0, 0), 0x19 | 0x2}, {CMatVector3(0, 1, 0)}}, 3.0f);
    EffectPtr source = MakeEffect(*effectTemplate);
    source->SetPosition(CMatVector3(5, 6, 7));
    source->Start(true);
    Element(*source, 1).SetDirection(CMatVector3(4.0f, 0.0f, 0.0f));
    const std::vector<uint8_t> saved = Save(*source);
    for (size_t length = 0; length < saved.size(); ++length) {
        EffectPtr copy = MakeEffect(*effectTemplate);
        copy->LoadState(saved.data(), uint32_t(length));
        // Whole fields only: the position is all or nothing.
        const float z = copy->GetPosition().z;
        EXPECT_TRUE(z == 0.0f || z == 7.0f) << length;
        EXPECT_EQ(0.0f, Element(*copy, 1).GetRequestedAcceleration().x) << "blocks load only when whole";
        copy->Update(0.1f);
    }
    // A block size beyond the state's end.
    std::vector<uint8_t> damaged = saved;
    const size_t blockSizeAt = saved.size() - 54 - 4;
    damaged[blockSizeAt + 3] = 0x7F;
    EffectPtr copy = MakeEffect(*effectTemplate);
    copy->LoadState(damaged.data(), uint32_t(damaged.size()));
    EXPECT_EQ(7.0f, copy->GetPosition().z);
    EXPECT_EQ(0.0f, Element(*copy, 1).GetRequestedAcceleration().x);
}

}  // namespace
