// A trader of the strategic world: a named character whose goods lie in a
// trader container and who has money of its own. Locked traders are not
// restocked until a quest reward opens them. A savegame object (tag 'wrtd').
#pragma once

#include "logic/world/Container.h"
#include "logic/world/FileObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Logic::Kv {

class CItemDefinitionTable;

class CWorldTrader : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("wrtd");
    static constexpr uint16_t VERSION = 1;

    // Locked, no money, no goods. The table must outlive the trader.
    CWorldTrader(const std::string& name, const CItemDefinitionTable& table);
    // Empty, then the trader's chunk is read from the stream; IsLoaded tells
    // whether that worked.
    CWorldTrader(const CItemDefinitionTable& table, CBaseStreamIn& stream);
    ~CWorldTrader() override = default;
    CWorldTrader(const CWorldTrader&) = delete;
    CWorldTrader& operator=(const CWorldTrader&) = delete;

    // One fresh stack of each known item (ammunition a box); unknown ids are
    // skipped.
    void AddGoods(const std::vector<int16_t>& itemIds);

    const std::string& GetName() const { return name; }
    bool IsLocked() const { return locked; }
    void SetLocked(bool value) { locked = value; }
    int32_t GetMoney() const { return money; }
    void SetMoney(int32_t value) { money = value; }
    CContainer& GetGoods() { return goods; }
    const CContainer& GetGoods() const { return goods; }
    bool IsLoaded() const { return loaded; }

    // Body: name (u32 length, bytes), locked u8, money i32, the goods'
    // container chunk. A short or bad body fails the load and keeps the
    // trader as it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    const CItemDefinitionTable* table;
    std::string name;
    bool locked = true;
    int32_t money = 0;
    CContainer goods;
    bool loaded = false;
};

}  // namespace Logic::Kv
