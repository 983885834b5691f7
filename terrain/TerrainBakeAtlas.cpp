/*
 * Hands out rectangles of blocks on the atlas pages and turns them into texture coordinates. The
 * atlas asks its pages in order, a page searches its occupancy map for a gap and keeps a record of
 * the rectangle, and the page index and record slot together form the region id that later calls
 * take. That id stays good until the region is freed, the pages are reset or the atlas is resized.
 * Lookups with an id that leads to no page or no used record give null or an empty rectangle, so a
 * failed allocation's -1 can be passed on.
 */
#include "terrain/TerrainBakeAtlas.h"

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspView.h"

#include <algorithm>

namespace PatchGround {

namespace {

constexpr uint32_t kColourFormat = 2;  // R5G6B5
constexpr uint32_t kNormalFormat = 0;  // A8R8G8B8
constexpr uint32_t kReservedRegions = 50;

// Null without a display or with an unusable texture; the page constructor takes either missing
// view as a failed page.
CDspView* MakeView(CDspRendertargetTexture* texture)
{
    CDspMain* display = DspEngine().display;
    if (display == nullptr || !texture->IsUsable())
        return nullptr;
    CDspView* view = display->CreateTextureViewWithDepth(texture, CDspView::KeepStates, nullptr, 1);
    if (view != nullptr)
        view->SetNearFar(0.0f, 10.0f);
    return view;
}

}  // namespace

CBakeAtlasPage::CBakeAtlasPage()
    : colourTexture(new CDspRendertargetTexture(kSize, kSize, kColourFormat, false, false)),
      normalTexture(new CDspRendertargetTexture(kSize, kSize, kNormalFormat, false, false))
{
    regions.reserve(kReservedRegions);
    colourView = MakeView(colourTexture);
    normalView = MakeView(normalTexture);
    // Comes last because Reset decides from the two views whether the page has blocks to give.
    Reset();
}

CBakeAtlasPage::~CBakeAtlasPage()
{
    // The views are drawn from the textures, so they are released before the textures are deleted.
    if (colourView != nullptr)
        colourView->Release();
    if (normalView != nullptr)
        normalView->Release();
    delete colourTexture;
    delete normalTexture;
}

// A page lacking a view is marked fully taken with no free blocks, so Reserve finds no gap in it.
// Records are marked unused rather than erased, which leaves them for Reserve to fill again; slots
// handed out before the reset no longer resolve.
void CBakeAtlasPage::Reset()
{
    const bool usable = colourView != nullptr && normalView != nullptr;
    freeBlocks = usable ? kBlockCount : 0;
    std::fill(std::begin(occupancy), std::end(occupancy), uint8_t(usable ? 0 : 255));
    for (SBakeRegion& region : regions)
        region.used = 0;
}

// Writes the region's blocks in the row-major occupancy map: 255 for taken, 0 for free. The free
// block count is the caller's to adjust.
void CBakeAtlasPage::Fill(const SBakeRegion& region, uint8_t value)
{
    for (uint32_t row = region.row; row < uint32_t(region.row) + region.heightBlocks; ++row)
        for (uint32_t column = region.column; column < uint32_t(region.column) + region.widthBlocks; ++column)
            occupancy[row * kBlocksPerSide + column] = value;
}

int32_t CBakeAtlasPage::Reserve(uint32_t across, uint32_t down, uint32_t width, uint32_t height)
{
    if (across == 0 || down == 0 || across > kBlocksPerSide || down > kBlocksPerSide)
        return -1;
    // Tries top left corners row by row, so the gap nearest the top wins, then the one furthest
    // left. The bounds keep the rectangle on the page: 3 blocks across can start at column 23 at
    // the latest.
    for (uint32_t i = 0; i + down <= kBlocksPerSide; ++i) {
        for (uint32_t j = 0; j + across <= kBlocksPerSide; ++j) {
            bool free = true;
            for (uint32_t r = i; r < i + down && free; ++r)
                for (uint32_t c = j; c < j + across && free; ++c)
                    free = occupancy[r * kBlocksPerSide + c] == 0;
            if (!free)
                continue;
            const SBakeRegion region{1,
                                     uint16_t(j),
                                     uint16_t(i),
                                     uint16_t(across),
                                     uint16_t(down),
                                     uint16_t(width),
                                     uint16_t(height)};
            freeBlocks -= across * down;
            Fill(region, 255);
            // An unused record is taken before the list grows, so slots of live regions do not
            // move. As a live region covers at least one block, there are at most 676 records,
            // which fits the 16-bit slot.
            const auto unused =
                std::find_if(regions.begin(), regions.end(), [](const SBakeRegion& r) { return r.used == 0; });
            if (unused != regions.end()) {
                *unused = region;
                return int32_t(unused - regions.begin());
            }
            regions.push_back(region);
            return int32_t(regions.size() - 1);
        }
    }
    return -1;
}

// Rejects negative, out of range and unused slots, which makes a second release of the same slot
// do nothing instead of counting its blocks as free twice.
const SBakeRegion* CBakeAtlasPage::FindRegion(int16_t slot) const
{
    if (slot < 0 || size_t(slot) >= regions.size() || regions[size_t(slot)].used == 0)
        return nullptr;
    return &regions[size_t(slot)];
}

void CBakeAtlasPage::Release(int16_t slot)
{
    const SBakeRegion* region = FindRegion(slot);
    if (region == nullptr)
        return;
    Fill(*region, 0);
    freeBlocks += uint32_t(region->widthBlocks) * region->heightBlocks;
    regions[size_t(slot)].used = 0;
}

SBakeRect CBakeAtlasPage::GetRect(int16_t slot, bool halfTexel, bool padded) const
{
    SBakeRect rect;
    const SBakeRegion* region = FindRegion(slot);
    if (region == nullptr)
        return rect;
    // Padding widens the rectangle on all four sides, while the half texel shifts its origin and
    // leaves its size alone. A region 100 texels wide at column 2 starts at 76 / 1024 and spans
    // 100 / 1024; padded it starts at 73 / 1024 and spans 106 / 1024. The size comes from the
    // texels asked for, not from the whole blocks.
    const float p = padded ? float(kPadding) : 0.0f;
    const float h = halfTexel ? 1.0f / float(2 * kSize) : 0.0f;
    const float size = float(kSize);
    rect.u0 = (float(region->column) * float(kBlockTexels) - p) / size + h;
    rect.v0 = (float(region->row) * float(kBlockTexels) - p) / size + h;
    rect.du = (float(region->width) + 2.0f * p) / size;
    rect.dv = (float(region->height) + 2.0f * p) / size;
    return rect;
}

CBakeAtlas::CBakeAtlas(uint32_t pageCount)
{
    Resize(pageCount);
}

CBakeAtlas::~CBakeAtlas()
{
    for (CBakeAtlasPage* page : pages)
        delete page;
}

// The old pages go first, so their targets are not held alongside the new ones. Region ids from
// before the call no longer refer to what they were allocated for.
void CBakeAtlas::Resize(uint32_t pageCount)
{
    for (CBakeAtlasPage* page : pages)
        delete page;
    pages.clear();
    for (uint32_t i = 0; i < pageCount; ++i) {
        auto* page = new CBakeAtlasPage();
        if (page->GetFreeBlocks() == 0)
            delete page;
        else
            pages.push_back(page);
    }
}

void CBakeAtlas::ResetAll()
{
    for (CBakeAtlasPage* page : pages)
        page->Reset();
}

int32_t CBakeAtlas::Allocate(uint32_t width, uint32_t height)
{
    width = std::min(width, kLargestRegion);
    height = std::min(height, kLargestRegion);
    const uint32_t block = CBakeAtlasPage::kBlockTexels;
    // Rounds up to whole blocks: 100 texels need (100 + 37) / 38 = 3. A size of 0 gives 0 blocks,
    // which Reserve refuses.
    const uint32_t across = (width + block - 1) / block;
    const uint32_t down = (height + block - 1) / block;
    // The page limit keeps the id's top bit clear, so that a valid id is not negative; slot 5 of
    // page 2 becomes 0x20005.
    for (size_t i = 0; i < pages.size() && i <= 0x7FFF; ++i) {
        // Quick rejection by count. Enough free blocks may still be too scattered for the
        // rectangle, in which case Reserve fails and the next page is tried.
        if (pages[i]->GetFreeBlocks() < across * down)
            continue;
        const int32_t slot = pages[i]->Reserve(across, down, width, height);
        if (slot >= 0)
            return int32_t(i << 16) | slot;
    }
    return -1;
}

CBakeAtlasPage* CBakeAtlas::PageOf(int32_t region) const
{
    if (region < 0)
        return nullptr;
    const uint32_t index = uint32_t(region) >> 16;
    return index < pages.size() ? pages[index] : nullptr;
}

void CBakeAtlas::Free(int32_t region)
{
    if (CBakeAtlasPage* page = PageOf(region))
        page->Release(int16_t(region & 0xFFFF));
}

SBakeRect CBakeAtlas::GetRect(int32_t region, bool halfTexel, bool padded) const
{
    const CBakeAtlasPage* page = PageOf(region);
    return page != nullptr ? page->GetRect(int16_t(region & 0xFFFF), halfTexel, padded) : SBakeRect();
}

CDspView* CBakeAtlas::GetColourView(int32_t region) const
{
    const CBakeAtlasPage* page = PageOf(region);
    return page != nullptr ? page->GetColourView() : nullptr;
}

CDspView* CBakeAtlas::GetNormalView(int32_t region) const
{
    const CBakeAtlasPage* page = PageOf(region);
    return page != nullptr ? page->GetNormalView() : nullptr;
}

CDspRendertargetTexture* CBakeAtlas::GetColourTexture(int32_t region) const
{
    const CBakeAtlasPage* page = PageOf(region);
    return page != nullptr ? page->GetColourTexture() : nullptr;
}

CDspRendertargetTexture* CBakeAtlas::GetNormalTexture(int32_t region) const
{
    const CBakeAtlasPage* page = PageOf(region);
    return page != nullptr ? page->GetNormalTexture() : nullptr;
}

}  // namespace PatchGround
