#include "logic/world/Savegames.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileOutput.h"
#include "filesystem/FsFileSystem.h"
#include "platform/win32/Win32File.h"

#include <algorithm>
#include <climits>

namespace Logic::Kv {

namespace {

void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void PutI32(uint8_t* at, int32_t value)
{
    const uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(bits >> (8 * i));
}

uint16_t GetU16(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

int32_t GetI32(const uint8_t* at)
{
    return int32_t(uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24));
}

// Later real time first.
bool IsNewer(const SSavegameEntry& a, const SSavegameEntry& b)
{
    const SBaseDateTime& x = a.time;
    const SBaseDateTime& y = b.time;
    if (x.year != y.year)
        return x.year > y.year;
    if (x.month != y.month)
        return x.month > y.month;
    if (x.day != y.day)
        return x.day > y.day;
    if (x.hour != y.hour)
        return x.hour > y.hour;
    if (x.minute != y.minute)
        return x.minute > y.minute;
    return x.second > y.second;
}

// Whether anything (a file, or a folder in its way) is at the path on disk.
bool IsOnDisk(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void SavegameEntryToBytes(const SSavegameEntry& entry, uint8_t (&bytes)[SSavegameEntry::kSize])
{
    std::fill(std::begin(bytes), std::end(bytes), uint8_t(0));
    bytes[0] = entry.time.second;
    bytes[1] = entry.time.minute;
    bytes[2] = entry.time.hour;
    bytes[3] = entry.time.weekday;
    PutU16(bytes + 4, entry.time.dayOfYear);
    bytes[6] = entry.time.day;
    bytes[7] = entry.time.month;
    PutU16(bytes + 8, entry.time.year);
    PutI32(bytes + 12, entry.key);
    PutI32(bytes + 16, entry.slot);
    PutI32(bytes + 20, entry.summary.gameDay);
    PutI32(bytes + 24, entry.summary.money);
    PutI32(bytes + 28, entry.summary.dailyIncome);
    PutI32(bytes + 32, entry.summary.troopCount);
    PutI32(bytes + 36, entry.summary.deadMercenaries);
    PutI32(bytes + 40, entry.summary.ownedLocationPercent);
}

SSavegameEntry SavegameEntryFromBytes(const uint8_t (&bytes)[SSavegameEntry::kSize])
{
    SSavegameEntry entry;
    entry.time.second = bytes[0];
    entry.time.minute = bytes[1];
    entry.time.hour = bytes[2];
    entry.time.weekday = bytes[3];
    entry.time.dayOfYear = GetU16(bytes + 4);
    entry.time.day = bytes[6];
    entry.time.month = bytes[7];
    entry.time.year = GetU16(bytes + 8);
    entry.key = GetI32(bytes + 12);
    entry.slot = GetI32(bytes + 16);
    entry.summary.gameDay = GetI32(bytes + 20);
    entry.summary.money = GetI32(bytes + 24);
    entry.summary.dailyIncome = GetI32(bytes + 28);
    entry.summary.troopCount = GetI32(bytes + 32);
    entry.summary.deadMercenaries = GetI32(bytes + 36);
    entry.summary.ownedLocationPercent = GetI32(bytes + 40);
    return entry;
}

CSavegames::CSavegames(const std::string& folder)
    : CFileObject(kTag, kVersion), folder(folder), registerPath(folder + "register.dat")
{
    bool loaded = false;
    if (CFsFileSystem::GetInstance()->FileExists(registerPath, false)) {
        // Optional: a short register is a damaged one, not a fatal read.
        CFsFileInput input(registerPath, true);
        loaded = input.IsOpen() && ReadChunk(input, *this);
    }
    if (!loaded) {
        nextSlot = 0;
        entries.clear();
        if (!WriteRegister())
            BaseLog(registerPath + ": the savegame register could not be written");
    }
}

bool CSavegames::Load(CBaseStreamIn& stream, uint16_t version)
{
    if (version == 0)
        return false;
    uint32_t count = 0;
    uint32_t storedNextSlot = 0;
    if (!BaseReadChecked(stream, count) || !BaseReadChecked(stream, storedNextSlot))
        return false;
    if (!BaseReadCheckedSpace(stream, uint64_t(count) * SSavegameEntry::kSize))
        return false;

    std::vector<SSavegameEntry> kept;
    const CFsFileSystem& fileSystem = *CFsFileSystem::GetInstance();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[SSavegameEntry::kSize];
        stream.Read(bytes, SSavegameEntry::kSize);
        const SSavegameEntry entry = SavegameEntryFromBytes(bytes);
        if (fileSystem.FileExists(GetSavegamePath(entry.slot), false))
            kept.push_back(entry);
    }
    nextSlot = storedNextSlot;
    entries = std::move(kept);
    return true;
}

bool CSavegames::Save(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(entries.size()));
    stream.WriteUInt32(nextSlot);
    for (const SSavegameEntry& entry : entries) {
        uint8_t bytes[SSavegameEntry::kSize];
        SavegameEntryToBytes(entry, bytes);
        stream.Write(bytes, SSavegameEntry::kSize);
    }
    return true;
}

std::string CSavegames::GetSavegamePath(int32_t slot) const
{
    return BaseFormat("%ssavegame%4.4d.dat", folder, slot);
}

int32_t CSavegames::GetSlotForSave(int32_t key) const
{
    if (key != 0) {
        for (const SSavegameEntry& entry : entries) {
            if (entry.key == key)
                return entry.slot;
        }
    }
    // Files of slots the register does not know (it was lost or damaged)
    // are passed over, never written over.
    for (uint64_t slot = nextSlot; slot <= uint64_t(INT32_MAX); ++slot) {
        if (!IsOnDisk(GetSavegamePath(int32_t(slot))))
            return int32_t(slot);
    }
    return -1;
}

int32_t CSavegames::WriteSavegame(int32_t key, int32_t slot, const SSavegameSummary& summary,
                                  const SavegameWriter& write)
{
    if (slot == -1)
        slot = GetSlotForSave(key);
    else if (FindEntry(slot) == nullptr)
        return -1;
    if (slot < 0)
        return -1;
    const bool isNew = FindEntry(slot) == nullptr;

    // The whole savegame is made first, so that a writer that fails leaves
    // no file behind; the file layer then places it by renaming.
    CBaseMemoryStreamOut content;
    if (!write(content))
        return -1;
    const std::string path = GetSavegamePath(slot);
    {
        CFsFileOutput file(path);
        if (!file.IsFileOpen())
            return -1;
        file.Write(content.GetBuffer(), content.Tell());
        if (!file.Close())
            return -1;
    }

    const std::vector<SSavegameEntry> oldEntries = entries;
    const uint32_t oldNextSlot = nextSlot;
    if (isNew) {
        SSavegameEntry entry;
        entry.time.year = 2000;  // 1 January 2000 until stamped
        entry.key = key;
        entry.slot = slot;
        entries.push_back(entry);
        nextSlot = uint32_t(slot) + 1;
    }
    if (!UpdateEntry(slot, summary)) {
        entries = oldEntries;
        nextSlot = oldNextSlot;
        // A file the register does not list would be lost to the player.
        if (isNew)
            DeleteFileA(path.c_str());
        return -1;
    }
    return slot;
}

bool CSavegames::UpdateEntry(int32_t slot, const SSavegameSummary& summary)
{
    SSavegameEntry* entry = FindEntry(slot);
    if (entry == nullptr)
        return false;
    entry->time = BaseGetLocalDateTime();
    entry->summary = summary;
    std::stable_sort(entries.begin(), entries.end(), IsNewer);
    return WriteRegister();
}

bool CSavegames::DeleteSavegame(int32_t slot)
{
    if (FindEntry(slot) == nullptr)
        return false;
    const std::string path = GetSavegamePath(slot);
    if (!DeleteFileA(path.c_str()) && IsOnDisk(path))
        return false;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [slot](const SSavegameEntry& entry) { return entry.slot == slot; }),
                  entries.end());
    if (!WriteRegister())
        BaseLog(registerPath + ": the savegame register could not be written");
    return true;
}

int32_t CSavegames::CountOrdinarySavegames() const
{
    return int32_t(std::count_if(entries.begin(), entries.end(),
                                 [](const SSavegameEntry& entry) { return entry.key == 0; }));
}

bool CSavegames::WriteRegister() const
{
    CFsFileOutput file(registerPath);
    if (!file.IsFileOpen())
        return false;
    WriteChunk(file, *this);
    return file.Close();
}

SSavegameEntry* CSavegames::FindEntry(int32_t slot)
{
    for (SSavegameEntry& entry : entries) {
        if (entry.slot == slot)
            return &entry;
    }
    return nullptr;
}

}  // namespace Logic::Kv
