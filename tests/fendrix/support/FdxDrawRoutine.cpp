/*
 * Plays the device's part for one render element: it looks up the element's shader, constants and
 * buffers in a recording host and pushes the indexed vertices through the shader interpreter on
 * the CPU. Setup runs first, in the order template, shader, constants, streams, index buffer, and
 * a handle that does not resolve ends the draw there with what was gathered so far. The vertex
 * loop then decodes inputs, runs the shader and copies its outputs; problems met in it are noted
 * while the loop goes on.
 */
#include "tests/fendrix/support/FdxDrawRoutine.h"

#include "platform/d3d9/shader/ShaderInterpreter.h"
#include "platform/d3d9/shader/ShaderTokens.h"
#include "tests/fendrix/support/FdxShaderReference.h"

#include <cstring>
#include <sstream>

namespace {

namespace sh = platform::d3d9::shader;

// Translates the library's usage numbers into the interpreter's, for the input lookup alone; the
// recorded inputs keep the library's numbers. A usage without a case of its own is taken as blend
// indices.
uint8_t DeviceUsage(uint32_t usage)
{
    switch (usage) {
    case FdxUsagePosition:
        return sh::UsagePosition;
    case FdxUsageNormal:
        return sh::UsageNormal;
    case FdxUsageTangent:
        return sh::UsageTangent;
    case FdxUsageBinormal:
        return sh::UsageBinormal;
    case FdxUsageColor:
        return sh::UsageColor;
    case FdxUsageTexCoord:
        return sh::UsageTexCoord;
    case FdxUsageBlendWeight:
        return sh::UsageBlendWeight;
    default:
        return sh::UsageBlendIndices;
    }
}

// One element of a vertex, as the device's input assembler widens it.
std::array<float, 4> Decode(const uint8_t* bytes, uint32_t type)
{
    // Components the element does not supply keep these defaults, as in Direct3D: a two-float
    // element holding (3, 4) comes out as (3, 4, 0, 1).
    std::array<float, 4> value = {0.0f, 0.0f, 0.0f, 1.0f};
    if (type == FdxTypeColor) {
        FdxColourFromBytes(bytes, value.data());
        return value;
    }
    // Float types are numbered by component count less one, so type 1 copies two floats, 8 bytes.
    // Colour has to be handled before this, and a type above 3 would copy past the four floats.
    const uint32_t n = type + 1;
    std::memcpy(value.data(), bytes, 4 * n);
    return value;
}

template <typename... Parts>
std::string Say(Parts... parts)
{
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

}  // namespace

SFdxDraw FdxDrawElement(const CFdxRecordingHost& host, FdxEffectRenderElement& element)
{
    SFdxDraw draw;
    const SFdxRenderDescription& description = element.GetRenderDescription();
    FdxEffectRenderElementTemplate* renderTemplate = element.GetTemplate();
    if (!renderTemplate) {
        draw.errors.push_back("no template");
        return draw;
    }
    const SFdxRenderParameters& parameters = renderTemplate->GetRenderParameters();
    draw.primitiveCount = description.primitiveCount;
    if (description.primitiveCount > parameters.maxPrimitiveCount)
        draw.errors.push_back(Say("primitive count ", description.primitiveCount, " above the maximum ",
                                  parameters.maxPrimitiveCount));

    // The vertex shader the host made from the text it was handed.
    const int32_t shader = parameters.vertexShader;
    // The sign is tested before the cast, since -1, a refused create, would turn into a huge
    // index. Vertex and pixel shaders share the table, so the handle must also be of the right
    // kind.
    if (shader < 0 || size_t(shader) >= host.shaders.size() || host.shaders[size_t(shader)].pixel ||
        !host.shaders[size_t(shader)].live) {
        draw.errors.push_back(Say("vertex shader ", shader, " not given"));
        return draw;
    }
    const std::vector<uint32_t>& tokens = host.shaders[size_t(shader)].tokens;
    sh::ShaderInterpreter interpreter;
    sh::ShaderError error;
    if (!interpreter.Load(tokens.data(), tokens.size(), &error)) {
        draw.errors.push_back("vertex shader refused: " + error.message);
        return draw;
    }

    // Every constant record, each register once.
    if (description.vertexConstantCount > SFdxRenderDescription::kMaxVertexConstants) {
        draw.errors.push_back(Say("vertex constant count ", description.vertexConstantCount));
        return draw;
    }
    std::vector<bool> taken(kFdxDrawConstantRegisters, false);
    for (uint32_t i = 0; i < description.vertexConstantCount; ++i) {
        const SFdxShaderConstant& constant = description.vertexConstants[i];
        if (!constant.data) {
            draw.errors.push_back(Say("constant ", i, " has no data"));
            continue;
        }
        // The end is exclusive: 250 plus 6 gives 256 and passes, filling registers 250 to 255. A
        // refused record is skipped and the ones after it are still uploaded.
        if (constant.firstRegister + constant.count > kFdxDrawConstantRegisters) {
            draw.errors.push_back(Say("constant ", i, " past the register file"));
            continue;
        }
        for (uint32_t r = constant.firstRegister; r < constant.firstRegister + constant.count; ++r) {
            if (taken[r])
                draw.errors.push_back(Say("register ", r, " bound twice"));
            taken[r] = true;
        }
        interpreter.SetConstants(constant.firstRegister, constant.data, constant.count);
    }

    // The streams: the shared buffers, then the host's own instance stream.
    struct SStream {
        const CFdxRecordingHost::SVertexBuffer* buffer;
    };
    std::vector<SStream> streams;
    for (uint32_t s = 0; s < description.vertexStreamCount && s < SFdxRenderDescription::kMaxVertexStreams; ++s) {
        const int32_t handle = description.vertexStreams[s];
        if (handle < 0 || size_t(handle) >= host.vertexBuffers.size() || !host.vertexBuffers[size_t(handle)].live) {
            draw.errors.push_back(Say("vertex buffer ", handle, " not given"));
            return draw;
        }
        streams.push_back(SStream{&host.vertexBuffers[size_t(handle)]});
    }
    const auto* instances = static_cast<const uint8_t*>(description.instanceRecords);
    // Four corners share a record, so 3 instances allow indices 0 to 11.
    const uint32_t instanceVertices = instances ? 4 * description.instanceCount : 0;

    const int32_t indexHandle = description.indexBuffer;
    if (indexHandle < 0 || size_t(indexHandle) >= host.indexBuffers.size() ||
        !host.indexBuffers[size_t(indexHandle)].live) {
        draw.errors.push_back(Say("index buffer ", indexHandle, " not given"));
        return draw;
    }
    const std::vector<uint16_t>& indexData = host.indexBuffers[size_t(indexHandle)].data;
    // Widened to 64 bits before the product, so a huge primitive count cannot wrap round and slip
    // under the buffer size.
    const uint64_t indexCount = 3ull * description.primitiveCount;
    if (indexCount > indexData.size()) {
        draw.errors.push_back(Say("primitive count ", description.primitiveCount, " past the index buffer"));
        return draw;
    }

    std::map<uint32_t, size_t> seen;
    for (uint64_t k = 0; k < indexCount; ++k) {
        const uint16_t index = indexData[size_t(k)];
        // Stored ahead of the duplicate test so repeats survive: 0 1 2 2 1 3 yields six indices
        // but four vertices.
        draw.indices.push_back(index);
        if (seen.count(index))
            continue;
        SFdxDrawnVertex vertex;
        vertex.index = index;
        sh::ShaderRegisters io;
        const auto feed = [&](uint32_t usage, uint32_t usageIndex, const std::array<float, 4>& value) {
            // The same key as SFdxDrawnVertex::Input computes, distinct while usage indices stay
            // below 16. It is stored even when the shader has no register for the input.
            vertex.inputs[usage * 16 + usageIndex] = value;
            if (float* r = interpreter.Input(io, DeviceUsage(usage), usageIndex))
                std::memcpy(r, value.data(), sizeof(float) * 4);
        };
        for (const SStream& stream : streams) {
            const CFdxRecordingHost::SVertexBuffer& buffer = *stream.buffer;
            if (index >= buffer.vertexCount) {
                draw.errors.push_back(Say("index ", index, " past a vertex buffer of ", buffer.vertexCount));
                continue;
            }
            for (const SFdxVertexElement& e : buffer.layout)
                feed(e.usage, e.usageIndex, Decode(&buffer.data[size_t(index) * buffer.stride + e.offset], e.type));
        }
        if (instances) {
            if (index >= instanceVertices) {
                draw.errors.push_back(Say("index ", index, " past ", description.instanceCount, " instances"));
            } else {
                // Indices 4 to 7 read the second 16-byte record. Fed after the streams, it
                // replaces a position 0 one of them supplied.
                feed(FdxUsagePosition, 0, Decode(instances + 16 * (index / 4), FdxTypeFloat4));
            }
        }
        interpreter.Run(io);
        // Copies an output if the shader has it; otherwise the target keeps its zeros. Position is
        // the one output whose absence counts as an error.
        const auto take = [&](uint8_t usage, unsigned usageIndex, float* to) {
            const float* r = interpreter.Output(io, usage, usageIndex);
            if (r)
                std::memcpy(to, r, sizeof(float) * 4);
            return r != nullptr;
        };
        if (!take(sh::UsagePosition, 0, vertex.position))
            draw.errors.push_back("no position written");
        take(sh::UsageColor, 0, vertex.colour[0]);
        take(sh::UsageColor, 1, vertex.colour[1]);
        for (unsigned t = 0; t < 8; ++t)
            take(sh::UsageTexCoord, t, vertex.texCoord[t]);
        vertex.hasFog = take(sh::UsageFog, 0, vertex.fog);
        seen[index] = draw.vertices.size();
        draw.vertices.push_back(std::move(vertex));
    }
    return draw;
}
