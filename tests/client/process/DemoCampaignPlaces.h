// Where the demo campaign's steps click in the game's window of the size
// given: the middles of the elements the demo set's template writer placed,
// anchored as the game anchors a template in the window that holds it, and
// the places the game lays out itself from its own constants. Kept apart
// from the X libraries, whose macros clash with the game's names.
#pragma once

#include <string>

namespace demoplaces {

struct SPlace {
    int x = 0, y = 0;
    bool found = true;
    // The element's rectangle, where the place is an element's middle.
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The windows that hold the named elements.
enum class EHolder {
    MainMenu,
    StatusBar,
    Laptop,
    KorvexDetails,
    Dialog,
    StrategicMap,
    GameMenu,
    Savegames,
    Question,
    CommandBar
};

// The middle of the named element of the holder's template group; found is
// false when the writer made no such element.
SPlace Element(EHolder holder, const std::string& name, int width, int height);
// The roster's tile of the index, a little above its middle (its name sits
// at the bottom).
SPlace RosterTile(int index, int width, int height);
// The savegame list's row of the index (the new savegame's item, or the
// newest savegame, first).
SPlace SavegameRow(int index, int width, int height);
// The squad list's row of the index.
SPlace SquadListRow(int index);
// The outpost's marker on the strategic map as it opens on the new game's
// squad.
SPlace OutpostOnTheMap(int width, int height);
// The combat HUD's portrait of the slot, and the world view between the
// HUD's panels (its middle and its rectangle).
SPlace Portrait(int slot);
SPlace WorldView(int width, int height);
// The combat HUD's left column above the minimap: the status bar and the
// portraits.
SPlace HudColumn(int height);

}  // namespace demoplaces
