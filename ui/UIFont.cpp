/*
 * Parses a font stream into faces with glyphs, kerning pairs and code tables, then creates the
 * glyph textures it names. The stream is read strictly forward: header, faces, texture names. The
 * nested readers return false at the first bad value, and Read then empties the font. Because
 * code-table entries are checked while loading, FindGlyph can index the glyph list directly.
 */
#include "ui/UIFont.h"

#include "base/BaseStream.h"
#include "display/DspTexture.h"
#include "filesystem/FsFileInput.h"

#include <cstdlib>

namespace {

// The least bytes a face takes: its fields and one code-table entry.
constexpr uint32_t kFaceBytes = 20;
// A glyph record without kerning pairs.
constexpr uint32_t kGlyphBytes = 36;
// A texture name's length field.
constexpr uint32_t kNameBytes = 4;

// The texture manager's arguments for glyph sheets.
constexpr uint32_t kGlyphTextureFlags = 0x180;
constexpr uint32_t kGlyphTextureFormat = 26;

}  // namespace

CUIFont::CUIFont(const std::string& path)
{
    faces_.reserve(4);
    CFsFileInput file(path, false);
    if (file.IsOpen())
        Read(file);
}

CUIFont::CUIFont() = default;
CUIFont::~CUIFont() = default;

void CUIFont::Clear()
{
    faces_.clear();
    textures_.clear();
    textureNames_.clear();
}

bool CUIFont::Read(CBaseStreamIn& stream)
{
    Clear();
    uint32_t ignored = 0;
    uint32_t faceCount = 0;
    uint32_t textureCount = 0;
    bool ok = BaseReadChecked(stream, ignored) && BaseReadChecked(stream, ignored) &&
              BaseReadCheckedCount(stream, faceCount, kFaceBytes) &&
              BaseReadCheckedCount(stream, textureCount, kNameBytes);
    // Faces precede the texture names, so the glyphs' texture indices are checked against the
    // count alone. A face that failed is still appended, and the Clear below drops it.
    for (uint32_t i = 0; ok && i < faceCount; ++i) {
        auto face = std::make_unique<SUIFontFace>();
        ok = ReadFace(stream, *face, textureCount);
        faces_.push_back(std::move(face));
    }
    for (uint32_t i = 0; ok && i < textureCount; ++i) {
        std::string name;
        ok = BaseReadCheckedString(stream, name);
        textureNames_.push_back(std::move(name));
    }
    if (!ok) {
        Clear();
        // A field that fails its check is a broken file, as a short one is.
        stream.RefuseRead(0);
        return false;
    }
    // Textures are made only after the whole stream has passed, in name order, so a glyph's
    // textureIndex fits both lists.
    if (DspTextures() != nullptr) {
        for (const std::string& name : textureNames_)
            textures_.push_back(std::make_unique<CDspTexture>(name, kGlyphTextureFlags, 0, kDspTexture2D,
                                                              kGlyphTextureFormat));
    }
    return true;
}

// Nine two-byte fields come first, 18 bytes; one code-table entry more makes the 20 of kFaceBytes.
// The space width is an integer division: size 32 gives 320 / 30 = 10.
bool CUIFont::ReadFace(CBaseStreamIn& stream, SUIFontFace& face, uint32_t textureCount)
{
    uint16_t ignored = 0;
    uint16_t storedSpace = 0;
    uint16_t glyphCount = 0;
    if (!BaseReadChecked(stream, ignored) || !BaseReadChecked(stream, face.size) ||
        !BaseReadChecked(stream, face.lineHeight) || !BaseReadChecked(stream, face.thirdMetric) ||
        !BaseReadChecked(stream, face.tabWidth) || !BaseReadChecked(stream, storedSpace) ||
        !BaseReadChecked(stream, face.firstCode) || !BaseReadChecked(stream, face.lastCode) ||
        !BaseReadCheckedCount(stream, glyphCount, kGlyphBytes))
        return false;
    // The stored width is not trusted: a third of the size.
    face.spaceWidth = int16_t(face.size * 10 / 30);
    if (face.firstCode > face.lastCode)
        return false;
    face.glyphs.resize(glyphCount);
    for (SUIFontGlyph& glyph : face.glyphs)
        if (!ReadGlyph(stream, glyph, textureCount))
            return false;
    // Widened to 32 bits because codes 0 to 65535 make 65536 entries, which 16 bits cannot hold.
    // The range test above keeps the subtraction from wrapping.
    const uint32_t codes = uint32_t(face.lastCode) - face.firstCode + 1;
    if (!BaseReadCheckedSpace(stream, uint64_t(codes) * 2))
        return false;
    face.codeTable.resize(codes);
    for (uint16_t& entry : face.codeTable) {
        stream.ReadScalar(entry);
        if (entry != kNoGlyph && entry >= glyphCount)
            return false;
    }
    return true;
}

bool CUIFont::ReadGlyph(CBaseStreamIn& stream, SUIFontGlyph& glyph, uint32_t textureCount)
{
    // One check covers the whole fixed part, so the reads after it need none of their own: ten
    // two-byte values, two four-byte ones, two more two-byte ones and four raw bytes, 36 in all.
    if (!BaseReadCheckedSpace(stream, kGlyphBytes))
        return false;
    uint16_t ignored = 0;
    uint16_t pairCount = 0;
    stream.ReadScalar(glyph.left).ReadScalar(glyph.top).ReadScalar(glyph.right).ReadScalar(glyph.bottom);
    stream.ReadScalar(glyph.a).ReadScalar(glyph.b).ReadScalar(glyph.c).ReadScalar(glyph.height);
    stream.ReadScalar(glyph.yOffset).ReadScalar(ignored);
    stream.ReadScalar(glyph.textureIndex).ReadScalar(glyph.channelMask);
    stream.ReadScalar(pairCount).ReadScalar(ignored);
    // Stored as it lies, whatever the stream's byte order.
    uint8_t raw[4];
    // These bytes are consumed only to bring the stream to the kerning pairs.
    stream.Read(raw, sizeof(raw));
    if (glyph.textureIndex >= textureCount)
        return false;
    if (!BaseReadCheckedSpace(stream, uint64_t(pairCount) * 4))
        return false;
    glyph.kerning.resize(pairCount);
    for (SUIFontKerningPair& pair : glyph.kerning)
        stream.ReadScalar(pair.next).ReadScalar(pair.adjustment);
    return true;
}

// The returned face belongs to the font and is gone after the next Read or with the font itself.
const SUIFontFace* CUIFont::FindFaceBySize(int16_t size) const
{
    const SUIFontFace* best = nullptr;
    int32_t bestDistance = 0;
    for (const auto& face : faces_) {
        const int32_t distance = std::abs(int32_t(face->size) - size);
        // The strict comparison keeps the earlier of two equal distances: with faces 12, 16 and 20
        // in that order, size 14 yields 12.
        if (best == nullptr || distance < bestDistance) {
            best = face.get();
            bestDistance = distance;
        }
    }
    return best;
}
