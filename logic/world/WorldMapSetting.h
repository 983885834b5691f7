// What the player changed in a tactical level, kept per level while the
// world lives: the state of its doors, explosives spots, crates and boxes,
// dropped item piles and mines. It starts from a Sector block of the sector
// file or from a level's "map_" file, which also give the sector's area on
// the strategic map; the contents the files list are turned into real item
// stacks on the first visit. Settings of visited sectors go into savegames.
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/ItemStack.h"
#include "math/MatRect.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <vector>

struct SBaseKeyword;

class CBaseStringParser;

namespace Logic::Kv {

class CCombat;
class CItemDefinitionTable;

struct SWorldDoorState {
    bool known = false;
    bool startOpen = false;
    int32_t lockValue = -1;  // as the door factory takes them
    int32_t extraValue = -1;
};

struct SWorldContainerState {
    std::vector<CItemStack> stacks;
    int32_t state = 0;  // the combat item's state
    bool known = false;
};

struct SWorldItemPile {
    CMatVector3 position;
    std::vector<CItemStack> stacks;
    int32_t state = 0;
    bool known = false;
};

struct SWorldMineState {
    CMatVector3 position;
    bool known = false;
    int32_t faction = 2;
};

class CWorldMapSetting : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wsst");
    static constexpr uint16_t VERSION = 1;

    using DoorMap = std::map<int32_t, SWorldDoorState>;
    using SpotMap = std::map<int32_t, uint8_t>;
    using ContainerMap = std::map<int32_t, SWorldContainerState>;

    // Empty, area (0, 0)-(1, 1), not initialised.
    CWorldMapSetting();
    CWorldMapSetting(const CWorldMapSetting&) = default;
    CWorldMapSetting& operator=(const CWorldMapSetting&) = default;
    ~CWorldMapSetting() override = default;

    // Fills the setting from the text of a Sector block or a "map_" file:
    // "Area" x y width height, "Door" number { open lock extra },
    // "Container" number { id [count], ... }. Lines starting with '/' and
    // words of no entry are passed over.
    static void ReadScript(CBaseStringParser& parser, CWorldMapSetting& setting);

    // Created with the defaults when missing.
    SWorldDoorState& GetDoor(int32_t number);
    // 1 once the spot is gone; created 0 when missing.
    uint8_t& GetExplosivesSpot(int32_t number);
    SWorldContainerState& GetContainer(int32_t number);

    // On the first call only (true): every container's listed (id, count)
    // becomes fresh stacks of at most the item's stack size, and ids the
    // table does not know are dropped; the setting is then initialised.
    bool InitialiseContents(const CItemDefinitionTable& table);

    // What the level looks like now, for its next visit: every door with a
    // number, the crates and boxes of the level data by number, the dropped
    // piles and the mines, each with whether the human side knows it; the
    // explosives spots still present are kept, every other one is gone.
    // Built with the tactical rules (WorldMapSettingCapture.cpp).
    void Capture(const CCombat& combat);

    bool IsInitialised() const { return initialised; }
    const CMatRect& GetArea() const { return area; }
    const DoorMap& GetDoors() const { return doors; }
    const SpotMap& GetExplosivesSpots() const { return explosivesSpots; }
    const ContainerMap& GetContainers() const { return containers; }
    std::vector<SWorldItemPile>& GetItemPiles() { return itemPiles; }
    const std::vector<SWorldItemPile>& GetItemPiles() const { return itemPiles; }
    std::vector<SWorldMineState>& GetMines() { return mines; }
    const std::vector<SWorldMineState>& GetMines() const { return mines; }

    // Load clears everything first and marks the setting initialised, so its
    // contents are never expanded again. A short body or a count the stream
    // cannot hold fails the load.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    bool initialised = false;
    CMatRect area;
    DoorMap doors;
    SpotMap explosivesSpots;
    ContainerMap containers;
    std::vector<SWorldItemPile> itemPiles;
    std::vector<SWorldMineState> mines;
};

// The keyword tables of sector settings, for tools that list their words.
std::vector<const SBaseKeyword*> SectorSettingKeywordTables();

}  // namespace Logic::Kv
