// Loads the chunks of the money and the stories from arbitrary bytes, the
// way a damaged savegame would offer them: the first byte chooses the
// object (finances, shop order, transactions, trader, communication, quest
// manager). An object that loads must save a chunk that loads back into a
// fresh object and saves the same bytes; loaded finances must deliver
// their orders without taking more than the stored pieces.
// fuzz max_len: 262144
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTrader.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

const char* const kQuests = "Quest(1, \"A\", 0) { ConditionKillType \"Wolf\" 2 ConditionItems 3 1 RewardMoney 5 }\n"
                            "Quest(2, \"B\", 0) { UnlockedByDefault }\n"
                            "Quest(7, \"C\", 0) { ActiveByDefault TimeLimit 2 ConditionConquerLocation 4 }\n";

struct SContext {
    SContext()
    {
        auto ammo = CreateAmmunitionDefinition(3, SItemAmmunitionData::Defaults());
        ammo->price = 40;
        table.Register(3, std::move(ammo));
        table.Register(5, CreateClothingDefinition(5, 0, SItemClothingData::Defaults(1)));
        ReadQuestText(kQuests, quests);
    }

    CItemDefinitionTable table;
    CBaseRandom random;
    CQuestDefinitionMap quests;
};

std::unique_ptr<CFileObject> Make(SContext& context, int32_t which)
{
    switch (which) {
    case 0: return std::make_unique<CWorldFinances>(nullptr, context.table, context.random, nullptr);
    case 1: return std::make_unique<CShopOrder>(context.table, 19);
    case 2: return std::make_unique<CTransactions>();
    case 3: return std::make_unique<CWorldTrader>("", context.table);
    case 4: return std::make_unique<CWorldCommunication>(nullptr);
    default: return std::make_unique<CWorldQuestManager>(nullptr, context.quests);
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SContext context;
    static const char* const names[] = {"finances", "shop_order", "transactions", "trader", "communication", "quests"};
    for (int32_t which = 0; which < 6; ++which) {
        std::unique_ptr<CFileObject> object = Make(context, which);
        std::vector<uint8_t> bytes = FuzzChunkBody(*object, false);
        if (which == 4)
            bytes.insert(bytes.begin(), uint8_t(object->GetVersion() - 1));
        seeds.Add(names[which], uint8_t(which), bytes);
    }
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    static SContext context;
    const int32_t which = int32_t(data[0] % 6);
    std::unique_ptr<CFileObject> object = Make(context, which);

    // The header is the object's own (the communication's version from the
    // second byte); the fuzzer gives the body.
    CBaseMemoryStreamOut framed;
    uint16_t version = object->GetVersion();
    size_t offset = 1;
    if (which == 4 && size > 1) {
        version = uint16_t(1 + (data[1] & 1));
        offset = 2;
    }
    framed.WriteUInt32(object->GetTag()).WriteUInt16(version);
    framed.Write(data + offset, uint32_t(size - offset));
    CBaseMemoryStreamIn in(framed.GetBuffer(), framed.Tell(), false, false);
    if (!CFileObject::ReadChunk(in, *object))
        return 0;

    const std::vector<uint8_t> bytes = FuzzChunk(*object, false);
    std::unique_ptr<CFileObject> again = Make(context, which);
    FuzzCheckChunkReloads(bytes, *again, false);

    if (which == 0) {
        auto& finances = static_cast<CWorldFinances&>(*object);
        uint64_t pieces = finances.GetDeliveredStacks().size();
        for (const auto& order : finances.GetOrdersInTransit()) {
            for (const CShopOrder::SLine& line : order->GetLines())
                pieces += uint64_t(line.count);
        }
        finances.Update(0xFFFFFFFF, nullptr);
        FuzzCheck(finances.GetDeliveredStacks().size() <= pieces);
    }
    return 0;
}
