// One combat HUD frame over the yard in plan mode: a squad of six, each
// member with eight queued orders, the pointer on the level. The HUD's
// Update (status bar, plan layout, action bar, command hash of the current
// member, the command stack walking every member's orders with their path
// previews and his predicted pose, command lines, markers, the six quick
// bars with their portraits, voices and the children's update) beside the
// rules' and presentation calls that frame comes down to, made directly:
// the status figures, the action bar's values, the queue's serialisation
// into the checksum, every member's orders run on a snapshot with a preview
// for each move (its path searched and marked again only when the walk
// changed, as the command stack keeps its routes), the shared commands, the
// markers' characters, the six members' values, visibility and actions, and
// their presentations looked up. Each frame ends, on both sides, with the
// view taking the frame's world-view items. Items are frames.
// goal: 1.3x BM_DirectHudCalls for BM_CombatHUDFrame
#include <benchmark/benchmark.h>

#include "base/BaseChecksum.h"
#include "bench/interface/CombatHUDBenchWorld.h"
#include "game/Combat.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/Player.h"
#include "game/PlayerFeedback.h"
#include "game/Previews.h"
#include "game/TargetContext.h"
#include "interface/CombatHUD.h"
#include "logic/LevelSide.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/PathMarks.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/PlayerActionWeapon.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/world/FileObject.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "navigation/NavMoveEntities.h"
#include "navigation/NavPath.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/game/CameraTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tests/interface/DesktopTestSupport.h"
#include "tools/navigation/ToolYardParty.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace hudbench;

void BM_CombatHUDFrame(benchmark::State& state)
{
    SHudWorld world;
    CUIControls& controls = world.desktop->Controls();
    for (auto _ : state) {
        world.hud->Update(controls, kFrame);
        benchmark::DoNotOptimize(world.hud->GetCommandHash());
        world.CollectViewItems();
    }
}

// The same frame's calls into the rules and the presentation, nothing else:
// what the status bar, the action bar, the command hash, the command
// stack's walk of every member's orders with its path previews, the marker
// window, the quick bars, the portrait voices and the event feed read and
// set, each once as the HUD makes it.
void BM_DirectHudCalls(benchmark::State& state)
{
    SHudWorld world;
    using Logic::Kv::CPlayerCommand;
    Logic::Kv::CSystem& rules = *world.Game().GetKvLogicSystem();
    Game::Kv::CCombat& presentation = *world.Game().GetCombat();
    Game::Kv::CPlayerControlMouse& mouse = *world.Game().GetMouseControl();
    Logic::Kv::CWorld& logicWorld = *rules.GetWorld();
    Logic::Kv::CSystemLevelInstance& level = *rules.GetLevelInstance();
    // The previews a frame needs, kept from frame to frame as the HUD keeps
    // them: each with the walk it was searched for and whether that found a
    // route.
    struct SPath {
        CMatVector3 from, to;
        bool searched = false, found = false;
        Logic::Kv::CPathMarks polyline;
        Game::Kv::CPlayerPathPreview preview;
    };
    const auto differs = [](const CMatVector3& a, const CMatVector3& b) {
        return a.x != b.x || a.y != b.y || a.z != b.z;
    };
    float time = 0.0f;
    std::vector<std::unique_ptr<SPath>> paths;
    std::vector<Game::CWorldViewItem*> items;
    const Game::Kv::CPlayerTargetContext* target = mouse.GetTargetContext();
    Require(target == nullptr || target->valid == 0 || target->kind == 10,
            "the pointer shows an order the direct calls do not make");
    for (auto _ : state) {
        time += kFrame;
        // The status bar's figures.
        benchmark::DoNotOptimize(logicWorld.GetGameTime());
        benchmark::DoNotOptimize(logicWorld.GetFinances()->GetMoney());
        benchmark::DoNotOptimize(logicWorld.GetCommunication().HasUnread());
        // The action bar: the current member's stance, flags, fire mode and
        // weapon; the level's exit and roofs.
        CPlayerControl& current = *mouse.GetFocusedControl();
        {
            const Logic::Kv::CPlayer& player = current.GetPlayer();
            const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
            benchmark::DoNotOptimize(player.GetStance());
            benchmark::DoNotOptimize(player.GetGuardWhenIdle());
            benchmark::DoNotOptimize(character.GetFlags());
            benchmark::DoNotOptimize(character.GetFireMode());
            benchmark::DoNotOptimize(character.GetInventory().GetSlotItemDescription(0, 0));
            if (level.GetLevelSide() != nullptr)
                benchmark::DoNotOptimize(level.GetLevelSide()->CanLeaveLevel());
            benchmark::DoNotOptimize(level.GetCombat().GetHideableGroupNames().empty());
        }
        // The current member's queue into the checksum.
        {
            CBaseChecksum32 stream(0);
            for (const CPlayerCommand& command : current.GetQueue()) {
                stream.WriteUInt32(command.GetTag());
                stream.WriteUInt16(command.GetVersion());
                command.Save(stream);
            }
            Logic::Kv::CFileObject::WriteChunk(stream, current.GetCurrentCommand());
            benchmark::DoNotOptimize(stream.GetValue());
        }
        // The command stack: every member's orders run on a snapshot of its
        // body; the preview of each move with its kept route; the place
        // on the screen of each stack; after the current member's orders,
        // the order under the pointer.
        items.clear();
        size_t used = 0;
        const auto walk = [&](const CPlayerControl& control, const CPlayerCommand& command,
                              Logic::Kv::SPlayerState& snapshot) {
            Logic::Kv::CCombat& combat = control.GetCombat();
            const CMatVector3 p0 = snapshot.GetPosition();
            const bool answered = CPlayerCommand::ApplyToState(combat, command, snapshot);
            const CMatVector3 p1 = snapshot.GetPosition();
            Logic::Kv::CPlayer* owner = combat.FindPlayer(snapshot.ownerId);
            const bool moved = p0.x != p1.x || p0.y != p1.y || p0.z != p1.z;
            if (answered && moved && owner != nullptr && owner->GetEntity() != nullptr) {
                if (used == paths.size())
                    paths.push_back(std::make_unique<SPath>());
                SPath& entry = *paths[used++];
                // Searched and marked only when the walk changed: the queues
                // stay from frame to frame, and so do the routes.
                if (!entry.searched || differs(entry.from, p0) || differs(entry.to, p1)) {
                    entry.searched = true;
                    entry.from = p0;
                    entry.to = p1;
                    CNavPath path(p0, p1);
                    entry.found = owner->GetEntity()->FindPath(path);
                    if (entry.found) {
                        entry.polyline.Build(path, combat.GetNavMesh());
                        Game::Kv::SRoute route;
                        for (const Logic::Kv::CPathMarks::SEntry& mark : entry.polyline.GetEntries())
                            route.markers.push_back({mark.point, mark.heading});
                        route.destination = path.GetLastPoint().position;
                        entry.preview.SetRoute(route);
                    }
                }
                if (entry.found) {
                    entry.preview.SetTime(time);
                    entry.preview.colour = {1.0f, 1.0f, 1.0f};
                    entry.preview.alpha = 100;
                    entry.preview.visible = 1;
                    items.push_back(&entry.preview);
                }
            }
            return answered && moved;
        };
        for (CPlayerControl* member : world.squad->members) {
            std::vector<CPlayerCommand> sequence;
            if (member->GetPlayer().GetAction() != nullptr && member->GetCurrentCommand().kind != CPlayerCommand::None)
                sequence.push_back(member->GetCurrentCommand());
            sequence.insert(sequence.end(), member->GetQueue().begin(), member->GetQueue().end());
            Logic::Kv::SPlayerState snapshot(member->GetPlayer());
            for (size_t k = 0; k < sequence.size(); ++k)
                if (walk(*member, sequence[k], snapshot) || k == 0)
                    benchmark::DoNotOptimize(world.desktop->WorldToScreenClamped(snapshot.GetPosition()));
            if (member == &current && target != nullptr && target->valid != 0 && !mouse.GetGoalPoints().empty())
                walk(*member, CPlayerCommand::ConstructGoto(mouse.GetGoalPoints().front(), 0), snapshot);
            benchmark::DoNotOptimize(snapshot);
        }
        world.Game().AddWorldViewItems(items);
        // The command lines: each member's shared-command group and command.
        {
            const Logic::Kv::CSharedCommands& shared = rules.GetControls().GetSharedCommands();
            for (CPlayerControl* member : world.squad->members) {
                const int32_t id = member->GetCharacterId();
                if (shared.FindGroupOfCharacter(id) >= 0)
                    benchmark::DoNotOptimize(shared.FindCommandOfCharacter(id));
            }
        }
        // The marker window: the level's characters shown by the presentation.
        for (const auto& [id, player] : presentation.GetCharacters()) {
            benchmark::DoNotOptimize(player->GetStateFlags());
            Logic::Kv::CPlayer& logic = player->GetLogicPlayer();
            const int32_t role = logic.GetCharacter().GetTemplate().faction;
            if (role == 5 || role == 1)
                benchmark::DoNotOptimize(Game::Kv::CPlayerFeedbackDisplay::GetMarkerState(rules, logic));
            benchmark::DoNotOptimize(player->GetPosition());
            benchmark::DoNotOptimize(logic.GetCharacter().GetFaction());
        }
        // The six members' values and their presentations.
        for (CPlayerControl* member : world.squad->members) {
            Logic::Kv::CPlayer& player = member->GetPlayer();
            const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
            const Logic::Kv::CWorldCharacterInventory& inventory = character.GetInventory();
            benchmark::DoNotOptimize(character.GetFlags());
            benchmark::DoNotOptimize(character.GetName());
            for (int32_t slot : {0, 1, 8}) {
                benchmark::DoNotOptimize(inventory.GetEquipment(slot));
                benchmark::DoNotOptimize(inventory.GetSlotItemDescription(slot, 0));
            }
            benchmark::DoNotOptimize(character.GetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH));
            benchmark::DoNotOptimize(character.GetPoints(Logic::Kv::CWorldCharacter::POINTS_STAMINA));
            benchmark::DoNotOptimize(character.GetBaseMaximum(Logic::Kv::CWorldCharacter::POINTS_HEALTH));
            benchmark::DoNotOptimize(character.GetReduction(Logic::Kv::CWorldCharacter::POINTS_HEALTH));
            benchmark::DoNotOptimize(character.GetCurrentMaximum(Logic::Kv::CWorldCharacter::POINTS_STAMINA));
            benchmark::DoNotOptimize(character.GetBleeding());
            benchmark::DoNotOptimize(character.GetExperience().GetUnspentPoints());
            benchmark::DoNotOptimize(player.GetVisibility(false));
            benchmark::DoNotOptimize(player.noiseLevel);
            Logic::Kv::CPlayerAction* action = player.GetAction();
            benchmark::DoNotOptimize(action != nullptr &&
                                     dynamic_cast<Logic::Kv::CPlayerActionReload*>(action->GetInnermostAction()) !=
                                         nullptr);
            benchmark::DoNotOptimize(Logic::Kv::ControlListContainsPlayer(world.squad->secondList, player));
            Game::Kv::CPlayer* shown = presentation.FindCharacter(character.GetId());
            if (shown != nullptr)
                benchmark::DoNotOptimize(shown->GetEventQueue().size());
        }
        benchmark::DoNotOptimize(presentation.GetNotifications().size());
        world.CollectViewItems();
    }
}

BENCHMARK(BM_CombatHUDFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectHudCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
