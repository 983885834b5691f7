/*
 * Builds terrain patches and serialises whole terrain sections. TerrainPatchGrid samples a height
 * function into linked patches, DamageTerrainPatch can then spoil one of them, and the caller
 * places the patches in an STerrainSection beside the other tables. WriteTerrainSection writes
 * that section in a fixed order without checking it, which lets damaged data through unchanged.
 * TerrainSectionBytes does the same into memory, in either byte order.
 */
#include "tools/terrain/ToolTerrainSection.h"

#include "base/BaseMemoryStream.h"
#include "tools/d3dx/ToolImageFiles.h"

#include <algorithm>
#include <cmath>

namespace Tools {

namespace {

// Cannot clash with a slot made by TerrainPatchGrid: a patch there has at most four neighbours, so
// its slots are 0 to 3.
constexpr uint8_t kNoLink = 0xFF;

void WriteRect(CBaseStreamOut& out, const float (&rect)[4])
{
    for (float value : rect)
        out.WriteFloat(value);
}

// Takes each count from its vector, not from width and height, so a patch whose tables disagree
// with its size is written exactly as it stands.
void WritePatch(CBaseStreamOut& out, const STerrainPatch& patch)
{
    out.WriteUInt8(patch.flags).WriteUInt8(patch.width).WriteUInt8(patch.height);
    for (float value : patch.origin)
        out.WriteFloat(value);
    out.WriteUInt32(patch.layerMaskEntry);
    out.WriteUInt8(uint8_t(patch.lightMapEntries.size()));
    for (uint32_t entry : patch.lightMapEntries)
        out.WriteUInt32(entry);
    out.WriteUInt16(patch.heightBase).WriteUInt16(patch.value2).WriteUInt16(patch.value3);
    for (float value : patch.boundsMin)
        out.WriteFloat(value);
    for (float value : patch.boundsMax)
        out.WriteFloat(value);
    out.WriteUInt8(patch.bakeLevel).WriteUInt32(patch.id);
    out.WriteUInt32(uint32_t(patch.neighbourIds.size()));
    for (uint32_t id : patch.neighbourIds)
        out.WriteUInt32(id);
    out.WriteUInt32(uint32_t(patch.borderLinks.size()));
    for (const auto& link : patch.borderLinks)
        for (uint8_t byte : link)
            out.WriteUInt8(byte);
    out.WriteUInt32(uint32_t(patch.cellSlots.size()));
    if (!patch.cellSlots.empty())
        out.Write(patch.cellSlots.data(), uint32_t(patch.cellSlots.size()));
    for (int16_t index : patch.patterns)
        out.WriteScalar(index);
    // Split by hand into low and high byte and written as raw bytes: -2 becomes FE FF. No count
    // precedes them, so a reader has to work it out from width and height.
    std::vector<uint8_t> raw;
    raw.reserve(patch.heights.size() * 2);
    for (int16_t value : patch.heights) {
        raw.push_back(uint8_t(uint16_t(value) & 0xFF));
        raw.push_back(uint8_t(uint16_t(value) >> 8));
    }
    if (!raw.empty())
        out.Write(raw.data(), uint32_t(raw.size()));
}

// The vertex of border number n of a w x h patch.
void BorderVertex(uint32_t n, uint32_t w, uint32_t h, uint32_t& x, uint32_t& y)
{
    // Numbers run along row 0, then in left and right pairs down the inner rows, then along row h,
    // 2w + 2h in all. On a 4 x 4 patch 0 to 4 are row 0; 8 gives k = 3, so y = 2 and x = 4; 11 to
    // 15 are row 4. h must be at least 1, or h - 1 wraps.
    const uint32_t columns = w + 1;
    if (n < columns) {
        x = n;
        y = 0;
    } else if (n < columns + 2 * (h - 1)) {
        const uint32_t k = n - columns;
        y = k / 2 + 1;
        x = (k % 2 == 0) ? 0 : w;
    } else {
        x = n - (columns + 2 * (h - 1));
        y = h;
    }
}

}  // namespace

// Changes the patch in place and expects a well-formed one, so it belongs after TerrainPatchGrid
// and before writing.
void DamageTerrainPatch(STerrainPatch& patch, ETerrainPatchDamage damage)
{
    switch (damage) {
    case ETerrainPatchDamage::None:
        break;
    case ETerrainPatchDamage::ZeroWidth:
        // The cell slots, heights and border links keep their sizes and no longer match the width.
        patch.width = 0;
        break;
    case ETerrainPatchDamage::ZeroHeight:
        patch.height = 0;
        break;
    case ETerrainPatchDamage::TooManyVertices:
        // Slots and heights are refilled to fit the new size, 41 * 40 = 1640 and 42 * 41 = 1722,
        // so those two tables agree with it. The border links keep their old count.
        patch.width = 41;
        patch.height = 40;
        patch.cellSlots.assign(41 * 40, 0);
        patch.heights.assign(42 * 41, 0);
        break;
    case ETerrainPatchDamage::CellSlotCountShort:
        if (!patch.cellSlots.empty())
            patch.cellSlots.pop_back();
        break;
    case ETerrainPatchDamage::CellSlotAbove3:
        if (!patch.cellSlots.empty())
            patch.cellSlots.back() = 4;
        break;
    case ETerrainPatchDamage::ShortBorderTable:
        if (!patch.borderLinks.empty())
            patch.borderLinks.pop_back();
        break;
    case ETerrainPatchDamage::LinkSlotPastIds:
        for (auto& link : patch.borderLinks) {
            // Slots sit at 0 and 2, coordinates at 1 and 3. With two neighbour ids the valid slots
            // are 0 and 1, so 2 is the first one out of range. Sides without a link stay that way.
            if (link[0] != kNoLink)
                link[0] = uint8_t(patch.neighbourIds.size());
            if (link[2] != kNoLink)
                link[2] = uint8_t(patch.neighbourIds.size());
        }
        break;
    case ETerrainPatchDamage::UnknownNeighbour:
        // Id 5 becomes 0xDEAD0005. The number of ids is unchanged, so the border links still point
        // at valid slots.
        for (uint32_t& id : patch.neighbourIds)
            id = 0xDEAD0000u + id;
        break;
    }
}

std::vector<STerrainPatch> TerrainPatchGrid(const STerrainGrid& grid)
{
    std::vector<STerrainPatch> patches;
    const uint32_t w = grid.cellsX;
    const uint32_t h = grid.cellsZ;
    const float c = grid.cellSize;
    // World height of one raw step: 819.175 / 32767 = 0.025 by default. heightScale must not be 0,
    // as heights are divided by this.
    const float unit = grid.heightScale / 32767.0f;
    for (uint32_t row = 0; row < grid.rows; ++row) {
        for (uint32_t column = 0; column < grid.columns; ++column) {
            STerrainPatch patch;
            patch.flags = grid.flags;
            patch.width = uint8_t(w);
            patch.height = uint8_t(h);
            // With 3 columns and firstId 1, column 2 of row 1 gets 1 + 1 * 3 + 2 = 6. The
            // neighbour ids below use the same formula and must change with it.
            patch.id = grid.firstId + row * grid.columns + column;
            patch.heightBase = grid.baseOf(column, row);
            patch.origin[0] = grid.originX + float(column * w) * c;
            patch.origin[1] = float(patch.heightBase) * unit;
            patch.origin[2] = grid.originZ + float(row * h) * c;
            std::copy(std::begin(grid.patterns), std::end(grid.patterns), std::begin(patch.patterns));

            // Start beyond any expected height, so that the first vertex sets both.
            float lowest = 3.4e38f;
            float highest = -3.4e38f;
            for (uint32_t y = 0; y <= h; ++y) {
                for (uint32_t x = 0; x <= w; ++x) {
                    const float worldX = patch.origin[0] + float(x) * c;
                    // Vertex rows run against z: with 4 cells of 5.0, y = 0 lies 20 past the
                    // origin and y = 4 on it.
                    const float worldZ = patch.origin[2] + float(h - y) * c;
                    // Stored heights are relative to the base: a height of 10 at 0.025 a step is
                    // 400 raw, and a base of 100 leaves 300. The clamp below keeps a large
                    // difference from wrapping in 16 bits.
                    const long raw = std::lround(grid.heightAt(worldX, worldZ) / unit) - long(patch.heightBase);
                    const int16_t value = int16_t(std::clamp(raw, -32768L, 32767L));
                    patch.heights.push_back(value);
                    // Bounds come from the rounded and clamped value, not from heightAt, so they
                    // enclose the heights as stored.
                    const float drawn = float(int32_t(value) + int32_t(patch.heightBase)) * unit;
                    lowest = std::min(lowest, drawn);
                    highest = std::max(highest, drawn);
                }
            }
            patch.boundsMin[0] = patch.origin[0];
            patch.boundsMin[1] = lowest;
            patch.boundsMin[2] = patch.origin[2];
            patch.boundsMax[0] = patch.origin[0] + float(w) * c;
            patch.boundsMax[1] = highest;
            patch.boundsMax[2] = patch.origin[2] + float(h) * c;

            for (uint32_t cy = 0; cy < h; ++cy)
                for (uint32_t cx = 0; cx < w; ++cx)
                    patch.cellSlots.push_back(grid.slotOf(column, row, cx, cy));

            // Neighbours: left and right in x, past row 0 the next row (far
            // in z), past row h the previous one.
            auto slotOf = [&](bool exists, uint32_t neighbourColumn, uint32_t neighbourRow) -> uint8_t {
                // A missing neighbour adds no id, so slots are handed out without gaps in the
                // order of the calls below.
                if (!exists)
                    return kNoLink;
                patch.neighbourIds.push_back(grid.firstId + neighbourRow * grid.columns + neighbourColumn);
                return uint8_t(patch.neighbourIds.size() - 1);
            };
            // At column 0 the unsigned column - 1 wraps, but it is not used because exists is
            // false; row - 1 is covered the same way. In a grid of 2 columns and 1 row, patch 1
            // gets left = 0 and 0xFF for the rest.
            const uint8_t left = slotOf(column > 0, column - 1, row);
            const uint8_t right = slotOf(column + 1 < grid.columns, column + 1, row);
            const uint8_t far = slotOf(row + 1 < grid.rows, column, row + 1);
            const uint8_t near = slotOf(row > 0, column, row - 1);
            for (uint32_t n = 0; n < 2 * w + 2 * h; ++n) {
                uint32_t x = 0, y = 0;
                BorderVertex(n, w, h, x, y);
                // Slot A covers the left and right sides, slot B the far and near ones. A corner
                // can have both: (0, 0) links left and far, while (0, 2) on a 4 x 4 patch links
                // left only.
                const uint8_t slotA = x == 0 ? left : (x == w ? right : kNoLink);
                const uint8_t slotB = y == 0 ? far : (y == h ? near : kNoLink);
                // Each slot is paired with the coordinate that runs along its shared edge: y for
                // left and right, x for far and near.
                patch.borderLinks.push_back({slotA, uint8_t(y), slotB, uint8_t(x)});
            }
            patches.push_back(std::move(patch));
        }
    }
    return patches;
}

TerrainBytes TerrainMaskImage(uint32_t width, uint32_t height, uint8_t seed)
{
    tools::d3dx::DdsShape shape;
    shape.format = D3DFMT_A8R8G8B8;
    shape.width = width;
    shape.height = height;
    shape.levels = 1;
    // Four bytes per pixel, so 8 x 8 needs 256; widened first to keep the product out of 32 bits.
    shape.data = tools::d3dx::Pattern(size_t(width) * height * 4, seed);
    return tools::d3dx::DdsFile(shape);
}

void WriteTerrainSection(CBaseStreamOut& out, const STerrainSection& section)
{
    out.WriteUInt16(uint16_t(section.patterns.size()));
    for (const STerrainPattern& pattern : section.patterns) {
        out.WriteScalar(pattern.colourTexture).WriteScalar(pattern.normalTexture).WriteScalar(pattern.maskTexture);
        out.WriteFloat(pattern.angle).WriteFloat(pattern.scaleU).WriteFloat(pattern.scaleV);
        out.WriteString(pattern.material);
    }

    out.WriteUInt16(uint16_t(section.textures.size()));
    for (const STerrainTextureEntry& entry : section.textures) {
        // An absent entry is still counted and takes one zero byte, so the entries after it keep
        // their indices.
        out.WriteUInt8(entry.present ? 1 : 0);
        if (entry.present)
            out.WriteString(entry.name);
    }

    out.WriteUInt16(uint16_t(section.maskImages.size()));
    for (const TerrainBytes& image : section.maskImages) {
        out.WriteUInt32(uint32_t(image.size()));
        if (!image.empty())
            out.Write(image.data(), uint32_t(image.size()));
    }
    out.WriteUInt16(uint16_t(section.maskEntries.size()));
    for (const STerrainMaskEntry& entry : section.maskEntries) {
        out.WriteUInt16(entry.texture);
        WriteRect(out, entry.rect);
        out.WriteUInt16(entry.value1).WriteUInt16(entry.value2);
    }

    const STerrainLightMaps& lightMaps = section.lightMaps;
    out.WriteUInt8(lightMaps.version);
    if (lightMaps.version >= 4)
        out.WriteUInt8(uint8_t(lightMaps.sets.size()));
    // Below version 4 there is no set count in the stream, so at most one set may follow; the min
    // also covers an empty list.
    const size_t setCount = lightMaps.version >= 4 ? lightMaps.sets.size() : std::min<size_t>(1, lightMaps.sets.size());
    for (size_t set = 0; set < setCount; ++set) {
        out.WriteUInt32(uint32_t(lightMaps.sets[set].size()));
        for (const STerrainLightMapEntry& entry : lightMaps.sets[set]) {
            out.WriteUInt8(entry.present ? 1 : 0);
            if (!entry.present)
                continue;
            out.WriteUInt32(entry.idA);
            // The version decides the size of a present entry: 21 bytes for version 1, 37 for
            // version 2 with rectB, 41 from version 3 on with idB.
            if (lightMaps.version >= 3)
                out.WriteUInt32(entry.idB);
            WriteRect(out, entry.rectA);
            if (lightMaps.version >= 2)
                WriteRect(out, entry.rectB);
        }
    }
    // Older versions have no set count to say that nothing follows, so an entry count of 0 is
    // written; without it the patch count would be read in its place. From version 4 on, the set
    // count of 0 is enough.
    if (lightMaps.version < 4 && lightMaps.sets.empty())
        out.WriteUInt32(0);

    out.WriteUInt32(uint32_t(section.patches.size()));
    for (const STerrainPatch& patch : section.patches)
        WritePatch(out, patch);

    // Decals close the section, after the patches, although the header comment names them first.
    const STerrainDecals& decals = section.decals;
    out.WriteUInt32(decals.headerValue1).WriteUInt16(decals.headerValue2);
    out.WriteUInt16(uint16_t(decals.textures.size()));
    for (const STerrainDecalTexture& texture : decals.textures)
        out.WriteUInt32(texture.id).WriteString(texture.colour).WriteString(texture.normal);
    out.WriteUInt16(uint16_t(decals.templates.size()));
    for (const STerrainDecalTemplate& t : decals.templates) {
        // Fields are written singly, so no struct padding reaches the stream: a template takes 32
        // bytes and a decal below 54.
        out.WriteUInt16(t.id).WriteUInt8(t.pass).WriteUInt32(t.textureId).WriteFloat(t.width).WriteFloat(t.depth);
        out.WriteFloat(t.u0).WriteFloat(t.v0).WriteFloat(t.u1).WriteFloat(t.v1).WriteUInt8(t.normalFlag);
    }
    out.WriteUInt16(uint16_t(decals.decals.size()));
    for (const STerrainDecal& d : decals.decals) {
        out.WriteUInt16(d.templateId).WriteUInt32(d.variantMask).WriteUInt32(d.id).WriteFloat(d.angle);
        out.WriteFloat(d.scaleX).WriteFloat(d.scaleZ).WriteFloat(d.positionX).WriteFloat(d.positionZ);
        out.WriteFloat(d.opacity).WriteFloat(d.bottomY).WriteFloat(d.topY).WriteFloat(d.rampCentre);
        out.WriteFloat(d.rampWidth).WriteUInt32(d.drawOrder);
    }
}

TerrainBytes TerrainSectionBytes(const STerrainSection& section, bool swap)
{
    CBaseMemoryStreamOut out;
    // Must come before the section is written, as the first field is already a 16-bit count.
    out.SetSwapBytes(swap);
    WriteTerrainSection(out, section);
    return TerrainBytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

}  // namespace Tools
