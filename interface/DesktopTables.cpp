// The desktop's lookup tables: the world map's icon cells, the characters'
// mugshots and the item sounds.
#include "interface/Desktop.h"

#include "base/BaseRandom.h"
#include "base/BaseString.h"
#include "game/WorldMapIcons.h"
#include "interface/InterfaceHelpers.h"
#include "logic/world/ItemDefinition.h"

#include <cstdio>

namespace Client::Interface {

namespace {

// Faces sit in cells of 100 pixels, eight to a row, and fill 96 of them, which leaves a gap of 4
// to the next face. A name's position in the list below decides its cell, so inserting or
// reordering names moves the faces of those that follow.
constexpr int16_t kMugshotSize = 96;
constexpr int16_t kMugshotPitch = 100;
constexpr int32_t kMugshotColumns = 8;

// The named characters of the game, the start kit first; every face lies
// on sheet 0.
const std::array<const char*, 44> kMugshotNames = {
    "Viktor",  "Mara",    "Dusan",   "Lena",    "Karel",  "Smuggler", "General", "Barkeep", "Doc",
    "Guide",   "Medic",   "Scout",   "Gunner",  "Rookie", "Hound",    "Stray",   "Gunman",  "Civilian",
    "Broken",  "Anton",   "Bozena",  "Ctibor",  "Dita",   "Emil",     "Frantisek", "Greta", "Hynek",
    "Ilona",   "Jarmil",  "Kveta",   "Ludek",   "Milena", "Nikolaj",  "Olga",    "Pavel",   "Radka",
    "Svatopluk", "Tereza", "Urban",  "Vendula", "Zbynek", "Alena",    "Bohdan",  "Cyril"};

}  // namespace

const std::array<const char*, 44>& MugshotNames()
{
    return kMugshotNames;
}

// The two flags pick the top of the icon row: both give 212, a alone 235, b alone 468 and neither
// 491. WorldMapIconCell turns index and that top into the rectangle.
SInterfaceIcon GetWorldMapIcon(const CUIDesktop& desktop, int32_t index, bool a, bool b)
{
    SInterfaceIcon icon;
    icon.textureName = Game::kWorldMapIcons;
    icon.texture = desktop.FindTexture(Game::kWorldMapIcons);
    int16_t y = 491;
    if (a && b)
        y = 212;
    else if (a)
        y = 235;
    else if (b)
        y = 468;
    icon.rect = Game::WorldMapIconCell(index, y);
    return icon;
}

// Compares lower-case copies, so the case of name does not matter, and leaves out untouched when
// it returns false. Guide, at position 9, gets column 9 % 8 = 1 and row 9 / 8 = 1, hence the
// rectangle from 100, 100 to 196, 196.
bool GetCharacterMugshot(const CUIDesktop& desktop, const std::string& name, SInterfaceIcon& out)
{
    std::string wanted = name;
    BaseStringToLower(wanted);
    for (size_t row = 0; row < kMugshotNames.size(); ++row) {
        std::string listed = kMugshotNames[row];
        BaseStringToLower(listed);
        if (listed != wanted)
            continue;
        char textureName[32];
        std::snprintf(textureName, sizeof(textureName), "ui_character_mugshots_%2.2d", 0);
        out.textureName = textureName;
        out.texture = desktop.FindTexture(textureName);
        const int16_t x = int16_t(kMugshotPitch * (int32_t(row) % kMugshotColumns));
        const int16_t y = int16_t(kMugshotPitch * (int32_t(row) / kMugshotColumns));
        out.rect = SUIRect{x, y, int16_t(x + kMugshotSize), int16_t(y + kMugshotSize)};
        return true;
    }
    return false;
}

void PlayItemSound(const Logic::Kv::SItemDefinition& definition, CUIDesktop& desktop)
{
    // Drawn before the item is looked at, so even one that converts to money uses up a random
    // number. Moving the draw would shift the sequence that later BaseRand calls see.
    const int32_t fallback = 38 + BaseRand() % 6;
    if (IsConvertibleToMoney(definition)) {
        desktop.PlaySound(25);
        return;
    }
    int32_t sound = fallback;
    switch (definition.kind) {
    case Logic::Kv::ITEM_KIND_WEAPON:
        sound = definition.data.weapon.category == 3 ? 30 + BaseRand() % 2 : 32 + BaseRand() % 4;
        break;
    case Logic::Kv::ITEM_KIND_AMMUNITION:
        sound = 60 + BaseRand() % 2;
        break;
    case Logic::Kv::ITEM_KIND_CLOTHING:
        // Part 2 keeps the general sound drawn at the top; other clothing has its own pair
        // starting at 27.
        sound = definition.data.clothing.part == 2 ? fallback : 27 + BaseRand() % 2;
        break;
    case Logic::Kv::ITEM_KIND_ATTACHMENT:
        sound = 58 + (definition.data.attachment.silencing > 0 ? 1 : 0);
        break;
    default:
        break;
    }
    desktop.PlaySound(sound);
}

}  // namespace Client::Interface
