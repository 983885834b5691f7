/*
 * Checks how ambient sections are read and played, without any real sound output. A test describes
 * a section in the writer's structs, turns it into bytes, reads these back as a scene and steps
 * the scene with Update while moving the listener. What the scene asked of the sound layer is then
 * read from the recorder's logs of plays and playlists, or from the channel's own state. Sounds in
 * the recorder run until EndAllSounds, and random choices come from CScriptedDraws, so each step
 * has one possible result. The back end, its maker and the source of draws are global, which is
 * why the fixture puts them back after each test.
 */
#include "tests/sound/SndAmbientTestSupport.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"
#include "sound/SndMainDX8.h"
#include "tools/ToolPakWriter.h"
#include "tools/sound/ToolAmbientWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the place of the DX8 maker, so SndCreateMain(kSndMainDX8) yields a recorder and no device
// is opened.
CSndMain* MakeRecorder(HWND)
{
    return new CSndMainRecorder();
}

class SndAmbientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SndSetMainMaker(kSndMainDX8, &MakeRecorder);
        SndCreateMain(kSndMainDX8, nullptr);
        // The cast is unchecked and holds only because MakeRecorder was registered two lines
        // before; the assertion catches a missing instance, not one of another type.
        main = static_cast<CSndMainRecorder*>(CSndMain::GetInstance());
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override
    {
        // The scene must go before the back end: the destructor of a recorded sound takes itself
        // out of the recorder's list, and the templates it refers to are deleted with the
        // recorder.
        scene.reset();
        if (pak)
            CFsFileSystem::GetInstance()->UnmountPak(pak.get());
        delete CSndMain::GetInstance();
        // The maker is registered globally, so without this a later test asking for DX8 would get
        // a recorder.
        SndSetMainMaker(kSndMainDX8, &SndMakeMainDX8);
        CScriptedDraws::Reset();
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on with
    // a scene that is not good.
    void Load(const SToolAmbientSection& section)
    {
        scene = ReadAmbientScene(ToolWriteAmbientSection(section));
        ASSERT_TRUE(scene->IsGood());
    }

    // Null unless there is exactly one instance. Tests that dereference the result directly rely
    // on their section making just one.
    const CSndAmbientInstance* OnlyInstance() const
    {
        if (scene->GetInstances().size() != 1)
            return nullptr;
        return *scene->GetInstances().begin();
    }

    // Every entry gets weight 1. The default pauses of 1 to 2 make an intermittent channel; pass 0
    // and 0 for one without pauses, which becomes continuous once it has two usable sounds.
    static SToolAmbientChannel Channel(std::vector<std::string> files, float minPause = 1.0f, float maxPause = 2.0f)
    {
        SToolAmbientChannel channel;
        channel.minPause = minPause;
        channel.maxPause = maxPause;
        for (const std::string& file : files)
            channel.entries.push_back({1.0f, file});
        return channel;
    }

    static SToolAmbientTemplate Template(const std::string& name, float radius, std::vector<SToolAmbientChannel> c)
    {
        SToolAmbientTemplate made;
        made.name = name;
        made.radius = radius;
        made.channels = std::move(c);
        return made;
    }

    // Only x and the scale vary. With y = 2 and z = -3, a listener at the origin is about 3.6 away
    // from an instance at x = 0, well inside the radius of 10 that many tests use.
    static SToolAmbientInstance Instance(const std::string& templateName, float x, float scale = 1.0f)
    {
        SToolAmbientInstance made;
        made.id = 41;
        made.name = "emitter";
        made.templateName = templateName;
        made.x = x;
        made.y = 2.0f;
        made.z = -3.0f;
        made.scale = scale;
        return made;
    }

    // Call it before Load, since the files of a continuous channel are looked up while the scene
    // is read, and at most once in a test: a second call would replace pakBytes under a pak that
    // is still mounted.
    void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
    {
        CToolPakWriter writer;
        for (const auto& file : files)
            writer.AddFile(file.first, file.second);
        pakBytes = writer.Build();
        pak = std::make_unique<CFsPak>(pakBytes.data(), pakBytes.size());
        ASSERT_TRUE(pak->IsOpen());
        CFsFileSystem::GetInstance()->MountPak(pak.get());
    }

    CSndMainRecorder* main = nullptr;
    std::unique_ptr<CSndAmbientScene> scene;
    // Must outlive pak, which is opened on a pointer into it; members are destroyed in reverse
    // order of declaration.
    std::vector<uint8_t> pakBytes;
    std::unique_ptr<CFsPak> pak;
};

TEST_F(SndAmbientTest, InstancesWithoutTheirTemplateAreReadAndDropped)
{
    SToolAmbientSection section;
    section.instances = {Instance("birds", 0.0f), Instance("wind", 5.0f)};
    // Starts at a value other than 0, so the check below shows that the reader went through the
    // bytes of the dropped instances too and stopped at the section's end.
    uint64_t left = 99;
    scene = ReadAmbientScene(ToolWriteAmbientSection(section), false, &left);
    EXPECT_TRUE(scene->IsGood());
    EXPECT_TRUE(scene->GetInstances().empty());
    EXPECT_EQ(left, 0u);
}

TEST_F(SndAmbientTest, InstancesTakeTheFirstTemplateOfTheirNameExactly)
{
    struct SCase {
        const char* instanceTemplate;
        bool made;
        float radius;
    };
    const SCase cases[] = {
        {"Birds", true, 10.0f},  // the first of the two named "Birds"
        {"birds", false, 0.0f},  // case matters
        {"Wind", true, 30.0f},
    };
    for (const SCase& c : cases) {
        SToolAmbientSection section;
        // The two "Birds" differ in radius, so an instance that took the second one would show 20
        // in place of 10.
        section.templates = {Template("Birds", 10.0f, {Channel({"a.wav"})}), Template("Birds", 20.0f, {}),
                             Template("Wind", 30.0f, {})};
        section.instances = {Instance(c.instanceTemplate, 1.0f, 1.0f)};
        Load(section);
        // An instance whose template is not found is left out, and the scene is still good.
        ASSERT_EQ(scene->GetInstances().size(), c.made ? 1u : 0u) << c.instanceTemplate;
        if (!c.made)
            continue;
        const CSndAmbientInstance* instance = OnlyInstance();
        EXPECT_FLOAT_EQ(instance->GetSphere().radius, c.radius);
        EXPECT_EQ(instance->GetName(), "emitter");
        EXPECT_EQ(instance->GetId(), 41u);
        EXPECT_EQ(instance->GetChannels().size(), instance->GetTemplate()->GetChannelTemplates().size());
    }
}

TEST_F(SndAmbientTest, TemplateRecordsOfEachVersionAndByteOrder)
{
    SToolAmbientTemplate old = Template("old", 5.0f, {Channel({"a.wav"})});
    // The old record comes first, so reading it with the wrong size would also misplace the
    // current record and the instance behind it.
    old.version = 0;
    SToolAmbientTemplate current = Template("new", 6.0f, {Channel({"b.wav"}), Channel({"c.wav"})});
    current.extraValue = -77;
    SToolAmbientSection section;
    section.templates = {old, current};
    section.instances = {Instance("new", 1.0f, 1.5f)};
    // Writer and reader get the same flag: the values must come out alike in both byte orders.
    for (bool swap : {false, true}) {
        uint64_t left = 99;
        scene = ReadAmbientScene(ToolWriteAmbientSection(section, swap), swap, &left);
        ASSERT_TRUE(scene->IsGood());
        EXPECT_EQ(left, 0u);
        ASSERT_EQ(scene->GetTemplates().size(), 2u);
        // A version 0 record reports -1 here; the current one gives back the -77 it was written
        // with.
        EXPECT_EQ(scene->GetTemplates()[0]->GetExtraValue(), -1);
        EXPECT_EQ(scene->GetTemplates()[1]->GetExtraValue(), -77);
        EXPECT_EQ(scene->GetTemplates()[1]->GetChannelTemplates().size(), 2u);
        const CSndAmbientInstance* instance = OnlyInstance();
        ASSERT_NE(instance, nullptr);
        // Template radius 6 times instance scale 1.5.
        EXPECT_FLOAT_EQ(instance->GetSphere().radius, 9.0f);
        EXPECT_FLOAT_EQ(instance->GetSphere().center.x, 1.0f);
        EXPECT_FLOAT_EQ(instance->GetSphere().center.y, 2.0f);
        EXPECT_FLOAT_EQ(instance->GetSphere().center.z, -3.0f);
    }
}

// Each damage makes a count or length that the stream cannot hold.
TEST_F(SndAmbientTest, DamagedSectionsLeaveNoHalfBuiltScene)
{
    // Makes a fresh section for each case, because the damage is done in place.
    auto valid = [&] {
        SToolAmbientSection section;
        section.templates = {Template("birds", 10.0f, {Channel({"a.wav", "b.wav"})}),
                             Template("wind", 10.0f, {Channel({"c.wav"})})};
        section.instances = {Instance("birds", 0.0f), Instance("wind", 1.0f)};
        return section;
    };
    struct SCase {
        const char* name;
        void (*damage)(SToolAmbientSection&);
    };
    // The channel, entry and name damages sit in the second template or instance. By then the
    // first ones have been read, so the reader has something to take back when it fails.
    const SCase cases[] = {
        {"template count", [](SToolAmbientSection& s) { s.claimedTemplates = 3; }},
        {"huge template count", [](SToolAmbientSection& s) { s.claimedTemplates = 0xFFFFFFFF; }},
        {"instance count", [](SToolAmbientSection& s) { s.claimedInstances = 3; }},
        {"channel count", [](SToolAmbientSection& s) { s.templates[1].claimedChannels = 200; }},
        {"entry count", [](SToolAmbientSection& s) { s.templates[1].channels[0].claimedEntries = 255; }},
        {"instance name", [](SToolAmbientSection& s) { s.instances[1].name.assign(40, 'x'); }},
    };
    for (const SCase& c : cases) {
        SToolAmbientSection section = valid();
        c.damage(section);
        std::vector<uint8_t> bytes = ToolWriteAmbientSection(section);
        if (std::string(c.name) == "instance name") {
            // The last instance's name claims more bytes than follow.
            bytes.resize(bytes.size() - 30);
        }
        scene = ReadAmbientScene(bytes);
        EXPECT_FALSE(scene->IsGood()) << c.name;
        EXPECT_TRUE(scene->GetTemplates().empty()) << c.name;
        EXPECT_TRUE(scene->GetInstances().empty()) << c.name;
        // Sound templates taken while reading were given back.
        EXPECT_LE(main->GetReferences("a.wav"), 1) << c.name;
        // A count of 1 is the one a loaded template keeps when no entry uses it, and 0 means it
        // was not loaded at all. A count of 2 would be an entry's reference that the failed read
        // did not release; the failed scene is still alive here, so its destructor cannot hide
        // that.
        EXPECT_LE(main->GetReferences("c.wav"), 1) << c.name;
    }
}

TEST_F(SndAmbientTest, ListenerOnTheSphereHearsItAndJustOutsideStopsIt)
{
    SToolAmbientSection section;
    section.templates = {Template("birds", 9.0f, {Channel({"a.wav"}, 0.0f, 0.0f)})};
    section.instances = {Instance("birds", 4.0f)};
    Load(section);
    const CSndAmbientChannel* channel = OnlyInstance()->GetChannels()[0];

    // Off by 1, -4 and 8 on the three axes: exactly the radius 9 away, so
    // a distance that leaves out an axis or swaps two is caught.
    main->SetListenerPosition(5.0f, -2.0f, 5.0f);
    // 1 + 16 + 64 = 81 is the square of 9, so the edge itself counts as inside. With no pause to
    // wait for, the first step starts the sound.
    scene->Update(0.1f);
    ASSERT_NE(channel->GetSound(), nullptr);
    ASSERT_EQ(main->plays.size(), 1u);

    // The z offset becomes 8.001, which puts the listener about 0.0009 outside the sphere.
    main->SetListenerPosition(5.0f, -2.0f, 5.001f);
    scene->Update(0.1f);
    EXPECT_EQ(channel->GetSound(), nullptr);
    // The recorder lists living sounds, so an empty list means the sound was destroyed and not
    // merely stopped.
    EXPECT_TRUE(main->sounds.empty());
}

TEST_F(SndAmbientTest, ScaleWidensTheRadiusAndTheDistances)
{
    SToolAmbientChannel sparrows = Channel({"a.wav"}, 0.0f, 0.0f);
    sparrows.minDistance = 1.5f;
    sparrows.maxDistance = 4.0f;
    sparrows.volume = 0.25f;
    SToolAmbientSection section;
    section.templates = {Template("birds", 10.0f, {sparrows})};
    section.instances = {Instance("birds", 0.0f, 2.0f)};
    Load(section);
    EXPECT_FLOAT_EQ(OnlyInstance()->GetSphere().radius, 20.0f);

    // This is the edge of the scaled sphere; with the unscaled radius of 10 nothing would play.
    main->SetListenerPosition(0.0f, 2.0f, 17.0f);  // distance 20
    scene->Update(0.5f);
    ASSERT_EQ(main->plays.size(), 1u);
    const SRecordedPlay& play = main->plays[0];
    EXPECT_EQ(play.name, "a.wav");
    // Both distances are doubled by the scale, 1.5 to 3 and 4 to 8, while the volume stays as
    // stored.
    EXPECT_FLOAT_EQ(play.minDistance, 3.0f);
    EXPECT_FLOAT_EQ(play.maxDistance, 8.0f);
    EXPECT_FLOAT_EQ(play.volume, 0.25f);
    EXPECT_EQ(play.group, CSndMain::kGroupAmbient);
    EXPECT_FALSE(play.loop);
    EXPECT_TRUE(play.linearRolloff);
}

TEST_F(SndAmbientTest, WeightedPickFallsOnTheEntryWhoseShareHoldsTheTarget)
{
    SToolAmbientChannel weighted = Channel({"light.wav", "heavy.wav"});
    weighted.entries[1].weight = 3.0f;
    SToolAmbientSection section;
    section.templates = {Template("birds", 10.0f, {weighted})};
    Load(section);
    const CSndAmbientChannelTemplate* t = scene->GetTemplates()[0]->GetChannelTemplates()[0];
    ASSERT_FLOAT_EQ(t->GetTotalWeight(), 4.0f);
    struct SCase {
        int32_t draw;
        const char* expected;
    };
    // target = 4 x (draw mod 10000) x 0.0001
    const SCase cases[] = {
        {0, "light.wav"}, {2250, "light.wav"}, {2500, "heavy.wav"}, {9999, "heavy.wav"}, {12250, "light.wav"},
    };
    // Of the total of 4, "light" holds 0 up to 1 and "heavy" 1 up to 4. Draw 2250 gives 0.9, still
    // light; 2500 gives exactly 1.0, which belongs to the next entry; 9999 gives 3.9996, so the
    // last entry is reached without running past the end; 12250 wraps to 2250.
    for (const SCase& c : cases) {
        const CSndAmbientChannelTemplate::SEntry* entry = t->SelectWeighted(c.draw);
        ASSERT_NE(entry, nullptr) << c.draw;
        EXPECT_EQ(entry->fileName, c.expected) << c.draw;
        // SelectEntry draws for itself, so with the same value scripted it must arrive at the same
        // entry as the direct call.
        CScriptedDraws::Set({c.draw});
        EXPECT_EQ(t->SelectEntry(0), entry) << c.draw;
    }
}

// Mode 2 steps through the entries and wraps after the third. In mode 1 the script reads as pairs
// of pause and pick: (0, 4) gives 4 mod 3 = 1, (0, 2) gives 2 and (0, 0) gives 0; then it repeats,
// giving e1 and e2 again.
TEST_F(SndAmbientTest, SelectionModesOverSuccessivePlays)
{
    struct SCase {
        uint8_t mode;
        std::vector<int32_t> draws;
        std::vector<std::string> expected;
    };
    // Each intermittent play draws the pause, then (modes 0 and 1) the pick.
    const SCase cases[] = {
        {2, {0}, {"e0.wav", "e1.wav", "e2.wav", "e0.wav", "e1.wav"}},
        {1, {0, 4, 0, 2, 0, 0}, {"e1.wav", "e2.wav", "e0.wav", "e1.wav", "e2.wav"}},
        // Mode 3 picks index 1001 mod 1000 = 1 once and plays it again.
        {3, {1001, 0}, {"e1.wav", "e1.wav", "e1.wav", "e1.wav", "e1.wav"}},
    };
    for (const SCase& c : cases) {
        // Set starts the script from its first value, and doing it before Load covers any draw
        // made while the scene is built; mode 3 depends on its 1001 being the first one taken.
        CScriptedDraws::Set(c.draws);
        // A short pause: without one three sounds would make a continuous channel.
        SToolAmbientChannel channel = Channel({"e0.wav", "e1.wav", "e2.wav"}, 0.05f, 0.05f);
        channel.selectionMode = c.mode;
        SToolAmbientSection section;
        section.templates = {Template("t", 10.0f, {channel})};
        section.instances = {Instance("t", 0.0f)};
        main->plays.clear();
        Load(section);
        main->SetListenerPosition(0.0f, 0.0f, 0.0f);
        // The step of 0.1 is longer than the pause of 0.05, and the sound is ended after every
        // step, so each pass makes exactly one play.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            scene->Update(0.1f);
            main->EndAllSounds();
        }
        std::vector<std::string> played;
        for (const SRecordedPlay& play : main->plays)
            played.push_back(play.name);
        EXPECT_EQ(played, c.expected) << int(c.mode);
        // Drops this case's channels, with their place in the sequence, before the next script is
        // set.
        scene.reset();
    }
}

// The two counts of pauses and sounds decide, not the stored flag 0x2: it is set in a case that is
// continuous and in one that is not. A maximum pause of 0.00001 still counts as none, 0.00002 does
// not.
TEST_F(SndAmbientTest, ContinuousOnlyWithoutPausesAndWithTwoSounds)
{
    struct SCase {
        uint32_t storedFlags;
        float minPause;
        float maxPause;
        std::vector<std::string> files;
        bool continuous;
    };
    const SCase cases[] = {
        {0, 0.0f, 0.0f, {"a.wav", "b.wav"}, true},
        {0, 0.0f, 0.0f, {"a.wav"}, false},
        {0x2, 0.0f, 2.0f, {"a.wav", "b.wav"}, false},
        {0x2 | 0x4, 0.0f, 0.00001f, {"a.wav", "b.wav"}, true},
        {0, 0.0f, 0.00002f, {"a.wav", "b.wav"}, false},
    };
    for (const SCase& c : cases) {
        SToolAmbientChannel channel = Channel(c.files, c.minPause, c.maxPause);
        channel.flags = c.storedFlags;
        SToolAmbientSection section;
        section.templates = {Template("t", 10.0f, {channel})};
        Load(section);
        const CSndAmbientChannelTemplate* t = scene->GetTemplates()[0]->GetChannelTemplates()[0];
        EXPECT_EQ(t->IsContinuous(), c.continuous) << c.maxPause << " " << c.files.size();
        // Bit 0x2 is left out of the comparison because reading may change it; the others, such as
        // 0x4, must come through as stored.
        EXPECT_EQ(t->GetFlags() & ~0x2u, c.storedFlags & ~0x2u);
    }
}

TEST_F(SndAmbientTest, AnIntermittentChannelWaitsForItsPause)
{
    // Pauses of min + (max - min) x 0.25; a quarter, as a half would not
    // tell a pause counted from the maximum down.
    CScriptedDraws::Set({2500});
    SToolAmbientSection section;
    // 1 + (3 - 1) x 0.25 = 1.5, where counting down from the maximum would give 2.5.
    section.templates = {Template("t", 10.0f, {Channel({"a.wav"}, 1.0f, 3.0f)})};
    section.instances = {Instance("t", 0.0f)};
    Load(section);
    main->SetListenerPosition(0.0f, 0.0f, 0.0f);
    const CSndAmbientChannel* channel = OnlyInstance()->GetChannels()[0];

    scene->Update(0.0f);  // 0 - 0 is not below 0
    EXPECT_TRUE(main->plays.empty());
    // The countdown starts at 0, so the first step of any length above 0 plays at once; the first
    // pause is not waited for.
    scene->Update(0.01f);
    ASSERT_EQ(main->plays.size(), 1u);
    // The pause after a sound is drawn when that sound starts, but it only runs once the sound has
    // ended.
    EXPECT_FLOAT_EQ(channel->GetCountdown(), 1.5f);
    scene->Update(5.0f);  // still playing: the pause has not begun
    EXPECT_EQ(main->plays.size(), 1u);
    main->EndAllSounds();
    scene->Update(1.5f);  // 1.5 - 1.5 is not below 0
    EXPECT_EQ(main->plays.size(), 1u);
    // The countdown stands at 0 after the step before, so this one takes it below and the second
    // play starts.
    scene->Update(0.6f);
    EXPECT_EQ(main->plays.size(), 2u);
}

// One sound is too few for a continuous channel, so it stays intermittent with a pause of 0:
// nothing new starts while the sound plays, and the first step after its end starts it again.
TEST_F(SndAmbientTest, OneSoundWithoutPausesRestartsOnceItHasEnded)
{
    SToolAmbientSection section;
    section.templates = {Template("t", 10.0f, {Channel({"a.wav"}, 0.0f, 0.0f)})};
    section.instances = {Instance("t", 0.0f)};
    Load(section);
    main->SetListenerPosition(0.0f, 0.0f, 0.0f);
    scene->Update(0.016f);
    scene->Update(0.016f);
    EXPECT_EQ(main->plays.size(), 1u);
    main->EndAllSounds();
    scene->Update(0.016f);
    EXPECT_EQ(main->plays.size(), 2u);
    // Repeating came from new plays, not from a looping playlist.
    EXPECT_EQ(OnlyInstance()->GetChannels()[0]->GetPlaylist(), nullptr);
}

TEST_F(SndAmbientTest, LeavingAndComingBackKeepsTheSequence)
{
    SToolAmbientChannel channel = Channel({"e0.wav", "e1.wav", "e2.wav"}, 0.05f, 0.05f);
    channel.selectionMode = 2;
    SToolAmbientSection section;
    section.templates = {Template("t", 10.0f, {channel})};
    section.instances = {Instance("t", 0.0f)};
    Load(section);
    main->SetListenerPosition(0.0f, 0.0f, 0.0f);
    scene->Update(0.1f);
    // Beyond the radius of 10, so the channel loses its sound but not its index, which already
    // points to the entry after e0.
    main->SetListenerPosition(50.0f, 0.0f, 0.0f);
    scene->Update(0.1f);
    EXPECT_EQ(OnlyInstance()->GetChannels()[0]->GetIndex(), 1);
    main->SetListenerPosition(0.0f, 0.0f, 0.0f);
    // The step outlasts the pause of 0.05 whether or not the pause ran on outside the sphere, so
    // the second play has to happen here.
    scene->Update(0.1f);
    ASSERT_EQ(main->plays.size(), 2u);
    EXPECT_EQ(main->plays[1].name, "e1.wav");
}

TEST_F(SndAmbientTest, ScatterStaysWithinRadiusLessMaximumDistance)
{
    SToolAmbientChannel channel = Channel({"a.wav"});
    channel.maxDistance = 4.0f;
    struct SCase {
        uint8_t mode;
        std::vector<int32_t> draws;  // y (mode 2 only), then x, then z
        CMatVector3 expected;
    };
    // 1 - 2 x (draw mod 10000) x 0.0001 of a spread of 10 - 4 = 6.
    const SCase cases[] = {
        {0, {0}, {1.0f, 2.0f, 3.0f}},
        {1, {0, 5000}, {7.0f, 2.0f, 3.0f}},
        {2, {5000, 10000, 7500}, {7.0f, 2.0f, 0.0f}},
        {2, {2500, 9999, 0}, {1.0f - 5.9988f, 5.0f, 9.0f}},
    };
    // Offsets are added to the centre (1, 2, 3). Mode 1: draw 0 gives factor 1, so x = 1 + 6 = 7,
    // and 5000 gives 0, so z stays 3. The third case takes y first: 5000 leaves it at 2, 10000
    // wraps to 0 for x = 7, and 7500 gives -0.5, so z = 3 - 3 = 0. In the last, 2500 gives y = 2 +
    // 3 = 5, and 9999 falls just short of the far edge.
    for (const SCase& c : cases) {
        channel.positionMode = c.mode;
        SToolAmbientSection section;
        section.templates = {Template("t", 10.0f, {channel})};
        Load(section);
        // Set after Load, so the first value goes to the scatter and none is used up by reading
        // the scene.
        CScriptedDraws::Set(c.draws);
        const CMatVector3 at = CSndAmbientChannel::ScatterPosition(
            CMatVector3(1.0f, 2.0f, 3.0f), *scene->GetTemplates()[0]->GetChannelTemplates()[0], 10.0f);
        EXPECT_NEAR(at.x, c.expected.x, 1e-4f) << int(c.mode);
        EXPECT_NEAR(at.y, c.expected.y, 1e-4f) << int(c.mode);
        EXPECT_NEAR(at.z, c.expected.z, 1e-4f) << int(c.mode);
    }
}

TEST_F(SndAmbientTest, EntriesWithoutASoundAreDropped)
{
    // The recorder refuses "missing.wav", and the entry without a name has to go as well; the two
    // around them keep their order.
    SToolAmbientChannel channel = Channel({"a.wav", "missing.wav", "", "b.wav"});
    channel.entries[0].weight = 2.0f;
    channel.entries[1].weight = 5.0f;
    channel.entries[3].weight = 0.5f;
    channel.flags = 0x1;
    SToolAmbientSection section;
    section.templates = {Template("t", 10.0f, {channel})};
    Load(section);
    const CSndAmbientChannelTemplate* t = scene->GetTemplates()[0]->GetChannelTemplates()[0];
    ASSERT_EQ(t->GetEntries().size(), 2u);
    EXPECT_EQ(t->GetEntries()[1].fileName, "b.wav");
    // 2 + 0.5: a dropped entry must not leave its weight in the total, or some draws would fall on
    // no entry.
    EXPECT_FLOAT_EQ(t->GetTotalWeight(), 2.5f);
    // Bit 0 asks for one playing instance; each entry holds one reference.
    EXPECT_EQ(main->templates["a.wav"]->GetMaxInstances(), 1);
    EXPECT_TRUE(main->templates["a.wav"]->Is3D());
    EXPECT_EQ(main->GetReferences("a.wav"), 2);
    scene.reset();
    // The entry's reference is released with the scene, and the one left is the template's own,
    // which keeps it loaded in the recorder.
    EXPECT_EQ(main->GetReferences("a.wav"), 1);
}

// Silent sounds never end, so a channel over the null back end plays once
// and then waits; its continuous channels have no streams to play.
TEST(SndAmbientNullTest, OverTheSilentBackEndAChannelPlaysOnce)
{
    // No fixture is used here, so the test makes the back end itself and has to delete it at the
    // end.
    SndCreateMain(kSndMainNull, nullptr);
    ASSERT_NE(CSndMain::GetInstance(), nullptr);
    SToolAmbientChannel once;
    once.entries = {{1.0f, "a.wav"}};
    SToolAmbientChannel looped = once;
    looped.entries.push_back({1.0f, "b.wav"});
    SToolAmbientTemplate ambient;
    ambient.name = "t";
    ambient.channels = {once, looped};
    SToolAmbientSection section;
    section.templates = {ambient};
    section.instances = {SToolAmbientInstance{0, "i", "t", 0.0f, 0.0f, 0.0f, 1.0f}};
    {
        // The inner scope destroys the scene before the back end is deleted below.
        std::unique_ptr<CSndAmbientScene> scene = ReadAmbientScene(ToolWriteAmbientSection(section));
        ASSERT_TRUE(scene->IsGood());
        const CSndAmbientInstance* instance = *scene->GetInstances().begin();
        scene->Update(0.1f);
        CSndSound* first = instance->GetChannels()[0]->GetSound();
        ASSERT_NE(first, nullptr);
        for (int frame = 0; frame < 10; ++frame)
            scene->Update(1.0f);
        // The same sound after ten long steps: it still reports that it is playing, so the channel
        // neither replaces it nor starts its pause.
        EXPECT_EQ(instance->GetChannels()[0]->GetSound(), first);
        EXPECT_FLOAT_EQ(instance->GetChannels()[0]->GetCountdown(), 0.0f);
        // No file of the names: the continuous channel kept no entries.
        EXPECT_TRUE(instance->GetChannels()[1]->GetTemplate()->GetEntries().empty());
        EXPECT_TRUE(instance->GetChannels()[1]->GetStreams().empty());
    }
    delete CSndMain::GetInstance();
}

TEST_F(SndAmbientTest, ContinuousChannelsKeepOneLoopingPlaylistOfTheirFiles)
{
    // Each file has a length of its own, 3, 4 and 1 bytes, so the length of a recorded stream
    // tells which file it was made from.
    Mount({{"amb\\a.wav", {1, 2, 3}}, {"amb\\b.wav", {4, 5, 6, 7}}, {"amb\\c.wav", {8}}});
    struct SCase {
        uint8_t mode;
        std::vector<int32_t> draws;
        std::vector<uint32_t> lengths;  // of the playlist's streams, in order
    };
    // In mode 0 the draws 70, 30 and 50 go to a, b and c; in ascending order that is b, c, a,
    // hence the lengths 4, 1, 3. Mode 3 keeps a single stream, and its index counts only the
    // entries left after the missing file was dropped.
    const SCase cases[] = {
        {2, {0}, {3, 4, 1}},
        {0, {70, 30, 50}, {4, 1, 3}},  // sorted by one draw per stream
        {3, {1002}, {1}},              // index 1002 mod 1000: the third kept entry
    };
    for (const SCase& c : cases) {
        CScriptedDraws::Set(c.draws);
        // The first name differs from the mounted one in case and slash and must still be found;
        // the second is in no pak and is dropped, leaving three.
        SToolAmbientChannel channel = Channel({"AMB/a.wav", "amb\\missing.wav", "amb\\b.wav", "amb\\c.wav"}, 0.0f, 0.0f);
        channel.selectionMode = c.mode;
        channel.volume = 0.75f;
        channel.minDistance = 2.0f;
        channel.maxDistance = 5.0f;
        SToolAmbientSection section;
        section.templates = {Template("t", 10.0f, {channel})};
        section.instances = {Instance("t", 0.0f, 3.0f)};
        Load(section);
        const CSndAmbientChannelTemplate* t = scene->GetTemplates()[0]->GetChannelTemplates()[0];
        ASSERT_TRUE(t->IsContinuous());
        ASSERT_EQ(t->GetEntries().size(), 3u);
        const CSndAmbientChannel* ambient = OnlyInstance()->GetChannels()[0];
        std::vector<uint32_t> lengths;
        // The cast holds because the recorder makes every stream in these tests.
        for (const CSndStream* stream : ambient->GetStreams())
            lengths.push_back(static_cast<const CRecordedStream*>(stream)->length);
        EXPECT_EQ(lengths, c.lengths) << int(c.mode);

        main->SetListenerPosition(0.0f, 0.0f, 0.0f);
        // The log does not own its playlists, so the pointer from the case before is already dead;
        // clearing also lets the count below cover this case alone.
        main->playlists.clear();
        // The second step must keep the playlist of the first, so only one is logged.
        scene->Update(0.1f);
        scene->Update(0.1f);
        ASSERT_EQ(main->playlists.size(), 1u);
        const CRecordedPlaylist* playlist = main->playlists[0];
        EXPECT_EQ(ambient->GetPlaylist(), playlist);
        EXPECT_EQ(playlist->entries.size(), c.lengths.size());
        EXPECT_EQ(playlist->appliedGroup, CSndMain::kGroupAmbient);
        EXPECT_TRUE(playlist->playing);
        EXPECT_TRUE(playlist->looping);
        EXPECT_FLOAT_EQ(playlist->volume, 0.75f);
        // Scaled by 3 like the radius: 2 becomes 6 and 5 becomes 15.
        EXPECT_FLOAT_EQ(playlist->appliedMin, 6.0f);
        EXPECT_FLOAT_EQ(playlist->appliedMax, 15.0f);
        // A continuous channel goes through its playlist alone and plays no single sounds beside
        // it.
        EXPECT_TRUE(main->plays.empty());

        // The scaled radius is 30, so this is just outside, and the playlist is given up, not
        // paused.
        main->SetListenerPosition(31.0f, 0.0f, 0.0f);
        scene->Update(0.1f);
        EXPECT_EQ(ambient->GetPlaylist(), nullptr);
        scene.reset();
    }
}

}  // namespace
