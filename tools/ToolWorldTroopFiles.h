// The strategic map and the soldiers of the troop tests: a map of a few
// locations on the test world mesh (a road of area 2 at x 300..340, a swamp
// of area 6 at x 480..640, y 0..160, open ground of area 1 elsewhere), and
// character templates of every soldier level. What each entry must give is
// stated beside it.
#pragma once

#include "tools/ToolItemFiles.h"

#include <string>
#include <vector>

// "configs/troop_sectors.txt": sector 1 "Crossing" (Country) over x
// 280..360, y 260..340.
std::string ToolTroopSectorText();
// "configs/troop_locations.txt", positions in brackets:
// 1 "Home" (320, 100), the player's base on the road, income 500, 10
// militia slots, 3 defender slots, defenders 1 1 (militia of levels 1, 2);
// 2 "Fort" (320, 500), the army's barracks on the road, income 1000, 4
// defender slots, defenders 2 1;
// 3 "Depot" (100, 600), the army's base, income 100, 3 defender slots;
// 4 "Pump" (100, 100), the army's gas station, income 200;
// 5 "Marsh" (570, 70), the army's camp in the swamp, income 300, 2 defender
// slots, defenders 3 2 (more than the slots);
// 6 "Mill" (200, 300), the player's farm, income 2500, 2 militia slots;
// 7 "Camp" (500, 400), the player's barracks, no income.
std::string ToolTroopLocationText();
// One more location for the tests of the starting garrisons, appended to the
// locations file: 8 "Ridge" (600, 300), the army's, 2 defender slots,
// defenders 4 (all of level 1, whose list holds two names).
std::string ToolTroopRidgeLocationText();
// "configs/characters.txt": soldiers "Army1a", "Army1b" (level 1, NPC type
// 2), "Army2" .. "Army5" (levels 2 to 5, type 2), "Militia1" .. "Militia5"
// (levels 1 to 5, type 1), "Rebel3" (level 3, type 3), "Officer" (level 3,
// type 4: left out of the lists), "Ghost" (level 6: left out), and the
// mercenaries "Scout" (trait Scout, Perception 50), "Guide" (trait
// Pathfinder, Perception 40), "Doc" (Medical 60) and "Rookie" (recruit
// achievement 8, written 9).
std::string ToolTroopCharacterText();

std::vector<SToolTextFile> ToolWorldTroopFixture();

// ToolWriteTextFiles of the fixture; the world mesh is the caller's.
bool ToolWriteWorldTroopFixture(const std::string& rootPath);
