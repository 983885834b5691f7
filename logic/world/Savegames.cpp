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
    CBaseMemoryStreamOut out(SSavegameEntry::kSize);
    BaseWriteDateTime(out, entry.time);
    out.WriteUInt16(0);  // padding
    out.WriteInt32(entry.key).WriteInt32(entry.slot);
    const SSavegameSummary& summary = entry.summary;
    out.WriteInt32(summary.gameDay).WriteInt32(summary.money).WriteInt32(summary.dailyIncome);
    out.WriteInt32(summary.troopCount).WriteInt32(summary.deadMercenaries).WriteInt32(summary.ownedLocationPercent);
    std::copy(out.GetBuffer(), out.GetBuffer() + SSavegameEntry::kSize, bytes);
}

SSavegameEntry SavegameEntryFromBytes(const uint8_t (&bytes)[SSavegameEntry::kSize])
{
    CBaseMemoryStreamIn in(bytes, SSavegameEntry::kSize, false, false);
    SSavegameEntry entry;
    BaseReadDateTime(in, entry.time);
    in.Skip(2);  // padding
    in.ReadUInt32(entry.key).ReadUInt32(entry.slot);
    SSavegameSummary& summary = entry.summary;
    in.ReadUInt32(summary.gameDay).ReadUInt32(summary.money).ReadUInt32(summary.dailyIncome);
    in.ReadUInt32(summary.troopCount).ReadUInt32(summary.deadMercenaries).ReadUInt32(summary.ownedLocationPercent);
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
        file.SetDurable(true);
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
    // A slot without an entry stamps nothing; the order and the file are
    // put right all the same.
    if (SSavegameEntry* entry = FindEntry(slot)) {
        entry->time = BaseGetLocalDateTime();
        entry->summary = summary;
        // Stamps count whole seconds: among equal times the save just made
        // goes first, so that "newest first" names it.
        const auto at = entries.begin() + (entry - entries.data());
        std::rotate(entries.begin(), at, at + 1);
    }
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
    file.SetDurable(true);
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
