// Marker effects placed in a tactical level: the selection ring under a
// selected character, the destination and goto-confirmation markers of the
// mouse control, and the tutorial's target marker. A marker whose kind has
// no effect template only keeps its transform and flags.
#pragma once

#include "game/WorldViewItem.h"
#include "math/MatMatrix.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Visual {
class CEffect;
class CTemplateManager;
}  // namespace Visual

namespace Game::Kv {

class CWorldMarker final : public Game::CWorldViewItem {
public:
    enum : int32_t {
        KIND_SELECTION = 0,  // advances with real time, so it moves while paused
        KIND_DESTINATION = 1,
        KIND_UNUSED = 2,
        KIND_CONFIRMATION = 3,
        KIND_TUTORIAL = 4,
        KIND_COUNT = 5,
    };
    static const std::array<uint32_t, KIND_COUNT> kTemplateIds;
    static constexpr uint32_t kNodeFlag = 0x100;

    // Visible, at the transform; an effect only when the kind's template is
    // known.
    CWorldMarker(const CMatMatrix43& transform, int32_t kind, const Visual::CTemplateManager& templates);
    CWorldMarker(const CWorldMarker&) = delete;
    CWorldMarker& operator=(const CWorldMarker&) = delete;
    ~CWorldMarker();

    // Activates "default", places and restarts the effect looping; leaves
    // the visibility alone.
    void Start();
    void SetTransform(const CMatMatrix43& transform);
    // Advances a visible marker's effect by the real time step for the
    // selection ring and by the game time step for the others; a marker
    // whose effect has ended becomes invisible.
    void Update(float gameDt, float realDt);
    // The collectors hand only visible markers to the world view, so the
    // flag is not tested here.
    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;

    int32_t GetKind() const { return kind_; }
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    const CMatMatrix43& GetTransform() const { return transform_; }
    Visual::CEffect* GetEffect() const { return effect_.get(); }

private:
    int32_t kind_;
    bool visible_ = true;
    CMatMatrix43 transform_;
    std::unique_ptr<Visual::CEffect> effect_;
};

// The mouse control's three markers of one squad: the selection ring, the
// destination and the goto confirmation, by index.
class CWorldMarkerSet {
public:
    static constexpr int32_t kMarkerCount = 3;
    static constexpr int32_t kKinds[kMarkerCount] = {CWorldMarker::KIND_SELECTION, CWorldMarker::KIND_DESTINATION,
                                                     CWorldMarker::KIND_CONFIRMATION};

    // All three at the identity, invisible.
    explicit CWorldMarkerSet(const Visual::CTemplateManager& templates);
    CWorldMarkerSet(const CWorldMarkerSet&) = delete;
    CWorldMarkerSet& operator=(const CWorldMarkerSet&) = delete;
    ~CWorldMarkerSet();

    // At each level start: each marker started, then invisible.
    void Reset();
    // The marker at the index is placed and shown; unless keepRunning is set
    // its effect starts again from its beginning. An index outside 0 to 2
    // does nothing.
    void Show(int32_t index, const CMatMatrix43& transform, bool keepRunning);
    // The visible markers, in index order.
    void CollectWorldViewItems(std::vector<Game::CWorldViewItem*>& list);
    void Update(float gameDt, float realDt);

    CWorldMarker& GetMarker(int32_t index) { return *markers_[size_t(index)]; }

private:
    std::array<std::unique_ptr<CWorldMarker>, kMarkerCount> markers_;
};

}  // namespace Game::Kv
