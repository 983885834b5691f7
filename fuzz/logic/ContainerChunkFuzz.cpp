// Loads an item stack and a container chunk from arbitrary bytes, the way a
// damaged savegame would offer them: the first byte chooses the byte order
// and the container kind. A container that loads must save to a chunk that
// loads back the same; every stack it holds must price, weigh, merge and
// compact without trapping.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "logic/world/Container.h"
#include "fuzz/FuzzSupport.h"
#include "logic/world/ItemDefinitionTable.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <utility>

using namespace Logic::Kv;

namespace {

// One item of every kind at ids 0-6, with the edge values data can give.
const CItemDefinitionTable& Table()
{
    static CItemDefinitionTable* table = [] {
        auto* items = new CItemDefinitionTable();
        SItemWeaponData weapon = SItemWeaponData::Defaults(1);
        weapon.quality = 0;
        items->Register(0, CreateWeaponDefinition(0, 0, weapon));
        SItemAmmunitionData ammunition = SItemAmmunitionData::Defaults();
        ammunition.boxSize = 6553;  // the largest box whose stack fits 16 bits
        auto rounds = CreateAmmunitionDefinition(1, ammunition);
        rounds->price = 0x7FFFFFFF;
        items->Register(1, std::move(rounds));
        items->Register(2, CreateClothingDefinition(2, 0, SItemClothingData::Defaults(3)));
        SItemToolData tool = SItemToolData::Defaults(0);
        tool.charges = 0;
        items->Register(3, CreateToolDefinition(3, 0, tool));
        items->Register(4, CreateAttachmentDefinition(4, 0, SItemAttachmentData::Defaults(1)));
        SItemConsumableData consumable = SItemConsumableData::Defaults(0);
        consumable.stackSize = 1;
        auto food = CreateConsumableDefinition(5, consumable);
        food->price = -0x7FFFFFFF - 1;
        items->Register(5, std::move(food));
        SItemCollectibleData collectible = SItemCollectibleData::Defaults();
        collectible.stackSize = 32767;
        auto coin = CreateCollectibleDefinition(6, collectible);
        coin->price = 3;
        items->Register(6, std::move(coin));
        return items;
    }();
    return *table;
}

void Exercise(const CItemStack& stack)
{
    const CItemDefinitionTable& table = Table();
    stack.GetValue(table);
    stack.GetSellPrice(table);
    stack.GetWeight(table);
}

}  // namespace

// A loose stack, then a container chunk of every item kind, as a savegame
// holds them; in both byte orders and for three container kinds.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (uint8_t first : {uint8_t(2 * 3), uint8_t(2 * 4 + 1), uint8_t(2 * 0)}) {
        const bool swap = (first & 1) != 0;
        const int32_t kind = int32_t(first >> 1) % 12 - 1;
        CBaseMemoryStreamOut out;
        out.SetSwapBytes(swap);
        CItemStack loose;
        loose.InitFromDescription(*Table().Find(1), 40);
        loose.Write(out);
        CContainer container(kind, Table());
        for (int32_t id = 0; id < 7; ++id) {
            CItemStack stack;
            stack.InitFromDescription(*Table().Find(id), id + 1);
            container.AddStack(stack);
        }
        CFileObject::WriteChunk(out, container);
        loose.Write(out);
        seeds.Add("container-" + std::to_string(first), first,
                  std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()));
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
    const bool swap = (data[0] & 1) != 0;
    const int32_t kind = int32_t(data[0] >> 1) % 12 - 1;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);

    CItemStack loose;
    if (loose.Read(in))
        Exercise(loose);

    CContainer container(kind, Table());
    if (!CFileObject::ReadChunk(in, container)) {
        FuzzCheck(container.GetSlots().empty());
        return 0;
    }
    for (const auto& [index, stack] : container.GetSlots())
        Exercise(stack);

    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    CFileObject::WriteChunk(out, container);
    CBaseMemoryStreamIn again(out.GetBuffer(), out.Tell(), false, swap);
    CContainer reloaded(kind, Table());
    FuzzCheck(CFileObject::ReadChunk(again, reloaded));
    FuzzCheck(again.IsEnd());
    FuzzCheck(reloaded.GetHighMark() == container.GetHighMark());
    for (const auto& [index, stack] : container.GetSlots()) {
        const CItemStack* copy = reloaded.GetSlot(index);
        FuzzCheck(stack.IsEmpty() ? copy == nullptr : copy != nullptr && *copy == stack);
    }

    // What is left of the input becomes stacks to add.
    CItemStack extra;
    for (int added = 0; added < 64 && extra.Read(in); ++added) {
        container.AddStack(extra);
        Exercise(extra);
    }
    container.Compact();
    uint32_t next = 0;
    for (const auto& [index, stack] : container.GetSlots()) {
        FuzzCheck(index == next++ && !stack.IsEmpty());
        Exercise(stack);
    }
    FuzzCheck(container.GetHighMark() == next);
    return 0;
}
