// A presentation object the world view draws: once per rendered frame it is
// asked to put its scene nodes into the pass's list and, between the render
// passes, to draw what it draws itself. Every operation does nothing unless
// the item has something to add.
#pragma once

#include <cstdint>

class CDspContext;
class CDspView;
class CDspViewCamera;
class CScnList;

namespace Visual {
struct SViewContext;
}

namespace Game {

class CWorldViewItem {
public:
    CWorldViewItem(const CWorldViewItem&) = delete;
    CWorldViewItem& operator=(const CWorldViewItem&) = delete;

    // Once for the water reflection's pass (when it runs), then once for the
    // main pass; the view context says which.
    virtual void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                            const Visual::SViewContext& view);
    // Not called by the world view's own passes.
    virtual void AddToHighlightPass(CScnList& list);
    // After the first main pass, each mode pass and the plan-mode pass; the
    // item checks the view's render mode itself.
    virtual void Render(CDspView& view, CDspContext& context);

protected:
    CWorldViewItem() = default;
    // Not virtual: an item is never deleted through this base; its owner
    // deletes it as what it is.
    ~CWorldViewItem() = default;
};

}  // namespace Game
