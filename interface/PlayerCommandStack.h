// Plan mode's command stacks over the scene: for every place a squad member
// will reach, a column of command icons just above that place, worked out
// by running the member's commands on a snapshot of its body with the
// rules. The same walk configures the order previews of the scene (paths,
// aiming lines, throw arcs, sight cones and facing arrows) from a pool, and
// yields the current mercenary's predicted body after its commands. The top
// icon of the current mercenary's last stack takes back its last command.
// Main thread only.
#pragma once

#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/PathMarks.h"
#include "math/MatMatrix.h"
#include "ui/UIWindow.h"
#include "ui/UIWindowElements.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CDspTexture;
class CNavMesh;
class CNavMoveEntity;
class CNavPath;

namespace Game {
class CWorldViewItem;
}

namespace Game::Kv {
class CPlayerArrowPreview;
class CPlayerAimingPreview;
class CPlayerControlMouse;
class CPlayerCurvePreview;
class CPlayerPathPreview;
class CPlayerSightPreview;
class CSystem;
}  // namespace Game::Kv

namespace Logic::Kv {
class CPlayer;
class CPlayerControl;
struct CPlayerSquad;
struct SSightParameters;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;

// What one member's walk hands the previews.
struct SCommandPreviewContext {
    const Logic::Kv::CPlayerControl& control;
    bool highlighted;
    float totalTime;
    Logic::Kv::SPlayerState& snapshot;
    // The snapshot's body in the fight, looked up on the first command:
    // the commands of one walk do not change whose body it is.
    bool ownerFound = false;
    Logic::Kv::CPlayer* owner = nullptr;
};

// The order previews the command stack shows in a frame. Entries are kept
// for good and reused, so each kind's vector grows to the most previews of
// that kind one frame needed.
class CPlayerCommandPreviews {
public:
    static constexpr uint32_t kHighlightColour = 16, kBaseColour = 17;
    static constexpr float kSightAlpha = 0.15f;

    struct SPathEntry {
        bool inUse = false;
        // The walk the route was searched for.
        bool routed = false;
        CMatVector3 from, to;
        Logic::Kv::CPathMarks polyline;
        std::unique_ptr<Game::Kv::CPlayerPathPreview> preview;
    };
    struct SThrowEntry {
        bool inUse = false;
        std::unique_ptr<Game::Kv::CPlayerCurvePreview> preview;
        std::vector<CMatVector3> points;
    };
    template <typename T>
    struct SEntry {
        bool inUse = false;
        std::unique_ptr<T> preview;
    };

    explicit CPlayerCommandPreviews(CDesktop& desktop);
    ~CPlayerCommandPreviews();
    CPlayerCommandPreviews(const CPlayerCommandPreviews&) = delete;
    CPlayerCommandPreviews& operator=(const CPlayerCommandPreviews&) = delete;

    void ReleaseAll();
    // Path, throw, aiming, sight, arrow, each in entry order.
    void CollectInUse(std::vector<Game::CWorldViewItem*>& items) const;
    // Applies the command to the context's snapshot and shows what it does;
    // the commands still after it decide whether a turn is the last one.
    // Answers whether the snapshot moved.
    bool PreviewCommand(const Logic::Kv::CPlayerCommand& command, SCommandPreviewContext& context,
                        std::span<const Logic::Kv::CPlayerCommand> after);

    // The walk's route as the walker would take it; nothing when it finds
    // none.
    void ShowPath(const CMatVector3& from, const CMatVector3& to, CNavMoveEntity& walker, bool highlighted,
                  float totalTime, CNavMesh& mesh);
    void ShowThrow(const CMatVector3& from, const CMatVector3& to, float angle, bool reachable, bool highlighted,
                   float totalTime);
    void ShowAiming(const CMatVector3& from, const CMatVector3& to, bool highlighted);
    void ShowSight(const Logic::Kv::SSightParameters& sight, bool highlighted);
    void ShowArrow(const CMatVector3& from, const CMatVector3& to, bool highlighted);

    const std::vector<std::unique_ptr<SPathEntry>>& GetPaths() const { return paths; }
    const std::vector<std::unique_ptr<SThrowEntry>>& GetThrows() const { return throws; }
    const std::vector<std::unique_ptr<SEntry<Game::Kv::CPlayerAimingPreview>>>& GetAimings() const { return aimings; }
    const std::vector<std::unique_ptr<SEntry<Game::Kv::CPlayerSightPreview>>>& GetSights() const { return sights; }
    const std::vector<std::unique_ptr<SEntry<Game::Kv::CPlayerArrowPreview>>>& GetArrows() const { return arrows; }
    const std::array<float, 3>& GetBaseColour() const { return base; }
    const std::array<float, 3>& GetHighlightColour() const { return highlight; }

private:
    friend class CPlayerCommandStack;
    // PreviewCommand's and ShowPath's work, made in place in the stacks'
    // placing, which runs them for every command of every member each frame.
    // Whether a later command moves or turns is asked only of a turn.
    template <typename Later>
    bool Preview(const Logic::Kv::CPlayerCommand& command, SCommandPreviewContext& context, Later movesOrTurnsLater);
    void ShowPathInline(const CMatVector3& from, const CMatVector3& to, CNavMoveEntity& walker, bool highlighted,
                        float totalTime, CNavMesh& mesh);
    const std::array<float, 3>& Colour(bool highlighted) const { return highlighted ? highlight : base; }
    // A new walk searched and its route taken into the next free entry;
    // nothing when it has no route.
    [[gnu::noinline]] SPathEntry* RoutePath(const CMatVector3& from, const CMatVector3& to, CNavMoveEntity& walker,
                                            CNavMesh& mesh);

    CDesktop& desktop;
    std::array<float, 3> base{1.0f, 1.0f, 1.0f};
    std::array<float, 3> highlight{1.0f, 1.0f, 1.0f};
    // Entries are taken from the front: the first so many of each kind are
    // the ones in use.
    size_t pathsInUse = 0, throwsInUse = 0, aimingsInUse = 0, sightsInUse = 0, arrowsInUse = 0;
    std::vector<std::unique_ptr<SPathEntry>> paths;
    // The walks that found no route, in the order the frames ask for them,
    // and the next one this frame; a walk asked for again in its place is
    // not searched again.
    std::vector<std::pair<CMatVector3, CMatVector3>> unroutable;
    size_t nextUnroutable = 0;
    std::vector<std::unique_ptr<SThrowEntry>> throws;
    std::vector<std::unique_ptr<SEntry<Game::Kv::CPlayerAimingPreview>>> aimings;
    std::vector<std::unique_ptr<SEntry<Game::Kv::CPlayerSightPreview>>> sights;
    std::vector<std::unique_ptr<SEntry<Game::Kv::CPlayerArrowPreview>>> arrows;
};

class CPlayerCommandStackElement : public CUIWindowButtonElement {
public:
    static constexpr uint32_t kCommand = 117;
    static constexpr int32_t kToolTipHelp = 56;
    static constexpr uint32_t kBackgroundImage = 162, kPressedImage = 5;
    static constexpr int16_t kIcon = 32;

    struct SEntryRecord {
        Logic::Kv::CPlayerCommand command;
        int32_t count = 1;
    };

    explicit CPlayerCommandStackElement(CDesktop& desktop);

    void Draw(CUIDisplay& display) override;
    void OnVisibilityChanged(bool shown) override;

    // A repeated attack on the same target counts on the last entry.
    void AddCommand(const Logic::Kv::CPlayerCommand& command);
    // The rectangle of entry k on the screen, from the anchor upward.
    SUIRect EntryRect(size_t k) const;
    // The colour entry k is drawn in now.
    uint32_t EntryColour(size_t k) const;
    // Brings the hit rectangle (the top entry) and the enabled state in line
    // with the anchor, the entries and currentLast; the stack does it each
    // frame before the input pass.
    void Fit();
    // How long the element has been visible in all: the pulse's clock.
    float VisibleTime() const { return visibleBefore + shownTime; }

    CDesktop& desktop;
    std::vector<SEntryRecord> entries;
    uint32_t colour = 0xFFFFFFFFu;
    SUIPoint anchor{0, 0};
    bool currentLast = false;
    CDspTexture* iconTexture = nullptr;
    // The point the anchor was last projected from and what it gave, while
    // the view stays the same.
    bool projected = false;
    CMatVector3 projectedFrom;
    SUIPoint projectedAnchor{0, 0};

protected:
    // Nothing of its own in the input pass: the button's.
    EInputPass InputPass() const override;

private:
    // The visible time of the earlier showings.
    float visibleBefore = 0.0f;
};

class CPlayerCommandStack : public CUIWindow {
public:
    // Farther than this, a command moved the snapshot.
    static constexpr float kMoveEpsilon = 1.1920929e-7f;
    static constexpr int16_t kAnchorX = 16, kAnchorY = 32;
    static constexpr uint32_t kCurrentAlpha = 255, kOtherAlpha = 180;

    CPlayerCommandStack(CDesktop& desktop, const SUIRect& rect);
    ~CPlayerCommandStack() override;

    // Rebuilds when marked, places the stacks and hands the previews in use
    // to the list; the current mercenary's predicted body, or the empty one.
    Logic::Kv::SPlayerState Update(float totalTime, const Logic::Kv::CPlayerSquad* squad, Game::Kv::CSystem* game,
                                   bool pointerFree, std::vector<Game::CWorldViewItem*>& items);
    using CUIWindow::Update;
    void Rebuild(const Logic::Kv::CPlayerSquad* squad, Game::Kv::CSystem* game);
    void Place(Logic::Kv::SPlayerState& endState, float totalTime, const Logic::Kv::CPlayerSquad* squad,
               Game::Kv::CSystem* game, bool pointerFree);

    void MarkRebuild() { rebuildMark = true; }
    bool IsRebuildMarked() const { return rebuildMark; }
    const std::vector<CPlayerCommandStackElement*>& GetElements() const { return stackElements; }
    CPlayerCommandPreviews& GetPreviews() { return *previews; }

    // A control's commands in the order they will run: the running one in
    // front while the player acts on it.
    static std::vector<Logic::Kv::CPlayerCommand> CommandSequence(const Logic::Kv::CPlayerControl& control);
    // The same into a vector kept from frame to frame.
    static void CommandSequence(const Logic::Kv::CPlayerControl& control,
                                std::vector<Logic::Kv::CPlayerCommand>& sequence);
    // The order a click would queue for what lies under the pointer, after
    // the walk that ended in the snapshot; the empty command when there is
    // none.
    static Logic::Kv::CPlayerCommand TargetContextCommand(const Game::Kv::CPlayerControlMouse& mouse,
                                                          const Logic::Kv::SPlayerState& snapshot);

private:
    // The stacks' anchors are projected again only when the view or the
    // place under them changed since.
    SUIPoint Anchor(CPlayerCommandStackElement& stack, const CMatVector3& at, bool sameView) const;
    [[gnu::noinline]] void Project(CPlayerCommandStackElement& stack, const CMatVector3& at) const;
    bool SameViewAsLastPlace();

    bool rebuildMark = true;
    const Logic::Kv::CPlayerSquad* builtSquad = nullptr;
    CDesktop& desktop;
    std::unique_ptr<CPlayerCommandPreviews> previews;
    std::vector<CPlayerCommandStackElement*> stackElements;
    // One member's commands at a time, for the rebuild.
    std::vector<Logic::Kv::CPlayerCommand> sequenceBuffer;
    // The view the anchors were last projected in.
    bool viewKnown = false;
    CMatMatrix44 lastViewProjection;
    int16_t lastWidth = 0, lastHeight = 0;
};

}  // namespace Client::Interface
