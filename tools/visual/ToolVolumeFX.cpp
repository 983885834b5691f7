/*
 * Writes a volume effect section: both counts, then all templates, then all instances. An instance
 * refers to its template by name alone, and nothing here checks that such a template exists. The
 * same writers serve a caller's stream, which keeps its own byte order, and the in-memory variant,
 * which sets one first.
 */
#include "tools/visual/ToolVolumeFX.h"

#include "base/BaseMemoryStream.h"

namespace Tools {

void WriteVolumeFXTemplate(CBaseStreamOut& out, const SVolumeFXTemplateRecord& record)
{
    out.WriteString(record.name);
    out.WriteUInt16(record.materialType).WriteUInt8(record.shape).WriteUInt16(record.sliceCount);
    out.WriteUInt32(record.variantMask);
    // The four table lengths stand together ahead of the data, so the tables below must keep this
    // order: vectors, floats, integers, strings.
    out.WriteUInt32(uint32_t(record.vectors.size())).WriteUInt32(uint32_t(record.floats.size()));
    out.WriteUInt32(uint32_t(record.integers.size())).WriteUInt32(uint32_t(record.strings.size()));
    for (const auto& vector : record.vectors)
        out.WriteFloat(vector[0]).WriteFloat(vector[1]).WriteFloat(vector[2]);
    for (float value : record.floats)
        out.WriteFloat(value);
    for (uint32_t value : record.integers)
        out.WriteUInt32(value);
    for (const std::string& text : record.strings)
        out.WriteString(text);
}

void WriteVolumeFXInstance(CBaseStreamOut& out, const SVolumeFXInstanceRecord& record)
{
    out.WriteString(record.templateName);
    out.WriteUInt32(record.id);
    out.WriteString(record.name);
    for (float value : record.translation)
        out.WriteFloat(value);
    for (float value : record.rotation)
        out.WriteFloat(value);
    for (float value : record.size)
        out.WriteFloat(value);
}

void WriteVolumeFX(CBaseStreamOut& out, const SVolumeFXSceneRecord& scene)
{
    // Both counts precede the first template; a reader needs the first to know where the instances
    // begin.
    out.WriteUInt32(uint32_t(scene.templates.size())).WriteUInt32(uint32_t(scene.instances.size()));
    for (const SVolumeFXTemplateRecord& record : scene.templates)
        WriteVolumeFXTemplate(out, record);
    for (const SVolumeFXInstanceRecord& record : scene.instances)
        WriteVolumeFXInstance(out, record);
}

std::vector<uint8_t> VolumeFXBytes(const SVolumeFXSceneRecord& scene, bool swap)
{
    CBaseMemoryStreamOut out;
    // Set before the first write so that the leading counts are swapped too.
    out.SetSwapBytes(swap);
    WriteVolumeFX(out, scene);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

SVolumeFXSceneRecord DemoVolumeFX()
{
    SVolumeFXSceneRecord scene;
    SVolumeFXTemplateRecord fog;
    fog.name = "fog";
    fog.materialType = 0x5646;
    fog.shape = 1;
    fog.sliceCount = 1;
    fog.variantMask = 0x3;
    fog.vectors = {{0.55f, 0.6f, 0.65f}};
    fog.floats = {40.0f, 60.0f};
    scene.templates.push_back(fog);
    SVolumeFXInstanceRecord instance;
    instance.templateName = "fog";
    instance.id = 1;
    instance.name = "valley fog";
    instance.translation[0] = -200.0f;
    instance.translation[1] = -5.0f;
    instance.translation[2] = -150.0f;
    // Measured from the translation as a corner, the box spans x -200 to 200, y -5 to 25 and z
    // -150 to 150.
    instance.size[0] = 400.0f;
    instance.size[1] = 30.0f;
    instance.size[2] = 300.0f;
    scene.instances.push_back(instance);
    return scene;
}

}  // namespace Tools
