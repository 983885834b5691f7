/*
 * Turns mouse and key input into squad selection and into orders for the selected characters.
 * Update runs the chain: keys, then the left button (click or drag box), then a ray pick of the
 * player's own characters, then ActOnTarget, which builds a target context and hands it to Goto,
 * Throw or GiveOrder. The selection is the current squad's secondList, while focused is the
 * character that single orders go to. Update leaves goal points and preview visibility behind, so
 * UpdateMarkers and CollectWorldViewItems belong after it.
 */
#include "game/MouseControl.h"

#include "display/DspViewCamera.h"
#include "game/AudioManager.h"
#include "game/AudioVoice.h"
#include "game/Cursor.h"
#include "game/Previews.h"
#include "game/StrategyCamera.h"
#include "game/TargetContext.h"
#include "input/CntrlMain.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatVolume.h"
#include "navigation/NavMoveEntities.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "sound/SndObjects.h"
#include "visual/VisGroups.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <algorithm>
#include <cmath>

namespace Game::Kv {

namespace {

using LogicControl = Logic::Kv::CPlayerControl;
using ControlList = Logic::Kv::PlayerControlList;
using Kind = CPlayerTargetContext::EKind;

// SelectInBox tests body point kinds 0 to 7 of a squad member against the drag box.
constexpr int32_t kBoxPointKinds = 8;
// Used for point kind 0; the other kinds get the larger kBodyRadius.
constexpr float kHeadRadius = 3.0f;
constexpr float kBodyRadius = 10.0f;
constexpr float kArrowOpacity = 0.8f;
constexpr float kArrowSegment = 8.0f;
constexpr float kArrowHeight = 2.0f;
constexpr float kArcOpacity = 0.75f;
// The arc of a throw that cannot be made: a dull brown.
constexpr float kBlockedArc[3] = {0.35f, 0.3f, 0.1f};
// About 0.31, so a blocked arc is drawn much fainter than a possible one at 0.75.
constexpr float kBlockedArcOpacity = 80.0f / 255.0f;
constexpr int32_t kDerivedThrowSpeed = 7;
// A door found in this state is ordered with 0, a door in another state with 1.
constexpr int32_t kDoorOpen = 2;

// The orders that take one id from the context, with their cursors.
struct STargetOrder {
    int32_t kind;
    int32_t cursor;
    // True takes the id from targetCharacterId and demands that it is not -1; false takes
    // combatItemId.
    bool onCharacter;
    // Refuses an order of the focused character on himself. It is read only together with
    // onCharacter.
    bool notSelf;
    // Called on the focused control, so these orders go to one character even when several are
    // selected.
    void (LogicControl::*push)(int32_t);
};

// GiveOrder searches this table for kinds its switch does not name. Trade, heal and repair are
// also handled in ApplyArmedActionToMember, so a change to their rules has to be made in both
// places.
const STargetOrder kTargetOrders[] = {
    {Kind::KIND_DISARM_MINE, CPlayerControlMouse::CURSOR_DISARM, false, false, &LogicControl::PushDisarmCommand},
    {Kind::KIND_OPEN_CONTAINER, CPlayerControlMouse::CURSOR_CONTAINER, false, false,
     &LogicControl::PushAccessContainerCommand},
    {Kind::KIND_TRADE, CPlayerControlMouse::CURSOR_TRADE, true, true, &LogicControl::PushTradeCommand},
    {Kind::KIND_HEAL, CPlayerControlMouse::CURSOR_HEAL, true, false, &LogicControl::PushHealCommand},
    {Kind::KIND_REPAIR, CPlayerControlMouse::CURSOR_REPAIR, true, false, &LogicControl::PushRepairCommand},
    {Kind::KIND_LADDER, CPlayerControlMouse::CURSOR_LADDER, false, false, &LogicControl::PushUseLadderCommand},
    {Kind::KIND_TALK, CPlayerControlMouse::CURSOR_TALK, true, false, &LogicControl::PushCommunicateCommand},
};

struct SVoiceRow {
    // Goes to the listeners as the first argument of OnPlayerControlNotify.
    int32_t value;
    // False drops the event, both sound and notification, while the voice is still playing.
    bool whileSpeaking;
};

// What a voice event tells the listeners, and whether it may cut into a
// line being spoken.
SVoiceRow VoiceRow(int32_t event)
{
    // Several events share a value but differ in whether they may interrupt: 0 and 8 give 6 and
    // wait for silence, while the default row also gives 6 but cuts in.
    switch (event) {
    case 0: return {6, false};
    case 1: return {8, true};
    case 2:
    case 3:
    case 4:
    case 5: return {9, false};
    case 6: return {8, true};
    case 8: return {6, false};
    case 9: return {8, true};
    case 11:
    case 12:
    case 14: return {7, true};
    case 13:
    case 15:
    case 16: return {8, true};
    default: return {6, true};
    }
}

CMatMatrix43 Translation(const CMatVector3& point)
{
    CMatMatrix43 transform;
    // Matrices here keep the position in row3, as Update also relies on when it reads the camera's
    // origin.
    transform.row3 = point;
    return transform;
}

// Markers stand this far above the point they mark.
CMatMatrix43 Lifted(const CMatVector3& point)
{
    return Translation(CMatVector3(point.x, point.y + CPlayerControlMouse::kMarkerLift, point.z));
}

// The pixel at the depth, back into the world through the camera.
CMatVector3 UnprojectPixel(const CDspViewCamera& camera, float x, float y, float depth)
{
    // Pixel x runs from -1 rightwards, while y is flipped because pixel rows grow downwards. With
    // a factor of 2/800, x = 0 gives -1, x = 400 gives 0 and x = 800 gives 1.
    const CMatVector4 device(x * camera.pixelToNdcX - 1.0f, 1.0f - y * camera.pixelToNdcY, depth, 1.0f);
    const CMatMatrix44& m = camera.inverseViewProjection;
    CMatVector4 world;
    // A row vector times the matrix: component j sums device[i] * m[i][j]. Swapping the indices
    // would apply the transposed matrix.
    world.x = device.x * m.m[0][0] + device.y * m.m[1][0] + device.z * m.m[2][0] + device.w * m.m[3][0];
    world.y = device.x * m.m[0][1] + device.y * m.m[1][1] + device.z * m.m[2][1] + device.w * m.m[3][1];
    world.z = device.x * m.m[0][2] + device.y * m.m[1][2] + device.z * m.m[2][2] + device.w * m.m[3][2];
    world.w = device.x * m.m[0][3] + device.y * m.m[1][3] + device.z * m.m[2][3] + device.w * m.m[3][3];
    // The inverse projection leaves w different from 1 in general, so the division is needed to
    // get a world point.
    return MatDivideByW(world);
}

// The five planes of a pixel box, each facing into the volume.
struct SBoxVolume {
    // Four sides and the near plane. There is no far plane, so distance from the camera does not
    // exclude anyone.
    CMatPlane planes[5];

    // The sphere is outside once it lies wholly behind one plane. With radius 10, a distance of -9
    // still counts as touching and -11 as outside. Near a corner a sphere can miss the volume and
    // still pass, because the planes are tested one by one.
    bool IsSphereOutside(const CMatVector3& centre, float radius) const
    {
        for (const CMatPlane& plane : planes)
            if (plane.GetDistance(centre) < -radius)
                return true;
        return false;
    }
};

SBoxVolume MakeBoxVolume(const CDspViewCamera& camera, const CMatRect& box)
{
    // Corners go round the box from top left, so that neighbours in the array share a side. The
    // plane loop depends on this order.
    const float xs[4] = {box.left, box.right, box.right, box.left};
    const float ys[4] = {box.top, box.top, box.bottom, box.bottom};
    CMatVector3 nearPoints[4];
    CMatVector3 farPoints[4];
    CMatVector3 inside(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < 4; ++i) {
        // Depth 0 is the near end of the pixel's ray and depth 1 the far end.
        nearPoints[i] = UnprojectPixel(camera, xs[i], ys[i], 0.0f);
        farPoints[i] = UnprojectPixel(camera, xs[i], ys[i], 1.0f);
        // Adds up the mean of the eight corners, 0.125 being one eighth. This point decides later
        // which way the planes face.
        inside.Set(inside.x + (nearPoints[i].x + farPoints[i].x) * 0.125f, inside.y + (nearPoints[i].y + farPoints[i].y) * 0.125f,
                   inside.z + (nearPoints[i].z + farPoints[i].z) * 0.125f);
    }
    SBoxVolume volume;
    // Top, right, bottom and left sides, then the near plane.
    for (int32_t i = 0; i < 4; ++i) {
        // Wraps round, so the fourth side joins corner 3 to corner 0.
        const int32_t next = (i + 1) % 4;
        // The near and far point of one corner with the near point of the next span the side
        // between them.
        volume.planes[i].SetFromPoints(nearPoints[i], farPoints[i], nearPoints[next]);
    }
    volume.planes[4].SetFromPoints(nearPoints[0], nearPoints[1], nearPoints[2]);
    // Whichever way the corners wind, the middle of the volume is inside.
    for (CMatPlane& plane : volume.planes) {
        if (plane.GetDistance(inside) < 0.0f) {
            // Normal and d change sign together, which keeps the same plane and only swaps its
            // sides.
            plane.normal = CMatVector3(-plane.normal.x, -plane.normal.y, -plane.normal.z);
            plane.d = -plane.d;
        }
    }
    return volume;
}

ControlList* SelectionOf(Logic::Kv::CPlayerSquad* squad)
{
    // Points straight into the squad, so changes through it are changes to the squad's own
    // selection. Callers have to expect null when there is no squad.
    return squad != nullptr ? &squad->secondList : nullptr;
}

}  // namespace

// ---- listeners ----

void CPlayerControl::AddListener(CPlayerControlListener* listener)
{
    // Null and repeated listeners are ignored, so a listener added twice is still told once and
    // one removal is enough.
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void CPlayerControl::RemoveListener(CPlayerControlListener* listener)
{
    // Removing a listener that is not in the list does nothing.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// ---- the mouse control ----

CPlayerControlMouse::CPlayerControlMouse(Logic::Kv::CPlayerSquadManager* squads, CStrategyCamera* camera,
                                         CAudioManager* audio, CCursor* cursor)
    : squadManager(squads),
      cursor(cursor),
      cameraController(camera),
      audioManager(audio),
      curvePreview(std::make_unique<CPlayerCurvePreview>(false)),
      arrowPreview(std::make_unique<CPlayerArrowPreview>(false, kArrowCapacity))
{
    // Needs squadManager, which the initialiser list has set by now.
    LookUpSquad();
}

CPlayerControlMouse::~CPlayerControlMouse()
{
    // The context is owned through a raw pointer: ActOnTarget creates it, and ActOnTarget, Reset
    // and this destructor delete it.
    delete targetContext;
}

void CPlayerControlMouse::CreateMarkers(const Visual::CTemplateManager& templates)
{
    // Clearing first makes a second call replace the sets instead of adding to them. The sets form
    // a fixed pool, and requests beyond its size get no marker.
    markerSets.clear();
    for (int32_t i = 0; i < kMarkerSets; ++i)
        markerSets.push_back(std::make_unique<CWorldMarkerSet>(templates));
}

void CPlayerControlMouse::Reset()
{
    // Drops the group pointers without touching the groups, unlike UpdateHiddenGroups, which shows
    // them again first.
    hiddenGroups.clear();
    planMode = 0;
    delete targetContext;
    targetContext = nullptr;
    // Focus and voice are borrowed pointers, so they are cleared rather than deleted.
    focused = nullptr;
    focusedVoice = nullptr;
    currentSquadIndex = 0;
    LookUpSquad();
    // A press from the level before is no press in this one.
    leftHeld = 0.0f;
    rightHeld = 0.0f;
    dragBoxActive = 0;
    // Without a pending press, a right button that comes up later gives no order.
    rightPending = 0;
    cancelledButtons = 0;
    for (auto& set : markerSets)
        set->Reset();
}

void CPlayerControlMouse::LookUpSquad()
{
    // Stays null when there is no manager or the index is out of range. Update repeats the lookup
    // at its start, so the cached pointer follows the index and a pointer changed alone would be
    // lost.
    currentSquad = nullptr;
    if (squadManager != nullptr && currentSquadIndex >= 0 && size_t(currentSquadIndex) < squadManager->GetSquadCount())
        currentSquad = squadManager->GetSquadByIndex(size_t(currentSquadIndex));
}

void CPlayerControlMouse::SetCurrentSquadIndex(int32_t index)
{
    const int32_t count = squadManager != nullptr ? int32_t(squadManager->GetSquadCount()) : 0;
    // Wraps in both directions. With three squads, 3 gives 0, and -1 gives (-1 + 3) % 3 = 2. The
    // count test keeps the modulo from dividing by zero.
    currentSquadIndex = count > 0 ? ((index % count) + count) % count : 0;
    LookUpSquad();
}

void CPlayerControlMouse::SetCursor(int32_t kind)
{
    // Repeated requests for the same kind stop here, so callers can ask for their cursor on every
    // update.
    if (cursor == nullptr || cursor->kind == kind)
        return;
    cursor->kind = kind;
    cursor->SetCursor(kind);
}

bool CPlayerControlMouse::IsFocusedAvailable() const
{
    return focused != nullptr && focused->IsPlayerAvailable();
}

void CPlayerControlMouse::UpdateFocusedVoice()
{
    focusedVoice = nullptr;
    if (focused == nullptr || audioManager == nullptr)
        return;
    // Kept under the profile's voice type, as the level made it.
    const int32_t voice =
        focused->GetPlayer().GetCharacter().GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
    // -1 means the character has no voice. focusedVoice then stays null, and PlayVoiceAndNotify
    // stays silent and tells the listeners nothing.
    if (voice != -1)
        focusedVoice = audioManager->FindVoice(voice);
}

void CPlayerControlMouse::PlayVoiceAndNotify(int32_t event)
{
    // Listeners are told only about events that reach the voice, so without a voice or an
    // available character they hear nothing.
    if (focusedVoice == nullptr || !IsFocusedAvailable())
        return;
    const SVoiceRow row = VoiceRow(event);
    CSndSound* speaking = focusedVoice->CurrentSound();
    if (!row.whileSpeaking && speaking != nullptr && speaking->IsPlaying())
        return;
    // The length of the line is passed on to the listeners with the value.
    const float duration = focusedVoice->PlayEvent(event, -1);
    // A listener may leave while it is told.
    const std::vector<CPlayerControlListener*> told = listeners;
    for (CPlayerControlListener* listener : told)
        listener->OnPlayerControlNotify(row.value, duration);
}

// Returns true when the selection has changed, including a change flagged between two calls, for
// example by ClearSelection. The early returns matter: a number key or a drag in progress keeps
// the pointer from giving orders in the same call.
bool CPlayerControlMouse::Update(const PlayerMap& players, float realDt, const CDspViewCamera& camera,
                                 Logic::Kv::CSystem* rules, bool pointerAllowed, bool keysAllowed)
{
    // Both previews start hidden on each call; Goto and Throw show theirs again only while the
    // pointer calls for it.
    curvePreview->visible = 0;
    arrowPreview->visible = 0;
    const CCntrlMain* input = CCntrlMain::GetInstance();
    // Key and button states are read by value: above zero is held, 1 is the moment of the press
    // and -1 the release.
    const bool shift = input != nullptr && (input->GetKey(kKeyShiftLeft) > 0 || input->GetKey(kKeyShiftRight) > 0);
    LookUpSquad();
    // UpdateMarkers draws these points, so they must not outlast the call that computed them.
    goalPoints.clear();
    ControlList* selection = SelectionOf(currentSquad);
    bool changed = false;

    // Acts on the release of the key, not on its press.
    if (keysAllowed && input != nullptr && input->GetKey(kKeyEscape) == -1) {
        if (selection != nullptr && !selection->empty()) {
            selection->clear();
            changed = true;
        }
        focused = nullptr;
        focusedVoice = nullptr;
    }
    if (planMode == 0) {
        // Outside plan mode the focus is derived anew from the selection on every call, so a focus
        // set elsewhere lasts only until here. In plan mode it stays where it was put.
        focused = selection != nullptr ? Logic::Kv::FindFirstAvailableControl(*selection) : nullptr;
        UpdateFocusedVoice();
    }
    if (keysAllowed && input != nullptr) {
        for (int32_t key = 0; key < kNumberKeys; ++key) {
            // The lowest key pressed wins, and the others in the same call are ignored.
            if (input->GetKey(kKeyFirstNumber + key) == 1) {
                const bool result = SelectPlayer(key, shift, true);
                // The result already reports the change; leaving the flag up would report it a
                // second time on the next call.
                selectionChanged = 0;
                return result;
            }
        }
    }
    // Reports and clears the pending flag at whichever exit is taken, so one change is reported
    // once.
    const auto finish = [this, &changed]() {
        if (selectionChanged != 0) {
            selectionChanged = 0;
            return true;
        }
        return changed;
    };
    // The pointer needs keysAllowed as well as pointerAllowed.
    if (!pointerAllowed || !keysAllowed || input == nullptr)
        return finish();

    SPointer pointer;
    pointer.pixel = CMatVector2(float(input->GetCursorX()), float(input->GetCursorY()));
    camera.GetPickRayDirection(pointer.direction, pointer.pixel.x, pointer.pixel.y);
    // A zero direction is left as it is, to avoid dividing by zero.
    const float length = pointer.direction.Length();
    if (length > 0.0f)
        pointer.direction = CMatVector3(pointer.direction.x / length, pointer.direction.y / length,
                                        pointer.direction.z / length);
    pointer.origin = camera.camera.row3;

    bool clicked = false;
    // True means a drag box is being drawn, and picking and orders wait until it ends.
    if (UpdateLeftButton(*input, realDt, camera, pointer.pixel, shift, clicked))
        return finish();

    const int32_t own = rules != nullptr ? PickOwnCharacter(*rules, pointer) : -1;
    // An id other than -1 implies that rules is set, which the dereference in ClickSelect depends
    // on.
    if (own != -1) {
        SetCursor(CURSOR_OWN);
        if (clicked)
            ClickSelect(*rules, own, shift);
    }
    // Checked after the click, so a character who has just gained the focus is the one served by
    // the rest of this call.
    if (rules == nullptr || !IsFocusedAvailable())
        return finish();
    ActOnTarget(*input, players, realDt, *rules, pointer, own != -1);
    return finish();
}

// Tells a click from a drag box. Returns true while a box is open, and sets clicked on the release
// that ends a click, not on the press.
bool CPlayerControlMouse::UpdateLeftButton(const CCntrlMain& input, float realDt, const CDspViewCamera& camera,
                                           const CMatVector2& pixel, bool shift, bool& clicked)
{
    const bool held = input.GetButton(kButtonLeft) > 0;
    // A fresh press lifts a cancellation even if the release in between was not seen.
    if (input.GetButton(kButtonLeft) == 1)
        cancelledButtons &= ~(1u << kButtonLeft);
    if ((cancelledButtons & (1u << kButtonLeft)) != 0) {
        // A cancelled press is over only when the button is up again.
        if (held)
            return false;
        cancelledButtons &= ~(1u << kButtonLeft);
        // Without this, the release of a cancelled press would be taken for a click below.
        leftHeld = 0.0f;
    }
    if (held) {
        leftHeld += realDt;
        if (input.GetButton(kButtonLeft) == 1)
            leftPress = pixel;
        // Plan mode has no drag box, so there a release counts as a click however long the button
        // was held.
        if (planMode == 0 && leftHeld > kClickTime)
            dragBoxActive = 1;
    } else if (leftHeld > 0.0001f) {
        // A long press whose box is too small in either direction is still a click. dragBox holds
        // the rectangle stored by the previous call, since it is updated only further down.
        const bool click = planMode != 0 || leftHeld < kClickTime || dragBox.GetWidth() < kBoxMinimum ||
                           dragBox.GetHeight() < kBoxMinimum;
        if (click)
            clicked = true;
        else if (dragBoxActive != 0)
            SelectInBox(camera, shift);
        dragBoxActive = 0;
        leftHeld = 0.0f;
    }
    if (dragBoxActive == 0)
        return false;
    // Sorting the corners lets the drag run in any direction. A press at (300, 200) with the
    // pointer at (100, 250) gives left 100, top 200, right 300, bottom 250.
    dragBox = CMatRect(std::min(leftPress.x, pixel.x), std::min(leftPress.y, pixel.y), std::max(leftPress.x, pixel.x),
                       std::max(leftPress.y, pixel.y));
    SetCursor(CURSOR_BOX);
    return true;
}

// Applies the drag box to the current squad's available members. One touching body point is enough
// to take a member.
void CPlayerControlMouse::SelectInBox(const CDspViewCamera& camera, bool shift)
{
    ControlList* selection = SelectionOf(currentSquad);
    if (selection == nullptr)
        return;
    const SBoxVolume volume = MakeBoxVolume(camera, dragBox);
    // Starting from an empty list, the toggles below can only add. With shift the list is kept, so
    // a boxed member who was already selected drops out.
    if (!shift)
        selection->clear();
    for (LogicControl* member : currentSquad->members) {
        if (member == nullptr || !member->IsPlayerAvailable())
            continue;
        const Logic::Kv::SPlayerState pose(member->GetPlayer());
        for (int32_t kind = 0; kind < kBoxPointKinds; ++kind) {
            const float radius = kind == 0 ? kHeadRadius : kBodyRadius;
            if (!volume.IsSphereOutside(pose.GetBodyPoint(kind, true), radius)) {
                Logic::Kv::ToggleControlInList(member, *selection);
                // One toggle per member: a second body point inside the box would undo the first.
                break;
            }
        }
    }
    // The focus survives if its character is still selected; otherwise the first of the new
    // selection takes over.
    if (focused != nullptr && !Logic::Kv::ControlListContainsPlayer(*selection, focused->GetPlayer()))
        focused = nullptr;
    if (focused == nullptr)
        focused = Logic::Kv::GetFirstControl(*selection);
    UpdateFocusedVoice();
    PlayVoiceAndNotify(VOICE_CLICKED);
    selectionChanged = 1;
}

// Returns the id of the active character under the pointer if his faction is 0 or 1, and -1 in
// every other case, missing physics or level included.
int32_t CPlayerControlMouse::PickOwnCharacter(const Logic::Kv::CSystem& rules, const SPointer& pointer) const
{
    CPskMain* physics = CPskMain::GetInstance();
    const Logic::Kv::CSystemLevelInstance* level = rules.GetLevelInstance();
    if (physics == nullptr || level == nullptr)
        return -1;
    const CPskRaycastHit hit =
        physics->RaycastClosest(pointer.origin, pointer.direction, kOwnCharacterMask, kPickLength, false);
    const int32_t id = Logic::Kv::CRaycast::GetHitCharacterId(hit);
    if (id == -1)
        return -1;
    const Logic::Kv::CPlayer* player = level->GetCombat().FindPlayer(id);
    if (player == nullptr || !player->IsActive())
        return -1;
    const int32_t faction = player->GetFaction();
    return faction == 0 || faction == 1 ? id : -1;
}

void CPlayerControlMouse::ClickSelect(Logic::Kv::CSystem& rules, int32_t characterId, bool shift)
{
    // The control may be in the main set or with the army, so both are searched before giving up.
    LogicControl* control = rules.GetControls().FindControlByCharacterId(characterId);
    if (control == nullptr)
        control = rules.GetControls().GetArmy().FindControl(characterId);
    if (control == nullptr)
        return;
    ControlList* selection = SelectionOf(currentSquad);
    const bool member = currentSquad != nullptr && currentSquad->ContainsControl(control);
    if (planMode != 0) {
        if (selection == nullptr)
            return;
        // A character already selected is taken out and put in again while the others stay.
        // Otherwise the selection is emptied first, which leaves him alone in it.
        if (Logic::Kv::ControlListContainsPlayer(*selection, control->GetPlayer()))
            Logic::Kv::RemoveControlFromList(control, *selection);
        else
            selection->clear();
        Logic::Kv::AddControlToList(control, true, *selection);
    } else if (shift) {
        // Another squad's mercenary is not added to this squad's selection,
        // nor does it take the focus.
        if (!member)
            return;
        Logic::Kv::ToggleControlInList(control, *selection);
    } else if (member) {
        // A plain click on a member of the current squad narrows the selection to him.
        selection->clear();
        Logic::Kv::AddControlToList(control, false, *selection);
    } else {
        // A plain click on someone outside the squad switches to his squad; without one the click
        // has no effect.
        Logic::Kv::CPlayerSquad* squad =
            squadManager != nullptr ? squadManager->FindSquadOfPlayer(control->GetPlayer()) : nullptr;
        if (squad == nullptr)
            return;
        currentSquad = squad;
        // Pointer and index have to change together, because the next Update rebuilds the pointer
        // from the index.
        currentSquadIndex = squadManager->IndexOfSquad(squad);
        squad->secondList.clear();
        Logic::Kv::AddControlToList(control, false, squad->secondList);
    }
    focused = control;
    UpdateFocusedVoice();
    PlayVoiceAndNotify(VOICE_CLICKED);
    selectionChanged = 1;
}

void CPlayerControlMouse::ActOnTarget(const CCntrlMain& input, const PlayerMap& players, float realDt,
                                      Logic::Kv::CSystem& rules, const SPointer& pointer, bool ownUnderCursor)
{
    Logic::Kv::CPlayer& player = focused->GetPlayer();
    if (targetContext != nullptr) {
        // An armed action belongs to the character it was armed for, so a change of focus drops
        // it. The old context is the record of who that was, hence the test before the delete.
        if (targetContext->player == nullptr || targetContext->player->GetId() != player.GetId())
            armedAction = 0;
        delete targetContext;
        targetContext = nullptr;
    }
    // Rebuilt on every call, because the pointer ray, the focus and the armed action may all have
    // changed.
    targetContext = new CPlayerTargetContext(&hiddenGroups, &player, &players, rules.GetLevelInstance(),
                                             pointer.direction, pointer.origin, groupHiding != 0, armedAction);
    CPlayerTargetContext& context = *targetContext;

    bool pressed = false;
    bool dragged = false;
    bool released = false;
    const int32_t right = input.GetButton(kButtonRight);
    if (right == 1)
        cancelledButtons &= ~(1u << kButtonRight);
    // A cancelled press is ignored until the button is up or pressed anew.
    if ((cancelledButtons & (1u << kButtonRight)) != 0) {
        if (right <= 0)
            cancelledButtons &= ~(1u << kButtonRight);
    } else if (right > 0) {
        if (right == 1) {
            rightHeld = 0.0f;
            // A point in the world, unlike leftPress, which is a pixel. Goto uses it as the
            // destination while the pointer is dragged to choose a facing.
            rightPress = context.targetPoint;
            rightPending = 1;
            pressed = true;
        }
        rightHeld += realDt;
        // Time alone makes a drag; Goto checks separately whether the point has moved.
        dragged = rightHeld > kDragTime;
    } else if (right == -1 && rightPending != 0) {
        // Reached only if the press was seen here, so a stray release gives no order.
        released = true;
        dragged = rightHeld > kDragTime;
        rightPending = 0;
    }

    ControlList commands;
    if (planMode != 0) {
        // In plan mode orders go to the focused character alone, otherwise to the available part
        // of the selection.
        commands.push_back(focused);
    } else if (ControlList* selection = SelectionOf(currentSquad)) {
        Logic::Kv::CollectAvailableControls(*selection, commands);
    }

    if (context.valid != 0) {
        switch (context.kind) {
        case Kind::KIND_MOVE:
            // Moves are ordered on the release, because the drag may still set a facing. Throws
            // and the other orders are given on the press.
            Goto(commands, dragged, released);
            break;
        case Kind::KIND_THROW_FIRST:
        case Kind::KIND_THROW_FIRST + 1:
        case Kind::KIND_THROW_FIRST + 2:
        case Kind::KIND_THROW_LAST:
            Throw(pressed, realDt);
            break;
        default:
            GiveOrder(commands, pressed);
            break;
        }
        // Takes the focused character out of his group move for whatever is pressed, except a move
        // for several, which Goto hands to StartGroupMove on release.
        if (pressed && squadManager != nullptr && (commands.size() == 1 || context.kind != Kind::KIND_MOVE))
            squadManager->LeaveGroupMove(*focused);
    } else if (!ownUnderCursor) {
        // Over one of the player's own characters the cursor chosen by Update is kept.
        SetCursor(CURSOR_NO_ACTION);
    }
    // The armed action has to last through the press, since it shapes the context of every call;
    // the release uses it up.
    if (released)
        armedAction = 0;
}

// Sets the cursor on every call and gives the order only when pressed. An attack on a character
// goes to everyone in commands, the remaining orders to the focused control.
void CPlayerControlMouse::GiveOrder(const ControlList& commands, bool pressed)
{
    CPlayerTargetContext& context = *targetContext;
    LogicControl& control = *focused;
    const int32_t character = context.targetCharacterId;
    const bool hasCharacter = character != -1;
    const bool self = character == control.GetCharacterId();
    // Zero leaves the cursor as it is, for kinds that match no case and no table row.
    int32_t cursorKind = 0;
    bool ordered = false;
    switch (context.kind) {
    case Kind::KIND_ATTACK:
        cursorKind = CURSOR_ATTACK;
        if (!pressed)
            break;
        if (hasCharacter) {
            for (LogicControl* member : commands) {
                if (planMode != 0)
                    member->PushAttackPlayerCommand(character, context.bodyPart);
                else
                    member->PushAttackRepeatedCommand(character, context.bodyPart);
            }
            // With nobody available nothing was ordered, so no acknowledgement is spoken.
            ordered = !commands.empty();
        } else {
            const CMatVector3& from = control.GetPlayer().GetPosition();
            const float dx = context.targetPoint.x - from.x;
            const float dz = context.targetPoint.z - from.z;
            // Distance on the ground, ignoring height: offsets of 3 and 4 give 5. A point at
            // kNearestAttack or closer is refused.
            if (std::sqrt(dx * dx + dz * dz) > kNearestAttack) {
                control.PushAttackCommand(context.targetPoint);
                ordered = true;
            }
        }
        break;
    case Kind::KIND_MELEE:
        cursorKind = CURSOR_ATTACK;
        if (!pressed)
            break;
        if (hasCharacter) {
            // The second argument goes with the kind of id: 1 for a character, 2 for a vehicle.
            control.PushMeleeAttackCommand(character, 1);
            ordered = true;
        }
        if (context.targetVehicleId != -1) {
            control.PushMeleeAttackCommand(context.targetVehicleId, 2);
            ordered = true;
        }
        break;
    case Kind::KIND_EXPLOSIVES_1:
    case Kind::KIND_EXPLOSIVES_2:
        cursorKind = CURSOR_EXPLOSIVES;
        if (pressed) {
            control.PushPlantExplosivesCommand(context.combatItemId, context.kind == Kind::KIND_EXPLOSIVES_1 ? 1 : 2);
            ordered = true;
        }
        break;
    case Kind::KIND_PLANT_MINE: {
        CNavMoveEntity* entity = control.GetPlayer().GetEntity();
        // Tested before the press too, so the cursor shows in advance that the spot cannot be
        // reached. A character without an entity counts as unable to reach it.
        if (entity != nullptr && entity->CanReach(context.targetPoint)) {
            cursorKind = CURSOR_MINE;
            if (pressed) {
                control.PushCommand(Logic::Kv::CPlayerCommand::ConstructPlantMine(context.targetPoint));
                ordered = true;
            }
        } else {
            cursorKind = CURSOR_NO_GOTO;
        }
        break;
    }
    case Kind::KIND_USE_DOOR:
        cursorKind = CURSOR_DOOR;
        if (pressed) {
            const Logic::Kv::CCombatItem* door = control.GetCombat().FindCombatItem(context.combatItemId);
            // An open door gets 0; any other state, or an item that is not found, gets 1.
            control.PushHandleDoorCommand(context.combatItemId, door != nullptr && door->GetState() == kDoorOpen ? 0 : 1);
            ordered = true;
        }
        break;
    case Kind::KIND_LOCKED_DOOR_1:
    case Kind::KIND_LOCKED_DOOR_2:
    case Kind::KIND_LOCKED_DOOR_3:
        cursorKind = CURSOR_DOOR;
        if (pressed) {
            // Turns the kind into an argument by its offset: LOCKED_DOOR_1 gives 2, and the next
            // two give 3 and 4 as long as the three kinds stay consecutive.
            control.PushHandleDoorCommand(context.combatItemId, context.kind - Kind::KIND_LOCKED_DOOR_1 + 2);
            ordered = true;
        }
        break;
    default:
        // The orders on one target: an item or a character.
        for (const STargetOrder& row : kTargetOrders) {
            if (row.kind != context.kind)
                continue;
            cursorKind = row.cursor;
            const int32_t target = row.onCharacter ? character : context.combatItemId;
            // The cursor is set even when the order is refused: trading with oneself shows the
            // trade cursor, but a press orders nothing.
            if (pressed && (!row.onCharacter || (hasCharacter && !(row.notSelf && self)))) {
                (control.*row.push)(target);
                ordered = true;
            }
        }
        // Nothing particular, move-and-turn and any item: no order.
        break;
    }
    if (cursorKind != 0)
        SetCursor(cursorKind);
    if (ordered)
        PlayVoiceAndNotify(VOICE_ACKNOWLEDGED);
}

// Previews the formation on each call and gives the order on release. A drag with one character
// adds a turn: he goes to the pressed point and faces the point where the pointer ends.
void CPlayerControlMouse::Goto(const ControlList& commands, bool dragged, bool released)
{
    CPlayerTargetContext& context = *targetContext;
    const CMatVector3 target = dragged ? rightPress : context.targetPoint;
    // ComputeFormation fills goalPoints, which serve as order targets here and as ground markers
    // in UpdateMarkers.
    const bool possible = squadManager != nullptr && !commands.empty() &&
                          squadManager->ComputeFormation(commands, target, goalPoints, context.throughHidden != 0);
    if (!possible) {
        SetCursor(CURSOR_NO_GOTO);
        return;
    }
    // If the point has not moved, the arrow would have no length and no direction.
    const bool turned = context.targetPoint.x != rightPress.x || context.targetPoint.y != rightPress.y ||
                        context.targetPoint.z != rightPress.z;
    if (dragged && commands.size() == 1 && turned) {
        SetCursor(CURSOR_MOVE_TURN);
        context.kind = Kind::KIND_MOVE_AND_TURN;
        arrowPreview->SetColour(previewColour[0], previewColour[1], previewColour[2], kArrowOpacity);
        arrowPreview->SetPath(rightPress, context.targetPoint, kArrowSegment, kArrowHeight);
        arrowPreview->visible = 1;
    } else {
        SetCursor(CURSOR_GOTO);
    }
    if (!released || goalPoints.empty())
        return;
    if (commands.size() == 1) {
        LogicControl& control = *commands.front();
        control.PushGotoCommand(goalPoints.front());
        if (dragged) {
            // In plan mode queue mode is left as found. Otherwise it is switched on just for the
            // turn and off again, so that later orders are not affected.
            if (planMode == 0)
                control.SetQueueMode(true);
            control.PushCommand(Logic::Kv::CPlayerCommand::ConstructRotateTo(context.targetPoint, goalPoints.front()));
            if (planMode == 0)
                control.SetQueueMode(false);
        }
        if (planMode == 0)
            ShowConfirmation(goalPoints.front());
    } else {
        // currentSquad is set here: more than one command can only come from its selection, as
        // plan mode supplies exactly one.
        const ControlList& selection = currentSquad->secondList;
        squadManager->StartGroupMove(selection, rightPress, context.throughHidden != 0);
        if (planMode == 0) {
            // The selection may hold unavailable members who were given no goal point, so the
            // shorter list sets the limit.
            const size_t count = std::min(selection.size(), goalPoints.size());
            for (size_t i = 0; i < count; ++i)
                ShowConfirmation(goalPoints[i]);
        }
    }
    PlayVoiceAndNotify(VOICE_ACKNOWLEDGED);
}

// Recomputes the arc on every call for the preview and pushes the throw when pressed.
void CPlayerControlMouse::Throw(bool pressed, float realDt)
{
    LogicControl& control = *focused;
    Logic::Kv::CPlayer& player = control.GetPlayer();
    CMatVector3 target = targetContext->targetPoint;
    Logic::Kv::SPlayerState pose(player);
    // The pose has to aim before the release point is read, since the arc starts from the aimed
    // pose.
    pose.SetAimTarget(target);
    const CMatVector3 start = pose.GetBodyPoint(Logic::Kv::SPlayerState::POINT_THROW_RELEASE, true);
    float angle = Logic::Kv::FindThrowAngle(pose, target);
    const float maxSpeed = player.GetCharacter().GetDerivedValue(kDerivedThrowSpeed, 0.0f);
    // Comes before the arc is built, so that the arc uses the target and angle as they stand after
    // the clamp.
    bool possible = Logic::Kv::ClampThrowTarget(target, maxSpeed, start, angle);
    Logic::Kv::BuildThrowTrajectory(throwArc, start, target, angle);
    possible = Logic::Kv::IsThrowTrajectoryClear(throwArc) && possible;
    // Joins the two release points that GetBodyPoint returns for false and true, so an obstacle
    // between them also marks the throw as blocked.
    possible = Logic::Kv::CRaycast::IsLineClear(pose.GetBodyPoint(Logic::Kv::SPlayerState::POINT_THROW_RELEASE, false),
                                                Logic::Kv::CRaycast::TYPE_MUZZLE, start, player.GetId(),
                                                Logic::Kv::CRaycast::SENDER_CHARACTER) &&
               possible;
    curvePreview->SetPoints(throwArc);
    curvePreview->SetTime(0.0f);
    if (possible)
        curvePreview->SetColour(previewColour[0], previewColour[1], previewColour[2], kArcOpacity);
    else
        curvePreview->SetColour(kBlockedArc[0], kBlockedArc[1], kBlockedArc[2], kBlockedArcOpacity);
    curvePreview->visible = 1;
    curvePreview->Advance(realDt);
    SetCursor(CURSOR_THROW);
    if (!pressed)
        return;
    // The throw is made from where the queued commands leave the thrower.
    Logic::Kv::SPlayerState predicted;
    control.PredictFinalState(predicted);
    control.PushThrowGrenadeCommand(predicted.GetPosition(), target, angle);
    PlayVoiceAndNotify(VOICE_ACKNOWLEDGED);
}

// Uses marker 2 of the first set where it is free; when every set is busy the point gets no
// confirmation. UpdateMarkers does not hide this marker, unlike markers 0 and 1.
void CPlayerControlMouse::ShowConfirmation(const CMatVector3& point)
{
    for (auto& set : markerSets) {
        if (!set->GetMarker(2).IsVisible()) {
            set->Show(2, Lifted(point), false);
            return;
        }
    }
}

// Returns true only if the selection was changed. Moving the camera or the focus alone returns
// false.
bool CPlayerControlMouse::SelectPlayer(int32_t memberIndex, bool multi, bool focusCamera)
{
    // Choosing a member disarms a pending action even when the index turns out to be invalid.
    if (targetContext != nullptr) {
        armedAction = 0;
        targetContext->kind = Kind::KIND_NONE;
    }
    if (currentSquad == nullptr || memberIndex < 0 || size_t(memberIndex) >= currentSquad->members.size())
        return false;
    LogicControl* control = currentSquad->GetMember(size_t(memberIndex));
    if (control == nullptr)
        return false;
    ControlList& selection = currentSquad->secondList;
    const bool inSelection = std::find(selection.begin(), selection.end(), control) != selection.end();
    // The sole selected member is not selectable again, so a repeated key falls through to the
    // camera. With A and B selected, A's key first narrows the selection to A, and a second press
    // brings the camera to him.
    const bool selectable = control->IsPlayerAvailable() && (!inSelection || selection.size() > 1);
    if (selectable || multi) {
        // Toggling leaves the focus to the next Update. Plan mode ignores multi and selects the
        // one member.
        if (planMode == 0 && multi) {
            Logic::Kv::ToggleControlInList(control, selection);
        } else {
            selection.clear();
            Logic::Kv::AddControlToList(control, false, selection);
            focused = control;
            UpdateFocusedVoice();
            PlayVoiceAndNotify(VOICE_CLICKED);
        }
        selectionChanged = 1;
        return true;
    }
    if (focusCamera) {
        const Logic::Kv::CPlayer& player = control->GetPlayer();
        if (cameraController != nullptr)
            cameraController->FocusOnCharacter(player.GetPosition(), player.GetCharacter().GetName());
        focused = control;
        UpdateFocusedVoice();
    }
    return false;
}

void CPlayerControlMouse::ClearSelection()
{
    // May run between updates, so the squad is looked up afresh before its list is cleared.
    LookUpSquad();
    if (currentSquad != nullptr)
        currentSquad->secondList.clear();
    focused = nullptr;
    focusedVoice = nullptr;
    // The next Update reports this change to its caller.
    selectionChanged = 1;
}

// Gives the armed trade, heal or repair to a member named by index instead of one picked in the
// world. False means nothing was ordered, and the action stays armed.
bool CPlayerControlMouse::ApplyArmedActionToMember(int32_t memberIndex)
{
    if (currentSquad == nullptr || memberIndex < 0 || size_t(memberIndex) >= currentSquad->members.size())
        return false;
    LogicControl* member = currentSquad->GetMember(size_t(memberIndex));
    if (member == nullptr || !IsFocusedAvailable())
        return false;
    const int32_t target = member->GetCharacterId();
    switch (armedAction) {
    case Kind::KIND_TRADE:
        // Nobody trades with himself, whereas healing and repairing oneself are allowed, as in
        // kTargetOrders.
        if (member == focused || target == focused->GetCharacterId())
            return false;
        focused->PushTradeCommand(target);
        break;
    case Kind::KIND_HEAL:
        focused->PushHealCommand(target);
        break;
    case Kind::KIND_REPAIR:
        focused->PushRepairCommand(target);
        break;
    default:
        return false;
    }
    PlayVoiceAndNotify(VOICE_ACKNOWLEDGED);
    // A direct order takes the character out of his group move, as in ActOnTarget.
    if (squadManager != nullptr)
        squadManager->LeaveGroupMove(*focused);
    armedAction = 0;
    return true;
}

void CPlayerControlMouse::UpdateHiddenGroups(Visual::CSystem* visual, const std::vector<std::string>& hideableNames)
{
    // Everything hidden earlier is shown first, so groups that left the list, or all of them once
    // hiding is off, come back.
    for (Visual::SGroup* group : hiddenGroups)
        group->SetHidden(false);
    hiddenGroups.clear();
    if (groupHiding == 0 || visual == nullptr || visual->GetLevel() == nullptr)
        return;
    const Visual::CGroups* groups = visual->GetLevel()->GetGroups();
    if (groups == nullptr)
        return;
    // The list is kept until the next call for the unhiding above, and the target context is given
    // a pointer to it.
    groups->FindByNames(hideableNames, hiddenGroups);
    for (Visual::SGroup* group : hiddenGroups)
        group->SetHidden(true);
}

void CPlayerControlMouse::UpdateMarkers(float gameDt, float realDt)
{
    // Visibility doubles as the free flag below, so markers 0 and 1 have to be hidden before they
    // are dealt out again.
    for (auto& set : markerSets) {
        set->GetMarker(0).SetVisible(false);
        set->GetMarker(1).SetVisible(false);
    }
    if (currentSquad != nullptr) {
        for (LogicControl* control : currentSquad->secondList) {
            for (auto& set : markerSets) {
                // The first set with a hidden marker 0 is taken: three selected characters use
                // sets 0, 1 and 2. Those beyond the last set get no marker.
                if (!set->GetMarker(0).IsVisible()) {
                    set->Show(0, Lifted(control->GetPlayer().GetPosition()),
                              true);
                    break;
                }
            }
        }
    }
    // Goal i uses set i, so the smaller count keeps the index inside both lists.
    const size_t goals = std::min(goalPoints.size(), markerSets.size());
    for (size_t i = 0; i < goals; ++i)
        markerSets[i]->Show(1, Translation(goalPoints[i]), true);
    for (auto& set : markerSets)
        set->Update(gameDt, realDt);
}

void CPlayerControlMouse::CollectWorldViewItems(std::vector<Game::CWorldViewItem*>& list)
{
    // The list receives borrowed pointers; the previews and marker sets stay owned here.
    if (curvePreview->visible != 0)
        list.push_back(curvePreview.get());
    if (arrowPreview->visible != 0)
        list.push_back(arrowPreview.get());
    for (auto& set : markerSets)
        set->CollectWorldViewItems(list);
}

// Lets go of presses in progress without acting on them. The cancelled bits make the button code
// ignore the rest of the press, so the coming release neither selects nor orders.
void CPlayerControlMouse::CancelPendingActions()
{
    if (leftHeld > 0.0f || dragBoxActive != 0) {
        cancelledButtons |= 1u << kButtonLeft;
        // Cleared together with the box, so that the release finds no press to turn into a click.
        leftHeld = 0.0f;
        dragBoxActive = 0;
    }
    if (rightPending != 0) {
        cancelledButtons |= 1u << kButtonRight;
        rightPending = 0;
        rightHeld = 0.0f;
    }
}

}  // namespace Game::Kv
