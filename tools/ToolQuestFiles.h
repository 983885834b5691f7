// A small quest file, written as the game ships it, for the tests of the
// quest reader, the quest manager and the character database. What each
// entry must give is stated beside it in the fixture.
#pragma once

#include <string>

// "configs/main_quests.txt":
// 10 "Hunt": kill 3 "Wolf", active by default although locked, 3 days,
//    destination "Ranger", report file 4; money 750, unlocks 30, e-mail 55.
// 20 "Delivery": 2 of item 10 (the vest), available; 5 of item 20, join,
//    opens trader "Smith".
// 30 "Mill": own location 7 and kill 2 "Bandit" (counted early), locked;
//    achievement 3; an unknown keyword line.
// 40: "Old" replaced by "New" (available, no conditions).
// A header without the block form ("Quest 50") is skipped.
std::string ToolQuestFileText();
