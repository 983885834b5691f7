#include "game/WorldViewItem.h"

namespace Game {

void CWorldViewItem::AddToScene(const CDspViewCamera&, CScnList&, uint32_t, const Visual::SViewContext&) {}
void CWorldViewItem::AddToHighlightPass(CScnList&) {}
void CWorldViewItem::Render(CDspView&, CDspContext&) {}

}  // namespace Game
