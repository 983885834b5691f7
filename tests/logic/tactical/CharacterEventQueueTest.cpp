#include "PlayerListenerTestSupport.h"

#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/PlayerListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Logic::Kv;

namespace {

// Records the ids of the events it is given; ignores everything else.
class CEventRecorder : public TacticalTest::CQuietPlayerListener {
public:
    void OnEvent(const CPlayerEvent& event) override
    {
        ids.push_back(event.id);
        if (postInto != nullptr)
            postInto->PostEvent(std::make_unique<CPlayerEvent>(99, 0.0f));
    }

    std::vector<int32_t> ids;
    CCharacterEventQueue* postInto = nullptr;  // posts an event while being told one
};

void Post(CCharacterEventQueue& queue, int32_t id, float delay = 0.2f)
{
    queue.PostEvent(std::make_unique<CPlayerEvent>(id, delay));
}

std::vector<int32_t> PendingIds(const CCharacterEventQueue& queue)
{
    std::vector<int32_t> ids;
    for (const auto& event : queue.GetPending())
        ids.push_back(event->id);
    return ids;
}

}  // namespace

TEST(CharacterEventQueueTest, RulesComeFromTheTableOrTheDefaultRow)
{
    struct SCase {
        int32_t id;
        int32_t priority;
        float coolDown;
        bool always;
    };
    const SCase cases[] = {
        {0, 0, 3.0f, false},  {3, 2, -1.0f, true},   {12, 0, 4.5f, false}, {49, 1, 1.0f, true},
        {41, 0, 1200.0f, false}, {69, 3, -1.0f, true}, {14, 0, -1.0f, true}, {76, 0, -1.0f, true},
        {-5, 0, -1.0f, true},
    };
    for (const SCase& c : cases) {
        const SCharacterEventRule rule = GetCharacterEventRule(c.id);
        EXPECT_EQ(rule.priority, c.priority) << c.id;
        EXPECT_FLOAT_EQ(rule.coolDown, c.coolDown) << c.id;
        EXPECT_EQ(rule.alwaysAccept, c.always) << c.id;
    }
}

TEST(CharacterEventQueueTest, ASecondHitWithinItsCoolDownIsDropped)
{
    CCharacterEventQueue queue;
    Post(queue, 0);
    Post(queue, 0);
    EXPECT_EQ(PendingIds(queue), std::vector<int32_t>({0}));
    ASSERT_EQ(queue.GetCoolDowns().size(), 1u);

    // 3 s later the cool-down has not gone below 0 yet (the first event
    // waits for the next update); a moment after, it has.
    queue.Update(3.0f, {});
    Post(queue, 0);
    EXPECT_EQ(PendingIds(queue), std::vector<int32_t>({0}));
    queue.Update(0.01f, {});
    EXPECT_TRUE(queue.GetPending().empty());
    EXPECT_TRUE(queue.GetCoolDowns().empty());
    Post(queue, 0);
    EXPECT_EQ(PendingIds(queue), std::vector<int32_t>({0}));
}

TEST(CharacterEventQueueTest, PrioritiesDecideWhatStays)
{
    struct SCase {
        const char* rule;
        std::vector<int32_t> posted;
        std::vector<int32_t> pending;
    };
    const SCase cases[] = {
        // Dying (3: priority 2, always) removes chatter of priority 0 and 1
        // that is not always accepted; an always-accepted event of priority 1
        // (44) stays.
        {"dying purges the queue", {0, 1, 44, 3}, {44, 3}},
        {"dying is never dropped", {69, 3}, {69, 3}},
        {"priority 0 behind priority 1 is dropped", {5, 2}, {5}},
        {"priority 0 never removes others", {2, 6}, {2, 6}},
        {"an id missing from the table is always accepted", {2, 14, 5, 14}, {14, 5, 14}},
        {"priority 1 removes priority 0", {2, 6, 5}, {5}},
        {"equal priority keeps both", {5, 18}, {5, 18}},
        {"a lower priority behind a higher one is dropped", {69, 5}, {69}},
    };
    for (const SCase& c : cases) {
        CCharacterEventQueue queue;
        for (const int32_t id : c.posted)
            Post(queue, id);
        EXPECT_EQ(PendingIds(queue), c.pending) << c.rule;
    }
}

TEST(CharacterEventQueueTest, AlwaysAcceptedEventsStartTheirCoolDownButIgnoreIt)
{
    CCharacterEventQueue queue;
    Post(queue, 49);
    Post(queue, 49);
    EXPECT_EQ(PendingIds(queue), std::vector<int32_t>({49, 49}));
    EXPECT_EQ(queue.GetCoolDowns().size(), 2u);
}

TEST(CharacterEventQueueTest, EventsAreDeliveredByTheFirstUpdateThatFindsThemDue)
{
    CCharacterEventQueue queue;
    CEventRecorder first;
    CEventRecorder second;
    const std::vector<CPlayerListener*> listeners = {&first, nullptr, &second};
    Post(queue, 5, 0.2f);
    Post(queue, 18, 0.0f);

    queue.Update(0.15f, listeners);  // 18 due at once; 5 drops to 0.05
    EXPECT_EQ(first.ids, std::vector<int32_t>({18}));
    EXPECT_EQ(second.ids, std::vector<int32_t>({18}));
    ASSERT_EQ(queue.GetPending().size(), 1u);
    EXPECT_NEAR(queue.GetPending()[0]->delay, 0.05f, 1e-6f);

    queue.Update(0.15f, listeners);  // 5 drops below 0 but stays
    EXPECT_EQ(first.ids.size(), 1u);
    queue.Update(0.15f, listeners);
    EXPECT_EQ(first.ids, std::vector<int32_t>({18, 5}));
    EXPECT_TRUE(queue.GetPending().empty());
}

TEST(CharacterEventQueueTest, AQueueWithoutListenersStillFreesItsEvents)
{
    CCharacterEventQueue queue;
    Post(queue, 1, 0.0f);
    queue.Update(0.1f, {});
    EXPECT_TRUE(queue.GetPending().empty());
}

TEST(CharacterEventQueueTest, AListenerMayPostWhileEventsAreDelivered)
{
    CCharacterEventQueue queue;
    CEventRecorder recorder;
    recorder.postInto = &queue;
    Post(queue, 14, 0.0f);
    Post(queue, 18, 0.0f);
    queue.Update(0.1f, {&recorder});
    EXPECT_EQ(recorder.ids, std::vector<int32_t>({14, 18}));
    EXPECT_EQ(PendingIds(queue), std::vector<int32_t>({99, 99}));
}

TEST(CharacterEventQueueTest, CancellingTheMissRemarkStartsItsCoolDown)
{
    CCharacterEventQueue queue;
    queue.PostEvent(std::make_unique<CPlayerEvent>(12, CMatVector3(1.0f, 2.0f, 3.0f), 0.7f));
    Post(queue, 2);
    queue.CancelEvent12();
    EXPECT_EQ(PendingIds(queue), std::vector<int32_t>({2}));
    Post(queue, 12);
    EXPECT_EQ(PendingIds(queue), std::vector<int32_t>({2}));
}

TEST(CharacterEventQueueTest, ClearAndCopiesLeaveNothingPending)
{
    CCharacterEventQueue queue;
    Post(queue, 0);
    const CCharacterEventQueue copy(queue);
    EXPECT_TRUE(copy.GetPending().empty());
    EXPECT_TRUE(copy.GetCoolDowns().empty());
    queue.Clear();
    EXPECT_TRUE(queue.GetPending().empty());
    EXPECT_TRUE(queue.GetCoolDowns().empty());
}

TEST(CharacterEventQueueTest, EventConstructorsFillTheirDefaults)
{
    const CMatVector3 at(1.0f, 2.0f, 3.0f);
    const CPlayerEvent plain(7, 0.5f);
    EXPECT_EQ(plain.valueA, -1);
    EXPECT_EQ(plain.valueB, -1);
    EXPECT_EQ(plain.position.x, 0.0f);
    const CPlayerEvent placed(42, at, 80);
    EXPECT_EQ(placed.valueA, 80);
    EXPECT_FLOAT_EQ(placed.delay, 0.2f);
    EXPECT_EQ(placed.position.z, 3.0f);
    const CPlayerEvent valued(43, 5);
    EXPECT_EQ(valued.valueA, 5);
    EXPECT_FLOAT_EQ(valued.delay, 0.2f);
    EXPECT_EQ(valued.position.y, 0.0f);
}
