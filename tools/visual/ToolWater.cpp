/*
 * Produces water data in two forms, keyword texts and binary sections. The texts are built line by
 * line through the Line overloads, where an unset option leaves no line at all. A binary section
 * nests: the scene writer puts down each instance's own fields, hands its node and water record to
 * the node writer, and adds the texture last. The versions of the scene, the scene node and the
 * water record are separate, and each decides on its own which fields appear.
 */
#include "tools/visual/ToolWater.h"

#include "base/BaseMemoryStream.h"

#include <sstream>

namespace Tools {

namespace {

void Line(std::ostringstream& s, const char* keyword, const std::vector<float>& values)
{
    s << keyword;
    for (float v : values) {
        s << ' ' << v;
    }
    s << '\n';
}

void Line(std::ostringstream& s, const char* keyword, const std::optional<float>& value)
{
    if (value) {
        // The vector is named outright because bare braces round one float would fit the optional
        // overload as well.
        Line(s, keyword, std::vector<float>{*value});
    }
}

// An unset option writes nothing, but one holding an empty list still writes the bare keyword.
void Line(std::ostringstream& s, const char* keyword, const std::optional<std::vector<float>>& values)
{
    if (values) {
        Line(s, keyword, *values);
    }
}

}  // namespace

std::string WaterTemplateText(const SWaterTemplateText& t)
{
    std::ostringstream s;
    // Applies to every float sent to this stream, so the values survive the trip through text.
    s.precision(9);
    for (const auto& [index, name] : t.textures) {
        s << "Texture " << index << " \"" << name << "\"\n";
    }
    for (const SWaterWave& w : t.waves) {
        Line(s, "Wave", {w.amplitude, w.wavelength, w.direction, w.speed});
    }
    for (const SWaterWave& w : t.ripples) {
        Line(s, "Ripple", {w.amplitude, w.wavelength, w.direction, w.speed});
    }
    // Colour lines carry no index, so their order is all that tells them apart.
    for (const std::vector<float>& c : t.colours) {
        Line(s, "Color", c);
    }
    Line(s, "FadeDeep", t.fadeDeep);
    Line(s, "DepthFactor", t.depthFactor);
    Line(s, "Shoreline", t.shoreline);
    Line(s, "ShorelineOffset", t.shorelineOffset);
    Line(s, "FoamStrength", t.foamStrength);
    Line(s, "Foam", t.foam);
    if (t.flags) {
        // Streamed as an integer: passing through the float overloads would lose low bits of
        // values above 2^24.
        s << "Flags " << *t.flags << '\n';
    }
    Line(s, "Distortion", t.distortion);
    Line(s, "Environment", t.environment);
    Line(s, "NormalOffset", t.normalOffset);
    Line(s, "WaveTransparencyFoamScale", t.transparencyFoamScale);
    Line(s, "Specular", t.specular);
    Line(s, "YOffset", t.yOffset);
    Line(s, "Fresnel", t.fresnel);
    s << t.extra;
    return s.str();
}

std::string WaterListText(const std::vector<SWaterListEntry>& entries)
{
    std::ostringstream s;
    for (const SWaterListEntry& e : entries) {
        s << e.id << " \"" << e.name << "\" \"" << e.file << "\"\n";
    }
    return s.str();
}

void WriteWaterNode(CBaseStreamOut& out, const tool::SSceneNodeRecord& node, const SWaterNodeRecord& water)
{
    tool::WriteSceneNodeRecord(out, node);
    if (node.version == 0) {
        return;
    }
    out.WriteUInt8(water.version);
    // The tests overlap on purpose. Version 1 has the old value only, version 2 the old value and
    // vector0, version 3 vector0 alone, and version 5 everything but the old value.
    if (water.version < 3) {
        out.WriteUInt32(water.oldValue);
    }
    if (water.version >= 2) {
        out.WriteArray(water.vector0, 4);
    }
    if (water.version >= 4) {
        out.WriteArray(water.vector2, 4);
        out.WriteUInt32(water.integer0);
    }
    if (water.version >= 5) {
        out.WriteArray(water.vector3, 4);
        out.WriteUInt32(water.integer1);
    }
}

void WriteWaterScene(CBaseStreamOut& out, const SWaterSceneRecord& scene)
{
    out.WriteUInt8(scene.version);
    // An override changes this number only; all instances are still written.
    out.WriteUInt32(scene.count.value_or(uint32_t(scene.instances.size())));
    for (const SWaterInstanceRecord& r : scene.instances) {
        out.WriteUInt32(r.instanceId).WriteUInt16(r.waterId).WriteUInt8(r.cellsX).WriteUInt8(r.cellsZ);
        out.WriteFloat(r.cellSize);
        // Version 3 passes this test and the next, so it has both the three floats and the extra
        // byte. Version 2 has only the floats, version 4 only the byte.
        if (scene.version <= 3) {
            out.WriteArray(r.discarded, 3);
        }
        if (scene.version >= 3) {
            out.WriteUInt8(r.extra);
        }
        WriteWaterNode(out, r.node, r.water);
    }
    if (scene.version >= 2) {
        // The size is written even without a texture, as 0 unless overridden.
        out.WriteUInt32(scene.textureSize.value_or(uint32_t(scene.texture.size())));
        if (!scene.texture.empty()) {
            out.Write(scene.texture.data(), uint32_t(scene.texture.size()));
        }
    }
}

std::vector<uint8_t> WaterSceneBytes(const SWaterSceneRecord& scene, bool swap)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swap);
    WriteWaterScene(out, scene);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

std::string DemoWaterTemplateText()
{
    SWaterTemplateText t;
    t.textures = {{0, "textures\\water_normals.dds"}, {1, "textures\\water_foam.dds"}};
    t.colours = {{0.10f, 0.20f, 0.25f, 0.2f}, {0.25f, 0.45f, 0.40f, 0.6f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    t.fadeDeep = 40.0f;
    t.fresnel = std::vector<float>{0.1f, 0.9f, 4.0f};
    return WaterTemplateText(t);
}

std::string DemoWaterListText()
{
    return WaterListText({{1, "Lake", "lake.txt"}});
}

SWaterSceneRecord DemoWaterScene()
{
    SWaterSceneRecord scene;
    SWaterInstanceRecord lake;
    lake.instanceId = 1;
    lake.waterId = 1;
    lake.cellsX = 24;
    lake.cellsZ = 24;
    lake.cellSize = 8.0f;
    lake.node.translation[0] = 100.0f;
    lake.node.translation[2] = 300.0f;
    // Bounds are relative to the translation, minimum corner first. 24 cells of 8 make 192, so the
    // lake covers x 100 to 292 and z 108 to 300, running towards smaller z.
    lake.node.bounds[0] = 0.0f;
    lake.node.bounds[2] = -192.0f;
    lake.node.bounds[3] = 192.0f;
    lake.node.bounds[5] = 0.0f;
    lake.water.integer0 = lake.water.integer1 = UINT32_MAX;
    scene.instances.push_back(lake);
    return scene;
}

}  // namespace Tools
