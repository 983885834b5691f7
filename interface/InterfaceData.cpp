/*
 * Keeps reading times per element name in a map, turns them into a style bit on the registered
 * buttons, and carries them with the loading-hint index through a small binary file. Buttons join
 * a record by name; each change of tool-tip text then pulls their hover times into the record and
 * withdraws the alternate text past the limit. Reading empties the map, window lists included, so
 * it has to come before the buttons are registered.
 */
#include "interface/InterfaceData.h"

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "filesystem/FsFile.h"
#include "filesystem/FsFileOutput.h"
#include "ui/UIWindowElements.h"

#include <algorithm>

namespace Client::Interface {

namespace {

constexpr uint8_t kFormat = 1;
// A name length and the seconds: the least an entry takes.
constexpr uint32_t kMinEntryBytes = 8;

}  // namespace

bool CInterfaceData::Read(CBaseStreamIn& stream)
{
    Clear();
    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, kMinEntryBytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        auto record = std::make_unique<SRecord>();
        record->loaded = true;
        if (!BaseReadCheckedString(stream, name) || !BaseReadChecked(stream, record->seconds)) {
            Clear();
            return false;
        }
        // The entry joins the map after both of its fields were read; a repeated name replaces the
        // earlier entry.
        records[name] = std::move(record);
    }
    return true;
}

// Window lists and loaded flags are run-time state and are not stored.
void CInterfaceData::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(uint32_t(records.size()));
    for (const auto& [name, record] : records) {
        stream.WriteString(name);
        stream.WriteFloat(record->seconds);
    }
}

void CInterfaceData::RegisterWindow(const std::string& name, CUIWindowButtonElement* window)
{
    if (!window->alternateToolTip.empty())
        window->style |= CUIWindowElement::kStyleAlternateToolTip;
    // A name read from the file already has its record here, so the button inherits the stored
    // seconds.
    std::unique_ptr<SRecord>& record = records[name];
    if (record == nullptr)
        record = std::make_unique<SRecord>();
    if (std::find(record->windows.begin(), record->windows.end(), window) == record->windows.end())
        record->windows.push_back(window);
}

void CInterfaceData::OnToolTip(const std::u16string& text)
{
    if (text == lastToolTip)
        return;
    lastToolTip = text;
    for (auto& [name, record] : records) {
        // A record at the limit needs no more work, except one fresh from the file: it passes
        // once, so that its buttons lose the style bit that registration gave them.
        if (record->seconds >= kReadSeconds && !record->loaded)
            continue;
        // The largest time counts, not the sum: 4 stored seconds and buttons hovered for 3 and 5
        // give 5.
        for (const CUIWindowButtonElement* window : record->windows)
            record->seconds = std::max(record->seconds, window->hoverTime);
        if (record->seconds > kReadSeconds) {
            for (CUIWindowButtonElement* window : record->windows)
                window->style &= uint16_t(~CUIWindowElement::kStyleAlternateToolTip);
        }
        record->loaded = false;
    }
}

void CInterfaceData::ResetHints()
{
    for (auto& [name, record] : records) {
        record->seconds = 0.0f;
        for (CUIWindowButtonElement* window : record->windows) {
            // Without this the maximum taken in OnToolTip would bring the old reading time
            // straight back.
            window->hoverTime = 0.0f;
            window->style |= CUIWindowElement::kStyleAlternateToolTip;
        }
    }
}

void CInterfaceData::Clear()
{
    records.clear();
}

const CInterfaceData::SRecord* CInterfaceData::Find(const std::string& name) const
{
    auto it = records.find(name);
    return it != records.end() ? it->second.get() : nullptr;
}

bool ReadInterfaceData(CBaseStreamIn& stream, CInterfaceData& data, uint32_t& hintIndex)
{
    // Cleared here as well as in Read, because a failure in the two header fields returns before
    // Read is called.
    data.Clear();
    hintIndex = 0;
    uint8_t format = 0;
    // Read into a local, so that a damaged body leaves the caller's index at 0.
    uint32_t hint = 0;
    // The format byte is not examined: there has only ever been one.
    if (!BaseReadChecked(stream, format) || !BaseReadChecked(stream, hint) || !data.Read(stream)) {
        BaseLog("interface: \"interface.dat\" is damaged; the tool-tip times and the hint start anew");
        return false;
    }
    // The loading screen wraps its index at the hint count and would never
    // bring one beyond it back.
    hintIndex = hint < kHintCount ? hint : 0;
    return true;
}

void WriteInterfaceData(CBaseStreamOut& stream, const CInterfaceData& data, uint32_t hintIndex)
{
    stream.WriteUInt8(kFormat).WriteUInt32(hintIndex);
    data.Write(stream);
}

bool ReadInterfaceDataFile(const std::string& path, CInterfaceData& data, uint32_t& hintIndex)
{
    data.Clear();
    hintIndex = 0;
    std::vector<uint8_t> bytes;
    if (!FsReadDiskFile(path, bytes))
        return true;  // optional: a missing or unreadable file starts afresh
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return ReadInterfaceData(stream, data, hintIndex);
}

bool WriteInterfaceDataFile(const std::string& path, const CInterfaceData& data, uint32_t hintIndex)
{
    CFsFileOutput file(path);
    if (!file.IsFileOpen()) {
        BaseLog("interface: cannot create \"" + path + "\"; the old file stays");
        return false;
    }
    WriteInterfaceData(file, data, hintIndex);
    // The writes above are not checked one by one; the result of Close decides whether the file
    // counts as written.
    if (!file.Close()) {
        BaseLog("interface: cannot write \"" + path + "\"; the old file stays");
        return false;
    }
    return true;
}

}  // namespace Client::Interface
