// Reader of the player body file ("configs\playerbodies.txt"): "Resource"
// entries that name the character models by id, and body-part entries that
// give an item's mesh and textures per gender. Keywords are matched without
// regard to case; both comment forms may stand between entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SBaseKeyword;

namespace Game::Kv {

// Slot of a "Resource" entry; body-part entries carry their slot (0 to 7).
constexpr int32_t kBodyEntryResource = -1;

struct SPlayerBodyEntry {
    int32_t slot = kBodyEntryResource;
    // The resource id of a "Resource" entry, the item id of a body part.
    int32_t id = 0;
    bool female = false;
    int32_t resourceId = 0;  // body parts
    // A "Resource" entry's file name in names[0]; a body part's three
    // texture names, and for "Head" a fourth (possibly empty).
    std::string names[4];

    // The key of the part tables: the item id, or -id-2 for the female
    // variant (in 32 bits, wrapping as the stored keys do).
    int32_t Key() const;
};

// The entries of the text in file order. An unknown keyword skips the rest
// of its line; an entry cut short by the end of the text is dropped.
std::vector<SPlayerBodyEntry> ReadPlayerBodyFile(const std::string& text);

// Whether a "Resource" file name may be joined onto the data folder: not
// empty, not absolute (no leading separator, no drive) and without a ".."
// component.
bool IsSafeResourceName(const std::string& name);

// The keyword table, for tools that list its words.
const SBaseKeyword* PlayerBodyKeywords();

}  // namespace Game::Kv
