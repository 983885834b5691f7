/*
 * Each Update first drops members that died or carry another move's id, then asks IsDone, then
 * lets Assign re-pair targets with members from where they stand now. Orders go out on the first
 * pass and again whenever the pairing changes. Members and targets are parallel lists, so they are
 * cut, erased and reordered together. The constructor sets no ids: the controls must already carry
 * this move's id at the first Update, or all are dropped.
 */
#include "logic/tactical/PlayerGroupMove.h"

#include "base/BaseRandom.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"

#include <algorithm>
#include <numeric>

namespace Logic::Kv {

CPlayerGroupMove::CPlayerGroupMove(int32_t id, const PlayerControlList& members,
                                   const std::vector<CMatVector3>& targets)
    : id(id), members(members), targets(targets)
{
    const size_t n = std::min(this->members.size(), this->targets.size());
    this->members.resize(n);
    this->targets.resize(n);
}

CPlayerGroupMove::~CPlayerGroupMove()
{
    // The controls are dereferenced here, so they must outlive the move or be removed first. One
    // that has since joined another move keeps its new id.
    for (CPlayerControl* member : members) {
        if (member->GetGroupMoveId() == id)
            member->SetGroupMoveId(-1);
    }
}

void CPlayerGroupMove::RemoveControl(CPlayerControl& control)
{
    const auto found = std::find(members.begin(), members.end(), &control);
    if (found == members.end())
        return;
    // The member's own target goes with it, so that the pairs stay matched.
    targets.erase(targets.begin() + (found - members.begin()));
    members.erase(found);
    control.SetGroupMoveId(-1);
}

bool CPlayerGroupMove::IsDone() const
{
    if (first)
        return false;
    for (const CPlayerControl* member : members) {
        // A member without an action counts as finished.
        const CPlayerAction* action = member->GetPlayer().GetAction();
        if (action != nullptr && action->GetElapsed() < action->GetDuration())
            return false;
    }
    return true;
}

bool CPlayerGroupMove::Assign()
{
    const size_t n = members.size();
    std::vector<std::vector<float>> distance(n, std::vector<float>(n));
    float longest = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const CMatVector3& from = members[i]->GetPlayer().GetGroundPosition();
        for (size_t k = 0; k < n; ++k) {
            distance[i][k] = from.Distance(targets[k]);
            longest = std::max(longest, distance[i][k]);
        }
    }
    std::vector<size_t> permutation(n);
    std::iota(permutation.begin(), permutation.end(), size_t(0));
    std::vector<size_t> best = permutation;
    // Dearer than any real walk, so the present pairing, tried first, becomes the first best.
    // Later ones must be strictly cheaper, so ties change nothing.
    std::vector<float> bestCosts(n, longest + 1.0f);
    std::vector<float> costs(n);
    // Tries all n! pairings, so the cost climbs steeply with group size.
    do {
        for (size_t j = 0; j < n; ++j)
            costs[j] = distance[j][permutation[j]];
        std::sort(costs.begin(), costs.end());
        // The longest walk decides first, then the next longest.
        for (size_t j = n; j-- > 0;) {
            if (costs[j] == bestCosts[j])
                continue;
            // Sorted costs 5, 8 beat 3, 9 because 8 < 9, although their sum is larger.
            if (costs[j] < bestCosts[j]) {
                best = permutation;
                bestCosts = costs;
            }
            break;
        }
    } while (std::next_permutation(permutation.begin(), permutation.end()));

    std::vector<CMatVector3> reordered(n);
    bool changed = false;
    for (size_t j = 0; j < n; ++j) {
        reordered[j] = targets[best[j]];
        changed = changed || best[j] != j;
    }
    targets.swap(reordered);
    return changed;
}

bool CPlayerGroupMove::Update()
{
    // Members that died, or that another order took away, leave with their
    // targets.
    for (size_t j = members.size(); j-- > 0;) {
        CPlayerControl* member = members[j];
        if (!member->GetPlayer().IsActive())
            member->SetGroupMoveId(-1);
        // Walking backwards keeps the indices still to be visited valid after an erase.
        if (member->GetGroupMoveId() != id) {
            members.erase(members.begin() + long(j));
            targets.erase(targets.begin() + long(j));
        }
    }
    if (members.empty() || IsDone())
        return false;
    const bool changed = Assign();
    if (!changed && !first)
        return true;
    for (size_t j = 0; j < members.size(); ++j) {
        CPlayerControl& member = *members[j];
        const bool queueMode = member.IsQueueMode();
        if (first) {
            // A remainder of 40 waits 0.2 s. Queue mode is then forced on so that the walk follows
            // the wait instead of replacing it; the member's own mode is restored below.
            member.PushCommand(CPlayerCommand::ConstructWait(float(BaseRand() % 100) * START_DELAY_STEP));
            member.SetQueueMode(true);
        }
        CPlayerCommand walk = CPlayerCommand::ConstructGoto(targets[j], 0);
        walk.value = GOTO_TOLERANCE;
        member.PushCommand(walk);
        member.SetQueueMode(queueMode);
        member.SetGroupMoveId(id);
    }
    first = false;
    return true;
}

}  // namespace Logic::Kv
