// The records of an AI brain that the level keeps with each AI character:
// the assignment it was given, the target derived from it, and a call for
// help it follows. The level's savegame part writes assignment and target
// through the functions below, field by field.
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CBaseStreamIn;
class CBaseStreamOut;

namespace Logic::Kv {

// The route network's area a character guards and the post it holds.
struct SRouteArea;
struct SRouteEntry;

constexpr int32_t BRAIN_ROLE_NONE = 8;
constexpr int32_t BRAIN_PLACE_NONE = 3;
constexpr int32_t BRAIN_PLACE_KIND_COUNT = 6;
constexpr int32_t BRAIN_HELP_NONE = 3;

// The assignment.
struct SBrainBehaviour {
    // A shared-command group the character keeps track of while time lasts.
    struct SFollowedGroup {
        int32_t groupId;
        float timeLeft;
    };

    int32_t role = BRAIN_ROLE_NONE;  // 0-7
    int32_t secondValue = -1;        // the squad id of a mercenary
    int32_t areaId = -1;             // a guard path of the combat
    std::vector<SFollowedGroup> followedGroups;
    std::vector<CMatVector3> points;  // patrol or wander points
};

// The target derived from the assignment.
struct SBrainBehaviourTarget {
    explicit SBrainBehaviourTarget(int32_t placeKind = BRAIN_PLACE_NONE) : placeKind(placeKind) {}

    int32_t placeKind;  // 0-5
    CMatVector3 position;
    float facing = 0.0f;
    SRouteArea* guardPoint = nullptr;  // the network's, not owned
    SRouteEntry* place = nullptr;      // the network's, not owned
};

// A call for help.
struct SBrainHelpRequest {
    int32_t callerId = -1;
    int32_t kind = BRAIN_HELP_NONE;  // 0-2
    CMatVector3 callerPosition;
    CMatVector3 targetPosition;  // where help is wanted
    std::vector<int32_t> candidates;
};

// Role, second value, area id, then the points (a u32 count and three
// floats each). Followed groups are not stored.
void WriteBrainBehaviour(CBaseStreamOut& stream, const SBrainBehaviour& behaviour);
// The points are appended. A short record, or a role outside 0-8, fails and
// leaves the assignment as it was.
bool ReadBrainBehaviour(CBaseStreamIn& stream, SBrainBehaviour& behaviour);
// Place kind, position, then the facing's four bytes as they are. The
// pointers are the caller's to restore.
void WriteBrainBehaviourTarget(CBaseStreamOut& stream, const SBrainBehaviourTarget& target);
// A short record, or a place kind outside 0-5, fails and leaves the target
// as it was.
bool ReadBrainBehaviourTarget(CBaseStreamIn& stream, SBrainBehaviourTarget& target);

}  // namespace Logic::Kv
