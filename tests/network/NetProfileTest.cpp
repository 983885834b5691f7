// The local profiles: lookups, the primary controller, settings, features,
// controller connection; and the per-profile variables.
#include "input/CntrlMain.h"
#include "network/NetVariable.h"
#include "tests/network/NetRoomSupport.h"
#include "tests/network/NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Network::CVariant;
using NetTest::CBareInput;
using NetTest::CFlagController;
using NetTest::CSetUpLayer;

// Walks one manager through a run of slot requests and checks after each that the four profiles
// still hold four different slots.
TEST_F(CSetUpLayer, ThePrimaryControllerSwapsSlotsWithTheProfileThatHadIt)
{
    struct SCase {
        int32_t slot;
        bool answer;
        int32_t expectedSlots[4];
    };
    // The rows share one manager, so each starts from the slots the row before left. From {2, 1,
    // 0, 3}, asking for 3 gives profile 0 slot 3 and hands its old slot 2 to profile 3, ending at
    // {3, 1, 0, 2}. Asking again for the slot already held succeeds and moves nothing; 4 and -1
    // are refused with the slots untouched.
    const SCase cases[] = {
        {2, true, {2, 1, 0, 3}},
        {2, true, {2, 1, 0, 3}},
        {4, false, {2, 1, 0, 3}},
        {-1, false, {2, 1, 0, 3}},
        {3, true, {3, 1, 0, 2}},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.answer, profiles->SetPrimaryController(c.slot)) << c.slot;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.expectedSlots[i], Profile(i)->GetControllerSlot()) << "slot " << c.slot << " profile " << i;
        EXPECT_EQ(c.expectedSlots[0], profiles->GetPrimaryController());
    }
    // This depends on the last row above, which left slot 2 with profile 3.
    EXPECT_EQ(Profile(3), profiles->FindProfileByController(2));
    EXPECT_EQ(nullptr, profiles->FindProfileByController(7));
}

TEST_F(CSetUpLayer, LookupsByIndexAndIdMatchOnlyTheWholeId)
{
    EXPECT_EQ(Profile(2), profiles->FindProfileById(2));
    // The low 32 bits of this id are 2, so a lookup that narrowed the id to 32 bits would wrongly
    // find profile 2.
    EXPECT_EQ(nullptr, profiles->FindProfileById((uint64_t{1} << 32) | 2));
    EXPECT_EQ(Profile(0), profiles->GetPrimaryProfile());
    for (int32_t index : {-1, 4, 100})
        EXPECT_EQ(nullptr, profiles->GetProfile(index)) << index;
    EXPECT_EQ(3, Profile(3)->GetIndex());
    EXPECT_TRUE(Profile(3)->IsSignedIn());
}

TEST_F(CSetUpLayer, TheRemoteOperationsGiveTheirFixedAnswers)
{
    Network::CProfile* profile = Profile(1);
    EXPECT_FALSE(profile->Operation4());
    // One false result covers all three, since the chain yields false only if none of them answers
    // true.
    EXPECT_FALSE(profile->Operation6() || profile->Operation7() || profile->Operation8());
    // 200 shows that any nonzero argument counts as true, not just 1.
    for (uint8_t argument : {0, 1, 200})
        EXPECT_EQ(argument != 0, profile->Operation9(argument)) << int(argument);
    EXPECT_TRUE(profile->Operation16());
    EXPECT_FALSE(profile->Operation18(1, 2));
    EXPECT_FALSE(profile->Operation20());
    EXPECT_FALSE(profiles->Operation3(1));
}

TEST_F(CSetUpLayer, AProfileIsConnectedWhenTheControllerOnItsSlotSaysSo)
{
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(Profile(i)->IsControllerConnected()) << "no input service: " << i;

    // The input object is never handed to the profiles; creating it is enough for them to find it.
    // The loop without a service must therefore run before this line.
    auto* input = new CBareInput;
    input->SetController(1, new CFlagController(1));
    input->SetController(3, new CFlagController(0));
    // Slot 1 has a controller whose flag is 1, slot 3 has one whose flag is 0, and slots 0 and 2
    // were given none. The last two situations both read as not connected.
    const bool expected[] = {false, true, false, false};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], Profile(i)->IsControllerConnected()) << i;

    // The connection follows the slot, not the profile.
    profiles->SetPrimaryController(1);
    // The swap gave profile 0 slot 1, with its connected controller, and left profile 1 on the
    // empty slot 0.
    EXPECT_TRUE(Profile(0)->IsControllerConnected());
    EXPECT_FALSE(Profile(1)->IsControllerConnected());
    input->Release();
}

TEST_F(CSetUpLayer, SettingsAnswerByIdAndLeaveOthersAlone)
{
    CVariant out;
    EXPECT_TRUE(Profile(0)->GetSetting(25, out));
    EXPECT_EQ(CVariant::kTypeInt32, out.GetType());
    EXPECT_EQ(1, out.GetInt32());

    // These ids answer false and yet replace the output with 1024 zero bytes, so a false result
    // does not mean that the output was left alone.
    for (uint32_t id : {26u, 27u, 28u}) {
        // Starting from an integer proves that the block found afterwards came from this call and
        // not from the previous id.
        out.SetInt32(9);
        EXPECT_FALSE(Profile(1)->GetSetting(id, out)) << id;
        ASSERT_EQ(CVariant::kTypeBlock, out.GetType()) << id;
        ASSERT_EQ(1024u, out.GetBlockSize());
        ASSERT_NE(nullptr, out.GetBlock());
        const uint8_t zeros[1024] = {};
        EXPECT_EQ(0, std::memcmp(zeros, out.GetBlock(), 1024)) << id;
    }

    // 24 and 29 sit just outside the ids 25 to 28 handled above. Here the output must keep both
    // its type and its value.
    for (uint32_t id : {24u, 29u, 99u}) {
        out.SetFloat(2.5f);
        EXPECT_FALSE(Profile(2)->GetSetting(id, out)) << id;
        EXPECT_EQ(CVariant::kTypeFloat, out.GetType()) << id;
        EXPECT_EQ(2.5f, out.GetFloat()) << id;
    }
}

TEST_F(CSetUpLayer, OnlyFeatures5And6AreEnabled)
{
    for (int32_t position = -3; position < 25; ++position)
        EXPECT_EQ(position == 5 || position == 6, Profile(0)->IsFeatureEnabled(position)) << position;
}

TEST_F(CSetUpLayer, RecreatingTheProfilesReleasesTheEarlierOnes)
{
    Network::CProfile* earlier = Profile(1);
    // The extra reference keeps the old profile alive once the manager drops its own. Without it
    // the count could not be read afterwards, and a new profile might reuse the same address and
    // upset the comparison.
    earlier->AddReference();
    EXPECT_EQ(2, earlier->GetReferenceCount());
    static_cast<Network::CProfileManagerWin32*>(profiles)->CreateProfiles();
    EXPECT_NE(earlier, Profile(1));
    EXPECT_EQ(1, earlier->GetReferenceCount()) << "the manager let go of it";
    earlier->Release();
}

TEST_F(CSetUpLayer, VariablesAreKeptPerProfileAndKey)
{
    Network::CVariableManager* variables = main->GetVariableManager();
    CVariant value;
    value.SetFloat(1.5f);
    variables->SetValue(Profile(1), 7, value);

    CVariant out;
    // The preset -4 shows that a failed lookup writes neither type nor value.
    out.SetInt32(-4);
    EXPECT_FALSE(variables->GetValue(Profile(0), 7, out)) << "another profile";
    EXPECT_FALSE(variables->GetValue(Profile(1), 8, out)) << "another key";
    EXPECT_EQ(CVariant::kTypeInt32, out.GetType());
    EXPECT_EQ(-4, out.GetInt32());

    ASSERT_TRUE(variables->GetValue(Profile(1), 7, out));
    EXPECT_EQ(CVariant::kTypeFloat, out.GetType());
    EXPECT_EQ(1.5f, out.GetFloat());

    uint32_t handle = 11;
    // Profile 1 has a value under key 7 but no handle, so values and handles are kept apart, and a
    // miss leaves the caller's 11 in place.
    EXPECT_FALSE(variables->GetHandle(Profile(1), 7, handle));
    EXPECT_EQ(11u, handle);
    variables->SetHandle(Profile(2), 7, 0xABCD1234u);
    ASSERT_TRUE(variables->GetHandle(Profile(2), 7, handle));
    EXPECT_EQ(0xABCD1234u, handle);
}

TEST_F(CSetUpLayer, AStringVariableComesBackWholeAndOwnedByTheReader)
{
    Network::CVariableManager* variables = main->GetVariableManager();
    // Declared outside the block below so that the reads happen after the source variants and the
    // byte array are gone.
    CVariant out;
    {
        CVariant text;
        text.SetString(u"Gravel pit");
        variables->SetValue(Profile(3), 2, text);
        // Changing the source after storing it must not reach the stored text.
        text.SetString(u"changed");
        const uint8_t bytes[] = {1, 2, 3};
        CVariant block;
        block.SetBlock(bytes, 3);
        variables->SetValue(Profile(3), 3, block);
    }
    ASSERT_TRUE(variables->GetValue(Profile(3), 2, out));
    ASSERT_EQ(CVariant::kTypeString, out.GetType());
    EXPECT_EQ(std::u16string(u"Gravel pit"), out.GetString());
    ASSERT_TRUE(variables->GetValue(Profile(3), 3, out));
    ASSERT_EQ(3u, out.GetBlockSize());
    EXPECT_EQ(3, out.GetBlock()[2]);
    // Stored values outlive the reader's copy.
    out.Clear();
    ASSERT_TRUE(variables->GetValue(Profile(3), 2, out));
    EXPECT_EQ(std::u16string(u"Gravel pit"), out.GetString());
}

}  // namespace
