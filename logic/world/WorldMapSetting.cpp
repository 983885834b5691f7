#include "logic/world/WorldMapSetting.h"

#include "base/BaseKeyword.h"
#include "base/UtlScriptParser.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldScript.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Logic::Kv {

namespace {

const SBaseKeyword kSettingKeys[] = {
    {"Area", WorldKeywordCode("area")},
    {"Door", WorldKeywordCode("door")},
    {"Container", WorldKeywordCode("cont")},
    {"end", -1},
};

// Stored bytes of the smallest door, spot, container, pile and mine.
constexpr uint32_t kStoredDoorSize = 14;
constexpr uint32_t kStoredSpotSize = 5;
constexpr uint32_t kStoredContainerSize = 13;
constexpr uint32_t kStoredPileSize = 21;
constexpr uint32_t kStoredMineSize = 17;

bool IsNumberStart(char c)
{
    return CBaseStringParser::IsDigitChar(c) || c == '-' || c == '+';
}

bool NextIsNumber(const CBaseStringParser& parser)
{
    char c = 0;
    return parser.PeekNonBlank(c) && IsNumberStart(c);
}

// Up to three integers: open, lock, extra. The lock only counts for a door
// that does not start open. Missing numbers change nothing, and a word
// where a number should stand leaves it and the ones after it missing.
void ReadDoorValues(const std::string& block, SWorldDoorState& door)
{
    CBaseStringParser values(block, true);
    int32_t open = 0;
    if (!WorldNumberFollows(values) || !values.ReadInt(open))
        return;
    door.startOpen = open != 0;
    int32_t lock = 0;
    if (!WorldNumberFollows(values) || !values.ReadInt(lock))
        return;
    if (!door.startOpen)
        door.lockValue = lock;
    int32_t extra = 0;
    if (WorldNumberFollows(values) && values.ReadInt(extra))
        door.extraValue = extra;
}

// Entries "id [count]" separated by commas or line ends. The list ends at
// the first entry that does not start with a number, and drops the entry at
// hand when its line goes on with anything but a comma (or, after the id, a
// count).
void ReadContainerItems(const std::string& block, std::vector<CItemStack>& stacks)
{
    CBaseStringParser values(block, true);
    while (NextIsNumber(values)) {
        int32_t id = 0;
        values.ReadInt(id);
        int32_t count = 1;
        if (CUtlScriptParser::HasTokenOnLine(values)) {
            char c = 0;
            values.PeekNonBlank(c);
            if (IsNumberStart(c)) {
                values.ReadInt(count);
                if (CUtlScriptParser::HasTokenOnLine(values) && !(values.PeekNonBlank(c) && c == ','))
                    return;
            } else if (c != ',') {
                return;
            }
            CUtlScriptParser::ReadComma(values);
        }
        stacks.emplace_back(int16_t(id), int16_t(count), int16_t(0), int16_t(0));
    }
}

bool ReadStacks(CBaseStreamIn& stream, std::vector<CItemStack>& stacks)
{
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, CItemStack::STORED_SIZE))
        return false;
    stacks.resize(count);
    for (CItemStack& stack : stacks) {
        if (!stack.Read(stream))
            return false;
    }
    return true;
}

void WriteStacks(CBaseStreamOut& stream, const std::vector<CItemStack>& stacks)
{
    stream.WriteUInt32(uint32_t(stacks.size()));
    for (const CItemStack& stack : stacks)
        stack.Write(stream);
}

bool ReadPoint(CBaseStreamIn& stream, CMatVector3& point)
{
    return BaseReadChecked(stream, point.x) && BaseReadChecked(stream, point.y) && BaseReadChecked(stream, point.z);
}

void WritePoint(CBaseStreamOut& stream, const CMatVector3& point)
{
    stream.WriteFloat(point.x).WriteFloat(point.y).WriteFloat(point.z);
}

bool ReadFlag(CBaseStreamIn& stream, bool& flag)
{
    uint8_t stored = 0;
    if (!BaseReadChecked(stream, stored))
        return false;
    flag = stored != 0;
    return true;
}

bool ReadInt32(CBaseStreamIn& stream, int32_t& value)
{
    uint32_t stored = 0;
    if (!BaseReadChecked(stream, stored))
        return false;
    value = int32_t(stored);
    return true;
}

}  // namespace

CWorldMapSetting::CWorldMapSetting() : CFileObject(TAG, VERSION), area(0.0f, 0.0f, 1.0f, 1.0f) {}

void CWorldMapSetting::ReadScript(CBaseStringParser& parser, CWorldMapSetting& setting)
{
    // A Door or Container without a number takes the previous one's.
    int32_t number = 0;
    std::string block;
    for (int32_t code; (code = WorldReadEntryKeyword(parser, kSettingKeys)) != -1;) {
        switch (code) {
        case WorldKeywordCode("area"): {
            float x = 0.0f;
            float y = 0.0f;
            float width = 0.0f;
            float height = 0.0f;
            parser.ReadFloat(x);
            parser.ReadFloat(y);
            parser.ReadFloat(width);
            parser.ReadFloat(height);
            setting.area.SetPositionSize(x, y, width, height);
            break;
        }
        case WorldKeywordCode("door"): {
            if (WorldNumberFollows(parser))
                parser.ReadInt(number);
            SWorldDoorState& door = setting.GetDoor(number);
            if (WorldReadBlock(parser, block))
                ReadDoorValues(block, door);
            break;
        }
        case WorldKeywordCode("cont"): {
            if (WorldNumberFollows(parser))
                parser.ReadInt(number);
            SWorldContainerState& container = setting.GetContainer(number);
            if (WorldReadBlock(parser, block))
                ReadContainerItems(block, container.stacks);
            break;
        }
        default:
            break;
        }
    }
}

SWorldDoorState& CWorldMapSetting::GetDoor(int32_t number)
{
    return doors[number];
}

uint8_t& CWorldMapSetting::GetExplosivesSpot(int32_t number)
{
    return explosivesSpots[number];
}

SWorldContainerState& CWorldMapSetting::GetContainer(int32_t number)
{
    return containers[number];
}

bool CWorldMapSetting::InitialiseContents(const CItemDefinitionTable& table)
{
    if (initialised)
        return false;
    for (auto& [number, container] : containers) {
        std::vector<CItemStack> expanded;
        for (const CItemStack& listed : container.stacks) {
            const SItemDefinition* definition = table.Find(listed.id);
            if (definition == nullptr)
                continue;
            int16_t condition = 0;
            if (definition->kind == ITEM_KIND_WEAPON)
                condition = int16_t(definition->data.weapon.quality);
            else if (definition->kind == ITEM_KIND_CLOTHING)
                condition = 100;
            const int16_t charges = definition->kind == ITEM_KIND_ITEM ? int16_t(definition->data.item.charges) : 0;
            // A stack size below 1 would never use the count up.
            const int32_t stackSize = std::max<int32_t>(definition->stackSize, 1);
            for (int32_t remaining = listed.count; remaining > 0; remaining -= stackSize)
                expanded.emplace_back(listed.id, int16_t(std::min(remaining, stackSize)), condition, charges);
        }
        container.stacks = std::move(expanded);
    }
    initialised = true;
    return true;
}

bool CWorldMapSetting::Load(CBaseStreamIn& stream, uint16_t)
{
    *this = CWorldMapSetting();
    initialised = true;
    if (!BaseReadChecked(stream, area.left) || !BaseReadChecked(stream, area.top) ||
        !BaseReadChecked(stream, area.right) || !BaseReadChecked(stream, area.bottom))
        return false;

    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kStoredDoorSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        SWorldDoorState door;
        if (!ReadInt32(stream, number) || !ReadFlag(stream, door.known) || !ReadFlag(stream, door.startOpen) ||
            !ReadInt32(stream, door.lockValue) || !ReadInt32(stream, door.extraValue))
            return false;
        doors[number] = door;
    }

    if (!BaseReadCheckedCount(stream, count, kStoredSpotSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        uint8_t gone = 0;
        if (!ReadInt32(stream, number) || !BaseReadChecked(stream, gone))
            return false;
        explosivesSpots[number] = gone;
    }

    if (!BaseReadCheckedCount(stream, count, kStoredContainerSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t number = 0;
        SWorldContainerState container;
        if (!ReadInt32(stream, number) || !ReadInt32(stream, container.state) || !ReadFlag(stream, container.known) ||
            !ReadStacks(stream, container.stacks))
            return false;
        containers[number] = std::move(container);
    }

    if (!BaseReadCheckedCount(stream, count, kStoredPileSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        SWorldItemPile pile;
        if (!ReadInt32(stream, pile.state) || !ReadFlag(stream, pile.known) || !ReadPoint(stream, pile.position) ||
            !ReadStacks(stream, pile.stacks))
            return false;
        itemPiles.push_back(std::move(pile));
    }

    if (!BaseReadCheckedCount(stream, count, kStoredMineSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        SWorldMineState mine;
        if (!ReadPoint(stream, mine.position) || !ReadInt32(stream, mine.faction) || !ReadFlag(stream, mine.known))
            return false;
        mines.push_back(mine);
    }
    return true;
}

bool CWorldMapSetting::Save(CBaseStreamOut& stream) const
{
    stream.WriteFloat(area.left).WriteFloat(area.top).WriteFloat(area.right).WriteFloat(area.bottom);
    stream.WriteUInt32(uint32_t(doors.size()));
    for (const auto& [number, door] : doors) {
        stream.WriteInt32(number).WriteBool(door.known).WriteBool(door.startOpen);
        stream.WriteInt32(door.lockValue).WriteInt32(door.extraValue);
    }
    stream.WriteUInt32(uint32_t(explosivesSpots.size()));
    for (const auto& [number, gone] : explosivesSpots)
        stream.WriteInt32(number).WriteUInt8(gone);
    stream.WriteUInt32(uint32_t(containers.size()));
    for (const auto& [number, container] : containers) {
        stream.WriteInt32(number).WriteInt32(container.state).WriteBool(container.known);
        WriteStacks(stream, container.stacks);
    }
    stream.WriteUInt32(uint32_t(itemPiles.size()));
    for (const SWorldItemPile& pile : itemPiles) {
        stream.WriteInt32(pile.state).WriteBool(pile.known);
        WritePoint(stream, pile.position);
        WriteStacks(stream, pile.stacks);
    }
    stream.WriteUInt32(uint32_t(mines.size()));
    for (const SWorldMineState& mine : mines) {
        WritePoint(stream, mine.position);
        stream.WriteInt32(mine.faction).WriteBool(mine.known);
    }
    return true;
}

std::vector<const SBaseKeyword*> SectorSettingKeywordTables()
{
    return {kSettingKeys};
}

}  // namespace Logic::Kv
