// Level and experience of one world character, with the points the player
// spends on attributes and skills when a level is gained: spending is kept
// as pending increases until the interface applies them. A savegame object
// (tag 'cexp') stored inside the character's chunk.
#pragma once

#include "logic/world/FileObject.h"

#include <cstdint>

namespace Logic::Kv {

class CWorldCharacter;

class CWorldCharacterExperience : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("cexp");
    static constexpr uint16_t VERSION = 1;
    static constexpr int32_t MAX_LEVEL = 10;
    // No experience is counted from here on.
    static constexpr int32_t MAX_POINTS = 23000;
    // An attribute or skill with its pending increases stays below this.
    static constexpr int32_t VALUE_LIMIT = 100;

    // The level is kept within 0-10; the points start at the level's start.
    explicit CWorldCharacterExperience(int32_t level);
    CWorldCharacterExperience(const CWorldCharacterExperience&) = default;
    CWorldCharacterExperience& operator=(const CWorldCharacterExperience&) = default;
    ~CWorldCharacterExperience() override = default;

    // The points a level starts at; 0 outside 0-10.
    static int32_t GetLevelStart(int32_t level);
    // The unspent points awarded on reaching a level: 7 for levels 2-10,
    // none for level 1 (and outside the table).
    static int32_t GetLevelAward(int32_t level);
    // The amount an award of base points gives a character of that Wisdom:
    // (1 + Wisdom / 100) x base / 2, rounded.
    static int32_t ScaleAward(int32_t wisdom, int32_t base);

    // True when at least one level was gained. Nothing is counted for an
    // amount of 0 or less, or once the points reached 23000; the addition
    // that reaches it may pass it.
    bool AddExperience(int32_t amount);
    // Scales the base amount by the character's Wisdom and adds it; the
    // amount added goes to added. True when a level was gained. (The
    // tactical player announces both to the presentation.)
    bool AwardExperience(const CWorldCharacter& character, int32_t base, int32_t* added = nullptr);
    // Spends one unspent point on a pending attribute increase (0-4:
    // Agility, Dexterity, Strength, Wisdom, Perception); refused when none is
    // left or the wounded attribute with its pending increases is above 99.
    bool RaiseAttribute(int32_t index, const CWorldCharacter& character);
    // Adds every pending increase to the character's attributes and skills
    // and clears them.
    void ApplyIncreases(CWorldCharacter& character);

    int32_t GetLevel() const { return level; }
    int32_t GetPoints() const { return points; }
    int32_t GetUnspentPoints() const { return unspent; }
    void SetUnspentPoints(int32_t value) { unspent = value; }
    // Indices 0-4; 0 outside. The interface raises and lowers pending skill
    // increases itself (skill plus pending below 100, a point given back
    // when one is lowered).
    int32_t GetPendingAttribute(int32_t index) const;
    int32_t GetPendingSkill(int32_t index) const;
    void SetPendingSkill(int32_t index, int32_t value);
    void SetPendingAttribute(int32_t index, int32_t value);

    // Body: level, points, unspent, five pairs (pending attribute increase,
    // further attribute value), five pairs (pending skill increase, further
    // skill value), all i32. A level outside 0-10 or a short body fails the
    // load and leaves the record as it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

private:
    int32_t level;
    int32_t points;
    int32_t unspent = 0;
    int32_t pendingAttributes[5] = {};
    int32_t pendingSkills[5] = {};
    // Stored with the pending values; the rules do not use them.
    int32_t attributeExtras[5] = {};
    int32_t skillExtras[5] = {};
};

}  // namespace Logic::Kv
