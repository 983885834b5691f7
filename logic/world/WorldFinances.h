// The player's money and mail-order business: the balance with its
// transaction log, three shops whose stock is rolled every game day, one
// cart per shop, the orders on their way and the delivered goods that wait
// for the next tactical level's delivery container. Savegame objects
// (tags 'wfnc', 'sodr', 'trct').
#pragma once

#include "base/BaseSmallObject.h"
#include "logic/world/FileObject.h"
#include "logic/world/ItemStack.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

struct SItemDefinition;
class CItemDefinitionTable;
class CNetwork;
class CWorldEventLog;
class CWorldEventReceiver;

// The dated record of every change of the balance, shown by the laptop.
class CTransactions : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("trct");
    static constexpr uint16_t VERSION = 1;

    struct SRecord {
        int32_t kind;
        uint32_t time;  // game seconds
        int32_t amount;
        int32_t balance;  // the money after the change
        std::u16string text;

        bool operator==(const SRecord& other) const = default;
    };

    CTransactions() : CFileObject(TAG, VERSION) {}

    // A kind-17 change at exactly the time of an earlier kind-17 record is
    // merged into it; anything else is a new record.
    void Add(uint32_t time, int32_t kind, int32_t amount, int32_t balance, const std::u16string& text);
    const std::vector<SRecord>& GetRecords() const { return records; }

    // Body: u32 n, n records {kind i32, time u32, amount i32, balance i32,
    // wide text}. Loading replaces the list; a short body fails and keeps it.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    std::vector<SRecord> records;
};

// One shop's order: filled line by line in its cart, then placed and on
// its way until its delivery time.
class CShopOrder : public CFileObject, public CBaseSmallValueObject<> {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("sodr");
    static constexpr uint16_t VERSION = 1;

    enum : int32_t {
        STATE_FILLING = 0,
        STATE_PLACED = 1,
    };
    // Shipping per 1000 weight units, and the least a shipment costs.
    static constexpr int32_t SHIPPING_STANDARD = 50;
    static constexpr int32_t SHIPPING_EXPRESS = 180;
    // The most pieces a stored line may hold: delivery makes one stack per
    // piece, so a damaged savegame must not ask for billions.
    static constexpr int32_t MAX_STORED_LINE_COUNT = 65535;

    struct SLine {
        int16_t itemId;
        int32_t count;
        int32_t unitValue;
        int32_t unitWeight;

        bool operator==(const SLine& other) const = default;
    };

    // The table must outlive the order.
    CShopOrder(const CItemDefinitionTable& table, int32_t lineLimit);
    ~CShopOrder() override = default;
    CShopOrder(const CShopOrder&) = delete;
    CShopOrder& operator=(const CShopOrder&) = delete;

    // One more piece of the item: the line's new count, or -1 once placed or
    // when a new line would pass the line limit.
    int32_t AddItem(const SItemDefinition& definition);
    // One piece less; the line goes at 0. The remaining count, 0 once placed
    // or when the item has no line.
    int32_t RemoveItem(int16_t itemId);
    int32_t GetItemCount(int16_t itemId) const;
    // Recomputes the shipping from the stored weight.
    void SetExpress(bool express);
    // Pieces, weight, goods and shipping from the lines.
    void RecomputeTotals();
    // For the order window, which empties a cart by clearing its lines.
    std::vector<SLine>& GetLines() { return lines; }
    const std::vector<SLine>& GetLines() const { return lines; }

    int32_t GetLineLimit() const { return lineLimit; }
    int32_t GetState() const { return state; }
    void SetState(int32_t value) { state = value; }
    int32_t GetPieceCount() const { return pieceCount; }
    int32_t GetTotalWeight() const { return totalWeight; }
    int32_t GetShippingCost() const { return shippingCost; }
    int32_t GetGoodsTotal() const { return goodsTotal; }
    // Goods and shipping.
    int32_t GetCost() const;
    bool IsExpress() const { return express; }
    uint32_t GetDeliveryTime() const { return deliveryTime; }
    void SetDeliveryTime(uint32_t value) { deliveryTime = value; }

    // Body: state u32, express u8, delivery time u32, pieces, weight,
    // shipping, goods (i32 each), u32 lines, each {id u16, count, value,
    // weight i32}. A short body, a state other than 0 or 1, or a line count
    // outside 1-65535 fails the load and keeps the order as it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    const CItemDefinitionTable* table;
    int32_t lineLimit;
    int32_t state = STATE_FILLING;
    int32_t pieceCount = 0;
    int32_t totalWeight = 0;
    int32_t shippingCost = 0;
    int32_t goodsTotal = 0;
    bool express = false;
    uint32_t deliveryTime = 0;
    std::vector<SLine> lines;  // in the order of first addition
};

class CWorldFinances : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wfnc");
    static constexpr uint16_t VERSION = 1;

    static constexpr int32_t SHOP_COUNT = 3;
    static constexpr int32_t START_MONEY = 40000;
    static constexpr uint32_t STANDARD_DELIVERY = 21600;  // game seconds
    static constexpr uint32_t EXPRESS_DELIVERY = 7200;

    // Transaction kinds the rules book.
    enum : int32_t {
        TRANSACTION_HIRE = 4,
        TRANSACTION_DAILY_INCOME = 3,
        TRANSACTION_QUEST = 16,
        TRANSACTION_SALE = 17,  // merged per timestamp
    };
    // Messages posted to the communication.
    enum : int32_t {
        MESSAGE_ORDER_DELIVERED = 38,
        MESSAGE_ORDER_PLACED = 41,
        MESSAGE_NEW_STOCK = 42,
    };
    // The world event of a delivery.
    static constexpr int32_t EVENT_DELIVERY = 9;

    // Line limit and transaction kind of a shop (0-2).
    static int32_t GetShopLineLimit(int32_t shop);
    static int32_t GetShopTransactionKind(int32_t shop);

    // The table and generator must outlive the finances; the communication
    // and the statistics listener may be null. Ends with the first stock roll.
    CWorldFinances(CWorldEventReceiver* communication, const CItemDefinitionTable& table, CBaseRandom& random,
                   CNetwork* listener);
    ~CWorldFinances() override;
    CWorldFinances(const CWorldFinances&) = delete;
    CWorldFinances& operator=(const CWorldFinances&) = delete;

    // Books the change. Spending (amount <= 0) that would take the balance
    // below 0 is refused and logs nothing; income is always booked.
    bool ChangeMoney(int32_t amount, int32_t kind, const std::u16string& text);
    // The text widened character by character.
    bool ChangeMoneyWithText(int32_t amount, int32_t kind, const std::string& text);

    // Pays goods and shipping of the shop's cart and sends it on its way;
    // false for an empty cart, a shop outside 0-2, or too little money (the
    // cart stays as it was).
    bool PlaceOrder(int32_t shop);
    // The per-second step: orders whose time has come are delivered; on a
    // new day the stock is rolled. The event log may be null.
    void Update(uint32_t now, CWorldEventLog* events);
    // Lists the deliverable, priced items of the table in id order:
    // ammunition, items and attachments always, the other kinds by chance.
    void RollShopStock();
    // Appends the delivered stacks to the list and empties them.
    void TakeDeliveredItems(std::vector<CItemStack>& list);
    // Goods sent outside a shop order (rewards) join the next delivery.
    void AddDeliveredStack(const CItemStack& stack) { delivered.push_back(stack); }

    int32_t GetMoney() const { return money; }
    uint32_t GetCurrentTime() const { return currentTime; }
    // Null for a shop outside 0-2.
    CShopOrder* GetCart(int32_t shop);
    const std::vector<std::unique_ptr<CShopOrder>>& GetOrdersInTransit() const { return inTransit; }
    const std::vector<CItemStack>& GetDeliveredStacks() const { return delivered; }
    const std::vector<int16_t>& GetShopStock() const { return stock; }
    const CTransactions& GetTransactions() const { return transactions; }
    const CItemDefinitionTable& GetItemTable() const { return *table; }

    // Body: current time, money, the transactions chunk, the orders in
    // transit (line limit, then the order's chunk), the delivered stacks and
    // the stock ids. The carts are not stored. A short or bad body fails the
    // load and keeps the finances as they were.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    void PostMessage(int32_t kind, uint32_t time, int32_t value);
    // count fresh stacks of the item (ammunition a box each); none for an
    // unknown item.
    void AppendFreshStacks(int16_t itemId, int32_t count, std::vector<CItemStack>& out) const;

    const CItemDefinitionTable* table;
    CWorldEventReceiver* communication;
    CBaseRandom* random;
    CNetwork* listener;
    uint32_t currentTime = 0;
    int32_t money = START_MONEY;
    CTransactions transactions;
    std::unique_ptr<CShopOrder> carts[SHOP_COUNT];
    std::vector<std::unique_ptr<CShopOrder>> inTransit;  // in placing order
    std::vector<CItemStack> delivered;
    std::vector<int16_t> stock;
};

}  // namespace Logic::Kv
