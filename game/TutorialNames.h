// The names the tutorial's lessons look up in the tutorial level: its squad,
// patients, areas, target dummies, doors, the repair lesson's container and
// the item ids of its lessons. The level writer, the demo data check and the
// tutorial script all take them from here, so the three cannot drift apart.
#pragma once

#include <array>
#include <cstdint>

namespace Game::Kv::TutorialNames {

// The tutorial squad in squad order; the lessons call them mercenary 1 to 4.
inline constexpr std::array<const char*, 4> kMercenaries = {"Viktor", "Mara", "Dusan", "Lena"};
inline constexpr const char* kMercenary1 = "Viktor";
inline constexpr const char* kMercenary2 = "Mara";
inline constexpr const char* kMercenary3 = "Dusan";
inline constexpr const char* kMercenary4 = "Lena";

inline constexpr const char* kPatient1 = "npc_patient_01";
inline constexpr const char* kPatient2 = "npc_patient_02";
inline constexpr std::array<const char*, 2> kPatients = {kPatient1, kPatient2};

// Areas: level objects of kind 9, in lesson order.
inline constexpr std::array<const char*, 20> kAreas = {
    "junkyard_1",
    "warehouse_1",
    "warehouse_2",
    "warehouse_3",
    "warehouse_4",
    "warehouse_a",
    "warehouse_b",
    "warehouse_c",
    "backyard_1",
    "backyard_shoot_a",
    "backyard_shoot_b",
    "backyard_shoot_c",
    "backyard_shoot_d",
    "backyard_2",
    "backyard_grenadethrow",
    "backyard_grenadeland",
    "bunker_1",
    "training_1",
    "training_2",
    "hut_1",
};

// Damage targets: vehicles whose level object of kind 6 carries the name.
inline constexpr std::array<const char*, 5> kDummies = {
    "targetdummy_shoot_a",
    "targetdummy_shoot_b",
    "targetdummy_shoot_c",
    "targetdummy_shoot_d",
    "targetdummy_melee",
};

// Door item ids: the lesson doors 1 to 3 (crowbar, key, pick lock), then the
// doors between the level's parts in lesson order.
inline constexpr std::array<int32_t, 3> kLessonDoors = {1, 2, 3};
inline constexpr std::array<int32_t, 7> kPassageDoors = {100, 101, 102, 103, 104, 105, 106};
inline constexpr std::array<int32_t, 10> kDoors = {1, 2, 3, 100, 101, 102, 103, 104, 105, 106};

// The container whose item 14 the tutorial halves for the repair lesson.
inline constexpr const char* kRepairContainer = "02";

// Item ids the lessons name.
inline constexpr int16_t kItemKnife = 7;
inline constexpr int16_t kItemRepairRifle = 14;
inline constexpr int16_t kItemMedicalSmall = 100;
inline constexpr int16_t kItemMedicalKit = 104;
inline constexpr int16_t kItemRepairTool = 110;
inline constexpr int16_t kItemMineTool = 120;
inline constexpr int16_t kItemGrenade = 126;
inline constexpr int16_t kItemExplosives = 161;
inline constexpr int16_t kItemPickLock = 181;
inline constexpr int16_t kItemCrowbar = 182;
inline constexpr int16_t kItemKey = 201;
inline constexpr std::array<int16_t, 11> kItems = {7, 14, 100, 104, 110, 120, 126, 161, 181, 182, 201};

}  // namespace Game::Kv::TutorialNames
