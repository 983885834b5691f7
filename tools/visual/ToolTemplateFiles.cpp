/*
 * Turns template records into the bytes of a template file and fills in the demo set's records.
 * The file's version and block count come first, then each block's kind and record count, then its
 * records. The kind belongs to the block, not to the record, and selects which fields follow the
 * common header. The demo file combines the identifier lists with generated names and asset paths,
 * and its result can go straight to the writer.
 */
#include "tools/visual/ToolTemplateFiles.h"

#include "base/BaseMemoryStream.h"

namespace Tools {

namespace {

void WriteFloats(CBaseMemoryStreamOut& out, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        out.WriteFloat(values[i]);
}

// Writes the header and the states shared by all kinds, then the fields of the given kind. Record
// fields that the kind does not use, such as shapes under kind 1, are dropped silently.
void WriteRecord(CBaseMemoryStreamOut& out, uint8_t kind, const STemplateRecord& record)
{
    out.WriteUInt32(record.id);
    out.WriteUInt8(record.version);
    out.WriteUInt8(record.headerByte);
    out.WriteString(record.name);
    // The count is cut to a byte while the loop writes every state, so more than 255 would put
    // count and data out of step. The asset, transform and shape counts have the same limit.
    out.WriteUInt8(uint8_t(record.states.size()));
    for (const STemplateStateRecord& state : record.states) {
        out.WriteString(state.name);
        out.WriteUInt8(state.mode);
        out.WriteUInt8(uint8_t(state.assets.size()));
        for (const std::string& asset : state.assets)
            out.WriteString(asset);
    }
    switch (kind) {
    // Kinds 0 and 4 share one layout, which lets the demo reuse a resource record as its shadow
    // twin.
    case 0:
    case 4:
        out.WriteUInt8(record.kindByte);
        out.WriteUInt8(uint8_t(record.transforms.size()));
        for (const STemplateTransformRecord& transform : record.transforms) {
            out.WriteString(transform.state);
            WriteFloats(out, transform.translation, 3);
            WriteFloats(out, transform.rotation, 9);
        }
        break;
    case 1:
    case 2:
        out.WriteUInt8(record.kindByte);
        break;
    case 3:
        out.WriteUInt8(record.kindByte);
        out.WriteUInt8(uint8_t(record.shapes.size()));
        // Written once for the record, between the shape count and the first shape.
        out.WriteUInt8(record.layoutKind);
        for (const STemplateShapeRecord& shape : record.shapes) {
            out.WriteUInt8(shape.type);
            out.WriteString(shape.material);
            WriteFloats(out, shape.position, 3);
            WriteFloats(out, shape.size, 3);
            WriteFloats(out, shape.angles, 3);
        }
        break;
    // Other kinds end after the states, without even the kind byte.
    default:
        break;
    }
}

}  // namespace

STemplateShapeRecord BoxShapeRecord(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                                    const std::string& material)
{
    STemplateShapeRecord shape;
    shape.type = 0;
    shape.material = material;
    for (size_t i = 0; i < 3; ++i) {
        // A side from 2 to 6 gives centre 4 and half extent 2. Each lo must not exceed its hi, or
        // the half extent turns negative.
        shape.position[i] = (lo[i] + hi[i]) * 0.5f;
        shape.size[i] = (hi[i] - lo[i]) * 0.5f;
    }
    return shape;
}

std::vector<uint8_t> WriteTemplateFile(const STemplateFile& file, bool swapped)
{
    CBaseMemoryStreamOut out;
    out.SetSwapBytes(swapped);
    out.WriteUInt8(file.version);
    out.WriteUInt8(uint8_t(file.blocks.size()));
    for (const STemplateBlock& block : file.blocks) {
        out.WriteUInt8(block.kind);
        // Records are counted in 16 bits, unlike the byte counts inside a record.
        out.WriteUInt16(uint16_t(block.records.size()));
        for (const STemplateRecord& record : block.records)
            WriteRecord(out, block.kind, record);
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

std::vector<uint32_t> DemoAnimationTemplateIds()
{
    return {3892, 4624, 4926, 4623, 329, 3266, 328,  3264, 3604, 3652, 3599, 3607, 586,  3343,
            1655, 3263, 585,  3651, 3600, 3608, 1661, 3265, 1660, 3262, 1659, 3650, 3605, 3609};
}

std::vector<uint32_t> DemoResourceTemplateIds()
{
    return {534, 1476, 3923, 3904};
}

std::vector<uint32_t> DemoEffectTemplateIds()
{
    return {529,  530,  531,  587,  532,  579,  580,  589,  591,  594,  2900, 2901, 2902, 2903, 2904,
            2905, 2906, 2907, 2908, 2909, 5346, 5358, 5342, 5345, 5338, 5343, 5337, 5339, 5344, 5340,
            5376, 5357, 5356, 5341, 2593, 2838, 2837, 2592, 2821, 2936, 3267, 3268, 3269, 3270, 533,
            2690, 2582, 2670, 2689, 3829, 3784, 3785, 2591, 3956, 3927, 3926, 3912, 4768, 3924, 2880,
            2937, 4895, 5805, 6062};
}

STemplateFile DemoTemplateFile()
{
    STemplateFile file;
    STemplateBlock animations{1, {}};
    for (uint32_t id : DemoAnimationTemplateIds()) {
        const std::string clip = "animations\\" + std::to_string(id);
        STemplateRecord record;
        record.id = id;
        record.name = "anim" + std::to_string(id);
        record.states = {{"idle", 1, {clip + "_idle.caf", clip + "_idle2.caf"}}, {"walk", 0, {clip + "_walk.caf"}}};
        animations.records.push_back(record);
    }
    STemplateBlock resources{0, {}};
    STemplateBlock shadows{4, {}};
    for (uint32_t id : DemoResourceTemplateIds()) {
        const std::string model = "models\\" + std::to_string(id);
        STemplateRecord record;
        record.id = id;
        record.name = "model" + std::to_string(id);
        record.states = {{"default", 0, {model + ".crf"}}, {"damaged", 0, {model + "_damaged.crf"}}};
        STemplateTransformRecord lifted;
        // The name ties the transform to the first state above; "damaged" gets none.
        lifted.state = "default";
        lifted.translation[1] = 0.25f;
        record.transforms = {lifted};
        resources.records.push_back(record);
        // The resource list already holds its own copy, so the record can be altered here for the
        // shadow. 534 becomes 100534, named "model534_shadow", with the same model paths and
        // transform.
        record.id = id + kDemoShadowOffset;
        record.name += "_shadow";
        shadows.records.push_back(record);
    }
    STemplateBlock effects{2, {}};
    for (uint32_t id : DemoEffectTemplateIds()) {
        STemplateRecord record;
        record.id = id;
        record.name = "effect" + std::to_string(id);
        record.states = {{"default", 0, {std::to_string(id) + ".eff"}}};
        effects.records.push_back(record);
    }
    STemplateBlock physics{3, {}};
    STemplateRecord crate;
    crate.id = kDemoPhysicTemplateId;
    crate.name = "crate";
    crate.states = {{"default", 0, {"physics\\crate.cpx"}}};
    crate.layoutKind = 0;
    STemplateShapeRecord box;
    box.type = 0;
    box.material = "wood";
    // With a half extent of 0.5 the box spans 0 to 1 on this axis, so it stands on its origin
    // instead of being sunk halfway.
    box.position[1] = 0.5f;
    box.size[0] = 0.5f;
    box.size[1] = 0.5f;
    box.size[2] = 0.5f;
    crate.shapes = {box};
    physics.records.push_back(crate);
    file.blocks = {animations, resources, shadows, effects, physics};
    return file;
}

}  // namespace Tools
