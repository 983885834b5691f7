// The desktop's small persistent store, the file "interface.dat": per
// element name the time the tool-tips of the buttons bearing that name have
// been shown, so that a button's longer alternate tool-tip is offered only
// until the player has read it for more than seven seconds in all, across
// runs; and the index of the next loading hint. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseStreamIn;
class CBaseStreamOut;
class CUIWindowButtonElement;

namespace Client::Interface {

class CInterfaceData {
public:
    // Seconds of reading after which the alternate tool-tip is no longer offered.
    static constexpr float kReadSeconds = 7.0f;

    struct SRecord {
        std::vector<CUIWindowButtonElement*> windows;  // owned by the window tree
        float seconds = 0.0f;
        bool loaded = false;  // read from the file and not yet processed
    };

    CInterfaceData() = default;
    ~CInterfaceData() = default;
    CInterfaceData(const CInterfaceData&) = delete;
    CInterfaceData& operator=(const CInterfaceData&) = delete;

    // The count and the entries. Every count and name length is checked
    // against the bytes left: on a refusal the registry is left empty and
    // the result is false.
    bool Read(CBaseStreamIn& stream);
    void Write(CBaseStreamOut& stream) const;

    // Sets style 0x20 when the button has an alternate text; lists it once.
    void RegisterWindow(const std::string& name, CUIWindowButtonElement* window);
    // Accumulates the read times when the text differs from the last one.
    void OnToolTip(const std::u16string& text);
    // Offers every alternate tool-tip again.
    void ResetHints();
    void Clear();

    // Null for a name without record.
    const SRecord* Find(const std::string& name) const;
    // In byte order of the names.
    const std::map<std::string, std::unique_ptr<SRecord>>& Records() const { return records; }

private:
    std::map<std::string, std::unique_ptr<SRecord>> records;
    std::u16string lastToolTip;
};

// The loading hints run 0 to kHintCount - 1.
inline constexpr uint32_t kHintCount = 29;

// The whole file: format byte, hint index, body. A damaged file leaves the
// data empty and the hint index 0 with one log line; a hint index outside
// the hints reads as 0. False for a damaged file.
bool ReadInterfaceData(CBaseStreamIn& stream, CInterfaceData& data, uint32_t& hintIndex);
void WriteInterfaceData(CBaseStreamOut& stream, const CInterfaceData& data, uint32_t hintIndex);

// The file at the path on disk. A missing file is no error: nothing is
// reported, the data is left empty and the hint index 0, and the result is
// true.
bool ReadInterfaceDataFile(const std::string& path, CInterfaceData& data, uint32_t& hintIndex);
// Written beside the old file and renamed over it; on a failure the old
// file stays, the failure is logged and the result is false.
bool WriteInterfaceDataFile(const std::string& path, const CInterfaceData& data, uint32_t hintIndex);

}  // namespace Client::Interface
