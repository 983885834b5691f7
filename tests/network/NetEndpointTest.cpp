#include "network/NetEndpoint.h"
#include "network/NetListenerList.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
