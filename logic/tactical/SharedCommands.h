// Commands of several characters that must start at the same moment: each
// group maps its characters to one queued command each, holds those commands
// back (linked) and lets them go together once every member could start its
// command. One per level, kept with the human side's controls.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace Logic::Kv {

class CPlayerControl;

class CSharedCommands {
public:
    using Group = std::map<int32_t, int32_t>;  // character id -> command id

    // Controls are not owned; the group index of a new entry is -1.
    void AddControl(CPlayerControl* control);
    // Forgets the character's control (after RemoveCharacter).
    void RemoveControl(int32_t characterId);
    void Clear();

    // Puts A's and B's commands into one group, joining or re-forming the
    // groups they were in. Nothing for the same character twice.
    void Link(int32_t characterA, int32_t commandA, int32_t characterB, int32_t commandB);
    // The character leaves its group and its command is let go; a group left
    // with one member is dissolved.
    void RemoveCharacter(int32_t characterId);
    int32_t FindGroupOfCharacter(int32_t characterId) const;
    int32_t FindCommandOfCharacter(int32_t characterId) const;
    // Once per tick, before the controls: drops members whose command is gone
    // or whose character cannot act, then releases every group whose
    // members can all start their commands now.
    void Update();

    const std::vector<Group>& GetGroups() const { return groups; }

private:
    CPlayerControl* FindControl(int32_t characterId) const;
    void SetLinked(int32_t characterId, int32_t commandId, bool linked) const;
    void Join(int32_t group, int32_t characterId, int32_t commandId);
    // Lets the member's command go and takes it out of the group.
    void Release(int32_t group, int32_t characterId);
    int32_t TakeFreeGroup();

    std::map<int32_t, CPlayerControl*> controls;
    std::map<int32_t, int32_t> groupIndex;
    std::vector<Group> groups;
};

}  // namespace Logic::Kv
