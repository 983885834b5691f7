/*
 * Runs the player's money and the shops. Items gather in one open cart per shop; PlaceOrder
 * charges the cart through ChangeMoney, moves it to the orders in transit and opens a new one.
 * Update, called with the advancing game time, turns due orders into delivered stacks, which wait
 * until TakeDeliveredItems collects them, and rolls new stock when the day changes. Each accepted
 * change of money is booked in the transactions under the time of the last Update.
 */
#include "logic/world/WorldFinances.h"

#include "base/BaseRandom.h"
#include "base/BaseString.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/Network.h"
#include "logic/world/WorldEventLog.h"

#include <algorithm>
#include <utility>

namespace Logic::Kv {

namespace {

// Both tables are indexed by shop. A limit counts different items in a cart, not pieces.
constexpr int32_t kLineLimits[CWorldFinances::SHOP_COUNT] = {19, 19, 10};
// ChangeMoney reports negative amounts of kinds 0 to 2 as shop spending, so a new kind here needs
// its range check widened.
constexpr int32_t kTransactionKinds[CWorldFinances::SHOP_COUNT] = {2, 0, 1};
// Statistics the spending and the sales are reported under.
constexpr int32_t kStatisticShopSpending = 26;
constexpr int32_t kStatisticSales = 21;
constexpr int32_t kSecondsPerDay = 86400;
const std::u16string kNone = u"none";

}  // namespace

// Sales at the same time share one record: 100 with balance 1100, then 50 with balance 1150, leave
// a single record of 150 and 1150. The text of the first sale stays. Other kinds get a record
// each.
void CTransactions::Add(uint32_t time, int32_t kind, int32_t amount, int32_t balance, const std::u16string& text)
{
    if (kind == CWorldFinances::TRANSACTION_SALE) {
        for (SRecord& record : records) {
            if (record.kind == kind && record.time == time) {
                record.amount = IntAdd(record.amount, amount);
                record.balance = balance;
                return;
            }
        }
    }
    records.push_back({kind, time, amount, balance, text});
}

bool CTransactions::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    uint32_t count = 0;
    // kind, time, amount, balance and the text's count.
    if (!BaseReadCheckedCount(stream, count, 5 * sizeof(uint32_t)))
        return false;
    // Filled apart from the live list, so a read that fails midway leaves the old records in
    // place.
    std::vector<SRecord> loaded(count);
    for (SRecord& record : loaded) {
        if (!BaseReadChecked(stream, record.kind) || !BaseReadChecked(stream, record.time) ||
            !BaseReadChecked(stream, record.amount) || !BaseReadChecked(stream, record.balance) ||
            !BaseReadCheckedWideString(stream, record.text))
            return false;
    }
    records = std::move(loaded);
    return true;
}

bool CTransactions::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(records.size()));
    for (const SRecord& record : records) {
        stream.WriteInt32(record.kind).WriteUInt32(record.time).WriteInt32(record.amount).WriteInt32(record.balance);
        BaseStreamWriteWideString(record.text, stream);
    }
    return true;
}

CShopOrder::CShopOrder(const CItemDefinitionTable& table, int32_t lineLimit)
    : CFileObject(TAG, VERSION), table(&table), lineLimit(lineLimit)
{
}

// Returns the item's new count, or -1 if the order is already placed or has no room for another
// line. An item already in the cart can still grow when the lines are full: at a limit of 10, an
// eleventh different item is refused, but a second piece of the first is not.
int32_t CShopOrder::AddItem(const SItemDefinition& definition)
{
    if (state != STATE_FILLING)
        return -1;
    for (SLine& line : lines) {
        if (line.itemId == definition.id) {
            line.count = IntAdd(line.count, 1);
            RecomputeTotals();
            return line.count;
        }
    }
    if (int32_t(lines.size()) >= lineLimit)
        return -1;
    // A one-piece stack supplies the unit value and weight. The line keeps both, so the totals
    // need no further look at the table.
    CItemStack stack;
    stack.InitFromDescription(definition, 1);
    lines.push_back({definition.id, 1, stack.GetValue(*table), stack.GetWeight(*table)});
    RecomputeTotals();
    return 1;
}

// Returns the pieces left of the item. 0 also stands for an item not in the cart and for an order
// no longer being filled.
int32_t CShopOrder::RemoveItem(int16_t itemId)
{
    if (state != STATE_FILLING)
        return 0;
    const auto found =
        std::find_if(lines.begin(), lines.end(), [itemId](const SLine& line) { return line.itemId == itemId; });
    if (found == lines.end())
        return 0;
    // Kept in a local because the erase below invalidates the iterator.
    const int32_t remaining = found->count - 1;
    if (remaining <= 0)
        lines.erase(found);
    else
        found->count = remaining;
    RecomputeTotals();
    return remaining < 0 ? 0 : remaining;
}

int32_t CShopOrder::GetItemCount(int16_t itemId) const
{
    for (const SLine& line : lines) {
        if (line.itemId == itemId)
            return line.count;
    }
    return 0;
}

void CShopOrder::SetExpress(bool value)
{
    express = value;
    const int32_t rate = express ? SHIPPING_EXPRESS : SHIPPING_STANDARD;
    // Shipping grows with weight but never falls below the rate itself. At a rate of 50, for
    // example, a weight of 3000 costs 150, while 400 would come to 20 and is raised to 50. An
    // emptied cart therefore still has a shipping cost.
    shippingCost = std::max(rate, IntDiv(IntMul(totalWeight, rate), 1000));
}

// Rebuilds the sums from the lines, so it has to follow each change to them. Two pieces of unit
// weight 300 and value 40 give 600 and 80.
void CShopOrder::RecomputeTotals()
{
    pieceCount = 0;
    totalWeight = 0;
    goodsTotal = 0;
    for (const SLine& line : lines) {
        pieceCount = IntAdd(pieceCount, line.count);
        totalWeight = IntAdd(totalWeight, IntMul(line.unitWeight, line.count));
        goodsTotal = IntAdd(goodsTotal, IntMul(line.unitValue, line.count));
    }
    // Shipping depends on the new weight, so it is worked out again last, with the express choice
    // unchanged.
    SetExpress(express);
}

int32_t CShopOrder::GetCost() const
{
    return IntAdd(goodsTotal, shippingCost);
}

bool CShopOrder::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    uint32_t storedState = 0;
    uint8_t storedExpress = 0;
    uint32_t storedDelivery = 0;
    // Piece count, weight, shipping and goods total, in the order Save writes them. They are taken
    // as stored and not recomputed from the lines.
    int32_t totals[4] = {};
    if (!BaseReadChecked(stream, storedState) || !BaseReadChecked(stream, storedExpress) ||
        !BaseReadChecked(stream, storedDelivery))
        return false;
    for (int32_t& total : totals) {
        if (!BaseReadChecked(stream, total))
            return false;
    }
    if (storedState != uint32_t(STATE_FILLING) && storedState != uint32_t(STATE_PLACED))
        return false;
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, sizeof(uint16_t) + 3 * sizeof(int32_t)))
        return false;
    std::vector<SLine> loaded(count);
    for (SLine& line : loaded) {
        uint16_t id = 0;
        if (!BaseReadChecked(stream, id) || !BaseReadChecked(stream, line.count) ||
            !BaseReadChecked(stream, line.unitValue) || !BaseReadChecked(stream, line.unitWeight))
            return false;
        // A delivery creates one stack per piece, so this range also bounds how many stacks a
        // loaded line can produce.
        if (line.count < 1 || line.count > MAX_STORED_LINE_COUNT)
            return false;
        line.itemId = int16_t(id);
    }
    state = int32_t(storedState);
    express = storedExpress != 0;
    deliveryTime = storedDelivery;
    pieceCount = totals[0];
    totalWeight = totals[1];
    shippingCost = totals[2];
    goodsTotal = totals[3];
    lines = std::move(loaded);
    return true;
}

bool CShopOrder::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(state)).WriteUInt8(express ? 1 : 0).WriteUInt32(deliveryTime);
    stream.WriteInt32(pieceCount).WriteInt32(totalWeight).WriteInt32(shippingCost).WriteInt32(goodsTotal);
    stream.WriteUInt32(uint32_t(lines.size()));
    for (const SLine& line : lines) {
        stream.WriteUInt16(uint16_t(line.itemId)).WriteInt32(line.count).WriteInt32(line.unitValue);
        stream.WriteInt32(line.unitWeight);
    }
    return true;
}

int32_t CWorldFinances::GetShopLineLimit(int32_t shop)
{
    return shop >= 0 && shop < SHOP_COUNT ? kLineLimits[shop] : 0;
}

int32_t CWorldFinances::GetShopTransactionKind(int32_t shop)
{
    return shop >= 0 && shop < SHOP_COUNT ? kTransactionKinds[shop] : -1;
}

// The table and the generator are kept by pointer for later stock rolls and must outlive this
// object. The first stock is rolled here, so both must be ready for use.
CWorldFinances::CWorldFinances(CWorldEventReceiver* communication, const CItemDefinitionTable& table,
                               CBaseRandom& random, CNetwork* listener)
    : CFileObject(TAG, VERSION), table(&table), communication(communication), random(&random), listener(listener)
{
    for (int32_t shop = 0; shop < SHOP_COUNT; ++shop)
        carts[shop] = std::make_unique<CShopOrder>(table, kLineLimits[shop]);
    RollShopStock();
}

CWorldFinances::~CWorldFinances() = default;

// Refuses a change, leaving no trace of it, if the balance would be negative and the amount is not
// income. With a balance of -500, income of 200 is accepted and gives -300, while a charge of 1 is
// refused.
bool CWorldFinances::ChangeMoney(int32_t amount, int32_t kind, const std::u16string& text)
{
    // Added in 64 bits so that the sign test sees the true sum.
    const int64_t balance = int64_t(money) + amount;
    if (balance < 0 && amount <= 0)
        return false;
    money = IntWrap(balance);
    if (listener != nullptr) {
        // Spending is reported as a positive figure: a charge of -300 adds 300 to the statistic.
        if (kind >= 0 && kind <= 2 && amount < 0)
            listener->AddToStatistic(kStatisticShopSpending, IntWrap(-int64_t(amount)));
        else if (kind == TRANSACTION_SALE)
            listener->AddToStatistic(kStatisticSales, amount);
    }
    // Comes after the update of the money because the record stores the new balance.
    transactions.Add(currentTime, kind, amount, money, text);
    return true;
}

bool CWorldFinances::ChangeMoneyWithText(int32_t amount, int32_t kind, const std::string& text)
{
    return ChangeMoney(amount, kind, BaseStringToWString(text));
}

CShopOrder* CWorldFinances::GetCart(int32_t shop)
{
    return shop >= 0 && shop < SHOP_COUNT ? carts[shop].get() : nullptr;
}

bool CWorldFinances::PlaceOrder(int32_t shop)
{
    CShopOrder* cart = GetCart(shop);
    // Cost alone can't show an empty cart, since shipping has a minimum; the piece count does.
    if (cart == nullptr || cart->GetPieceCount() <= 0)
        return false;
    const int32_t cost = cart->GetCost();
    // Payment comes before any change to the cart, so if the money is short the player keeps it
    // open and can still edit it.
    if (!ChangeMoney(IntWrap(-int64_t(cost)), kTransactionKinds[shop], std::u16string()))
        return false;
    cart->SetDeliveryTime(currentTime + (cart->IsExpress() ? EXPRESS_DELIVERY : STANDARD_DELIVERY));
    cart->SetState(CShopOrder::STATE_PLACED);
    PostMessage(MESSAGE_ORDER_PLACED, currentTime, cost);
    // The move leaves the shop's slot null, so the next line must refill it; GetCart would
    // otherwise return null for a valid shop.
    inTransit.push_back(std::move(carts[shop]));
    carts[shop] = std::make_unique<CShopOrder>(*table, kLineLimits[shop]);
    return true;
}

// Call it with the current game time. A null event log only skips the delivery event; the message
// and the items still come.
void CWorldFinances::Update(uint32_t now, CWorldEventLog* events)
{
    for (auto order = inTransit.begin(); order != inTransit.end();) {
        CShopOrder& arrived = **order;
        // An order due exactly now is delivered in this call.
        if (arrived.GetState() != CShopOrder::STATE_PLACED || arrived.GetDeliveryTime() > now) {
            ++order;
            continue;
        }
        if (events != nullptr)
            events->PostEvent(EVENT_DELIVERY, -1);
        PostMessage(MESSAGE_ORDER_DELIVERED, now, arrived.GetCost());
        for (const CShopOrder::SLine& line : arrived.GetLines())
            AppendFreshStacks(line.itemId, line.count, delivered);
        // Destroys the order that arrived refers to, so its cost and lines must be used before
        // this. The erase returns the next order, which is why this path has no increment.
        order = inTransit.erase(order);
    }

    // currentTime still holds the time of the previous call here, which is why it is set only at
    // the end. Going from 172000 to 173000 crosses from day 1 to day 2 and rolls the stock,
    // without a message because the old day is not above 2. A jump over several days rolls once.
    const uint32_t oldDay = currentTime / kSecondsPerDay;
    if (now / kSecondsPerDay != oldDay) {
        RollShopStock();
        if (oldDay > 2)
            PostMessage(MESSAGE_NEW_STOCK, now, 1);
    }
    currentTime = now;
}

// Replaces the whole stock. Ammunition, items and attachments are included whenever they are
// deliverable and have a price other than -1; other kinds also need a draw above 0.6.
void CWorldFinances::RollShopStock()
{
    stock.clear();
    for (const auto& [id, definition] : table->GetDefinitions()) {
        if (!definition->IsDeliverable() || definition->price == -1)
            continue;
        const int32_t kind = definition->kind;
        const bool always = kind == ITEM_KIND_AMMUNITION || kind == ITEM_KIND_ITEM || kind == ITEM_KIND_ATTACHMENT;
        // The test stops at always, so only the other kinds use up a random number. Changing this
        // shifts the sequence for whatever else shares the generator.
        if (always || random->NextFloat() > 0.6)
            stock.push_back(int16_t(id));
    }
}

void CWorldFinances::TakeDeliveredItems(std::vector<CItemStack>& list)
{
    // Adds to the caller's list, keeping what it holds; clearing afterwards hands each stack over
    // once.
    list.insert(list.end(), delivered.begin(), delivered.end());
    delivered.clear();
}

void CWorldFinances::PostMessage(int32_t kind, uint32_t time, int32_t value)
{
    if (communication != nullptr)
        communication->PostMessage(kind, time, kNone, value);
}

// Makes a separate one-piece stack for each piece, so a line of 3 becomes three stacks. An id
// missing from the table adds nothing.
void CWorldFinances::AppendFreshStacks(int16_t itemId, int32_t count, std::vector<CItemStack>& out) const
{
    const SItemDefinition* definition = table->Find(itemId);
    if (definition == nullptr)
        return;
    CItemStack stack;
    stack.InitFromDescription(*definition, 1);
    for (int32_t i = 0; i < count; ++i)
        out.push_back(stack);
}

// Reads the whole body into locals first, so failure at any point leaves money, orders and stock
// as they were.
bool CWorldFinances::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    uint32_t storedTime = 0;
    int32_t storedMoney = 0;
    if (!BaseReadChecked(stream, storedTime) || !BaseReadChecked(stream, storedMoney))
        return false;
    CTransactions loadedTransactions;
    if (!CFileObject::ReadChunk(stream, loadedTransactions))
        return false;

    uint32_t orderCount = 0;
    // A line limit and an order header at least.
    if (!BaseReadCheckedCount(stream, orderCount, sizeof(int32_t) + 6))
        return false;
    std::vector<std::unique_ptr<CShopOrder>> loadedOrders;
    for (uint32_t i = 0; i < orderCount; ++i) {
        // The limit stands ahead of the order's chunk because the order's constructor needs it and
        // its own body does not hold it.
        int32_t lineLimit = 0;
        if (!BaseReadChecked(stream, lineLimit))
            return false;
        auto order = std::make_unique<CShopOrder>(*table, lineLimit);
        if (!CFileObject::ReadChunk(stream, *order))
            return false;
        loadedOrders.push_back(std::move(order));
    }

    uint32_t stackCount = 0;
    if (!BaseReadCheckedCount(stream, stackCount, CItemStack::STORED_SIZE))
        return false;
    std::vector<CItemStack> loadedStacks(stackCount);
    for (CItemStack& stack : loadedStacks) {
        if (!stack.Read(stream))
            return false;
    }

    uint32_t stockCount = 0;
    if (!BaseReadCheckedCount(stream, stockCount, sizeof(uint16_t)))
        return false;
    std::vector<int16_t> loadedStock(stockCount);
    for (int16_t& id : loadedStock) {
        if (!BaseReadChecked(stream, id))
            return false;
    }

    currentTime = storedTime;
    // Set directly and not through ChangeMoney, so loading books no transaction and reports no
    // statistic.
    money = storedMoney;
    transactions = std::move(loadedTransactions);
    inTransit = std::move(loadedOrders);
    delivered = std::move(loadedStacks);
    stock = std::move(loadedStock);
    return true;
}

// The order of the parts must match Load: time, money, transactions, orders in transit, delivered
// stacks, stock. The open carts are not among them.
bool CWorldFinances::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(currentTime).WriteInt32(money);
    if (!CFileObject::WriteChunk(stream, transactions))
        return false;
    stream.WriteUInt32(uint32_t(inTransit.size()));
    for (const auto& order : inTransit) {
        stream.WriteInt32(order->GetLineLimit());
        if (!CFileObject::WriteChunk(stream, *order))
            return false;
    }
    stream.WriteUInt32(uint32_t(delivered.size()));
    for (const CItemStack& stack : delivered)
        stack.Write(stream);
    stream.WriteUInt32(uint32_t(stock.size()));
    for (const int16_t id : stock)
        stream.WriteUInt16(uint16_t(id));
    return true;
}

}  // namespace Logic::Kv
