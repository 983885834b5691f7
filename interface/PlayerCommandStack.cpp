/*
 * Shows a squad's running and queued commands in the world, as icon stacks and as path, throw,
 * aiming, sight and arrow previews. For each member the commands are replayed on a snapshot of its
 * state, and wherever that moves the body a new stack begins. Rebuild deals out the stacks and
 * fills in their icons when the commands or the squad change; Place replays the same commands on
 * every Update to draw the previews and anchor the stacks. The two match stacks purely by order,
 * so they must walk members and commands alike and split on the same test. Stacks and previews are
 * pooled and reused.
 */
#include "interface/PlayerCommandStack.h"

#include "base/BaseFormat.h"
#include "game/KvSystem.h"
#include "game/MouseControl.h"
#include "game/Previews.h"
#include "game/TargetContext.h"
#include "interface/Desktop.h"
#include "interface/PlayerCommandLines.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/world/WorldCharacter.h"
#include "materials/DspStdMaterials.h"
#include "navigation/NavMoveEntities.h"
#include "navigation/NavPath.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <iterator>
#include <utility>

namespace Client::Interface {

namespace {

using LogicCommand = Logic::Kv::CPlayerCommand;
using Logic::Kv::SPlayerState;

constexpr const char* kIconOutput = "ButtonCombatActionIcon";
constexpr int32_t kDerivedThrowSpeed = 7;
// Path alphas are on the byte scale, 0 to 255, because the path preview stores a byte; the other
// alphas here are fractions of 1.
constexpr float kPathAlphaHighlighted = 190.0f, kPathAlphaBase = 100.0f;
constexpr float kBlockedArc[3] = {0.35f, 0.3f, 0.1f};
constexpr float kBlockedArcAlpha = 80.0f / 255.0f;
constexpr float kArcAlpha = 0.75f, kArcBaseScale = 0.75f, kArcBaseAlpha = 0.6f;
constexpr float kAimingHalfWidth = 0.4f;
constexpr float kAimingAlpha[2][2] = {{120.0f / 255.0f, 160.0f / 255.0f}, {190.0f / 255.0f, 220.0f / 255.0f}};
constexpr float kArrowAlpha[2] = {120.0f / 255.0f, 190.0f / 255.0f};
constexpr int32_t kArrowCapacity = 30;
constexpr float kArrowSegment = 8.0f, kArrowHeight = 2.0f;
// Entries of other stacks, and every entry but the current one's last.
constexpr uint32_t kQuietAlpha = 130;

// Splits a template colour in 0xAARRGGBB into fractions and drops its alpha, which the previews
// set themselves. 0xFF8040FF gives 128/255, 64/255 and 1, about 0.50, 0.25 and 1. Without
// templates the unset colour is split the same way.
std::array<float, 3> TemplateRgb(const CDesktop& desktop, uint32_t id)
{
    const CUITemplates* templates = desktop.GetTemplates();
    const uint32_t c = templates != nullptr ? templates->GetColor(id).colorA : kUIColorUnset;
    return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f};
}

// Exact comparison without a tolerance: any change of a coordinate counts. A NaN differs even from
// itself, so a walk with one never matches a kept route.
bool Differs(const CMatVector3& a, const CMatVector3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// Decides where one stack ends and the next begins, for Rebuild directly and for Place through
// Preview; a different test in either would pair commands with the wrong stacks.
bool MovedFar(const CMatVector3& a, const CMatVector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    // The root is correctly rounded and never falls: well above or below the
    // threshold's square (2^-46, exact) it answers what the square does, and
    // is taken only in between. A NaN ends there too and answers false.
    constexpr float kSquare = CPlayerCommandStack::kMoveEpsilon * CPlayerCommandStack::kMoveEpsilon;
    // With a threshold of 2^-23, a step of 2^-22 has the square 2^-44, above 2^-45, and is far
    // without taking a root.
    if (squared > 2.0f * kSquare)
        return true;
    // A step of 2^-24 has the square 2^-48, below 2^-47, and is near. Commands that leave the body
    // in place, with a square of 0, end here too.
    if (squared < 0.5f * kSquare)
        return false;
    return std::sqrt(squared) > CPlayerCommandStack::kMoveEpsilon;
}

// Kinds after which a turn is not the final facing.
bool MovesOrTurns(int32_t kind)
{
    // The range test relies on the order of the enumerators: a kind inserted between Goto and
    // AttackRepeated counts as moving or turning without being named here.
    return (kind >= LogicCommand::Goto && kind <= LogicCommand::AttackRepeated) ||
           kind == LogicCommand::ThrowGrenade || kind == LogicCommand::MeleeAttack ||
           kind == LogicCommand::PlantExplosives || kind == LogicCommand::PlantMine || kind == LogicCommand::Kill ||
           kind == LogicCommand::Beg;
}

// The first entry not in use, else a new one; those in use are the first
// inUse ones.
template <typename Entry, typename Make>
Entry& TakeEntry(std::vector<std::unique_ptr<Entry>>& entries, size_t& inUse, Make make)
{
    // make runs just for a new entry. A reused one still holds what its last user set, so callers
    // must set everything that can differ. The entries are held by pointer, so a reference to one
    // stays valid when the vector grows.
    if (inUse == entries.size()) {
        entries.push_back(std::make_unique<Entry>());
        make(*entries.back());
    }
    Entry& entry = *entries[inUse++];
    entry.inUse = true;
    return entry;
}

// The same floats, bit for bit.
bool SameBits(const CMatVector3& a, const CMatVector3& b)
{
    // Unlike Differs, this tells -0 from +0 and finds a NaN equal to the same NaN: the question is
    // whether the projection would get the very same input.
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

// Turns the mouse control's target context into the command it stands for. The snapshot is the
// state after the commands replayed so far, so a throw starts from where the mercenary will be
// then, not from where it stands now. Kinds not listed, and walks or turns without a goal point,
// give a default command.
LogicCommand CommandForTarget(const Game::Kv::CPlayerTargetContext& context,
                                  const std::vector<CMatVector3>& path, const SPlayerState& snapshot)
{
    switch (context.kind) {
    case 1:
        // An id of -1 means that no character is aimed at: the attack then goes to the bare point
        // instead of a body part.
        if (context.targetCharacterId == -1)
            return LogicCommand::ConstructAttack(context.targetPoint);
        return LogicCommand::ConstructAttackPlayer(context.targetCharacterId, context.bodyPart);
    case 2:
    case 15:
    case 16:
    case 17:
    case 23:
        return LogicCommand::ConstructWithTarget(LogicCommand::Intercept, context.targetCharacterId);
    case 3:
    case 4:
        return LogicCommand::ConstructWithTarget(LogicCommand::PlantExplosives, context.combatItemId);
    case 5:
        return LogicCommand::ConstructPlantMine(context.targetPoint);
    case 6:
    case 7:
    case 8:
    case 9:
        return LogicCommand::ConstructThrowGrenade(snapshot.GetPosition(), context.targetPoint, 0.0f);
    case 10:
        // The first goal point is the destination; front() on an empty vector would be undefined,
        // hence the test.
        if (!path.empty())
            return LogicCommand::ConstructGoto(path.front(), 0);
        return LogicCommand();
    case 11:
        if (!path.empty())
            return LogicCommand::ConstructRotateTo(context.targetPoint, path.front());
        return LogicCommand();
    case 12:
    case 14:
        return LogicCommand::ConstructWithTarget(LogicCommand::AccessContainer, context.combatItemId);
    case 13:
        return LogicCommand::ConstructWithTarget(LogicCommand::Disarm, context.combatItemId);
    case 18:
    case 19:
    case 20:
    case 21:
        return LogicCommand::ConstructHandleDoor(context.combatItemId, 0);
    case 22:
        return LogicCommand::ConstructWithTarget(LogicCommand::UseLadder, context.combatItemId);
    default:
        return LogicCommand();
    }
}

}  // namespace

// --- the preview pool ----------------------------------------------------------------

CPlayerCommandPreviews::CPlayerCommandPreviews(CDesktop& desktop)
    : desktop(desktop), base(TemplateRgb(desktop, kBaseColour)), highlight(TemplateRgb(desktop, kHighlightColour))
{
}

CPlayerCommandPreviews::~CPlayerCommandPreviews() = default;

// Frees the entries but keeps the objects and their routes. Since the next walk through the
// commands takes entries from the start again, in the same order, each walk can find the route it
// had last frame.
void CPlayerCommandPreviews::ReleaseAll()
{
    const auto release = [](auto& entries, size_t& inUse) {
        // The entries in use are the first inUse ones, so the rest need no visit.
        for (size_t k = 0; k < inUse; ++k)
            entries[k]->inUse = false;
        inUse = 0;
    };
    release(paths, pathsInUse);
    // Only the position in the list goes back to the start. The failed walks themselves stay, for
    // RoutePath to compare with in the coming frame.
    nextUnroutable = 0;
    release(throws, throwsInUse);
    release(aimings, aimingsInUse);
    release(sights, sightsInUse);
    release(arrows, arrowsInUse);
}

// Appends plain pointers to the previews taken since the last ReleaseAll; the pool goes on owning
// them, so the receiver must not delete them.
void CPlayerCommandPreviews::CollectInUse(std::vector<Game::CWorldViewItem*>& items) const
{
    const auto collect = [&items](const auto& entries) {
        for (const auto& entry : entries)
            if (entry->inUse)
                items.push_back(entry->preview.get());
    };
    collect(paths);
    collect(throws);
    collect(aimings);
    collect(sights);
    collect(arrows);
}

namespace {

// The last facing of a walk, with the sight cone of a mercenary who guards
// when idle.
[[gnu::noinline]] void PreviewTurn(CPlayerCommandPreviews& previews, const SCommandPreviewContext& context,
                                   Logic::Kv::CPlayer* owner, bool movesOrTurnsLater)
{
    // A later command that moves or turns the body would replace this facing, so just the last one
    // is drawn.
    if (movesOrTurnsLater)
        return;
    const SPlayerState& snapshot = context.snapshot;
    const Logic::Kv::CPlayer& player = context.control.GetPlayer();
    if (owner != nullptr && player.GetGuardWhenIdle()) {
        Logic::Kv::SSightParameters sight;
        // Range and field of view come from the mercenary as it is now, while eye and heading are
        // then overwritten from the replayed state, so the cone stands where the walk will end.
        owner->GetSightParameters(sight, false);
        sight.eye = snapshot.GetBodyPoint(SPlayerState::POINT_HEAD, false);
        sight.heading = snapshot.heading;
        previews.ShowSight(sight, context.highlighted);
    }
    previews.ShowArrow(snapshot.GetPosition(), snapshot.aimTarget, context.highlighted);
}

// The aim from the eye to the target's farthest point of the part shot at.
[[gnu::noinline]] void PreviewAttackPlayer(CPlayerCommandPreviews& previews, const SCommandPreviewContext& context,
                                           const LogicCommand& command)
{
    // The target may no longer be in the combat while the command is still queued; nothing is
    // drawn then.
    const Logic::Kv::CPlayer* target = context.control.GetCombat().FindPlayer(command.target);
    if (target == nullptr)
        return;
    // The target is taken as it stands now, whereas the shooter's eye below is taken from the
    // replayed state.
    const SPlayerState aimed(*target);
    std::vector<CMatVector3> points;
    aimed.CollectBodyPoints(command.param, points);
    // Also guards points.front() below, which needs at least one point.
    if (points.empty())
        return;
    const CMatVector3 eye = context.snapshot.GetBodyPoint(SPlayerState::POINT_EYE, false);
    // Squared distances order the points as the distances do, without a root: at 3 and 4 units
    // they are 9 and 16, and the second point wins. On a tie the earlier point stays.
    const auto distance = [&eye](const CMatVector3& p) {
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        return dx * dx + dy * dy + dz * dz;
    };
    const CMatVector3* farthest = &points.front();
    for (const CMatVector3& p : points)
        if (distance(p) > distance(*farthest))
            farthest = &p;
    previews.ShowAiming(eye, *farthest, context.highlighted);
}

// Draws the arc of a throw from the replayed state. It counts as reachable if the clamp accepts
// the target and the way from the hand to the release point is clear; ShowThrow then tests the arc
// itself.
[[gnu::noinline]] void PreviewThrow(CPlayerCommandPreviews& previews, const SCommandPreviewContext& context,
                                    Logic::Kv::CPlayer& owner, const LogicCommand& command)
{
    const SPlayerState& snapshot = context.snapshot;
    // A copy, so that clamping the target leaves the queued command's own point as it is.
    CMatVector3 target = command.points[1];
    const CMatVector3 origin = snapshot.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, true);
    const CMatVector3 hand = snapshot.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, false);
    float angle = Logic::Kv::FindThrowAngle(snapshot, target);
    const float maxSpeed = owner.GetCharacter().GetDerivedValue(kDerivedThrowSpeed, 0.0f);
    bool reachable = Logic::Kv::ClampThrowTarget(target, maxSpeed, origin, angle);
    // Something standing between the hand and the release point blocks the throw, even where the
    // arc beyond it would be free.
    reachable = Logic::Kv::CRaycast::IsLineClear(hand, Logic::Kv::CRaycast::TYPE_MUZZLE, origin, owner.GetId(),
                                                 Logic::Kv::CRaycast::SENDER_CHARACTER) &&
                reachable;
    // The arc leaves from the release point in front of the body, as the
    // throw itself does: from the hand inside the body it would meet the
    // thrower's own body at once.
    previews.ShowThrow(origin, target, angle, reachable, context.highlighted, context.totalTime);
}

}  // namespace

// Applies one command to the context's snapshot and draws what belongs to it. The snapshot is left
// changed, so calls must come in command order, each going on from where the one before ended.
// Returns whether the command was answered and moved the body farther than the threshold, which is
// Place's sign to start a new stack. movesOrTurnsLater is called for turns alone, so other
// commands do not pay for searching the rest of the queue.
template <typename Later>
inline bool CPlayerCommandPreviews::Preview(const LogicCommand& command, SCommandPreviewContext& context,
                                           Later movesOrTurnsLater)
{
    Logic::Kv::CCombat& combat = context.control.GetCombat();
    SPlayerState& snapshot = context.snapshot;
    const CMatVector3 p0 = snapshot.GetPosition();
    const bool answered = LogicCommand::ApplyToState(combat, command, snapshot);
    const CMatVector3 p1 = snapshot.GetPosition();
    // The owner is looked up once per context. The separate flag also remembers a failed lookup,
    // which a null pointer alone could not tell from one not yet made.
    if (!context.ownerFound) {
        context.owner = combat.FindPlayer(snapshot.ownerId);
        context.ownerFound = true;
    }
    Logic::Kv::CPlayer* owner = context.owner;
    // Any difference of position draws a path, but a new stack needs MovedFar: a step below its
    // threshold has a path and stays in the same stack.
    if (answered && Differs(p0, p1) && owner != nullptr && owner->GetEntity() != nullptr)
        ShowPathInline(p0, p1, *owner->GetEntity(), context.highlighted, context.totalTime, combat.GetNavMesh());

    switch (command.kind) {
    case LogicCommand::RotateTo:
        PreviewTurn(*this, context, owner, movesOrTurnsLater());
        break;
    case LogicCommand::Attack:
        // The snapshot already includes this command, so the line starts at the eye as it is after
        // the command was applied.
        ShowAiming(snapshot.GetBodyPoint(SPlayerState::POINT_EYE, false), command.points[0], context.highlighted);
        break;
    case LogicCommand::AttackPlayer:
    case LogicCommand::AttackRepeated:
        PreviewAttackPlayer(*this, context, command);
        break;
    case LogicCommand::ThrowGrenade:
        if (owner != nullptr)
            PreviewThrow(*this, context, *owner, command);
        break;
    default:
        break;
    }
    return answered && MovedFar(p0, p1);
}

// For callers that hold the following commands in one array. The span is a view: its commands must
// outlive the call, but not longer, as the lambda is used within it.
bool CPlayerCommandPreviews::PreviewCommand(const LogicCommand& command, SCommandPreviewContext& context,
                                            std::span<const LogicCommand> after)
{
    return Preview(command, context, [after] {
        return std::any_of(after.begin(), after.end(), [](const LogicCommand& c) { return MovesOrTurns(c.kind); });
    });
}

// The form that can be called from elsewhere; Preview takes the inline one directly.
void CPlayerCommandPreviews::ShowPath(const CMatVector3& from, const CMatVector3& to, CNavMoveEntity& walker,
                                      bool highlighted, float totalTime, CNavMesh& mesh)
{
    ShowPathInline(from, to, walker, highlighted, totalTime, mesh);
}

inline void CPlayerCommandPreviews::ShowPathInline(const CMatVector3& from, const CMatVector3& to,
                                                   CNavMoveEntity& walker, bool highlighted, float totalTime,
                                                   CNavMesh& mesh)
{
    // The queues do not change from one plan-mode frame to the next, and the
    // walks take the same entries in the same order: the entry that showed
    // this walk last frame keeps its route, and the search and the route's
    // marks (most of a frame's cost) are not made again.
    SPathEntry* entry = nullptr;
    // The candidate is the entry that TakeEntry would hand out next. If its ends do not match,
    // RoutePath takes this same entry and routes it anew, so a changed queue overwrites old routes
    // instead of piling up new entries.
    if (pathsInUse < paths.size()) {
        SPathEntry& free = *paths[pathsInUse];
        if (free.routed && !Differs(free.from, from) && !Differs(free.to, to)) {
            entry = &free;
            entry->inUse = true;
            ++pathsInUse;
        }
    }
    if (entry == nullptr)
        entry = RoutePath(from, to, walker, mesh);
    if (entry == nullptr)
        return;
    Game::Kv::CPlayerPathPreview& preview = *entry->preview;
    // Set on a kept route as well: time goes on from frame to frame, and the same walk may change
    // between highlighted and ordinary when another mercenary becomes current.
    preview.SetTime(totalTime);
    preview.colour = Colour(highlighted);
    preview.alpha = uint8_t(highlighted ? kPathAlphaHighlighted : kPathAlphaBase);
    preview.visible = 1;
}

CPlayerCommandPreviews::SPathEntry* CPlayerCommandPreviews::RoutePath(const CMatVector3& from, const CMatVector3& to,
                                                                      CNavMoveEntity& walker, CNavMesh& mesh)
{
    // Nor is a walk searched again that found no route last frame.
    if (nextUnroutable < unroutable.size() && !Differs(unroutable[nextUnroutable].first, from) &&
        !Differs(unroutable[nextUnroutable].second, to)) {
        // Steps on to the next failed walk, as the walks are expected in last frame's order.
        ++nextUnroutable;
        return nullptr;
    }
    CNavPath path(from, to);
    if (!walker.FindPath(path)) {
        // The remembered failures from here on no longer line up with this frame's walks and are
        // dropped. With three stored and the position at 1, the first stays, this walk becomes the
        // second, and the position moves to 2. The position does not exceed the size, so resize
        // never adds blank pairs.
        unroutable.resize(nextUnroutable);
        unroutable.emplace_back(from, to);
        ++nextUnroutable;
        return nullptr;
    }
    // Taken after the search has succeeded, so a walk without a route uses up no entry and the
    // later walks keep theirs.
    SPathEntry* entry =
        &TakeEntry(paths, pathsInUse, [](SPathEntry& e) { e.preview = std::make_unique<Game::Kv::CPlayerPathPreview>(); });
    entry->polyline.Build(path, mesh);
    Game::Kv::SRoute route;
    for (const Logic::Kv::CPathMarks::SEntry& mark : entry->polyline.GetEntries())
        route.markers.push_back({mark.point, mark.heading});
    // An empty path has no last point to ask for; the destination is then a default vector.
    route.destination = path.IsEmpty() ? CMatVector3() : path.GetLastPoint().position;
    entry->preview->SetRoute(route);
    // The ends are the key by which ShowPathInline finds this route again in the next frame.
    entry->routed = true;
    entry->from = from;
    entry->to = to;
    return entry;
}

void CPlayerCommandPreviews::ShowThrow(const CMatVector3& from, const CMatVector3& to, float angle, bool reachable,
                                       bool highlighted, float totalTime)
{
    SThrowEntry& entry = TakeEntry(throws, throwsInUse, [](SThrowEntry& e) {
        e.preview = std::make_unique<Game::Kv::CPlayerCurvePreview>(true);
    });
    Logic::Kv::BuildThrowTrajectory(entry.points, from, to, angle);
    Game::Kv::CPlayerCurvePreview& preview = *entry.preview;
    preview.SetPoints(entry.points);
    // Being blocked outweighs being highlighted, so the current mercenary's impossible throw is
    // still shown as blocked. The trajectory is tested just for throws that are reachable so far.
    if (!reachable || !Logic::Kv::IsThrowTrajectoryClear(entry.points))
        preview.SetColour(kBlockedArc[0], kBlockedArc[1], kBlockedArc[2], kBlockedArcAlpha);
    else if (highlighted)
        preview.SetColour(highlight[0], highlight[1], highlight[2], kArcAlpha);
    else
        preview.SetColour(base[0] * kArcBaseScale, base[1] * kArcBaseScale, base[2] * kArcBaseScale, kArcBaseAlpha);
    // The entry may have served another throw last frame, so time, colour and points are set on
    // each use.
    preview.SetTime(totalTime);
    preview.visible = 1;
}

// Draws the line of aim from eye to target. Its two parts share one colour and differ in alpha.
void CPlayerCommandPreviews::ShowAiming(const CMatVector3& from, const CMatVector3& to, bool highlighted)
{
    auto& entry = TakeEntry(aimings, aimingsInUse, [](SEntry<Game::Kv::CPlayerAimingPreview>& e) {
        e.preview = std::make_unique<Game::Kv::CPlayerAimingPreview>(kAimingHalfWidth);
    });
    Game::Kv::CPlayerAimingPreview& preview = *entry.preview;
    preview.SetLine(from, to);
    const std::array<float, 3>& c = Colour(highlighted);
    for (int32_t part = 0; part < 2; ++part)
        preview.SetColour(part, c[0], c[1], c[2], kAimingAlpha[highlighted ? 1 : 0][part]);
    preview.visible = 1;
}

void CPlayerCommandPreviews::ShowSight(const Logic::Kv::SSightParameters& sight, bool highlighted)
{
    auto& entry = TakeEntry(sights, sightsInUse, [](SEntry<Game::Kv::CPlayerSightPreview>& e) {
        e.preview = std::make_unique<Game::Kv::CPlayerSightPreview>();
    });
    Game::Kv::CPlayerSightPreview& preview = *entry.preview;
    // The preview takes the angle to either side of the heading, hence half the field of view: a
    // field of 1.2 is passed as 0.6.
    preview.SetSight(sight.eye, sight.heading, sight.range, sight.fieldOfView * 0.5f);
    const std::array<float, 3>& c = Colour(highlighted);
    const SDspRgb rgb{c[0], c[1], c[2]};
    // The material is made on an entry's first use and kept; later uses, perhaps for another
    // mercenary, recolour it below.
    if (preview.material == nullptr)
        preview.material = std::make_unique<CDspMonoColorMaterial>(rgb, kSightAlpha);
    preview.material->color = rgb;
    preview.material->SetAlpha(kSightAlpha);
    preview.visible = 1;
}

// Draws the final facing of a turn, from the body's replayed position towards its aim target.
void CPlayerCommandPreviews::ShowArrow(const CMatVector3& from, const CMatVector3& to, bool highlighted)
{
    auto& entry = TakeEntry(arrows, arrowsInUse, [](SEntry<Game::Kv::CPlayerArrowPreview>& e) {
        e.preview = std::make_unique<Game::Kv::CPlayerArrowPreview>(true, kArrowCapacity);
    });
    Game::Kv::CPlayerArrowPreview& preview = *entry.preview;
    preview.SetPath(from, to, kArrowSegment, kArrowHeight);
    const std::array<float, 3>& c = Colour(highlighted);
    preview.SetColour(c[0], c[1], c[2], kArrowAlpha[highlighted ? 1 : 0]);
    preview.visible = 1;
}

// --- a stack ---------------------------------------------------------------------------

CPlayerCommandStackElement::CPlayerCommandStackElement(CDesktop& desktop)
    : CUIWindowButtonElement(SUIRect{0, 0, kIcon, kIcon}, desktop.GetFontOutput(kIconOutput), kCommand),
      desktop(desktop),
      iconTexture(desktop.FindTexture(kCommandIconTexture))
{
    toolTip = desktop.GetText(CDesktop::kHelpText, uint32_t(kToolTipHelp));
}

// Compares with the last entry alone, so that the icons keep the order of the commands. Three
// shots at the same part of one target give one entry with count 3; shots at A, B and A again give
// three entries. A merged entry keeps its first command for the icon.
void CPlayerCommandStackElement::AddCommand(const LogicCommand& command)
{
    if (!entries.empty() && CommandsMerge(entries.back().command, command))
        ++entries.back().count;
    else
        entries.push_back({command, 1});
}

SUIRect CPlayerCommandStackElement::EntryRect(size_t k) const
{
    // Entry 0 lies at the anchor and later ones are piled upwards, since y grows downwards. With
    // an anchor y of 300 and icons of 40, entry 2 reaches from 220 to 260.
    const int16_t top = int16_t(anchor.y - kIcon * int32_t(k));
    return {anchor.x, top, int16_t(anchor.x + kIcon), int16_t(top + kIcon)};
}

uint32_t CPlayerCommandStackElement::EntryColour(size_t k) const
{
    // Just the last entry of the current mercenary's last stack pulses; the others get the fixed
    // quiet alpha.
    if (currentLast && k + 1 == entries.size())
        return CommandPulseColour(colour, VisibleTime());
    return WithAlpha(colour, kQuietAlpha);
}

// Fits the button's rectangle to the newest entry, so that a click meets the last command and not
// the whole pile. Needs the entries from Rebuild and the anchor from Place.
void CPlayerCommandStackElement::Fit()
{
    SetEnabled(currentLast, false);
    const int32_t n = int32_t(entries.size());
    // The same top as EntryRect(n - 1): with an anchor y of 300, icons of 40 and three entries,
    // 300 - 120 + 40 = 220. Without entries it would lie one icon below the anchor, but the stacks
    // Place fits are visible ones, which have at least one.
    const int16_t top = int16_t(anchor.y - kIcon * n + kIcon);
    rect = {anchor.x, top, int16_t(anchor.x + kIcon), int16_t(top + kIcon)};
}

void CPlayerCommandStackElement::OnVisibilityChanged(bool shown)
{
    // Showing starts the button's shown time again; the pulse goes on.
    if (shown)
        visibleBefore += shownTime;
    // Must follow the addition above: the base class starts the shown time again, and the time
    // gathered until then would be lost. The enabled state is set after it, so that showing leaves
    // just the current mercenary's last stack open to clicks.
    CUIWindowButtonElement::OnVisibilityChanged(shown);
    if (shown)
        SetEnabled(currentLast, false);
}

CUIWindow::EInputPass CPlayerCommandStackElement::InputPass() const
{
    return PassOf<CPlayerCommandStackElement>(EInputPass::Button);
}

// Draws the entries from the oldest up, each as background, icon, count and pressed mark on four
// successive layers. Entries reach beyond the button's own rectangle, which covers the newest one
// alone.
void CPlayerCommandStackElement::Draw(CUIDisplay& display)
{
    const SUIRect& screen = desktop.rect;
    const CUITemplates* templates = desktop.GetTemplates();
    const SUITemplateImage* background = templates != nullptr ? templates->FindImage(kBackgroundImage) : nullptr;
    const SUITemplateImage* pressed = templates != nullptr ? templates->FindImage(kPressedImage) : nullptr;
    for (size_t k = 0; k < entries.size(); ++k) {
        const SUIRect r = EntryRect(k);
        // An entry that is not wholly on the screen is left out; the others of its stack are still
        // drawn.
        if (r.left < screen.left || r.top < screen.top || r.right > screen.right || r.bottom > screen.bottom)
            continue;
        const bool pulsing = currentLast && k + 1 == entries.size();
        const SUIColorRecord entryColour(EntryColour(k));
        if (background != nullptr) {
            // A pulsing entry gets the same translucent quad a second time, which makes its
            // background denser than that of the quiet ones.
            display.AddQuad(r, background->texture, background->rect, entryColour, true, layer);
            if (pulsing)
                display.AddQuad(r, background->texture, background->rect, entryColour, true, layer);
        }
        // Uses the stack's plain colour rather than the entry's, so the icon stays steady while
        // the background behind it pulses or is faint.
        if (iconTexture != nullptr)
            display.AddQuad(r, iconTexture, GetCommandIcon(entries[k].command), SUIColorRecord(colour), true,
                            layer + 1);
        // A single command shows no number; counts start at 2.
        if (entries[k].count > 1 && fontOutput != nullptr) {
            // The stacks get this font output from the desktop under one name, so layer, size and
            // colour are set again before each text rather than relied on.
            fontOutput->layerOffset = uint8_t(layer + 2);
            fontOutput->SetSize(fontOutput->styleSize);
            fontOutput->SetLineHeight(fontOutput->lineSpacing);
            fontOutput->colors[0] = fontOutput->GetColor(1);
            fontOutput->OutputTextInRect(2, BaseFormat(u"%d", entries[k].count), r, 1);
        }
        if (pulsing && (flags & WF_PRESSED) && pressed != nullptr) {
            // The mark keeps its own size and sits in the entry's top right corner: 12 pixels wide
            // on an entry ending at x 400, it starts at 388.
            const int16_t w = int16_t(pressed->rect.right - pressed->rect.left);
            const int16_t h = int16_t(pressed->rect.bottom - pressed->rect.top);
            display.AddQuad({int16_t(r.right - w), r.top, r.right, int16_t(r.top + h)}, pressed->texture,
                            pressed->rect, SUIColorRecord(colour), true, layer + 3);
        }
    }
}

// --- the stacks ------------------------------------------------------------------------

namespace {

// The mercenary the player acts on, if any.
const Logic::Kv::CPlayerControl* FocusedControl(Game::Kv::CSystem* game)
{
    // Without a game or mouse control the answer is null. No member then counts as current, as
    // ForEachControl compares it with controls that are not null.
    Game::Kv::CPlayerControlMouse* mouse = game != nullptr ? game->GetMouseControl() : nullptr;
    return mouse != nullptr ? mouse->GetFocusedControl() : nullptr;
}

// Each squad member with a control, in squad order: its place, its control
// and whether it is the current one. The rebuild and the placing walk the
// members alike, so that a placed stack is the one built for it.
template <typename Visit>
void ForEachControl(const Logic::Kv::CPlayerSquad* squad, const Logic::Kv::CPlayerControl* current, Visit visit)
{
    if (squad == nullptr)
        return;
    // Empty places are skipped but still counted: with members A, none and C the visits get 0 and
    // 2. Rebuild stores this place in each stack, and Place checks it.
    for (size_t i = 0; i < squad->members.size(); ++i)
        if (const Logic::Kv::CPlayerControl* control = squad->members[i])
            visit(i, *control, control == current);
}

// Whether a control's running command comes first among its commands: while
// its action lasts.
bool RunsCurrentCommand(const Logic::Kv::CPlayerControl& control)
{
    // CommandSequence and ForEachCommand both ask this, so that Rebuild and Place agree on whether
    // the running command heads the list.
    return control.GetPlayer().GetAction() != nullptr && control.GetCurrentCommand().kind != LogicCommand::None;
}

// A control's commands in the order CommandSequence gives them, each where
// it is kept. visit(command, later) where later() tells whether a command
// after it moves or turns.
template <typename Visit>
void ForEachCommand(const Logic::Kv::CPlayerControl& control, Visit visit)
{
    // The commands are visited in place, without copying the queue as Place runs every frame; the
    // visitor must therefore not change the queue.
    const std::deque<LogicCommand>& queue = control.GetQueue();
    const auto movesOrTurns = [](const LogicCommand& c) { return MovesOrTurns(c.kind); };
    if (RunsCurrentCommand(control))
        visit(control.GetCurrentCommand(), [&] { return std::any_of(queue.begin(), queue.end(), movesOrTurns); });
    // The iterator is captured by value, so later() looks past this very command. For the last one
    // the range is empty and the answer false.
    for (auto it = queue.begin(); it != queue.end(); ++it)
        visit(*it, [&, it] { return std::any_of(std::next(it), queue.end(), movesOrTurns); });
}

// Each member with its commands as one sequence, for the rebuild.
template <typename Visit>
void ForEachMember(const Logic::Kv::CPlayerSquad* squad, const Logic::Kv::CPlayerControl* current,
                   std::vector<LogicCommand>& sequence, Visit visit)
{
    // One buffer serves all members in turn: the sequence a visitor receives holds just until the
    // next member and must not be kept by reference.
    ForEachControl(squad, current, [&](size_t i, const Logic::Kv::CPlayerControl& control, bool isCurrent) {
        CPlayerCommandStack::CommandSequence(control, sequence);
        visit(i, control, isCurrent, std::as_const(sequence));
    });
}

}  // namespace

CPlayerCommandStack::CPlayerCommandStack(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE), desktop(desktop), previews(std::make_unique<CPlayerCommandPreviews>(desktop))
{
}

CPlayerCommandStack::~CPlayerCommandStack() = default;

std::vector<LogicCommand> CPlayerCommandStack::CommandSequence(const Logic::Kv::CPlayerControl& control)
{
    std::vector<LogicCommand> sequence;
    CommandSequence(control, sequence);
    return sequence;
}

// Fills the caller's buffer with the running command, if there is one, followed by the queue.
// Clearing keeps the vector's capacity, so repeated rebuilds seldom allocate; the extra 1 in the
// reserve is for the running command.
void CPlayerCommandStack::CommandSequence(const Logic::Kv::CPlayerControl& control, std::vector<LogicCommand>& sequence)
{
    sequence.clear();
    sequence.reserve(control.GetQueue().size() + 1);
    if (RunsCurrentCommand(control))
        sequence.push_back(control.GetCurrentCommand());
    sequence.insert(sequence.end(), control.GetQueue().begin(), control.GetQueue().end());
}

// The same choice that Place previews, for callers with a snapshot of their own. A missing or
// invalid target context gives a default command.
LogicCommand CPlayerCommandStack::TargetContextCommand(const Game::Kv::CPlayerControlMouse& mouse,
                                                       const SPlayerState& snapshot)
{
    const Game::Kv::CPlayerTargetContext* target = mouse.GetTargetContext();
    if (target == nullptr || target->valid == 0)
        return LogicCommand();
    return CommandForTarget(*target, mouse.GetGoalPoints(), snapshot);
}

// Compares the view with the recorded one and records the present one in the same call. It may
// therefore be asked just once per placement: a second call would compare the view with itself and
// answer true.
bool CPlayerCommandStack::SameViewAsLastPlace()
{
    const CMatMatrix44& view = desktop.camera.viewProjection;
    // viewKnown is false until the first call, so the blank matrix at the start is never taken for
    // a real view.
    bool same = viewKnown && desktop.Width() == lastWidth && desktop.Height() == lastHeight;
    for (int r = 0; r < 4 && same; ++r)
        for (int c = 0; c < 4 && same; ++c)
            same = std::bit_cast<uint32_t>(view.m[r][c]) == std::bit_cast<uint32_t>(lastViewProjection.m[r][c]);
    viewKnown = true;
    lastViewProjection = view;
    lastWidth = desktop.Width();
    lastHeight = desktop.Height();
    return same;
}

inline SUIPoint CPlayerCommandStack::Anchor(CPlayerCommandStackElement& stack, const CMatVector3& at,
                                           bool sameView) const
{
    if (!sameView || !stack.projected || !SameBits(stack.projectedFrom, at))
        Project(stack, at);
    return stack.projectedAnchor;
}

void CPlayerCommandStack::Project(CPlayerCommandStackElement& stack, const CMatVector3& at) const
{
    const SUIPoint p = desktop.WorldToScreenClamped(at);
    // Shifts the projected point to the top left corner of the stack's first entry, which
    // EntryRect and Fit count from.
    stack.projectedAnchor = {int16_t(p.x - kAnchorX), int16_t(p.y - kAnchorY)};
    stack.projectedFrom = at;
    stack.projected = true;
}

// Rebuilds if needed, places the stacks and adds the previews in use to items. Returns the current
// mercenary's state after its commands and the one the mouse would give, or a default state if
// Place had no such mercenary or target.
Logic::Kv::SPlayerState CPlayerCommandStack::Update(float totalTime, const Logic::Kv::CPlayerSquad* squad,
                                                    Game::Kv::CSystem* game, bool pointerFree,
                                                    std::vector<Game::CWorldViewItem*>& items)
{
    // Another squad's members have no stacks yet.
    if (rebuildMark || squad != builtSquad)
        Rebuild(squad, game);
    SPlayerState endState;
    Place(endState, totalTime, squad, game, pointerFree);
    // Has to come after Place, which releases last frame's previews and takes this frame's.
    previews->CollectInUse(items);
    return endState;
}

// Empties and hides all stacks, then deals them out again by replaying each member's commands. A
// stack starts at a member's first command and at each one that moves the body. Two shots at one
// target, a walk and a turn give two stacks: the shots merged with count 2, then the walk and the
// turn together at its end.
void CPlayerCommandStack::Rebuild(const Logic::Kv::CPlayerSquad* squad, Game::Kv::CSystem* game)
{
    for (CPlayerCommandStackElement* element : stackElements) {
        element->entries.clear();
        element->currentLast = false;
        SetVisible(element, false);
    }
    const CUITemplates* templates = desktop.GetTemplates();
    rebuildMark = false;
    builtSquad = squad;
    // A template set without the icons' font output gives no stacks.
    if (desktop.GetFontOutput(kIconOutput) == nullptr)
        return;
    // Runs on across the members, so the stacks lie in squad order and, within a member, in
    // command order. Place counts the same way.
    size_t next = 0;
    ForEachMember(squad, FocusedControl(game), sequenceBuffer, [&](size_t i, const Logic::Kv::CPlayerControl& control,
                                                             bool isCurrent, const std::vector<LogicCommand>& sequence) {
        SPlayerState snapshot(control.GetPlayer());
        CPlayerCommandStackElement* stack = nullptr;
        for (size_t k = 0; k < sequence.size(); ++k) {
            const CMatVector3 before = snapshot.GetPosition();
            const bool answered = LogicCommand::ApplyToState(control.GetCombat(), sequence[k], snapshot);
            // The test for the first command also ensures that stack is set before AddCommand
            // below. The other half equals what Preview returns to Place.
            if (k == 0 || (answered && MovedFar(before, snapshot.GetPosition()))) {
                // The pool grows when it runs out and is not cut down; surplus stacks stay hidden
                // until a later rebuild needs them.
                if (next == stackElements.size()) {
                    auto* element = new CPlayerCommandStackElement(desktop);
                    AddChild(element);
                    stackElements.push_back(element);
                }
                stack = stackElements[next++];
                SetVisible(stack, true);
                stack->currentLast = false;
                stack->SetEnabled(false, false);
                // The member's place in the squad, by which Place recognises whose stack this is.
                stack->parameter = uint32_t(i);
                const uint32_t colour = templates != nullptr
                                            ? templates->GetColor(isCurrent ? CPlayerCommandPreviews::kHighlightColour
                                                                            : CPlayerCommandPreviews::kBaseColour)
                                                  .colorA
                                            : kUIColorUnset;
                stack->colour = WithAlpha(colour, isCurrent ? kCurrentAlpha : kOtherAlpha);
            }
            stack->AddCommand(sequence[k]);
        }
        // A member without commands has no stack. Otherwise stack is now the last one dealt out,
        // the only one of the current mercenary that takes clicks.
        if (isCurrent && stack != nullptr) {
            stack->currentLast = true;
            stack->SetEnabled(true, false);
        }
    });
}

// Replays the commands from the members' present states, draws the previews and anchors the stacks
// dealt out by Rebuild. Icons are not touched here; where the stacks no longer fit the commands,
// it asks for a rebuild in the next frame.
void CPlayerCommandStack::Place(SPlayerState& endState, float totalTime, const Logic::Kv::CPlayerSquad* squad,
                                Game::Kv::CSystem* game, bool pointerFree)
{
    endState = SPlayerState();
    // First of all, so that the walks below take the pooled entries from the start again and find
    // their routes of last frame.
    previews->ReleaseAll();
    Game::Kv::CPlayerControlMouse* mouse = game != nullptr ? game->GetMouseControl() : nullptr;
    size_t next = 0;
    // Asked once, before the members are visited, because the call also records the view.
    const bool sameView = SameViewAsLastPlace();
    ForEachControl(squad, FocusedControl(game), [&](size_t i, const Logic::Kv::CPlayerControl& control,
                                                     bool isCurrent) {
        SPlayerState snapshot(control.GetPlayer());
        // The context refers to snapshot, so each Preview call moves it on, and the anchors below
        // read the position after the command.
        SCommandPreviewContext context{control, isCurrent, totalTime, snapshot};
        CPlayerCommandStackElement* placed = nullptr;
        CPlayerCommandStackElement* stack = nullptr;
        bool lost = false;
        bool first = true;
        ForEachCommand(control, [&](const LogicCommand& command, auto movesOrTurnsLater) {
            // Comes before the test for lost: the previews stay complete even in a frame whose
            // stacks are out of date.
            const bool moved = previews->Preview(command, context, movesOrTurnsLater);
            // The exchange stands first so that it runs every time. Behind the ||, a first command
            // that moves would leave the flag set, and the second command would wrongly start a
            // stack as well.
            const bool starts = std::exchange(first, false) || moved;
            if (lost)
                return;
            if (starts) {
                // The last rebuild made no such stack: the queues changed
                // since. Build again next frame and place no more of them.
                if (next >= stackElements.size() || !stackElements[next]->IsVisible() ||
                    stackElements[next]->parameter != uint32_t(i)) {
                    rebuildMark = true;
                    lost = true;
                    return;
                }
                stack = stackElements[next++];
            }
            // Anchored once, at the place reached by the stack's first command; its further
            // commands do not move the body far enough to matter.
            if (stack != placed) {
                stack->anchor = Anchor(*stack, snapshot.GetPosition(), sameView);
                placed = stack;
            }
        });
        if (!isCurrent || !pointerFree || mouse == nullptr)
            return;
        const Game::Kv::CPlayerTargetContext* target = mouse->GetTargetContext();
        if (target == nullptr)
            return;
        // Previewed from the end of the queue, as if the command were already given. Nothing
        // follows it, hence the false, so a turn shows its facing at once.
        if (target->valid != 0) {
            const LogicCommand clicked = CommandForTarget(*target, mouse->GetGoalPoints(), snapshot);
            if (clicked.kind != LogicCommand::None)
                previews->Preview(clicked, context, [] { return false; });
        }
        // Reached with an invalid target too: the state is then the one after the queue alone.
        endState = snapshot;
    });
    // Comes last, since Fit needs the anchors set above; hidden stacks have no entries to fit to.
    for (CPlayerCommandStackElement* element : stackElements)
        if (element->IsVisible())
            element->Fit();
}

}  // namespace Client::Interface
