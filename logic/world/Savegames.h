// The savegame register: one entry per savegame file of the user, with the
// real time of saving and a few summary values of the game, so that the load
// and save screens list savegames without opening them. It lives in
// "register.dat" in the savegame folder; the savegame of slot n is the file
// "savegame" + n (at least four digits) + ".dat" beside it.
#pragma once

#include "base/BaseDateTime.h"
#include "logic/world/FileObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Logic::Kv {

// What an entry tells of the game in its file.
struct SSavegameSummary {
    int32_t gameDay = 0;               // game seconds / 86400
    int32_t money = 0;
    int32_t dailyIncome = 0;           // of the locations the player owns
    int32_t troopCount = 0;            // entries of the troop list
    int32_t deadMercenaries = 0;       // hired characters flagged dead
    int32_t ownedLocationPercent = 0;  // rounded, halves up
};

// 44 bytes in the register, little-endian whatever the stream's byte order:
// the date record (10 bytes), 2 bytes of padding, key, slot, then the
// summary in the order above.
struct SSavegameEntry {
    static constexpr uint32_t kSize = 44;

    SBaseDateTime time;  // local real time of saving
    int32_t key = 0;     // 0 for an ordinary save; a nonzero key overwrites its save in place
    int32_t slot = 0;
    SSavegameSummary summary;
};

class CSavegames : public CFileObject {
public:
    static constexpr uint32_t kTag = MakeFileObjectTag("svgm");
    static constexpr uint16_t kVersion = 1;

    // Fills the savegame file and says whether it could.
    using SavegameWriter = std::function<bool(CBaseStreamOut& stream)>;

    // The folder ends with a path separator. Reads "register.dat" (on disk or
    // in a mounted archive); a missing or damaged register gives an empty
    // list, and a fresh register is written.
    explicit CSavegames(const std::string& folder);

    // The register body: entry count, next slot, the entries. A version 0
    // header and a short or damaged body are refused and change nothing.
    // Entries whose savegame file is gone are dropped.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    std::string GetSavegamePath(int32_t slot) const;

    // The slot a save of this key goes to: the entry of a nonzero key, else
    // the next slot whose file does not yet exist (so a lost register never
    // leads a save over an older file). -1 when no slot number is left.
    // Nothing changes until the save is written.
    int32_t GetSlotForSave(int32_t key) const;

    // Writes a savegame, then enters it in the register. Slot -1 lets the
    // register choose (GetSlotForSave); any other slot must have an entry,
    // which is overwritten. The file is written whole under a temporary name
    // and renamed into place. -1 when writing failed, the file could not be
    // placed or the register could not be rewritten: the register and any
    // older file of the slot then stand as they were, except that an
    // overwritten slot whose register failed keeps the new file under its
    // old entry.
    int32_t WriteSavegame(int32_t key, int32_t slot, const SSavegameSummary& summary, const SavegameWriter& write);

    // Stamps the slot's entry, if it has one, with the time now and the
    // summary, then sorts the entries newest first and rewrites the
    // register. False when the register could not be written.
    bool UpdateEntry(int32_t slot, const SSavegameSummary& summary);

    // Deletes the slot's savegame file from the savegame folder (whatever
    // archives are mounted), drops its entries and rewrites the register.
    // False, changing nothing, when no entry has the slot or the file could
    // not be removed. A register that cannot be rewritten loses the entry at
    // the next start, as its file is gone.
    bool DeleteSavegame(int32_t slot);

    // Entries of key 0.
    int32_t CountOrdinarySavegames() const;

    const std::string& GetFolder() const { return folder; }
    const std::string& GetRegisterPath() const { return registerPath; }
    uint32_t GetNextSlot() const { return nextSlot; }
    // Newest first once a save has sorted them.
    const std::vector<SSavegameEntry>& GetEntries() const { return entries; }

private:
    // Tag, version and body through a temporary file; false when the
    // register did not reach its place.
    bool WriteRegister() const;
    SSavegameEntry* FindEntry(int32_t slot);

    std::string folder;
    std::string registerPath;
    uint32_t nextSlot = 0;
    std::vector<SSavegameEntry> entries;
};

// The 44 stored bytes of an entry, and back; the padding is written as zeros.
void SavegameEntryToBytes(const SSavegameEntry& entry, uint8_t (&bytes)[SSavegameEntry::kSize]);
SSavegameEntry SavegameEntryFromBytes(const uint8_t (&bytes)[SSavegameEntry::kSize]);

}  // namespace Logic::Kv
