/*
 * Keeps three tables in step: the control of each character, the group index of each character and
 * the members of each group. A character's index is g exactly while group g lists it, and Join and
 * Release are the pair that keeps this true while setting and clearing the linked mark on the
 * queued command. Link decides which group two commands end up in, and RemoveCharacter undoes
 * membership. Update first weeds out members that can no longer act, then frees the groups that
 * are ready. Emptied groups keep their place in the vector, so stored indices stay valid.
 */
#include "logic/tactical/SharedCommands.h"

#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"

#include <utility>

namespace Logic::Kv {

void CSharedCommands::AddControl(CPlayerControl* control)
{
    if (control == nullptr)
        return;
    // The character must not be in a group at this point, since its index is set to -1 without
    // touching the groups.
    const int32_t id = control->GetCharacterId();
    controls[id] = control;
    groupIndex[id] = -1;
}

void CSharedCommands::RemoveControl(int32_t characterId)
{
    // Must come before the erasing: Release reaches the command through the control to clear its
    // linked mark.
    RemoveCharacter(characterId);
    controls.erase(characterId);
    groupIndex.erase(characterId);
}

void CSharedCommands::Clear()
{
    controls.clear();
    groupIndex.clear();
    groups.clear();
}

CPlayerControl* CSharedCommands::FindControl(int32_t characterId) const
{
    const auto found = controls.find(characterId);
    return found != controls.end() ? found->second : nullptr;
}

void CSharedCommands::SetLinked(int32_t characterId, int32_t commandId, bool linked) const
{
    CPlayerControl* control = FindControl(characterId);
    CPlayerCommand* command = control != nullptr ? control->FindQueuedCommand(commandId) : nullptr;
    // A command that has already left the queue is passed over silently, which lets Release work
    // for members whose command is gone.
    if (command != nullptr)
        command->linked = linked ? 1 : 0;
}

int32_t CSharedCommands::FindGroupOfCharacter(int32_t characterId) const
{
    const auto found = groupIndex.find(characterId);
    return found != groupIndex.end() ? found->second : -1;
}

int32_t CSharedCommands::FindCommandOfCharacter(int32_t characterId) const
{
    const int32_t group = FindGroupOfCharacter(characterId);
    if (group < 0)
        return -1;
    const auto found = groups[size_t(group)].find(characterId);
    return found != groups[size_t(group)].end() ? found->second : -1;
}

void CSharedCommands::Join(int32_t group, int32_t characterId, int32_t commandId)
{
    // Only the human side's characters take part.
    if (FindControl(characterId) == nullptr)
        return;
    // The character must be out of any other group by now, and an earlier command of its in this
    // group already unlinked; the lines below overwrite both entries.
    SetLinked(characterId, commandId, true);
    groups[size_t(group)][characterId] = commandId;
    groupIndex[characterId] = group;
}

void CSharedCommands::Release(int32_t group, int32_t characterId)
{
    Group& members = groups[size_t(group)];
    const auto found = members.find(characterId);
    if (found == members.end())
        return;
    SetLinked(characterId, found->second, false);
    groupIndex[characterId] = -1;
    members.erase(found);
}

void CSharedCommands::RemoveCharacter(int32_t characterId)
{
    const int32_t group = FindGroupOfCharacter(characterId);
    if (group < 0)
        return;
    Release(group, characterId);
    Group& members = groups[size_t(group)];
    // A lone member would have nobody to wait for. Removing 1 from {1, 2} frees 2 as well, while
    // {1, 2, 3} goes on as {2, 3}.
    if (members.size() == 1)
        Release(group, members.begin()->first);
}

int32_t CSharedCommands::TakeFreeGroup()
{
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].empty())
            return int32_t(i);
    }
    // Growing the vector may move the groups, so no reference to one may be held across this call.
    groups.emplace_back();
    return int32_t(groups.size() - 1);
}

void CSharedCommands::Link(int32_t characterA, int32_t commandA, int32_t characterB, int32_t commandB)
{
    if (characterA == characterB)
        return;
    int32_t groupA = FindGroupOfCharacter(characterA);
    // A's group is kept only if it waits on this very command. With another command, A leaves it
    // further down and starts afresh.
    if (groupA >= 0 && groups[size_t(groupA)][characterA] == commandA) {
        const int32_t groupB = FindGroupOfCharacter(characterB);
        if (groupB == groupA) {
            // Already together: only B's command may change.
            if (groups[size_t(groupA)][characterB] != commandB) {
                SetLinked(characterB, groups[size_t(groupA)][characterB], false);
                Join(groupA, characterB, commandB);
            }
            return;
        }
        if (groupB >= 0) {
            if (groups[size_t(groupB)][characterB] == commandB) {
                // B's whole group comes over with its commands.
                const Group others = groups[size_t(groupB)];
                // The loop runs over a copy because each removal changes the group and may
                // dissolve it. From {B, C, D}, C moves first; removing D then leaves B alone and
                // frees it, so the removal of B after the loop finds nothing to do.
                for (const auto& [member, command] : others) {
                    if (member == characterB)
                        continue;
                    RemoveCharacter(member);
                    Join(groupA, member, command);
                }
            }
            RemoveCharacter(characterB);
        }
        Join(groupA, characterB, commandB);
        return;
    }
    if (groupA >= 0)
        RemoveCharacter(characterA);
    // Looked up only after A has left: if A and B were a pair under an old command of A, that
    // removal has freed B too, and both go into a new group.
    const int32_t groupB = FindGroupOfCharacter(characterB);
    if (groupB >= 0 && groups[size_t(groupB)][characterB] == commandB) {
        Join(groupB, characterA, commandA);
        return;
    }
    if (groupB >= 0)
        RemoveCharacter(characterB);
    const int32_t group = TakeFreeGroup();
    Join(group, characterA, commandA);
    Join(group, characterB, commandB);
    // A pair that could not both join is no group.
    if (groups[size_t(group)].size() == 1)
        Release(group, groups[size_t(group)].begin()->first);
}

void CSharedCommands::Update()
{
    // Removing one member can free its partner and change the index, so the pass walks a snapshot.
    // The live lookup below skips a character already freed in this pass.
    const std::map<int32_t, int32_t> grouped = groupIndex;
    for (const auto& [id, group] : grouped) {
        if (group < 0 || FindGroupOfCharacter(id) < 0)
            continue;
        const CPlayerControl* control = FindControl(id);
        const int32_t command = FindCommandOfCharacter(id);
        if (control == nullptr || control->FindQueuedCommand(command) == nullptr ||
            !control->GetPlayer().IsActive())
            RemoveCharacter(id);
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        Group& members = groups[i];
        if (members.size() == 1) {
            Release(int32_t(i), members.begin()->first);
            continue;
        }
        if (members.empty())
            continue;
        bool ready = true;
        for (const auto& [member, command] : members) {
            // The control is used without a null check: Join admits only characters that have one,
            // and RemoveControl takes the character out of its group first.
            if (!FindControl(member)->CanStartQueuedCommand(command)) {
                ready = false;
                break;
            }
        }
        if (!ready)
            continue;
        // Release erases from the group itself, so the ids are walked in a copy.
        const Group released = members;
        for (const auto& entry : released)
            Release(int32_t(i), entry.first);
    }
}

}  // namespace Logic::Kv
