// The Direct3D 9 shader token format: version, instruction, parameter,
// declaration and comment tokens, with the numbering the runtime uses.
// Names live in this namespace so they never meet the device header's own.
#pragma once

#include <cstdint>

namespace platform::d3d9::shader {

enum class ShaderKind : uint8_t { Vertex, Pixel };

// Instruction opcodes (bits 0 to 15 of an instruction token).
enum Opcode : uint16_t {
    OpNop = 0,
    OpMov = 1,
    OpAdd = 2,
    OpSub = 3,
    OpMad = 4,
    OpMul = 5,
    OpRcp = 6,
    OpRsq = 7,
    OpDp3 = 8,
    OpDp4 = 9,
    OpMin = 10,
    OpMax = 11,
    OpSlt = 12,
    OpSge = 13,
    OpExp = 14,
    OpLog = 15,
    OpLit = 16,
    OpDst = 17,
    OpLrp = 18,
    OpFrc = 19,
    OpM4x4 = 20,
    OpM4x3 = 21,
    OpM3x4 = 22,
    OpM3x3 = 23,
    OpM3x2 = 24,
    OpCall = 25,
    OpCallNz = 26,
    OpLoop = 27,
    OpRet = 28,
    OpEndLoop = 29,
    OpLabel = 30,
    OpDcl = 31,
    OpPow = 32,
    OpCrs = 33,
    OpSgn = 34,
    OpAbs = 35,
    OpNrm = 36,
    OpSinCos = 37,
    OpRep = 38,
    OpEndRep = 39,
    OpIf = 40,
    OpIfC = 41,
    OpElse = 42,
    OpEndIf = 43,
    OpBreak = 44,
    OpBreakC = 45,
    OpMova = 46,
    OpDefB = 47,
    OpDefI = 48,
    OpTexCoord = 64,
    OpTexKill = 65,
    OpTex = 66, // texld, texldp, texldb (by the control bits)
    OpTexBem = 67,
    OpTexBemL = 68,
    OpTexReg2Ar = 69,
    OpTexReg2Gb = 70,
    OpTexM3x2Pad = 71,
    OpTexM3x2Tex = 72,
    OpTexM3x3Pad = 73,
    OpTexM3x3Tex = 74,
    OpTexM3x3Spec = 76,
    OpTexM3x3VSpec = 77,
    OpExpP = 78,
    OpLogP = 79,
    OpCnd = 80,
    OpDef = 81,
    OpTexReg2Rgb = 82,
    OpTexDp3Tex = 83,
    OpTexM3x2Depth = 84,
    OpTexDp3 = 85,
    OpTexM3x3 = 86,
    OpTexDepth = 87,
    OpCmp = 88,
    OpBem = 89,
    OpDp2Add = 90,
    OpDsx = 91,
    OpDsy = 92,
    OpTexLdd = 93,
    OpSetP = 94,
    OpTexLdl = 95,
    OpBreakP = 96,
    OpPhase = 0xFFFD,
    OpComment = 0xFFFE,
    OpEnd = 0xFFFF,
};

// Register types (bits 28 to 30 and 11 to 12 of a parameter token).
enum RegisterType : uint8_t {
    RegTemp = 0,
    RegInput = 1,
    RegConst = 2,
    RegAddr = 3,    // vertex shaders: a0
    RegTexture = 3, // pixel shaders 2.0: t#
    RegRastOut = 4, // oPos, oFog, oPts
    RegAttrOut = 5, // oD#
    RegTexCrdOut = 6, // oT# (vs_2_0)
    RegOutput = 6,    // o# (vs_3_0)
    RegConstInt = 7,
    RegColorOut = 8,
    RegDepthOut = 9,
    RegSampler = 10,
    RegConst2 = 11,
    RegConst3 = 12,
    RegConst4 = 13,
    RegConstBool = 14,
    RegLoop = 15,
    RegTempFloat16 = 16,
    RegMiscType = 17,
    RegLabel = 18,
    RegPredicate = 19,
};

// Numbers of the rasteriser outputs (RegRastOut).
enum RastOutIndex : uint8_t { RastPosition = 0, RastFog = 1, RastPointSize = 2 };

// Declaration usages, as the token format numbers them.
enum Usage : uint8_t {
    UsagePosition = 0,
    UsageBlendWeight = 1,
    UsageBlendIndices = 2,
    UsageNormal = 3,
    UsagePSize = 4,
    UsageTexCoord = 5,
    UsageTangent = 6,
    UsageBinormal = 7,
    UsageTessFactor = 8,
    UsagePositionT = 9,
    UsageColor = 10,
    UsageFog = 11,
    UsageDepth = 12,
    UsageSample = 13,
};

// Sampler types of a sampler declaration (bits 27 to 30).
enum SamplerType : uint8_t { SamplerUnknown = 0, Sampler2D = 2, SamplerCube = 3, SamplerVolume = 4 };

// Source modifiers (bits 24 to 27 of a source token).
enum SourceModifier : uint8_t {
    SrcNone = 0,
    SrcNeg = 1,
    SrcBias = 2,
    SrcBiasNeg = 3,
    SrcSign = 4,
    SrcSignNeg = 5,
    SrcComp = 6,
    SrcX2 = 7,
    SrcX2Neg = 8,
    SrcDz = 9,
    SrcDw = 10,
    SrcAbs = 11,
    SrcAbsNeg = 12,
    SrcNot = 13,
};

// Result modifiers (bits 20 to 23 of a destination token).
constexpr uint8_t ResultSaturate = 1;
constexpr uint8_t ResultPartialPrecision = 2;
constexpr uint8_t ResultCentroid = 4;

// Texture-load controls (bits 16 to 23 of a texld instruction token).
constexpr uint8_t TexLdProject = 1;
constexpr uint8_t TexLdBias = 2;

constexpr uint8_t SwizzleIdentity = 0xE4; // .xyzw
constexpr uint8_t MaskAll = 0xF;

namespace token {

constexpr uint32_t VertexVersionPrefix = 0xFFFE0000u;
constexpr uint32_t PixelVersionPrefix = 0xFFFF0000u;
constexpr uint32_t End = 0x0000FFFFu;
constexpr uint32_t ParameterBit = 0x80000000u;
constexpr uint32_t RelativeBit = 1u << 13;

constexpr uint32_t Version(ShaderKind kind, unsigned major, unsigned minor)
{
    return (kind == ShaderKind::Vertex ? VertexVersionPrefix : PixelVersionPrefix) | (major << 8) | minor;
}

constexpr uint32_t Instruction(uint16_t opcode, uint8_t controls, unsigned length)
{
    return opcode | (uint32_t(controls) << 16) | (uint32_t(length & 0xF) << 24);
}

constexpr uint16_t OpcodeOf(uint32_t t) { return uint16_t(t & 0xFFFF); }
constexpr uint8_t ControlsOf(uint32_t t) { return uint8_t((t >> 16) & 0xFF); }
constexpr unsigned LengthOf(uint32_t t) { return (t >> 24) & 0xF; }

constexpr uint32_t Register(uint8_t type, unsigned index)
{
    return ParameterBit | ((uint32_t(type) & 7) << 28) | ((uint32_t(type) & 0x18) << 8) | (index & 0x7FF);
}
constexpr uint8_t RegisterTypeOf(uint32_t t) { return uint8_t(((t >> 28) & 7) | ((t >> 8) & 0x18)); }
constexpr unsigned RegisterIndexOf(uint32_t t) { return t & 0x7FF; }

constexpr uint32_t Destination(uint8_t type, unsigned index, uint8_t mask, uint8_t resultModifiers)
{
    return Register(type, index) | (uint32_t(mask & 0xF) << 16) | (uint32_t(resultModifiers & 0xF) << 20);
}
constexpr uint8_t MaskOf(uint32_t t) { return uint8_t((t >> 16) & 0xF); }
constexpr uint8_t ResultModifiersOf(uint32_t t) { return uint8_t((t >> 20) & 0xF); }
constexpr uint8_t ShiftOf(uint32_t t) { return uint8_t((t >> 24) & 0xF); }

constexpr uint32_t Source(uint8_t type, unsigned index, uint8_t swizzle, uint8_t modifier)
{
    return Register(type, index) | (uint32_t(swizzle) << 16) | (uint32_t(modifier & 0xF) << 24);
}
constexpr uint8_t SwizzleOf(uint32_t t) { return uint8_t((t >> 16) & 0xFF); }
constexpr uint8_t SourceModifierOf(uint32_t t) { return uint8_t((t >> 24) & 0xF); }

// The declaration token of dcl: usage and index, or the sampler type.
constexpr uint32_t Usage(uint8_t usage, unsigned index)
{
    return ParameterBit | (usage & 0x1F) | (uint32_t(index & 0xF) << 16);
}
constexpr uint32_t Sampler(uint8_t type) { return ParameterBit | (uint32_t(type & 0xF) << 27); }
constexpr uint8_t UsageOf(uint32_t t) { return uint8_t(t & 0x1F); }
constexpr uint8_t UsageIndexOf(uint32_t t) { return uint8_t((t >> 16) & 0xF); }
constexpr uint8_t SamplerTypeOf(uint32_t t) { return uint8_t((t >> 27) & 0xF); }

constexpr uint32_t Comment(unsigned lengthInTokens) { return OpComment | ((lengthInTokens & 0x7FFF) << 16); }
constexpr unsigned CommentLengthOf(uint32_t t) { return (t >> 16) & 0x7FFF; }

// The component that swizzle slot 'slot' (0 = x .. 3 = w) reads.
constexpr unsigned SwizzleComponent(uint8_t swizzle, unsigned slot) { return (swizzle >> (2 * slot)) & 3; }
constexpr uint8_t ReplicateSwizzle(unsigned component)
{
    return uint8_t(component | (component << 2) | (component << 4) | (component << 6));
}

} // namespace token
} // namespace platform::d3d9::shader
