// Sound elements: the record of each list version, the sounds chosen in
// turn or at random with their spread of volume and pitch, when a run plays
// again, what the host's sound node hears, and records cut or damaged.
#include "fendrix/core/FdxSoundElement.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxSoundTemplate.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tools/fendrix/ToolEffectFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using EEffectNotice = CFdxRecordingEffectResponder::EKind;

// Volumes rise by 0.1 from 0.5, so entry i has volume 0.5 + 0.1 * i and a play's volume tells
// which entry it came from. The lengths are all 1.0 and the variations keep the record's defaults;
// a test that needs Repeat or other lengths changes the returned record before writing it.
SToolSoundRecord ThreeSounds(uint32_t selectionMode)
{
    SToolSoundRecord record;
    record.common.flags = 0;  // no Repeat
    record.selectionMode = selectionMode;
    record.sounds = {{0.5f, 1.0f, "fx\\fire_a.wav", 1}, {0.6f, 1.0f, "fx\\fire_b.wav", 2},
                     {0.7f, 1.0f, "fx\\fire_c.wav", 3}};
    return record;
}

// Builds the template straight from record bytes, without an effect file around it. The stream
// lives only for this call, so all reading has to happen in the template's constructor. The result
// is not checked here, since some callers pass damaged bytes and expect IsValid() to be false.
std::unique_ptr<CFdxSoundTemplate> ReadSound(SFdxElementHarness& harness, const std::vector<uint8_t>& bytes,
                                             float fileScale = 1.0f)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::make_unique<CFdxSoundTemplate>(harness.owner, "Crackle", stream, fileScale);
}

// CreateElement returns the base class, and the cast holds because the argument is a sound
// template. The caller owns the element and declares it after the template and the harness, so it
// is destroyed before them.
std::unique_ptr<CFdxSoundElement> MakeElement(CFdxSoundTemplate& sound, CFdxEffect* effect)
{
    return std::unique_ptr<CFdxSoundElement>(static_cast<CFdxSoundElement*>(sound.CreateElement(effect)));
}

TEST(FdxSoundTemplate, ReadsEachListVersion)
{
    struct SCase {
        uint32_t listVersion;
        float lengths[2];
        uint32_t flags[2];
    };
    // Entries without a length or flags take 1.0 and 6.
    const SCase cases[] = {
        {1, {1.0f, 1.0f}, {6, 6}},
        {2, {0.25f, 2.0f}, {6, 6}},
        {3, {0.25f, 2.0f}, {9, 0}},
    };
    for (const SCase& c : cases) {
        SToolSoundRecord record;
        record.listVersion = c.listVersion;
        record.minDistance = 2.0f;
        record.maxDistance = 10.0f;
        record.reserved = 5;
        record.selectionMode = 1;
        record.pitchVariation = 0.2f;
        record.volumeVariation = 0.1f;
        // The same two entries are written in each version. Lengths 0.25 and 2.0 and flags 9 and 0
        // all differ from the defaults 1.0 and 6, so a field that is wrongly read or wrongly
        // skipped shows up.
        record.sounds = {{0.5f, 0.25f, "a.wav", 9}, {0.75f, 2.0f, "b.wav", 0}};
        SFdxElementHarness harness;
        std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
        ASSERT_TRUE(sound->IsValid()) << c.listVersion;
        const SFdxSoundList& list = sound->GetList();
        ASSERT_EQ(2u, sound->GetSoundCount());
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(c.lengths[i], list.sounds[i].length) << "version " << c.listVersion << " entry " << i;
            EXPECT_EQ(c.flags[i], sound->GetSoundFlags(i)) << "version " << c.listVersion << " entry " << i;
        }
        EXPECT_STREQ("b.wav", sound->GetSoundFile(1));
        EXPECT_EQ(0.75f, list.sounds[1].volume);
        EXPECT_EQ(5u, list.reserved);
        EXPECT_EQ(1u, list.selectionMode);
        EXPECT_EQ(0.2f, list.pitchVariation);
        EXPECT_EQ(0.1f, list.volumeVariation);
        EXPECT_EQ(2.0f, sound->GetMinDistance());
        // The template's duration stays at 1.0 although the entries last up to 2.0 s; the length
        // of an entry only reaches the element that plays it.
        EXPECT_EQ(1.0f, sound->GetDuration());
    }
}

TEST(FdxSoundTemplate, ScalesTheDistancesAndNeverSorts)
{
    SFdxElementHarness harness(0, 2.0f);
    SToolSoundRecord record = ThreeSounds(1);
    record.common.flags = FdxElementSorted | FdxElementRepeat | FdxElementLocalSpace;
    record.minDistance = 1.0f;
    record.maxDistance = 3.0f;
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record), 1.5f);
    ASSERT_TRUE(sound->IsValid());
    // The factor is 2.0 * 1.5 = 3, which turns the distances 1 and 3 into 3 and 9.
    EXPECT_EQ(3.0f, sound->GetMinDistance()) << "manager scale x file scale";
    EXPECT_EQ(9.0f, sound->GetMaxDistance());
    // Sorted was set in the record, so the template drops it while reading; Repeat came from the
    // same flags and is kept.
    EXPECT_FALSE(sound->HasFlag(FdxElementSorted));
    EXPECT_TRUE(sound->HasFlag(FdxElementRepeat)) << "from the common record";
    EXPECT_EQ(0.5f, sound->GetList().sounds[0].volume) << "volumes are not scaled";

    std::unique_ptr<CFdxSoundElement> element = MakeElement(*sound, harness.effect);
    // The box reaches the scaled maximum distance to both sides of the origin, here from -9 to 9.
    EXPECT_EQ(-9.0f, element->GetLocalBox().minimum.y);
    EXPECT_EQ(9.0f, element->GetLocalBox().maximum.z);
}

TEST(FdxSoundTemplate, DefaultsAndIndicesBeyondTheList)
{
    SFdxElementHarness harness;
    CFdxSoundTemplate sound(harness.owner, "quiet");
    EXPECT_EQ(FdxKindSound, sound.GetKindTag());
    EXPECT_EQ(FdxElementLocalSpace, sound.GetFlags()) << "Sorted and Repeat clear";
    EXPECT_EQ(1.0f, sound.GetDuration());
    EXPECT_EQ(4.0f, sound.GetMinDistance());
    EXPECT_EQ(12.0f, sound.GetMaxDistance());
    EXPECT_EQ(0u, sound.GetSoundCount());
    // With an empty list index 0 is already past the end. The file name is then null and the flags
    // are 0, so a caller has to check the name before using it.
    EXPECT_EQ(nullptr, sound.GetSoundFile(0));
    EXPECT_EQ(0u, sound.GetSoundFlags(0));
}

TEST(FdxSoundElement, TurnModePlaysTheListInOrderAtPitchOne)
{
    SFdxElementHarness harness;
    SToolSoundRecord record = ThreeSounds(1);
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
    ASSERT_TRUE(sound->IsValid());
    std::unique_ptr<CFdxSoundElement> element = MakeElement(*sound, harness.effect);
    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);

    // One run per loop of the effect: each Start re-arms the element.
    for (int run = 0; run < 4; ++run) {
        element->Start();
        element->Update(0.5f, 0.5f, 0.0f);
        EXPECT_TRUE(element->IsActive());
        element->Update(0.75f, 0.75f, 0.0f);
    }
    // Eight updates gave four plays: the second update of each run, at 0.75 of a 1.0 s sound, adds
    // nothing because the run has already played.
    ASSERT_EQ(4u, node.plays.size());
    // The fourth run wraps from the last entry back to the first.
    const uint32_t order[] = {0, 1, 2, 0};
    const float volumes[] = {0.5f, 0.6f, 0.7f, 0.5f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i], node.plays[i].soundIndex) << i;
        EXPECT_EQ(1.0f, node.plays[i].pitch) << i;
        EXPECT_EQ(volumes[i], node.plays[i].volume) << i;
        EXPECT_FALSE(node.plays[i].loop);
    }

    // A second element starts at the first sound.
    std::unique_ptr<CFdxSoundElement> second = MakeElement(*sound, harness.effect);
    second->SetResponder(&node);
    second->Update(0.5f, 0.5f, 0.0f);
    // The turn is counted by the element and not by the template. The first element has just
    // played entry 0 for the second time, so a shared counter would give entry 1 here. It also
    // shows that a new element plays without a call to Start.
    EXPECT_EQ(0u, node.plays.back().soundIndex);
}

TEST(FdxSoundElement, RandomModeDrawsIndexPitchAndVolumeFromTheManager)
{
    SFdxElementHarness harness;
    SToolSoundRecord record = ThreeSounds(0);
    record.pitchVariation = 0.5f;
    record.volumeVariation = 0.25f;
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
    std::unique_ptr<CFdxSoundElement> element = MakeElement(*sound, harness.effect);
    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);

    CMatRandom& random = harness.manager->GetRandom();
    for (uint32_t seed : {7u, 1234u, 99999u}) {
        // The expected numbers are drawn first, in the order the element must use: index, pitch,
        // volume. Seeding again with the same value then lets the element draw the same numbers,
        // so changing the order of its draws breaks this test.
        random.Seed(seed, 0);
        const uint32_t index = random.GetUInt32() % 3;
        const float pitchDraw = random.GetSignedFraction();
        const float volumeDraw = random.GetSignedFraction();
        // The fourth number of the sequence, which the generator must give next if the play took
        // exactly three.
        const uint32_t after = random.GetUInt32();

        random.Seed(seed, 0);
        element->Start();
        element->Update(0.5f, 0.5f, 0.0f);
        ASSERT_FALSE(node.plays.empty());
        const CFdxRecordingSoundResponder::SPlay& play = node.plays.back();
        EXPECT_EQ(index, play.soundIndex) << seed;
        EXPECT_FLOAT_EQ(1.0f + pitchDraw * 0.5f, play.pitch) << seed;
        // The first two terms are the chosen entry's own volume, 0.7 for index 2, and the
        // variation is added to it, not multiplied. The sum is rounded differently from the
        // constant 0.7f, hence the comparison with a tolerance.
        EXPECT_FLOAT_EQ(0.5f + 0.1f * float(index) + volumeDraw * 0.25f, play.volume) << seed;
        EXPECT_EQ(after, random.GetUInt32()) << "three draws, no more";
    }
}

TEST(FdxSoundElement, RandomModeWithOneSoundStillDrawsThreeTimes)
{
    SFdxElementHarness harness;
    SToolSoundRecord record;
    record.common.flags = 0;
    record.selectionMode = 7;  // anything but 1 picks at random
    record.sounds = {{0.8f, 1.0f, "only.wav", 6}};
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
    std::unique_ptr<CFdxSoundElement> element = MakeElement(*sound, harness.effect);
    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);

    CMatRandom& random = harness.manager->GetRandom();
    random.Seed(5, 0);
    CMatRandom reference;
    // The items of a braced list are evaluated from left to right, so the seeding comes first and
    // the four numbers are stored in the order they are drawn. Arguments of a function call would
    // not give that guarantee.
    const uint32_t expected[] = {reference.Seed(5, 0).GetUInt32(), reference.GetUInt32(), reference.GetUInt32(),
                                 reference.GetUInt32()};
    random.Seed(5, 0);
    element->Update(0.5f, 0.5f, 0.0f);
    ASSERT_EQ(1u, node.plays.size());
    EXPECT_EQ(0u, node.plays[0].soundIndex);
    EXPECT_EQ(1.0f, node.plays[0].pitch) << "no variation";
    EXPECT_EQ(0.8f, node.plays[0].volume);
    // The index can only be 0 and nothing varies, yet three numbers are used up. The manager's
    // generator therefore advances by the same amount whatever the list and its variations hold.
    EXPECT_EQ(expected[3], random.GetUInt32());
}

TEST(FdxSoundElement, PlaysAgainWhenItsTimeWraps)
{
    // With Repeat the element's time wraps at the length of the sound it
    // played: 0.25 s here.
    SFdxElementHarness harness;
    SToolSoundRecord record = ThreeSounds(1);
    record.common.flags = FdxElementRepeat;
    // With equal lengths the wrap comes every 0.25 s whichever entry was played last.
    for (SToolSoundEntry& entry : record.sounds)
        entry.length = 0.25f;
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
    std::unique_ptr<CFdxSoundElement> element = MakeElement(*sound, harness.effect);
    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);
    element->Start();

    // The update that passes the end of the sound only re-arms the element, and the next one
    // plays. Phase is the time since the last wrap over 0.25: 0.2 gives 0.8, and 0.45, counted
    // from the wrap point at 0.25, gives 0.8 again.
    const float times[] = {0.05f, 0.1f, 0.2f, 0.3f, 0.35f, 0.45f, 0.55f};
    for (float t : times)
        element->Update(t, t, 0.0f);
    // Plays at 0.05; phases 0.4, 0.8; wrap at 0.3 re-arms; plays at 0.35;
    // 0.45 is phase 0.8; wrap at 0.55 re-arms only.
    ASSERT_EQ(2u, node.plays.size());
    EXPECT_EQ(0u, node.plays[0].soundIndex);
    EXPECT_EQ(1u, node.plays[1].soundIndex);
    EXPECT_TRUE(node.plays[0].loop) << "loop is the template's Repeat";
    // The template's own duration is not used here: after a play the element takes over the length
    // of the entry.
    EXPECT_EQ(0.25f, element->GetDuration()) << "the played entry's length";
    // The wrap at 0.55 left the element armed, so this update makes the third play.
    element->Update(0.6f, 0.6f, 0.0f);
    EXPECT_EQ(3u, node.plays.size());
}

TEST(FdxSoundElement, WithoutAResponderThePlayIsLost)
{
    SFdxElementHarness harness;
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(ThreeSounds(1)));
    std::unique_ptr<CFdxSoundElement> element = MakeElement(*sound, harness.effect);
    EXPECT_EQ(sound.get(), element->GetTemplate());
    // Nobody listens, but the run's single play is spent here. A host has to attach its node
    // before the first update to hear the sound.
    element->Update(0.25f, 0.25f, 0.0f);
    EXPECT_TRUE(element->IsActive());

    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);
    element->Update(0.5f, 0.5f, 0.0f);
    EXPECT_TRUE(node.plays.empty()) << "the run counts as played";
    // Starting again re-arms the element, and the node attached meanwhile now hears the play.
    element->Start();
    element->Update(0.5f, 0.5f, 0.0f);
    ASSERT_EQ(1u, node.plays.size());
    // The turn only advances when a responder takes the play; otherwise entry 1 would come here.
    EXPECT_EQ(0u, node.plays[0].soundIndex) << "the lost play took no turn";
}

TEST(FdxSoundElement, AnEmptyListPlaysNothingButRuns)
{
    SFdxElementHarness harness;
    CFdxSoundTemplate sound(harness.owner, "quiet");
    std::unique_ptr<CFdxSoundElement> element = MakeElement(sound, harness.effect);
    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);
    element->Update(0.5f, 0.5f, 0.0f);
    // Having nothing to choose from does not end the element, unlike a chosen sound of length 0.
    EXPECT_TRUE(element->IsActive());
    EXPECT_TRUE(node.plays.empty());
}

TEST(FdxSoundElement, ASoundOfNoLengthEndsTheElement)
{
    SFdxElementHarness harness;
    SToolSoundRecord record = ThreeSounds(1);
    // Only the first entry loses its length; the other two keep 1.0 and could still play if the
    // turn ever reached them.
    record.sounds[0].length = 0.0f;
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
    std::unique_ptr<CFdxSoundElement> element = MakeElement(*sound, harness.effect);
    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);
    element->Update(0.5f, 0.5f, 0.0f);
    ASSERT_EQ(1u, node.plays.size());
    // The first play made 0 the element's duration, and Start does not restore it. Three more
    // runs, enough to go through the whole list, therefore stay inactive and silent.
    for (int i = 0; i < 3; ++i) {
        element->Start();
        element->Update(0.5f, 0.5f, 0.0f);
        EXPECT_FALSE(element->IsActive());
    }
    EXPECT_EQ(1u, node.plays.size());
}

TEST(FdxSoundElement, TellsTheNodeOfStopsAndMoves)
{
    SFdxElementHarness harness;
    CFdxSoundTemplate sound(harness.owner, "quiet");
    std::unique_ptr<CFdxSoundElement> element = MakeElement(sound, harness.effect);
    // Both calls have to work with no responder set.
    element->Stop();
    element->SetEffectTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(1.0f, 2.0f, 3.0f)));

    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);
    element->Stop();
    element->SetEffectTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(4.0f, 5.0f, 6.0f)));
    // Only the calls made while the node was attached count. The earlier stop and move are not
    // passed on later, so the single position is the translation of the second transform.
    EXPECT_EQ(1u, node.stops);
    ASSERT_EQ(1u, node.positions.size());
    EXPECT_EQ(5.0f, node.positions[0].y);
    // Null detaches the node, and the stop that follows no longer reaches it.
    element->SetResponder(nullptr);
    element->Stop();
    EXPECT_EQ(1u, node.stops);
}

TEST(FdxSoundTemplate, AnnouncesTemplatesAndElementsWithTheCookie)
{
    SFdxElementHarness harness;
    CFdxSoundTemplate sound(harness.owner, "quiet");
    CFdxRecordingTemplateResponder templates;
    // The responder chooses the cookie, and the caller has to store it in the template. This must
    // happen before elements are made, because each notice about an element carries the template's
    // cookie.
    sound.SetResponderCookie(sound.NotifyTemplateResponder(templates));
    ASSERT_EQ(1u, templates.notices.size());
    EXPECT_EQ(CFdxRecordingTemplateResponder::EKind::Sound, templates.notices[0].kind);
    EXPECT_EQ(static_cast<FdxEffectSoundElementTemplate*>(&sound), templates.notices[0].elementTemplate);
    EXPECT_EQ(100, sound.GetResponderCookie());

    std::unique_ptr<CFdxSoundElement> element = MakeElement(sound, harness.effect);
    ASSERT_EQ(1u, harness.effectResponder.notices.size());
    EXPECT_EQ(EEffectNotice::Sound, harness.effectResponder.notices[0].kind);
    // The notice keeps an untyped address, so the element is cast to the announced interface
    // first. The class has several bases, and the address of the whole object can differ from that
    // of the interface.
    EXPECT_EQ(static_cast<FdxEffectSoundElement*>(element.get()), harness.effectResponder.notices[0].element);
    EXPECT_EQ(100, harness.effectResponder.notices[0].cookie);

    // An effect without a responder announces nothing.
    CFdxEffect* quiet = new CFdxEffect(harness.owner, nullptr);
    // The temporary element is destroyed at once, before the effect it was made for is released.
    MakeElement(sound, quiet).reset();
    quiet->Release();
    EXPECT_EQ(1u, harness.effectResponder.notices.size());
}

TEST(FdxSoundTemplate, CloneKeepsRepeatAndTheList)
{
    SFdxElementHarness harness;
    SToolSoundRecord record = ThreeSounds(1);
    record.common.flags = FdxElementRepeat | FdxElementSorted;
    std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
    // A value other than 0 shows that the clone does not inherit the cookie; it has to be
    // announced for itself.
    sound->SetResponderCookie(12);
    std::unique_ptr<CFdxEffectElementTemplate> copy(sound->Clone(harness.owner));
    auto* soundCopy = static_cast<CFdxSoundTemplate*>(copy.get());
    EXPECT_TRUE(soundCopy->HasFlag(FdxElementRepeat));
    EXPECT_FALSE(soundCopy->HasFlag(FdxElementSorted));
    EXPECT_EQ(0, soundCopy->GetResponderCookie());
    ASSERT_EQ(3u, soundCopy->GetSoundCount());
    EXPECT_STREQ("fx\\fire_c.wav", soundCopy->GetSoundFile(2));

    // A sound element can be made and updated without any effect, in which case there is nobody to
    // announce it to.
    std::unique_ptr<CFdxSoundElement> element(static_cast<CFdxSoundElement*>(soundCopy->CreateElement(nullptr)));
    CFdxRecordingSoundResponder node;
    element->SetResponder(&node);
    element->Update(0.5f, 0.5f, 0.0f);
    ASSERT_EQ(1u, node.plays.size());
    EXPECT_TRUE(node.plays[0].loop);
}

TEST(FdxSoundTemplate, RecordsCutOrHoldingImpossibleCountsFail)
{
    for (uint32_t listVersion : {1u, 2u, 3u}) {
        for (uint32_t commonVersion : {1u, 2u}) {
            SToolSoundRecord record = ThreeSounds(1);
            record.listVersion = listVersion;
            record.common.version = commonVersion;
            const std::vector<uint8_t> bytes = ToolMakeSoundRecord(record);
            // Tries every shorter length, from no bytes up to one byte missing. No field at the
            // end of a record may be treated as optional, whatever the versions of the list and
            // the common part.
            for (size_t length = 0; length < bytes.size(); ++length) {
                std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
                SFdxElementHarness harness;
                EXPECT_FALSE(ReadSound(harness, cut)->IsValid()) << "cut to " << length;
            }
            // The whole record must be valid, which shows that the failures above come from the
            // cut alone.
            SFdxElementHarness harness;
            EXPECT_TRUE(ReadSound(harness, bytes)->IsValid());
        }
    }
    // Four is one more than the entries present, so reading runs out of bytes. The other two
    // counts overflow 32 bits when multiplied by an entry size of 8 or more, so a size check must
    // not be done in that width. The 64-bit type holds 0xFFFFFFFF as a positive number.
    for (int64_t count : {int64_t(4), int64_t(0x20000000), int64_t(0xFFFFFFFF)}) {
        SToolSoundRecord record = ThreeSounds(1);
        record.soundCountOverride = count;
        SFdxElementHarness harness;
        std::unique_ptr<CFdxSoundTemplate> sound = ReadSound(harness, ToolMakeSoundRecord(record));
        EXPECT_FALSE(sound->IsValid()) << count;
        EXPECT_EQ(0u, sound->GetSoundCount()) << "the list is not half replaced";
    }
}

// The whole road: an effect file with a sound, loaded by the manager,
// effects announcing the element to the host, which attaches its node.
TEST(FdxSoundElement, PlaysInTurnThroughAnEffectThatLoops)
{
    SFdxElementHarness harness;
    SToolEffectFile file;
    file.duration = 1.0f;
    SToolEffectEntry entry;
    entry.name = "Crackle";
    entry.tag = kToolEffectTagSound;
    entry.record = ToolMakeSoundRecord(ThreeSounds(1));
    file.entries.push_back(entry);
    harness.templateResponder.files["fire.fxb"] = ToolMakeEffectFile(file);
    // The name is asked for with a capital letter although the file is stored in lower case, and
    // it must still be found.
    FdxEffectTemplate* effectTemplate = harness.manager->CreateEffectTemplate("Fire.fxb", &harness.templateResponder);
    ASSERT_EQ(1u, effectTemplate->GetElementCount());
    CFdxRecordingEffectResponder announced;
    FdxEffect* effect = effectTemplate->CreateEffect(&announced);
    ASSERT_EQ(1u, announced.notices.size());
    ASSERT_EQ(EEffectNotice::Sound, announced.notices[0].kind);
    // The notice holds an untyped pointer, so it must be cast back to exactly the interface that
    // was announced and not to the concrete class.
    auto* element = static_cast<FdxEffectSoundElement*>(const_cast<void*>(announced.notices[0].element));
    ASSERT_NE(nullptr, element->GetTemplate());
    EXPECT_EQ(3u, element->GetTemplate()->GetSoundCount());
    CFdxRecordingSoundResponder node;
    // Attached before the effect starts, because a play without a responder is lost.
    element->SetResponder(&node);

    effect->Start(true);
    // Sixteen steps of 0.25 s make 4 s, four passes of an effect that lasts 1 s. The step is exact
    // in binary, so no rounding error builds up at the loop points.
    for (int frame = 0; frame < 16; ++frame)
        effect->Update(0.25f);
    effect->Release();
    effectTemplate->Release();
    // One play per pass of the effect.
    ASSERT_GE(node.plays.size(), 4u);
    const uint32_t order[] = {0, 1, 2, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i], node.plays[i].soundIndex) << i;
        EXPECT_EQ(1.0f, node.plays[i].pitch) << i;
    }
}

}  // namespace
