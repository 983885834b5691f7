/*
 * Exercises templates, sounds, streams and playlists on the null back end, which makes objects for
 * names without reading a file. Much of it follows reference counts: each request or holder adds
 * one, and the release that reaches 0 ends the object. The remaining checks pin down the fixed
 * answers that callers get when there is no real sound, and the last test does the same for the
 * playlist base class.
 */
#include "sound/SndMainNull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(SndMainNull, UnknownTemplateNameCountsTwoThenThree)
{
    CSndMainNull main;
    CSndSoundTemplate* first = main.GetSoundTemplate("Fx\\Unknown.wav", true, true, 6);
    ASSERT_NE(first, nullptr);
    // The request that loads a template leaves 2 here, where the FMOD Ex back end leaves 1. A
    // later request adds one, giving 3.
    EXPECT_EQ(first->GetReferenceCount(), 2);
    CSndSoundTemplate* second = main.GetSoundTemplate("fx\\unknown.WAV", false, false, 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetReferenceCount(), 3);
    // The first load decides the template.
    EXPECT_TRUE(second->Is3D());
    EXPECT_EQ(second->GetMaxInstances(), 6);
    EXPECT_EQ(main.GetTemplateCount(), 1u);
    // No file was read, so there is no rate or length to report.
    EXPECT_EQ(first->GetFrequency(), 0);
    EXPECT_EQ(first->GetLength(), 0.0f);
}

TEST(SndMainNull, TemplateReleasedToZeroLeavesTheRegistry)
{
    CSndMainNull main;
    CSndSoundTemplate* held = main.GetSoundTemplate("a.wav", false, false, 1);
    EXPECT_EQ(held->Release(), 1);
    // At 0 the template leaves the registry and the pointer must not be used again.
    EXPECT_EQ(held->Release(), 0);
    EXPECT_EQ(main.GetTemplateCount(), 0u);
    // Made again on the next request.
    CSndSoundTemplate* again = main.GetSoundTemplate("a.wav", false, false, 1);
    // The count starts again at 2, as for a name never requested before.
    EXPECT_EQ(again->GetReferenceCount(), 2);
}

TEST(SndMainNull, WithoutSearchFoldersNothingLoads)
{
    CSndMainNull main;
    // This back end accepts a name without looking for the file, but it still needs at least one
    // search folder. With the list empty, each way of loading fails.
    main.searchFolders.clear();
    EXPECT_FALSE(main.LoadSoundTemplate("a.wav", 1, 1, false, false));
    EXPECT_EQ(main.GetSoundTemplate("a.wav", false, false, 1), nullptr);
    EXPECT_EQ(main.CreateSound("a.wav", false, false, 1), nullptr);
}

TEST(SndMainNull, SoundsPlayUnlessMutedAndNeverEnd)
{
    CSndMainNull main;
    CSndSound* flat = main.CreateSound("ui\\click.wav", false, false, 4);
    CSndSound* spatial = main.CreateSound("fx\\shot.wav", true, false, 6);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(spatial, nullptr);
    EXPECT_EQ(flat->GetReferenceCount(), 1);
    // The group follows from the 3D flag given at creation and can be changed later, as done
    // below.
    EXPECT_EQ(flat->GetSoundGroup(), CSndMain::kGroup2D);
    EXPECT_EQ(spatial->GetSoundGroup(), CSndMain::kGroup3D);
    EXPECT_TRUE(flat->Play(false, false, 0));
    EXPECT_TRUE(flat->IsPlaying());
    flat->Stop(0);
    // Stop has no effect on a null sound: one that has been created keeps reporting that it plays.
    EXPECT_TRUE(flat->IsPlaying());
    main.SetMuteAll(true);
    // Muting makes Play report failure, and its arguments make no difference to that.
    EXPECT_FALSE(flat->Play(true, true, 0));
    main.SetMuteAll(false);
    EXPECT_TRUE(spatial->Play(false, true, 1234));
    EXPECT_FALSE(spatial->GetPlayFlag());
    // The 1234 passed to Play leaves no trace: position, length and end clock stay at 0.
    EXPECT_EQ(spatial->GetPosition(), 0.0f);
    EXPECT_EQ(spatial->GetLength(), 0.0f);
    EXPECT_EQ(spatial->GetEndDspClock(), 0u);
    spatial->SetSoundGroup(CSndMain::kGroupAmbient);
    EXPECT_EQ(spatial->GetSoundGroup(), CSndMain::kGroupAmbient);
    spatial->SetPosition(CMatVector3(1, 2, 3));
    EXPECT_EQ(spatial->GetSoundPosition().z, 3.0f);
    // Small objects go back to their allocator with the last reference.
    flat->AddReference();
    // One reference from creation plus the added one makes 2, so the first release leaves 1 and
    // the second frees the sound.
    EXPECT_EQ(flat->Release(), 1);
    EXPECT_EQ(flat->Release(), 0);
    EXPECT_EQ(spatial->Release(), 0);
}

TEST(SndMainNull, SetVolumeClampsToTheUnitRange)
{
    CSndMainNull main;
    CSndSound* sound = main.CreateSound("fx\\shot.wav", true, false, 6);
    struct SCase {
        float given;
        float stored;
    };
    // NaN is stored as 0. Each comparison with NaN is false, so a clamp that only tests for too
    // low and too high would let it through.
    const SCase cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {0.0f, 0.0f},
                           {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const SCase& c : cases) {
        sound->SetVolume(c.given);
        EXPECT_EQ(sound->GetVolume(), c.stored) << c.given;
    }
    // The remaining fields still hold the values a new sound starts with.
    EXPECT_EQ(sound->minDistance, 1.0f);
    EXPECT_EQ(sound->maxDistance, 10.0f);
    EXPECT_EQ(sound->pitch, 1.0f);
    EXPECT_EQ(sound->dopplerLevel, 0.0f);
    sound->Release();
}

TEST(SndMainNull, StreamsAndPlaylistsHoldTheirReferences)
{
    CSndMainNull main;
    CSndStream* a = main.CreateStream("music\\a.ogg");
    CSndStream* b = main.CreateStream("whatever");
    CSndStream* c = main.CreateStream("music\\c.ogg");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Play(true));
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_EQ(a->GetVolume(), 1.0f);
    EXPECT_EQ(a->GetLength(), 1.0f);
    EXPECT_EQ(a->GetPosition(true), 0.0f);

    CSndPlaylist* playlist = main.CreatePlaylist({a, b}, true);
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(playlist->GetReferenceCount(), 1);
    // The playlist takes its own reference on each entry, so the stream goes from 1 to 2.
    EXPECT_EQ(a->GetReferenceCount(), 2);
    EXPECT_EQ(playlist->GetEntryCount(), 2);
    EXPECT_EQ(playlist->GetEntry(1), b);
    EXPECT_EQ(playlist->GetEntry(2), nullptr);
    EXPECT_EQ(playlist->groupIndex, CSndMain::kGroupMusic);
    std::vector<int32_t> sentence;
    playlist->GetSentence(sentence);
    EXPECT_EQ(sentence, (std::vector<int32_t>{0, 1}));
    // The false result does not mean refusal: the new sentence is stored, as the next read shows.
    // A sentence lists entry indices and may repeat them.
    EXPECT_FALSE(playlist->SetSentence({1, 1, 0}));
    playlist->GetSentence(sentence);
    EXPECT_EQ(sentence, (std::vector<int32_t>{1, 1, 0}));

    // With two entries, index 2 is out of range; the call is refused and takes no reference on the
    // stream.
    EXPECT_FALSE(playlist->SetEntry(2, c));
    EXPECT_EQ(c->GetReferenceCount(), 1);
    // Replacing an entry takes a reference on the new stream, 1 to 2, and drops the one on the
    // old, 2 to 1.
    EXPECT_TRUE(playlist->SetEntry(0, c));
    EXPECT_EQ(c->GetReferenceCount(), 2);
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_TRUE(playlist->Play(true));
    // The answer is 0 although the sentence begins with entry 1.
    EXPECT_EQ(playlist->GetCurrentEntry(false), 0);
    EXPECT_EQ(playlist->GetVolume(), 1.0f);

    playlist->Clear();
    EXPECT_EQ(playlist->GetEntryCount(), 0);
    EXPECT_EQ(c->GetReferenceCount(), 1);
    EXPECT_EQ(b->GetReferenceCount(), 1);
    playlist->GetSentence(sentence);
    // Clear drops the entries and their references but leaves the three sentence indices in place.
    EXPECT_EQ(sentence.size(), 3u);

    CSndPlaylist* second = main.CreatePlaylist({b}, false);
    EXPECT_EQ(b->GetReferenceCount(), 2);
    // Destroying a playlist that still has entries gives their references back, so the stream
    // returns to 1.
    EXPECT_EQ(second->Release(), 0);
    EXPECT_EQ(b->GetReferenceCount(), 1);
    playlist->Release();
    a->Release();
    b->Release();
    c->Release();
}

TEST(SndPlaylist, BaseAnswersMeanNoPlaylist)
{
    // ReleaseChannel is the one override needed to create a playlist; all the other answers come
    // from the base.
    struct SBare : CSndPlaylist {
        void ReleaseChannel() override {}
    };
    SBare* bare = new SBare();
    EXPECT_EQ(bare->GetCurrentEntry(true), -1);
    EXPECT_EQ(bare->GetPosition(false), -1.0f);
    EXPECT_EQ(bare->GetEntryPosition(false), -1.0f);
    // The base reports success but keeps nothing, and GetSentence empties the caller's vector, so
    // the 4 put in beforehand must be gone.
    EXPECT_TRUE(bare->SetSentence({0}));
    std::vector<int32_t> sentence = {4};
    bare->GetSentence(sentence);
    EXPECT_TRUE(sentence.empty());
    EXPECT_FALSE(bare->Play(false));
    bare->Release();
}

}  // namespace
