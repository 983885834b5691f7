// Reads arbitrary bytes as a font file: the first byte's top bit marks the
// stream for byte swapping, the rest is the file. Every glyph of a face that
// was read is then looked up and its texture index checked.
// fuzz max_len: 1048576
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIFont.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

SToolFontFace Face(int16_t size, uint16_t first, uint16_t last)
{
    SToolFontFace face;
    face.size = size;
    face.lineHeight = int16_t(size + 4);
    face.tabWidth = int16_t(size * 2);
    face.firstCode = first;
    face.lastCode = last;
    for (uint16_t code = first; code <= last; ++code) {
        SToolFontGlyph glyph;
        glyph.b = uint16_t(code % 7 + 2);
        glyph.height = uint16_t(size);
        glyph.textureIndex = code % 2;
        glyph.channelMask = kToolFontChannelMasks[code % 4];
        if (code % 5 == 0)
            glyph.kerning = {{uint16_t(code + 1), -1}, {uint16_t(code + 2), 2}};
        face.glyphs.push_back(glyph);
    }
    return face;
}

SToolFont HandMade()
{
    SToolFont font;
    font.faces = {Face(10, 'A', 'Z'), Face(14, '0', 'z'), Face(16, 0x3040, 0x3050)};
    font.faces[1].codeTable.assign(size_t('z' - '0') + 1, 0xFFFF);
    for (size_t i = 0; i < font.faces[1].codeTable.size(); i += 2)
        font.faces[1].codeTable[i] = uint16_t(i / 2);
    font.textureNames = {"font_0", "font_1"};
    return font;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const SToolFont font = HandMade();
    seeds.Add("hand-made", 0, ToolWriteFont(font));
    seeds.Add("hand-made-swapped", 0x80, ToolWriteFont(font, true));
    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {12, 14, 16}, 32, 126, 64);
    if (!rendered.font.faces.empty())
        seeds.Add("dejavu-four-sheets", 0, ToolWriteFont(rendered.font));

    SToolFont badIndex = font;
    badIndex.faces[0].glyphs[3].textureIndex = 2;
    seeds.Add("texture-index-at-count", 0, ToolWriteFont(badIndex));
    SToolFont reversed = font;
    reversed.faces[2].firstCode = 0x3050;
    reversed.faces[2].lastCode = 0x3040;
    seeds.Add("last-code-below-first", 0, ToolWriteFont(reversed));
    SToolFont badEntry = font;
    badEntry.faces[0].codeTable.assign(26, 0);
    badEntry.faces[0].codeTable[25] = 26;
    seeds.Add("code-table-entry-at-count", 0, ToolWriteFont(badEntry));
    std::vector<uint8_t> cut = ToolWriteFont(font);
    cut.resize(cut.size() / 2);
    seeds.Add("cut", 0, cut);
    // Seeds from the demo data set: its fonts.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddInterfaceFiles, ".jff", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    CBaseMemoryStreamIn stream(data + 1, uint32_t(size - 1), false, (data[0] & 0x80) != 0);
    CUIFont font;
    const bool read = font.Read(stream);
    FuzzCheck(read || font.Faces().empty());
    for (const auto& face : font.Faces()) {
        FuzzCheck(face->firstCode <= face->lastCode);
        for (uint32_t code = face->firstCode; code <= face->lastCode; ++code)
            if (const SUIFontGlyph* glyph = face->FindGlyph(uint16_t(code)))
                FuzzCheck(glyph->textureIndex < font.TextureNames().size());
        FuzzCheck(font.FindFaceBySize(face->size)->size == face->size);
    }
    return 0;
}
