#include "network/NetEndpoint.h"
#include "network/NetListenerList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Network;

namespace {

// Another kind of endpoint holding the same four bytes.
class COtherEndpoint : public CEndpoint {
public:
    std::string& ToString(std::string& out) const override { return out = "other"; }
    uint32_t GetKind() const override { return 1; }
    CEndpoint* Clone() const override { return new COtherEndpoint; }
    bool Equals(const CEndpoint&) const override { return false; }
    uint8_t address[4] = {127, 0, 0, 1};
};

TEST(Endpoint, PrintsItsBytesInStoredOrder)
{
    struct {
        uint8_t bytes[4];
        const char* text;
    } const cases[] = {{{127, 0, 0, 1}, "127.0.0.1"}, {{10, 0, 0, 255}, "10.0.0.255"}, {{1, 22, 133, 4}, "1.22.133.4"}};
    for (const auto& c : cases) {
        std::unique_ptr<CEndpoint> endpoint(new CEndpointIp(c.bytes));
        std::string text = "stale";
        EXPECT_EQ(c.text, endpoint->ToString(text));
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(0u, endpoint->GetKind());
    }
}

TEST(Endpoint, EqualsComparesKindAndEveryByte)
{
    const CEndpointIp loopback(127, 0, 0, 1);
    EXPECT_TRUE(loopback.Equals(CEndpointIp(127, 0, 0, 1)));
    EXPECT_FALSE(loopback.Equals(CEndpointIp(1, 0, 0, 127)));
    EXPECT_FALSE(loopback.Equals(CEndpointIp(127, 0, 0, 2)));
    EXPECT_FALSE(loopback.Equals(COtherEndpoint()));
}

TEST(Endpoint, CloneIsEqualAndIndependent)
{
    std::unique_ptr<CEndpointIp> original(new CEndpointIp(10, 1, 2, 3));
    std::unique_ptr<CEndpoint> clone(original->Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(original.get(), clone.get());
    EXPECT_TRUE(clone->Equals(*original));
    original.reset();
    std::string text;
    EXPECT_EQ("10.1.2.3", clone->ToString(text));
}

void Hear(void* object, void*, uintptr_t argument)
{
    static_cast<std::vector<uintptr_t>*>(object)->push_back(argument);
}
void HearTwice(void* object, void*, uintptr_t argument)
{
    static_cast<std::vector<uintptr_t>*>(object)->push_back(argument * 2);
}

TEST(ListenerList, RemoveErasesTheOnePairAndKeepsTheOrder)
{
    std::vector<uintptr_t> first, second;
    CListenerList list;
    list.Add(&first, Hear);
    list.Add(&second, Hear);
    list.Add(&first, Hear);  // already listed
    list.Add(&first, HearTwice);
    ASSERT_EQ(3u, list.GetCount());

    list.Remove(&first, Hear);
    ASSERT_EQ(2u, list.GetCount());
    EXPECT_EQ(&second, list.GetEntries()[0].first);
    EXPECT_EQ(&first, list.GetEntries()[1].first);
    EXPECT_EQ(&HearTwice, list.GetEntries()[1].second);

    list.Remove(&second, HearTwice);  // never added
    list.Remove(nullptr, Hear);
    EXPECT_EQ(2u, list.GetCount());

    list.NotifyPeer(nullptr, 0x8000000000000003ull);
    EXPECT_EQ(std::vector<uintptr_t>{0x8000000000000003ull}, second);
    EXPECT_EQ(std::vector<uintptr_t>{0x0000000000000006ull}, first);
}

// A listener that notes its name and may take an entry off while it hears.
struct SNotingListener {
    std::string* log = nullptr;
    char name = '?';
    CListenerList* list = nullptr;
    void* removeObject = nullptr;
};

void Note(void* object, void*, uintptr_t)
{
    SNotingListener& listener = *static_cast<SNotingListener*>(object);
    *listener.log += listener.name;
    if (listener.removeObject != nullptr)
        listener.list->Remove(listener.removeObject, Note);
}

TEST(ListenerList, NotifyCallsEveryOtherEntryOnceWhenOneIsTakenOff)
{
    struct {
        int remover;  // index of the listener that removes
        int removed;  // index of the listener it removes
        const char* heard;
        size_t left;
    } const cases[] = {
        {0, 0, "abcd", 3},  // itself, first
        {2, 2, "abcd", 3},  // itself, in the middle
        {2, 0, "abcd", 3},  // one already called
        {1, 3, "abc", 3},   // one not called yet
    };
    for (const auto& c : cases) {
        std::string log;
        CListenerList list;
        SNotingListener listeners[4];
        for (int i = 0; i < 4; ++i) {
            listeners[i].log = &log;
            listeners[i].name = char('a' + i);
            listeners[i].list = &list;
            list.Add(&listeners[i], Note);
        }
        listeners[c.remover].removeObject = &listeners[c.removed];
        list.Notify(nullptr, 0);
        EXPECT_EQ(c.heard, log) << c.remover << " removes " << c.removed;
        EXPECT_EQ(c.left, list.GetCount());
    }
}

}  // namespace
