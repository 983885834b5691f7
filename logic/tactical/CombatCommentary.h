// What the mercenaries say about a fight: the combat's record of remarks
// already made and of recent attacks per mercenary, and the filter through
// which the rules send events to the characters of the level.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Logic::Kv {

class CCombat;
class CPlayer;
class CPlayerEvent;

// One mercenary's record, keyed by its name.
struct SCommentaryRecord {
    static constexpr int32_t SLOT_COUNT = 3;
    struct SAttackSlot {
        int32_t attacker = -1;
        float age = 3.4028235e38f;
    };

    int32_t spottedSaid = 0;
    float healthFraction = 0.0f;
    SAttackSlot slots[SLOT_COUNT];
};

class CCombatCommentary {
public:
    using RecordMap = std::map<std::string, std::unique_ptr<SCommentaryRecord>>;

    // Events that make the other mercenaries react to a character.
    static constexpr int32_t EVENT_KILLED = 4;
    static constexpr int32_t EVENT_LEVEL_GAINED = 43;
    static constexpr int32_t EVENT_UNDER_FIRE = 58;
    // Attacks at most this old count as at once.
    static constexpr float kAttackWindow = 3.0f;

    // Sends the event to the character: a mercenary's death or level gain
    // also moves how the living mercenaries feel about it.
    void OnCharacterEvent(CPlayer& player, CCombat& combat, std::unique_ptr<CPlayerEvent> event);
    // A mercenary with a record was attacked: the attacker takes its slot
    // (or the oldest one) with age 0; three attackers within 3 s make the
    // mercenary remark on it.
    void OnAttacked(int32_t attackerId, CPlayer& player);
    // The attack slots age by dt.
    void AgeAttacks(float dt);

    int32_t GetThreatLevel() const { return threatLevel; }
    int32_t GetAntagonistState() const { return antagonistState; }
    int32_t GetAntagonistId() const { return antagonistId; }
    RecordMap& GetRecords() { return records; }

private:
    int32_t threatLevel = 0;
    int32_t antagonistState = 3;
    int32_t antagonistId = -1;
    RecordMap records;
};

}  // namespace Logic::Kv
