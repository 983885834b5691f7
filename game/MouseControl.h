// The player's mouse and keyboard in the tactical module: selecting
// mercenaries (clicks, Shift, the number keys, a drag box), giving orders
// with the right button from what lies under the cursor, choosing the
// cursor, laying the throw arc and the facing arrow, placing the selection,
// destination and confirmation markers, playing the focused mercenary's
// acknowledgement and telling the listeners (the combat HUD). It also keeps
// the level groups hidden so that the inside of a building can be seen and
// clicked.
#pragma once

#include "game/WorldMarker.h"
#include "math/MatRect.h"
#include "math/MatVector.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCntrlMain;
class CDspViewCamera;

namespace Logic::Kv {
class CPlayer;
class CPlayerControl;
class CPlayerSquadManager;
class CSystem;
struct CPlayerSquad;
}  // namespace Logic::Kv

namespace Visual {
class CSystem;
class CTemplateManager;
struct SGroup;
}  // namespace Visual

namespace Game {
class CWorldViewItem;
}

namespace Game::Kv {

class CAudioManager;
class CAudioVoice;
class CCursor;
class CPlayer;
class CPlayerArrowPreview;
class CPlayerCurvePreview;
class CPlayerTargetContext;
class CStrategyCamera;

class CPlayerControlListener {
public:
    virtual void OnPlayerControlNotify(int32_t value, float duration) = 0;

protected:
    ~CPlayerControlListener() = default;
};

class CPlayerControl {
public:
    using PlayerMap = std::map<int32_t, Game::Kv::CPlayer*>;

    CPlayerControl() = default;
    CPlayerControl(const CPlayerControl&) = delete;
    CPlayerControl& operator=(const CPlayerControl&) = delete;
    virtual ~CPlayerControl() = default;

    // Once a frame; whether the selection changed.
    virtual bool Update(const PlayerMap& players, float realDt, const CDspViewCamera& camera,
                        Logic::Kv::CSystem* rules, bool pointerAllowed, bool keysAllowed) = 0;

    // A listener already in the list is not added again.
    void AddListener(CPlayerControlListener* listener);
    // So that a window that listens can go before the control does.
    void RemoveListener(CPlayerControlListener* listener);
    const std::vector<CPlayerControlListener*>& GetListeners() const { return listeners; }

    int32_t planMode = 0;

protected:
    std::vector<CPlayerControlListener*> listeners;
};

class CPlayerControlMouse final : public CPlayerControl {
public:
    // Logical keys of the input service.
    static constexpr int32_t kKeyFirstNumber = 1;  // 1 to 6
    static constexpr int32_t kNumberKeys = 6;
    static constexpr int32_t kKeyEscape = 48;
    static constexpr int32_t kKeyShiftRight = 76;
    static constexpr int32_t kKeyShiftLeft = 77;
    static constexpr int32_t kButtonLeft = 0;
    static constexpr int32_t kButtonRight = 1;

    static constexpr float kClickTime = 0.1f;
    static constexpr float kBoxMinimum = 6.0f;
    static constexpr float kDragTime = 0.2f;
    static constexpr float kPickLength = 1000.0f;
    static constexpr uint32_t kOwnCharacterMask = 0x8;
    static constexpr float kMarkerLift = 1.0f;
    static constexpr float kNearestAttack = 10.0f;
    static constexpr int32_t kMarkerSets = 6;
    static constexpr int32_t kArrowCapacity = 60;

    // Cursor kinds.
    enum : int32_t {
        CURSOR_GOTO = 1,
        CURSOR_NO_GOTO = 2,
        CURSOR_ATTACK = 3,
        CURSOR_THROW = 7,
        CURSOR_NO_ACTION = 8,
        CURSOR_OWN = 9,
        CURSOR_BOX = 10,
        CURSOR_HEAL = 11,
        CURSOR_DISARM = 12,
        CURSOR_EXPLOSIVES = 13,
        CURSOR_MINE = 14,
        CURSOR_TALK = 15,
        CURSOR_DOOR = 16,
        CURSOR_LADDER = 17,
        CURSOR_MOVE_TURN = 19,
        CURSOR_CONTAINER = 21,
        CURSOR_TRADE = 22,
        CURSOR_REPAIR = 23,
    };
    // Voice events the control plays.
    enum : int32_t { VOICE_CLICKED = 0, VOICE_ACKNOWLEDGED = 8 };

    // Nothing is owned but the previews (and later the context and markers);
    // any pointer may be null.
    CPlayerControlMouse(Logic::Kv::CPlayerSquadManager* squads, CStrategyCamera* camera, CAudioManager* audio,
                        CCursor* cursor);
    ~CPlayerControlMouse() override;

    // The six marker sets, once the effect templates are there.
    void CreateMarkers(const Visual::CTemplateManager& templates);
    // At a level's start.
    void Reset();
    bool Update(const PlayerMap& players, float realDt, const CDspViewCamera& camera, Logic::Kv::CSystem* rules,
                bool pointerAllowed, bool keysAllowed) override;
    // A member index from a portrait or a number key; false for an index
    // outside the squad.
    bool SelectPlayer(int32_t memberIndex, bool multi, bool focusCamera);
    // The armed trade, heal or repair given to a member; false when nothing
    // was ordered.
    bool ApplyArmedActionToMember(int32_t memberIndex);
    void UpdateHiddenGroups(Visual::CSystem* visual, const std::vector<std::string>& hideableNames);
    void UpdateMarkers(float gameDt, float realDt);
    void CollectWorldViewItems(std::vector<Game::CWorldViewItem*>& list);
    // Ends a left press (box or click) and a right press without selecting
    // or ordering, as when an overlay opens over them.
    void CancelPendingActions();
    // Nobody selected and nobody focused, as a lesson that asks for one
    // character starts from.
    void ClearSelection();

    Logic::Kv::CPlayerSquad* GetCurrentSquad() const { return currentSquad; }
    Logic::Kv::CPlayerControl* GetFocusedControl() const { return focused; }
    const CPlayerTargetContext* GetTargetContext() const { return targetContext; }
    const std::vector<Visual::SGroup*>& GetHiddenGroups() const { return hiddenGroups; }
    const std::vector<CMatVector3>& GetGoalPoints() const { return goalPoints; }
    const std::vector<CMatVector3>& GetThrowArc() const { return throwArc; }
    bool IsDragBoxActive() const { return dragBoxActive != 0; }
    const CMatRect& GetDragBox() const { return dragBox; }
    const CPlayerCurvePreview& GetCurvePreview() const { return *curvePreview; }
    const CPlayerArrowPreview& GetArrowPreview() const { return *arrowPreview; }
    CWorldMarkerSet* GetMarkerSet(int32_t index) const
    {
        return index >= 0 && index < int32_t(markerSets.size()) ? markerSets[size_t(index)].get() : nullptr;
    }
    int32_t GetCurrentSquadIndex() const { return currentSquadIndex; }
    // The HUD's previous and next buttons: the index wraps over the squads.
    void SetCurrentSquadIndex(int32_t index);

    std::array<float, 3> previewColour = {1.0f, 0.0f, 1.0f};
    // Chosen on the combat HUD; the next context takes it.
    int32_t armedAction = 0;
    uint8_t groupHiding = 1;

private:
    struct SPointer {
        CMatVector2 pixel;
        CMatVector3 origin;
        CMatVector3 direction;
    };

    void LookUpSquad();
    void SetCursor(int32_t kind);
    void UpdateFocusedVoice();
    void PlayVoiceAndNotify(int32_t event);
    // Returns true when the frame ends here (a box is being drawn).
    bool UpdateLeftButton(const CCntrlMain& input, float realDt, const CDspViewCamera& camera,
                          const CMatVector2& pixel, bool shift, bool& clicked);
    void SelectInBox(const CDspViewCamera& camera, bool shift);
    int32_t PickOwnCharacter(const Logic::Kv::CSystem& rules, const SPointer& pointer) const;
    void ClickSelect(Logic::Kv::CSystem& rules, int32_t characterId, bool shift);
    void ActOnTarget(const CCntrlMain& input, const PlayerMap& players, float realDt, Logic::Kv::CSystem& rules,
                     const SPointer& pointer, bool ownUnderCursor);
    void Goto(const std::vector<Logic::Kv::CPlayerControl*>& commands, bool dragged, bool released);
    void Throw(bool pressed, float realDt);
    void GiveOrder(const std::vector<Logic::Kv::CPlayerControl*>& commands, bool pressed);
    // The first set whose goto confirmation is invisible shows it above the
    // point.
    void ShowConfirmation(const CMatVector3& point);
    bool IsFocusedAvailable() const;

    Logic::Kv::CPlayerSquadManager* squadManager;
    int32_t currentSquadIndex = 0;
    Logic::Kv::CPlayerSquad* currentSquad = nullptr;
    Logic::Kv::CPlayerControl* focused = nullptr;
    std::vector<CMatVector3> goalPoints;
    CCursor* cursor;
    CStrategyCamera* cameraController;
    CAudioManager* audioManager;
    CAudioVoice* focusedVoice = nullptr;
    CPlayerTargetContext* targetContext = nullptr;
    uint8_t selectionChanged = 0;
    float leftHeld = 0.0f;
    float rightHeld = 0.0f;
    CMatRect dragBox{0.0f, 0.0f, 1.0f, 1.0f};
    CMatVector2 leftPress;
    uint8_t dragBoxActive = 0;
    CMatVector3 rightPress;
    // Whether a right press is under way whose release may order.
    uint8_t rightPending = 0;
    // Buttons (bit per button) whose press was cancelled: ignored until
    // they are up again.
    uint32_t cancelledButtons = 0;
    std::vector<Visual::SGroup*> hiddenGroups;
    std::vector<CMatVector3> throwArc;
    std::unique_ptr<CPlayerCurvePreview> curvePreview;
    std::unique_ptr<CPlayerArrowPreview> arrowPreview;
    std::vector<std::unique_ptr<CWorldMarkerSet>> markerSets;
};

}  // namespace Game::Kv
