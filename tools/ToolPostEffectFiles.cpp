/*
 * Serialises post-effect data field by field into memory streams and hands back the bytes. A
 * PfxRecord overload turns one effect's struct into its record, PfxEntry in the header pairs that
 * with a kind id and keys, and WritePfxSequence lays the entries out behind the sequence's header.
 * The version stored in a struct decides which later fields are written and how wide its flags
 * are, so the same struct can give an old or a new layout. The two functions at the end build
 * complete demo sequences this way.
 */
#include "tools/ToolPostEffectFiles.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"

namespace tool {

namespace {

// Copies what was written so far, up to the stream's position, so the result outlives the local
// stream it came from.
std::vector<uint8_t> Bytes(const CBaseMemoryStreamOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

// A byte flag from the version on, a u32 flag before.
void Flag(CBaseStreamOut& out, bool value, uint32_t version, uint32_t byteFrom)
{
    // The width changes but not the meaning: with byteFrom 3, a version 3 record gets one byte and
    // a version 2 record four, which shifts the fields behind it.
    if (version >= byteFrom)
        out.WriteUInt8(value ? 1 : 0);
    else
        out.WriteUInt32(value ? 1 : 0);
}

}  // namespace

std::vector<uint8_t> PfxRecord(const SPfxGlow& g)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(g.version).WriteUInt32(g.passes).WriteUInt32(g.preset).WriteArray(g.colour, 4);
    out.WriteUInt32(g.width).WriteUInt32(g.height);
    // The flag is stored whatever its value; only the thresholds behind it depend on the version
    // being 2 or more.
    Flag(out, g.spare, g.version, 3);
    if (g.version >= 2)
        out.WriteArray(g.thresholds, 3);
    return Bytes(out);
}

std::vector<uint8_t> PfxRecord(const SPfxBlur& b)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(b.version).WriteUInt32(b.extraPasses).WriteArray(b.tapScale, 2);
    out.WriteUInt32(b.width).WriteUInt32(b.height);
    Flag(out, b.mask, b.version, 4);
    // The name follows only a set flag, so a maskName given with mask false never reaches the
    // file.
    if (b.mask)
        out.WriteString(b.maskName);
    if (b.version >= 2)
        out.WriteArray(b.offset, 2);
    // The version tests add up: version 3 writes the offset as well as these two fields, version 1
    // neither.
    if (b.version >= 3) {
        out.WriteUInt8(b.directional ? 1 : 0);
        out.WriteFloat(b.angle);
    }
    return Bytes(out);
}

std::vector<uint8_t> PfxRecord(const SPfxColorMatrix& m)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(m.version).WriteArray(m.desaturation, 4).WriteArray(m.contrast, 4).WriteArray(m.brightness, 4);
    Flag(out, m.layers, m.version, 2);
    // No layer count is stored: the flag stands for the whole fixed array, so either three layers
    // follow or none.
    if (m.layers) {
        for (const SPfxLayer& layer : m.layer) {
            out.WriteString(layer.name);
            // A layer has no version of its own; the matrix's version sets the width of its flag
            // too.
            Flag(out, layer.tile, m.version, 2);
            out.WriteArray(layer.params, 4);
        }
    }
    return Bytes(out);
}

// Only the overlay's own version changes the layout, through the width of one flag. The
// emitterVersion is stored as given and selects no fields here.
std::vector<uint8_t> PfxRecord(const SPfxOverlay& o)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(o.version).WriteFloat(o.refractionScale);
    Flag(out, o.refraction, o.version, 2);
    out.WriteFloat(o.columns).WriteFloat(o.rows).WriteString(o.first).WriteString(o.second);
    out.WriteUInt32(o.emitterVersion).WriteArray(o.centre, 2).WriteFloat(o.positionSpread);
    out.WriteUInt32(o.count).WriteUInt32(o.countSpread);
    out.WriteFloat(o.life).WriteFloat(o.lifeSpread).WriteFloat(o.fadeTime).WriteFloat(o.fadeSpread);
    out.WriteArray(o.size, 2).WriteFloat(o.sizeSpread).WriteFloat(o.angle).WriteFloat(o.angleSpread);
    out.WriteArray(o.growthTime, 2).WriteArray(o.growthSpread, 2);
    out.WriteFloat(o.travelTime).WriteFloat(o.travelTimeSpread).WriteFloat(o.heading).WriteFloat(o.headingSpread);
    return Bytes(out);
}

std::vector<uint8_t> PfxRecord(const SPfxSlideShow& s)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(s.version).WriteUInt32(uint32_t(s.slides.size()));
    for (const SPfxSlide& slide : s.slides) {
        out.WriteString(slide.texture).WriteUInt32(slide.preset).WriteFloat(slide.start).WriteFloat(slide.duration);
        // The two keys are written without a count, unlike the slides, because the array has a
        // fixed size.
        for (const SPfxSlideKey& key : slide.keys) {
            out.WriteFloat(key.angle).WriteArray(key.position, 2).WriteFloat(key.scale);
            out.WriteArray(key.colour, 4).WriteFloat(key.fade);
        }
    }
    return Bytes(out);
}

std::vector<uint8_t> PfxRecord(const SPfxGammaRamp& r)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(r.version).WriteArray(r.strength, 4).WriteString(r.gradient);
    return Bytes(out);
}

std::vector<uint8_t> PfxRecord(const SPfxEvents& e)
{
    CBaseMemoryStreamOut out;
    out.WriteUInt32(e.version).WriteUInt32(uint32_t(e.events.size()));
    for (const SPfxEvent& event : e.events) {
        out.WriteFloat(event.time).WriteUInt32(event.type).WriteArray(event.values, 4).WriteArray(event.extra, 2);
        out.WriteString(event.first).WriteString(event.second);
    }
    return Bytes(out);
}

// Appends to the caller's stream, so a sequence may be embedded behind other data. The order is
// version, duration where the version has it, entry count, then for each entry its kind, record,
// key count and keys.
void WritePfxSequence(CBaseStreamOut& out, const SPfxSequence& s)
{
    out.WriteUInt32(s.version);
    if (s.version >= 2)
        out.WriteFloat(s.duration);
    out.WriteUInt32(uint32_t(s.entries.size()));
    for (const SPfxEntry& entry : s.entries) {
        out.WriteUInt32(entry.kind);
        // The record goes out without a length, so its end can only be known from its kind and
        // contents. An empty record adds nothing, and the test avoids passing on the data pointer
        // of an empty vector, which may be null.
        if (!entry.record.empty())
            out.Write(entry.record.data(), uint32_t(entry.record.size()));
        out.WriteUInt32(uint32_t(entry.keys.size()));
        for (const SPfxKey& key : entry.keys) {
            out.WriteFloat(key.start).WriteFloat(key.length);
            out.WriteUInt32(key.fadeIn.curve).WriteFloat(key.fadeIn.exponent).WriteFloat(key.fadeIn.duration);
            out.WriteUInt32(key.fadeOut.curve).WriteFloat(key.fadeOut.exponent).WriteFloat(key.fadeOut.duration);
        }
    }
}

std::vector<uint8_t> PfxSequenceBytes(const SPfxSequence& sequence)
{
    CBaseMemoryStreamOut out;
    WritePfxSequence(out, sequence);
    return Bytes(out);
}

std::vector<uint8_t> PfxFadeInFile()
{
    // Brightness from -1 to 0 as the key fades out: black at the start.
    SPfxColorMatrix dark;
    // Only the first three components are lowered; the fourth keeps its 0.
    for (int c = 0; c < 3; ++c)
        dark.brightness[c] = -1.0f;
    SPfxKey key;
    key.start = 0.0f;
    key.length = 2.0f;
    // The fade-out lasts 2 in a key of length 2, so it spans the whole key and no part is held at
    // full strength.
    key.fadeOut = {3, 1.0f, 2.0f};
    SPfxSequence sequence;
    sequence.duration = 2.0f;
    sequence.entries.push_back(PfxEntry(kPfxColorMatrix, dark, {key}));
    return PfxSequenceBytes(sequence);
}

std::vector<uint8_t> PfxCombatHudFile()
{
    SPfxGlow glow;
    glow.passes = 2;
    glow.colour[3] = 0.6f;
    SPfxColorMatrix tint;
    tint.desaturation[0] = tint.desaturation[1] = tint.desaturation[2] = 0.2f;
    tint.contrast[0] = tint.contrast[1] = tint.contrast[2] = 0.1f;
    SPfxSlideShow vignette;
    SPfxSlide slide;
    slide.texture = "vignette.dds";
    slide.preset = 4;
    slide.duration = 4.0f;
    // Both keys get the same scale in place of the default 0.5, so the slide does not change size
    // between them.
    slide.keys[0].scale = slide.keys[1].scale = 1.0f;
    vignette.slides.push_back(slide);
    // One key serves the three entries. Its length, the slide's duration and the sequence's
    // duration are all 4, so they must be changed together to keep the effects covering the whole
    // sequence.
    SPfxKey always;
    always.length = 4.0f;
    always.fadeIn = {1, 2.0f, 0.5f};
    SPfxSequence sequence;
    sequence.duration = 4.0f;
    sequence.entries.push_back(PfxEntry(kPfxGlow, glow, {always}));
    sequence.entries.push_back(PfxEntry(kPfxColorMatrix, tint, {always}));
    sequence.entries.push_back(PfxEntry(kPfxSlideShow, vignette, {always}));
    return PfxSequenceBytes(sequence);
}

}  // namespace tool
