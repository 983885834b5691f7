// The bake atlas: a pool of pages, each a 1024 x 1024 colour target and a
// normal target cut into 26 x 26 blocks of 38 texels. A visible patch takes
// a rectangle of blocks for its baked texels and gives it back when it
// leaves the view; the page count bounds the video memory.
#pragma once

#include <cstdint>
#include <vector>

class CDspRendertargetTexture;
class CDspView;

namespace PatchGround {

struct SBakeRegion {
    uint8_t used = 0;
    uint16_t column = 0;  // first block
    uint16_t row = 0;
    uint16_t widthBlocks = 0;
    uint16_t heightBlocks = 0;
    uint16_t width = 0;  // texels
    uint16_t height = 0;
};

// u0, v0, du, dv in texture coordinates of the page.
struct SBakeRect {
    float u0 = 0.0f;
    float v0 = 0.0f;
    float du = 0.0f;
    float dv = 0.0f;
};

class CBakeAtlasPage {
public:
    static constexpr uint32_t kSize = 1024;
    static constexpr uint32_t kBlocksPerSide = 26;
    static constexpr uint32_t kBlockTexels = 38;
    static constexpr uint32_t kBlockCount = kBlocksPerSide * kBlocksPerSide;
    // Texels copied around a region so that filtering never reads a neighbour.
    static constexpr uint32_t kPadding = 3;

    // Without both targets and their views the page has no free block.
    CBakeAtlasPage();
    ~CBakeAtlasPage();
    CBakeAtlasPage(const CBakeAtlasPage&) = delete;
    CBakeAtlasPage& operator=(const CBakeAtlasPage&) = delete;

    // First fit of across x down blocks; the record slot, or -1.
    int32_t Reserve(uint32_t across, uint32_t down, uint32_t width, uint32_t height);
    void Release(int16_t slot);
    // Every block free and every record unused (a failed page stays full).
    void Reset();
    SBakeRect GetRect(int16_t slot, bool halfTexel, bool padded) const;

    uint32_t GetFreeBlocks() const { return freeBlocks; }
    uint8_t GetOccupancy(uint32_t column, uint32_t row) const { return occupancy[row * kBlocksPerSide + column]; }
    const std::vector<SBakeRegion>& GetRegions() const { return regions; }
    CDspView* GetColourView() const { return colourView; }
    CDspView* GetNormalView() const { return normalView; }
    CDspRendertargetTexture* GetColourTexture() const { return colourTexture; }
    CDspRendertargetTexture* GetNormalTexture() const { return normalTexture; }

private:
    const SBakeRegion* FindRegion(int16_t slot) const;
    void Fill(const SBakeRegion& region, uint8_t value);

    uint32_t freeBlocks = 0;
    uint8_t occupancy[kBlockCount] = {};
    CDspView* colourView = nullptr;
    CDspView* normalView = nullptr;
    CDspRendertargetTexture* colourTexture = nullptr;
    CDspRendertargetTexture* normalTexture = nullptr;
    std::vector<SBakeRegion> regions;
};

class CBakeAtlas {
public:
    // Sizes above this are clamped to it: 26 blocks.
    static constexpr uint32_t kLargestRegion = 988;

    explicit CBakeAtlas(uint32_t pageCount = 0);
    ~CBakeAtlas();
    CBakeAtlas(const CBakeAtlas&) = delete;
    CBakeAtlas& operator=(const CBakeAtlas&) = delete;

    // n new pages; those whose targets failed are not kept.
    void Resize(uint32_t pageCount);
    void ResetAll();
    // Region id page << 16 | slot, or -1.
    int32_t Allocate(uint32_t width, uint32_t height);
    void Free(int32_t region);
    SBakeRect GetRect(int32_t region, bool halfTexel, bool padded) const;

    CDspView* GetColourView(int32_t region) const;
    CDspView* GetNormalView(int32_t region) const;
    CDspRendertargetTexture* GetColourTexture(int32_t region) const;
    CDspRendertargetTexture* GetNormalTexture(int32_t region) const;

    uint32_t GetPageCount() const { return uint32_t(pages.size()); }
    const CBakeAtlasPage* GetPage(uint32_t index) const { return index < pages.size() ? pages[index] : nullptr; }

private:
    CBakeAtlasPage* PageOf(int32_t region) const;

    std::vector<CBakeAtlasPage*> pages;
};

}  // namespace PatchGround
