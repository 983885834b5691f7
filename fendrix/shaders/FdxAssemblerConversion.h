// Shader-assembly reader: walks a 1.1 or 2.0 Direct3D shader text word by
// word and hands each instruction and declaration to a back end that writes
// an OpenGL-style program. A converter does its whole work while it is
// constructed; the caller then reads the output and whether it succeeded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/BaseKeyword.h"
#include "fendrix/shaders/FdxGeneratedShader.h"

class CBaseStringParser;

// Opcode codes, as the back ends' name tables key them.
enum : int32_t {
    FdxAsmMov = 0,
    FdxAsmDef = 1,
    FdxAsmMul = 2,
    FdxAsmExp = 3,
    FdxAsmLog = 4,
    FdxAsmRsq = 5,
    FdxAsmRcp = 6,
    FdxAsmAdd = 7,
    FdxAsmMad = 8,
    FdxAsmSlt = 9,
    FdxAsmSge = 10,
    FdxAsmFrc = 11,
    FdxAsmMin = 12,
    FdxAsmMax = 13,
    FdxAsmDp3 = 14,
    FdxAsmDp4 = 15,
    FdxAsmDst = 16,
    FdxAsmAbs = 17,
    FdxAsmVersion = 18,
    FdxAsmSinCos = 19,
    FdxAsmNrm = 20,
    FdxAsmLrp = 21,
    FdxAsmMova = 22,
    FdxAsmDcl = 23,
    FdxAsmDcl2d = 24,
    FdxAsmDcl3d = 25,
    FdxAsmDclCube = 26,
    FdxAsmTex = 27,
    FdxAsmTexld = 28,
};

struct SFdxAsmOperandCount {
    int32_t code;
    uint32_t count;
};

extern const SBaseKeyword kFdxAsmOpcodeTable[];
extern const SFdxAsmOperandCount kFdxAsmOperandCountTable[];
extern const SBaseKeyword kFdxAsmUsageTable[];
extern const SBaseKeyword kFdxAsmOutputRegisterTable[];

// One row of a back end's name table; a table ends with code -1 and an
// empty name. Form and flags mean something to the GLSL back end only.
struct SFdxAsmNameRow {
    int32_t code;
    const char* name;
    int32_t form;
    int32_t flags;
};

// Ordered (source register, target name) pairs; the first match wins.
using FdxAsmRegisterMap = std::vector<std::pair<std::string, std::string>>;

uint32_t FdxAsmOperandCount(int32_t code);
bool FdxAsmOutputRegisterName(int32_t code, std::string& name);
const SFdxAsmNameRow* FdxAsmFindRow(const SFdxAsmNameRow* table, int32_t code);
// Cuts "-c5[a0.x].yz" into the negation "-", the register "c5[a0.x]" and the
// swizzle ".yz".
void FdxAsmSplitOperand(const std::string& operand, std::string& reg, std::string& negation, std::string& swizzle);
// "c12" gives "12", "c5[a0.x]" gives "A0.x+5", "c[a0.x]" gives "A0.x+".
std::string FdxAsmConstantIndex(const std::string& reg);
// Only c<n>, c<n>[a0.<c>] and c[a0.<c>] name a constant; an index the
// targets' constant arrays cannot take ("c", "c[r0]", "c1x") is refused.
bool FdxAsmIsConstantRegister(const std::string& reg, bool& relative);
const std::string& FdxAsmLookupRegister(const FdxAsmRegisterMap& map, const std::string& reg);
void FdxAsmBuildRegisterMap(const SFdxAsmNameRow* outputs, FdxAsmRegisterMap& map);
// A def value written back in plain decimal; false for text that is not one
// finite number.
bool FdxAsmDefValue(const std::string& operand, std::string& value);

class CFdxAssemblerConversion {
public:
    CFdxAssemblerConversion(const char* text, const SFdxShaderConstantDef* constants, uint32_t constantCount);
    virtual ~CFdxAssemblerConversion();

    CFdxAssemblerConversion(const CFdxAssemblerConversion&) = delete;
    CFdxAssemblerConversion& operator=(const CFdxAssemblerConversion&) = delete;

    // False when the text held something the reader or the back end could
    // not convert; the output is then not a program to hand on.
    bool Succeeded() const { return !failed; }
    const std::string& GetOutput() const { return output; }

protected:
    void Convert();
    void Fail() { failed = true; }
    bool HasFailed() const { return failed; }

    virtual void Begin() {}
    virtual void End() {}
    virtual void OnInstruction(int32_t code, const std::vector<std::string>& operands) = 0;
    virtual void OnDeclaration(int32_t usage, const std::string& reg) = 0;

    std::string output;
    const SFdxShaderConstantDef* constants;
    uint32_t constantCount;

private:
    bool ReadOperand(std::string& operand);
    void ReadWord(std::string& word);
    void SkipLine();

    std::string source;
    std::unique_ptr<CBaseStringParser> tokenizer;
    bool failed = false;
};

// The instruction-line writer shared by the ARB vertex, ARB fragment and NV
// vertex program back ends.
class CFdxAssemblerConversionLines : public CFdxAssemblerConversion {
public:
    ~CFdxAssemblerConversionLines() override = default;

    struct STables {
        const SFdxAsmNameRow* instructions;
        const SFdxAsmNameRow* attributes;
        const SFdxAsmNameRow* outputs;
        const char* header;  // after the version line; null for none
        bool namedDefs;      // def becomes a PARAM; else it fails
        bool texture;        // tex declares a temporary and samples
        int temps;           // R0 .. R(temps - 1) exist
        int constants;       // c[0] .. c[constants - 1] exist
        int relativeBases;   // c<n>[a0.<c>] takes n below this
    };

protected:
    CFdxAssemblerConversionLines(const char* text, const STables& tables);
    void OnInstruction(int32_t code, const std::vector<std::string>& operands) override;
    void OnDeclaration(int32_t usage, const std::string& reg) override;
    bool WriteOperand(const std::string& operand, std::string& out);

    const STables& tables;
    FdxAsmRegisterMap registers;
    std::vector<std::string> defined;  // constants named by def
    std::vector<std::string> readConstants;  // read directly before any def of theirs
    bool hasDef = false;
    bool hasRelative = false;
    bool sawVersion = false;  // a program without its version line is no program
    uint32_t declaredTextures = 0;  // bit n: a tex line declared tn
};

class CFdxAssemblerConversionOGL_ARB_VP10 : public CFdxAssemblerConversionLines {
public:
    explicit CFdxAssemblerConversionOGL_ARB_VP10(const char* text);

protected:
    void End() override;
};

class CFdxAssemblerConversionOGL_ARB_FP10 : public CFdxAssemblerConversionLines {
public:
    explicit CFdxAssemblerConversionOGL_ARB_FP10(const char* text);

protected:
    void End() override;
};

class CFdxAssemblerConversionOGL_VP11 : public CFdxAssemblerConversionLines {
public:
    explicit CFdxAssemblerConversionOGL_VP11(const char* text);

protected:
    void End() override;
};

class CFdxAssemblerConversionOGL_GLSL : public CFdxAssemblerConversion {
public:
    CFdxAssemblerConversionOGL_GLSL(const char* text, bool vertex, const SFdxShaderConstantDef* constants,
                                    uint32_t constantCount);
    ~CFdxAssemblerConversionOGL_GLSL() override = default;

protected:
    void Begin() override;
    void End() override;
    void OnInstruction(int32_t code, const std::vector<std::string>& operands) override;
    void OnDeclaration(int32_t usage, const std::string& reg) override;

private:
    struct SSource;
    bool ReadSource(const std::string& operand, SSource& source);
    bool Statement(int32_t code, const std::vector<std::string>& operands);

    FdxAsmRegisterMap registers;
    bool vertex;
    std::string declarations;
    std::vector<std::pair<std::string, int32_t>> samplers;  // name, dcl code
    std::vector<std::string> defined;
    std::vector<std::string> readConstants;  // read directly before any def of theirs
    bool hasDef = false;
    bool hasRelative = false;
    bool readsConstants = false;
};
