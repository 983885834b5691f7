/*
 * Turns a font description into the bytes of a font file, and builds such a description by
 * rendering DejaVu Sans with FreeType. Rendering packs glyph bitmaps through one packer shared by
 * all sizes, records where each landed, then adds kerning and turns the packed coverage into DDS
 * sheets. Serialising walks faces, glyphs and code tables in a fixed order, followed by the
 * texture names. The last step saves both results to a folder, pairing sheets and texture names by
 * index.
 */
#include "tools/ui/ToolFontWriter.h"

#include "base/BaseMemoryStream.h"
#include "tools/d3dx/ToolImageFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>

namespace {

// Writes one glyph record followed by its kerning pairs. The pair count is stored in 16 bits ahead
// of the fixed bytes, while the pairs themselves come after them.
void PutGlyph(CBaseMemoryStreamOut& out, const SToolFontGlyph& glyph)
{
    out.WriteScalar(glyph.left);
    out.WriteScalar(glyph.top);
    out.WriteScalar(glyph.right);
    out.WriteScalar(glyph.bottom);
    out.WriteScalar(glyph.a);
    out.WriteScalar(glyph.b);
    out.WriteScalar(glyph.c);
    out.WriteScalar(glyph.height);
    out.WriteScalar(glyph.yOffset);
    out.WriteScalar(uint16_t(0));
    out.WriteScalar(glyph.textureIndex);
    out.WriteScalar(glyph.channelMask);
    out.WriteScalar(uint16_t(glyph.kerning.size()));
    out.WriteScalar(uint16_t(0));
    // The value the reader never swaps: an asymmetric pattern.
    const uint8_t raw[4] = {0x12, 0x34, 0x56, 0x78};
    out.Write(raw, sizeof(raw));
    for (const auto& [next, adjustment] : glyph.kerning) {
        out.WriteScalar(next);
        out.WriteScalar(adjustment);
    }
}

}  // namespace

std::vector<uint8_t> ToolWriteFont(const SToolFont& font, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    out.WriteScalar(font.header[0]);
    out.WriteScalar(font.header[1]);
    // A stored count replaces only the number in the file. The loops below still write every face
    // and name that is present, so count and content can disagree on purpose.
    out.WriteScalar(font.storedFaceCount.value_or(uint32_t(font.faces.size())));
    out.WriteScalar(font.storedTextureCount.value_or(uint32_t(font.textureNames.size())));
    for (const SToolFontFace& face : font.faces) {
        out.WriteScalar(uint16_t(0));
        out.WriteScalar(face.size);
        out.WriteScalar(face.lineHeight);
        out.WriteScalar(face.thirdMetric);
        out.WriteScalar(face.tabWidth);
        out.WriteScalar(face.storedSpaceWidth);
        out.WriteScalar(face.firstCode);
        out.WriteScalar(face.lastCode);
        out.WriteScalar(face.storedGlyphCount.value_or(uint16_t(face.glyphs.size())));
        for (const SToolFontGlyph& glyph : face.glyphs)
            PutGlyph(out, glyph);
        // A given table is written as it stands, and its length is not checked against the code
        // range.
        if (!face.codeTable.empty()) {
            for (uint16_t entry : face.codeTable)
                out.WriteScalar(entry);
        } else {
            // The counter is wider than the codes so that a lastCode of 0xFFFF still ends the
            // loop. Codes 65 to 67 with two glyphs give the entries 0, 1, 0xFFFF; a firstCode
            // above lastCode gives none.
            for (int32_t code = face.firstCode; code <= int32_t(face.lastCode); ++code) {
                const uint32_t index = uint32_t(code - face.firstCode);
                out.WriteScalar(uint16_t(index < face.glyphs.size() ? index : 0xFFFFu));
            }
        }
    }
    for (const std::string& name : font.textureNames) {
        // Names carry a length in front and no terminating zero.
        out.WriteScalar(uint32_t(name.size()));
        out.Write(name.data(), uint32_t(name.size()));
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

std::string ToolDejaVuSansPath()
{
    // The first path that exists wins.
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}

namespace {

// Shelf packing over the channels of a series of sheets.
struct SPacker {
    uint32_t edge;
    // Once anything has been placed, coverage holds exactly slot + 1 planes, so coverage[slot] is
    // the plane being filled. Earlier planes are not revisited.
    uint32_t slot = 0;  // sheet * 4 + channel
    uint32_t x = 0, y = 0, rowHeight = 0;
    std::vector<std::vector<uint8_t>> coverage;  // per slot, edge * edge

    // The place of a box of w x h, with a texel of space around it.
    bool Place(uint32_t w, uint32_t h, uint32_t& outX, uint32_t& outY)
    {
        // The box and its border must fit an empty plane: an edge of 256 takes boxes up to 254
        // wide or high. Refusing here leaves the packer unchanged.
        if (w + 2 > edge || h + 2 > edge)
            return false;
        // The first plane is made on demand, so a font with no placed glyph yields no sheets.
        if (coverage.empty())
            coverage.emplace_back(size_t(edge) * edge, 0);
        // Starts a new row when the box would cross the right edge. With edge 256, x 240 and w 20,
        // 240 + 22 is 262, so the box goes to x 0 below the tallest box of the old row.
        if (x + w + 2 > edge) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        // This test must follow the row change, which may have moved y down.
        if (y + h + 2 > edge) {
            ++slot;
            coverage.emplace_back(size_t(edge) * edge, 0);
            x = y = rowHeight = 0;
        }
        // The returned corner lies inside the border. Neighbours in a row each bring their own
        // border, so two empty texels separate them.
        outX = x + 1;
        outY = y + 1;
        x += w + 2;
        rowHeight = std::max(rowHeight, h + 2);
        return true;
    }
};

}  // namespace

SToolRenderedFont ToolRenderDejaVuFont(const std::string& name, const std::vector<int16_t>& sizes,
                                       uint16_t firstCode, uint16_t lastCode, uint32_t sheetEdge)
{
    SToolRenderedFont result;
    const std::string path = ToolDejaVuSansPath();
    FT_Library library = nullptr;
    // An empty path ends the test before FreeType is started, so there is nothing to release on
    // this return.
    if (path.empty() || FT_Init_FreeType(&library) != 0)
        return result;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &ftFace) != 0) {
        FT_Done_FreeType(library);
        return result;
    }

    // The packer outlives the loop over sizes, so a later size continues in the plane where the
    // previous one stopped.
    SPacker packer{sheetEdge, 0, 0, 0, 0, {}};
    for (int16_t size : sizes) {
        FT_Set_Pixel_Sizes(ftFace, 0, FT_UInt(size));
        SToolFontFace face;
        face.size = size;
        // FreeType gives these metrics in 1/64 pixel, and the shift keeps whole pixels: 1045
        // becomes 16.
        face.lineHeight = int16_t(ftFace->size->metrics.height >> 6);
        face.thirdMetric = int16_t(ftFace->size->metrics.ascender >> 6);
        face.firstCode = firstCode;
        face.lastCode = lastCode;
        // Every code starts without a glyph, and the entry is replaced only once a glyph is
        // stored. firstCode must not exceed lastCode, since the difference sets the table size.
        face.codeTable.assign(size_t(lastCode - firstCode) + 1, 0xFFFF);
        // Runs parallel to face.glyphs: codes[i] is the code of glyph i, which the kerning pass
        // relies on.
        std::vector<uint16_t> codes;
        for (uint32_t code = firstCode; code <= lastCode; ++code) {
            const FT_UInt index = FT_Get_Char_Index(ftFace, code);
            // Index 0 means that the font has no glyph for the code.
            if (index == 0 || FT_Load_Glyph(ftFace, index, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot slot = ftFace->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            // The space must be caught before the empty-bitmap test, which would skip it without
            // setting the tab width. An advance of 4 pixels gives a tab of 16.
            if (code == ' ') {
                face.tabWidth = int16_t((slot->advance.x >> 6) * 4);
                continue;
            }
            if (bitmap.width == 0 || bitmap.rows == 0)
                continue;
            uint32_t x = 0, y = 0;
            // A glyph too large for a sheet is dropped, and its code keeps 0xFFFF.
            if (!packer.Place(bitmap.width, bitmap.rows, x, y))
                continue;
            // Look the plane up after Place, which may have moved to a new slot. The reference
            // holds only until the next Place, because growing coverage can move the planes.
            std::vector<uint8_t>& sheet = packer.coverage[packer.slot];
            for (uint32_t row = 0; row < bitmap.rows; ++row)
                for (uint32_t column = 0; column < bitmap.width; ++column)
                    sheet[size_t(y + row) * sheetEdge + x + column] =
                        bitmap.buffer[size_t(row) * uint32_t(std::abs(bitmap.pitch)) + column];
            SToolFontGlyph glyph;
            glyph.left = uint16_t(x);
            glyph.top = uint16_t(y);
            // Right and bottom are exclusive, one past the last texel.
            glyph.right = uint16_t(x + bitmap.width);
            glyph.bottom = uint16_t(y + bitmap.rows);
            glyph.a = int16_t(slot->bitmap_left);
            glyph.b = uint16_t(bitmap.width);
            // a, b and c add up to the whole-pixel advance: left 1, width 7 and advance 9 leave c
            // = 1.
            glyph.c = int16_t((slot->advance.x >> 6) - slot->bitmap_left - int32_t(bitmap.width));
            glyph.height = uint16_t(bitmap.rows);
            // The pen stands on the baseline: centred text has it a quarter of
            // the size below the line's middle, half the size under the top.
            glyph.yOffset = int16_t(-slot->bitmap_top);
            // Four slots share a texture: slot 6 is texture 1, channel 2, mask 0x000000FF.
            glyph.textureIndex = packer.slot / 4;
            glyph.channelMask = kToolFontChannelMasks[packer.slot % 4];
            // The index is taken before the push, so it is the position the glyph is about to get.
            face.codeTable[code - firstCode] = uint16_t(face.glyphs.size());
            face.glyphs.push_back(std::move(glyph));
            codes.push_back(uint16_t(code));
        }
        if (FT_HAS_KERNING(ftFace)) {
            for (size_t i = 0; i < codes.size(); ++i) {
                const FT_UInt left = FT_Get_Char_Index(ftFace, codes[i]);
                // The second code runs over the full range, so a pair may name a code without a
                // glyph, such as the space. Adjustments that shift down to zero pixels are left
                // out.
                for (uint32_t next = firstCode; next <= lastCode; ++next) {
                    FT_Vector kern{};
                    if (FT_Get_Kerning(ftFace, left, FT_Get_Char_Index(ftFace, next), FT_KERNING_DEFAULT, &kern) ==
                            0 &&
                        (kern.x >> 6) != 0)
                        face.glyphs[i].kerning.emplace_back(uint16_t(next), int16_t(kern.x >> 6));
                }
            }
        }
        // Covers a range without the space: size 15 gives a tab of 20.
        if (face.tabWidth == 0)
            face.tabWidth = int16_t(size * 4 / 3);
        result.font.faces.push_back(std::move(face));
    }
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);

    // Rounds up, so five planes need two sheets.
    const size_t sheets = (packer.coverage.size() + 3) / 4;
    for (size_t s = 0; s < sheets; ++s) {
        result.font.textureNames.push_back(name + "_" + std::to_string(s));
        tools::d3dx::DdsShape shape;
        shape.format = D3DFMT_A8R8G8B8;
        shape.width = shape.height = sheetEdge;
        shape.data.assign(size_t(sheetEdge) * sheetEdge * 4, 0);
        for (size_t channel = 0; channel < 4; ++channel) {
            const size_t slot = s * 4 + channel;
            // The last sheet may use fewer than four channels; the others keep their zeros.
            if (slot >= packer.coverage.size())
                break;
            // Texel bytes B, G, R, A; the masks fill R, G, B, A.
            static constexpr size_t kByte[4] = {2, 1, 0, 3};
            for (size_t i = 0; i < packer.coverage[slot].size(); ++i)
                shape.data[i * 4 + kByte[channel]] = packer.coverage[slot][i];
        }
        result.sheets.push_back(tools::d3dx::DdsFile(shape));
    }
    return result;
}

bool ToolWriteRenderedFont(const std::string& folder, const std::string& name, const SToolRenderedFont& font)
{
    // A file that cannot be opened leaves the stream failed, so the write does nothing and the
    // result is false.
    auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(file);
    };
    const std::filesystem::path base(folder);
    // An empty font still passes: a file with the header and two zero counts is written. The
    // folder must already exist.
    if (!write(base / (name + ".jff"), ToolWriteFont(font.font)))
        return false;
    // Needs a texture name for every sheet. A failure stops here and leaves the files already
    // written in place.
    for (size_t i = 0; i < font.sheets.size(); ++i)
        if (!write(base / (font.font.textureNames[i] + ".dds"), font.sheets[i]))
            return false;
    return true;
}
