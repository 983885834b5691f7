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
    // A sighting of a hostile by the character; its first earns a remark.
    static constexpr int32_t EVENT_ENEMY_SEEN = 8;
    static constexpr int32_t EVENT_THREAT_GONE = 55;
    static constexpr int32_t EVENT_THREAT_GONE_HURT = 56;
    static constexpr int32_t EVENT_THREAT_GONE_BADLY_HURT = 57;
    static constexpr int32_t EVENT_THREAT_FALLING = 54;
    static constexpr int32_t EVENT_FIRST_ENEMY_SEEN = 59;
    static constexpr int32_t EVENT_WOUNDED = 60;
    static constexpr int32_t EVENT_BADLY_WOUNDED = 61;
    static constexpr int32_t EVENT_ANTAGONIST_FALLEN = 69;
    static constexpr int32_t EVENT_ANTAGONIST_FALLEN_AFTER = 70;
    // Before this game day the antagonist's fall is also a level notice.
    static constexpr uint32_t kNoticeDayLimit = 15;
    // The human side's knowledge of a source at or below this value keeps a
    // sighting to itself.
    static constexpr float kQuietKnowledge = 40.0f;

    // Sends the event to the character: a mercenary's death or level gain
    // also moves how the living mercenaries feel about it.
    void OnCharacterEvent(CPlayer& player, CCombat& combat, std::unique_ptr<CPlayerEvent> event);
    // A mercenary with a record was attacked: the attacker takes its slot
    // (or the oldest one) with age 0; three attackers within 3 s make the
    // mercenary remark on it.
    void OnAttacked(int32_t attackerId, CPlayer& player);
    // Once per combat tick: the remarks on the enemy count falling, on the
    // antagonist's fall and on the mercenaries' wounds, then the attack
    // slots age by dt.
    void Update(CCombat& combat, float dt);
    // The attack slots age by dt.
    void AgeAttacks(float dt);
    // Back to how a new combat starts it: no threat, the antagonist not yet
    // looked for, no records.
    void Restart();

    int32_t GetThreatLevel() const { return threatLevel; }
    int32_t GetAntagonistState() const { return antagonistState; }
    int32_t GetAntagonistId() const { return antagonistId; }
    RecordMap& GetRecords() { return records; }

private:
    void UpdateThreatLevel(CCombat& combat);
    void UpdateAntagonist(CCombat& combat);
    void UpdateHealth(CCombat& combat);

    int32_t threatLevel = 0;
    int32_t antagonistState = 3;
    int32_t antagonistId = -1;
    RecordMap records;
};

}  // namespace Logic::Kv
