/*
 * Loads the texts of one language from a stream into slots indexed by text id. Read takes the
 * header, walks the whole language directory, skips to the chosen block and gathers its entries in
 * a temporary list before filling the slots. The old contents are dropped first and the members
 * are set last, so a failed read leaves the table empty and not loaded.
 */
#include "base/BaseText.h"

#include "base/BaseStream.h"
#include "base/BaseString.h"

#include <utility>

namespace {

bool SkipBytes(CBaseStreamIn& stream, uint32_t count)
{
    if (!BaseReadCheckedSpace(stream, count))
        return false;
    uint8_t discard[4096];
    while (count != 0) {
        // A count of 10000 is discarded as 4096, 4096 and 1808 bytes.
        const uint32_t step = count < sizeof(discard) ? count : uint32_t(sizeof(discard));
        stream.Read(discard, step);
        count -= step;
    }
    return true;
}

}  // namespace

CBaseText::CBaseText() : fallbackText(u"<invalid text>")
{
}

CBaseText::CBaseText(CBaseStreamIn& stream, const std::string& languageCode) : CBaseText()
{
    // The result is dropped here; a failure shows only in loaded staying false.
    Read(stream, languageCode);
}

void CBaseText::Clear()
{
    count = 0;
    texts.clear();
    texts.shrink_to_fit();
    loaded = false;
}

bool CBaseText::Read(CBaseStreamIn& stream, const std::string& languageCode)
{
    Clear();

    uint32_t entryCount = 0;
    uint32_t largestId = 0;
    uint32_t languageCount = 0;
    if (!BaseReadChecked(stream, entryCount) || !BaseReadChecked(stream, largestId) ||
        !BaseReadChecked(stream, languageCount))
        return false;
    // This bounds the slot allocation below, which takes largestId + 1 elements.
    if (largestId >= maxCount || languageCount == 0)
        return false;
    // Every directory entry takes at least 8 bytes, every text entry too.
    if (!BaseReadCheckedSpace(stream, uint64_t(languageCount) * 8))
        return false;

    // Only the requested code is lowered; directory codes are compared as stored.
    std::string wanted = languageCode;
    BaseStringToLower(wanted);

    uint32_t chosenSkip = 0;
    std::string code;
    for (uint32_t i = 0; i < languageCount; ++i) {
        uint32_t skip = 0;
        if (!BaseReadCheckedString(stream, code) || !BaseReadChecked(stream, skip))
            return false;
        // The first block unless a code matches; the last match wins.
        if (i == 0 || code == wanted)
            chosenSkip = skip;
    }
    // The skip counts from the end of the directory, so the loop above must read every entry even
    // after a match.
    if (!SkipBytes(stream, chosenSkip))
        return false;
    if (!BaseReadCheckedSpace(stream, uint64_t(entryCount) * 8))
        return false;

    // The entries are read first, so that a truncated block fails before the
    // slots are allocated.
    std::vector<std::pair<uint32_t, std::u16string>> entries(entryCount);
    for (auto& [id, text] : entries) {
        uint32_t units = 0;
        if (!BaseReadChecked(stream, id) || id > largestId)
            return false;
        if (!BaseReadChecked(stream, units) || !BaseReadCheckedSpace(stream, uint64_t(units) * 2))
            return false;
        text.resize(units);
        // The units are stored little-endian and never swapped.
        if (units != 0)
            stream.Read(text.data(), units * 2);
    }

    std::vector<std::u16string> read(size_t(largestId) + 1);
    // Each id was checked against largestId above. Ids without an entry keep an empty text, and
    // for a repeated id the last entry wins.
    for (auto& [id, text] : entries)
        read[id] = std::move(text);
    texts = std::move(read);
    count = largestId + 1;
    loaded = true;
    return true;
}
