// What the game rules use of the AI, declared ahead of it: the AI classes
// the rules name, the chunk tags and versions of the AI's savegame objects,
// the alert states and the behaviour ids the rules hand out. The AI
// implements the classes in this folder; until then the rules may only name
// them.
#pragma once

#include "logic/world/FileObject.h"

#include <cstdint>

namespace Logic::Kv {

class CAIArmyController;
class CAlertManager;
class CBrain;
class CBrainInfo;
class CKnowledge;
class CKnowledgeAI;
class CKnowledgeHuman;
class CKnowledgeItem;
class CKnowledgePlayer;
class CPlace;
struct SBodySamplePoints;
class CPlayerControlAI;
class CPlayerControlLocal;
struct SBrainBehaviour;
struct SBrainBehaviourTarget;
struct SCallHelpCommand;
struct SPlayerAvoidance;
struct STankTurret;

// Chunks whose bodies belong to the AI. Knowledge kinds share the tag of
// their base.
constexpr uint32_t KNOWLEDGE_TAG = MakeFileObjectTag("know");
constexpr uint16_t KNOWLEDGE_VERSION = 1;
constexpr uint32_t KNOWLEDGE_PLAYER_TAG = MakeFileObjectTag("knlp");
constexpr uint16_t KNOWLEDGE_PLAYER_VERSION = 1;
constexpr uint32_t KNOWLEDGE_ITEM_TAG = MakeFileObjectTag("knli");
constexpr uint16_t KNOWLEDGE_ITEM_VERSION = 1;
constexpr uint32_t BRAIN_INFO_TAG = MakeFileObjectTag("brnf");
constexpr uint16_t BRAIN_INFO_VERSION = 2;

// Alert state of an AI player (CAlertManager).
enum EAlertState : int32_t {
    ALERT_INVALID = 0,
    ALERT_UNALERTED = 1,  // melee attacks do double damage against it
    ALERT_HEARD_STH = 2,
    ALERT_NOTICED_STH = 3,
    ALERT_HAS_HAD_ENEMY_CONTACT = 4,
    ALERT_SEEN_DEAD_ALLY = 5,
    ALERT_SEEN_MERC = 6,
    ALERT_NEAR_COMBAT = 7,
    ALERT_KNOWS_ENEMY_IN_RANGE = 8,
    ALERT_KNOWS_ENEMY_OUT_RANGE = 9,
    ALERT_FOLLOWING_SHARED_COMMAND = 10,
    ALERT_ENEMY_CONTACT = 11,
};

// Behaviour ids (0 to 25) that the rules name.
constexpr int32_t BEHAVIOUR_ATTACK = 0;
constexpr int32_t BEHAVIOUR_WANDER_OVER_MAP = 12;
constexpr int32_t BEHAVIOUR_BEG = 13;
constexpr int32_t BEHAVIOUR_RETURN_TO_GUARD_POS = 21;
constexpr int32_t BEHAVIOUR_EVADE_OTHER_PLAYER = 25;
constexpr int32_t BEHAVIOUR_COUNT = 26;

// A behaviour entry weighted above this is urgent; the goto action fails
// while the brain has one.
constexpr float BRAIN_URGENT_WEIGHT = 1.5f;

}  // namespace Logic::Kv
