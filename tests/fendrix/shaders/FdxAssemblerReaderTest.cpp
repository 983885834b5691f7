// The shader-assembly reader over a back end that records its calls: word
// and operand cutting, declarations, comments, and the texts it refuses
// rather than dropping an instruction.
#include "fendrix/shaders/FdxAssemblerConversion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Stands in for a back end and logs each call as one string, in the order of arrival. Convert is
// called from this constructor and not from the base class's, because virtual calls made during
// base construction would not reach these overrides, and calls would not exist yet.
class CRecordingConversion : public CFdxAssemblerConversion {
public:
    explicit CRecordingConversion(const char* text) : CFdxAssemblerConversion(text, nullptr, 0) { Convert(); }

    std::vector<std::string> calls;

protected:
    void Begin() override { calls.push_back("begin"); }
    void End() override { calls.push_back("end"); }
    // The entry is the letter i, the instruction's number and the operands, joined by bars: "mul
    // r0, -c5[a0.x].yz, v0" is logged as "i2|r0|-c5[a0.x].yz|v0". Operands are logged uncut, so
    // sign, index and swizzle are still in place.
    void OnInstruction(int32_t code, const std::vector<std::string>& operands) override
    {
        std::string call = "i" + std::to_string(code);
        for (const std::string& o : operands)
            call += "|" + o;
        calls.push_back(call);
    }
    // Usage and its index arrive as one number: texcoord is 6 and texcoord1 is 7. The register
    // comes without its mask.
    void OnDeclaration(int32_t usage, const std::string& reg) override
    {
        calls.push_back("d" + std::to_string(usage) + "|" + reg);
    }
};

using Calls = std::vector<std::string>;

// Instruction words are matched without regard to case, yet operands keep theirs, so "MOV r0,
// R1.Xy" delivers R1.Xy. A line end does not close an instruction: the operand count does, and an
// operand after a comma may stand on the next line. That is also why four version words on one
// line give four calls.
TEST(FdxAssemblerReader, DeliversInstructionsAndDeclarationsInOrder)
{
    struct Case {
        const char* text;
        Calls calls;
    };
    // Several words share a number: exp and expp are both 3, and the four versions are all 18.
    // Sampler declarations such as dcl_2d arrive as instructions, here 24, while dcl_texcoord goes
    // through OnDeclaration.
    const Case cases[] = {
        {"vs_1_1\nmov oPos, v0\n", {"begin", "i18", "i0|oPos|v0", "end"}},
        {"MOV r0, R1.Xy\n", {"begin", "i0|r0|R1.Xy", "end"}},
        {"expp r0, r1\nexp r2, r3", {"begin", "i3|r0|r1", "i3|r2|r3", "end"}},
        {"vs_1_1 vs_2_0 ps_1_1 ps_2_0", {"begin", "i18", "i18", "i18", "i18", "end"}},
        {"+mov r0.a, r1.b\n", {"begin", "i0|r0.a|r1.b", "end"}},
        {"def c2, 1.5, -1, 0, 0\n", {"begin", "i1|c2|1.5|-1|0|0", "end"}},
        {"log r0.x, r1.y\n", {"begin", "i4|r0.x|r1.y", "end"}},
        {"dcl_texcoord1 v3\n", {"begin", "d7|v3", "end"}},
        {"dcl_2d s0\n", {"begin", "i24|s0", "end"}},
        {"mov r0 , r1\n", {"begin", "i0|r0|r1", "end"}},
        {"mov r0,\n  r1\n", {"begin", "i0|r0|r1", "end"}},
        {" \t\r\n \n", {"begin", "end"}},
        {"", {"begin", "end"}},
        {"+", {"begin", "end"}},
        // The mask of a declared register is passed over.
        {"dcl_texcoord v1.xy\nmov r0, v1", {"begin", "d6|v1", "i0|r0|v1", "end"}},
        {"dcl_blendindices3 v9", {"begin", "d21|v9", "end"}},
        // Comments run to the line's end, also right after an operand.
        {"// head\nmov r0, r1 // tail\n; another\nadd r0, r0, c1;x\n",
         {"begin", "i0|r0|r1", "i7|r0|r0|c1", "end"}},
        {"mov r0, r1// tail\n", {"begin", "i0|r0|r1", "end"}},
        {"sincos r0.xy, r1.x, c10, c11", {"begin", "i19|r0.xy|r1.x|c10|c11", "end"}},
        {"mul r0, -c5[a0.x].yz, v0", {"begin", "i2|r0|-c5[a0.x].yz|v0", "end"}},
    };
    // The flag is checked besides the calls, because a failed conversion also ends with "end" and
    // its list alone would not give the failure away.
    for (const Case& c : cases) {
        CRecordingConversion conversion(c.text);
        EXPECT_EQ(c.calls, conversion.calls) << c.text;
        EXPECT_TRUE(conversion.Succeeded()) << c.text;
    }
}

// Reading stops at the first word or operand that does not fit, and End is still called. After
// "mov r0, r1" an unknown foo leaves the mov delivered, while a mad_sat at the start also keeps
// the valid mov behind it from arriving. An instruction short of operands, such as mad with three
// of its four, is not delivered at all.
TEST(FdxAssemblerReader, UnreadableTextFailsRatherThanDroppingAnInstruction)
{
    struct Case {
        const char* text;
        Calls calls;  // those made before the failure, then End
    };
    const Case cases[] = {
        {"mad_sat r0, r1, r2, r3\nmov r0, r1", {"begin", "end"}},
        {"texld_pp r0, t0, s0", {"begin", "end"}},
        {"mov r0, r1\nfoo r0", {"begin", "i0|r0|r1", "end"}},
        {"mad r0, r1, r2", {"begin", "end"}},
        {"mad r0, r1, r2\n  \n", {"begin", "end"}},
        {"mov r0, , r1", {"begin", "end"}},
        {"mov r0, r1\n.xyz", {"begin", "i0|r0|r1", "end"}},
        {"vs_3_0\nmov r0, r1", {"begin", "end"}},
        {"dcl_position\n", {"begin", "end"}},
        {"dcl_position\nmov r0, r1", {"begin", "end"}},
        {"dcl_position .x", {"begin", "end"}},
        {"#define x", {"begin", "end"}},
    };
    for (const Case& c : cases) {
        CRecordingConversion conversion(c.text);
        EXPECT_EQ(c.calls, conversion.calls) << c.text;
        EXPECT_FALSE(conversion.Succeeded()) << c.text;
    }
}

// A reader that stays put would hang here instead of failing a check; the time limit is for one
// whose cost grows much faster than the text.
TEST(FdxAssemblerReader, EveryTextEndsInTimeWhateverItHolds)
{
    // Texts that stop a reader which reads an empty word and stays put.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "dcl_texcoord v1.xy\n// note .\n+ mov r0.x, r1.y\n";
    // The steady clock is used since a change of the system time must not alter the measured span.
    const auto start = std::chrono::steady_clock::now();
    CRecordingConversion conversion(text.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(conversion.Succeeded());
    // Each of the 2000 repeats gives one declaration and one mov, while its comment gives nothing:
    // 4000 calls, plus begin and end.
    EXPECT_EQ(2u + 4000u, conversion.calls.size());
    EXPECT_LT(seconds, 2.0);
    // Only the closing call is checked, not success, since a lone plus sign is accepted while
    // other fragments are refused. The bytes 0x80 and 0x81 are negative where char is signed, a
    // range that the C character functions must not be given.
    for (const char* bad : {".", "...", "mov.", "[", "-", "\x80\x81", "+++"}) {
        CRecordingConversion other(bad);
        EXPECT_EQ("end", other.calls.back()) << bad;
    }
}

// The swizzle starts at the first dot outside brackets, so the dot in [a0.x] stays with the
// register. The cut knows nothing of numbers: 0.5 falls apart into 0 and .5, so a def value must
// not be passed through it.
TEST(FdxAssemblerOperands, SplitCutsNegationRegisterAndSwizzle)
{
    struct Case {
        const char* operand;
        const char* reg;
        const char* negation;
        const char* swizzle;
    };
    const Case cases[] = {
        {"-c5[a0.x].yz", "c5[a0.x]", "-", ".yz"},
        {"r0", "r0", "", ""},
        {"0.5", "0", "", ".5"},
        {"c[a0.w]", "c[a0.w]", "", ""},
        {"-r1.w", "r1", "-", ".w"},
    };
    for (const Case& c : cases) {
        std::string reg, negation, swizzle;
        FdxAsmSplitOperand(c.operand, reg, negation, swizzle);
        EXPECT_EQ(c.reg, reg) << c.operand;
        EXPECT_EQ(c.negation, negation) << c.operand;
        EXPECT_EQ(c.swizzle, swizzle) << c.operand;
    }
}

// The index is text, not a number, with the address register in front: c5[a0.x] gives "A0.x+5".
// Without a number the sum is left open as "A0.x+", so the zero in the c[A0.y+0] of the ARB output
// is not supplied by this function.
TEST(FdxAssemblerOperands, ConstantIndexAndTheRegistersThatNameAConstant)
{
    EXPECT_EQ("12", FdxAsmConstantIndex("c12"));
    EXPECT_EQ("A0.x+5", FdxAsmConstantIndex("c5[a0.x]"));
    EXPECT_EQ("A0.x+", FdxAsmConstantIndex("c[a0.x]"));

    struct Case {
        const char* reg;
        bool constant;
        bool relative;
    };
    // A constant needs digits, an address in brackets, or both. Inside the brackets only a0 with
    // one of x, y, z or w will do, without an offset, and the closing bracket must be there.
    const Case cases[] = {
        {"c0", true, false},    {"c95", true, false},        {"c5[a0.x]", true, true}, {"c[a0.w]", true, true},
        {"c", false, false},    {"c1x", false, false},       {"c[r0.x]", false, false}, {"c[a0.x+5]", false, false},
        {"c5[a0.q]", false, false}, {"c5[a0.x", false, false}, {"c12345", false, false}, {"r0", false, false},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of the wanted value, so the check passes only if the function
        // writes it. For a name that is no constant the value is left unchecked.
        bool relative = !c.relative;
        EXPECT_EQ(c.constant, FdxAsmIsConstantRegister(c.reg, relative)) << c.reg;
        if (c.constant) {
            EXPECT_EQ(c.relative, relative) << c.reg;
        }
    }
}

// Codes outside the table, such as 29 and -1, count zero operands, but so does the version word. A
// count of zero therefore does not tell an unknown code from a known one.
TEST(FdxAssemblerTables, LookupsAndTheRegisterMap)
{
    EXPECT_EQ(5u, FdxAsmOperandCount(FdxAsmDef));
    EXPECT_EQ(0u, FdxAsmOperandCount(FdxAsmVersion));
    EXPECT_EQ(3u, FdxAsmOperandCount(FdxAsmTexld));
    EXPECT_EQ(0u, FdxAsmOperandCount(29));
    EXPECT_EQ(0u, FdxAsmOperandCount(-1));

    std::string name;
    // Number 13 is the last output register with a name; past either end the lookup has to answer
    // false.
    EXPECT_TRUE(FdxAsmOutputRegisterName(13, name));
    EXPECT_EQ("oC1", name);
    EXPECT_FALSE(FdxAsmOutputRegisterName(14, name));
    EXPECT_FALSE(FdxAsmOutputRegisterName(-1, name));

    // A row with code -1 closes a table, so searching for -1 must find nothing instead of the
    // closing row. Of two rows with the same code the first one counts.
    const SFdxAsmNameRow table[] = {{3, "three", 0, 0}, {1, "one", 1, 2}, {3, "again", 0, 0}, {-1, "", 0, 0}};
    ASSERT_NE(nullptr, FdxAsmFindRow(table, 3));
    EXPECT_STREQ("three", FdxAsmFindRow(table, 3)->name);
    EXPECT_EQ(nullptr, FdxAsmFindRow(table, 2));
    EXPECT_EQ(nullptr, FdxAsmFindRow(table, -1));

    // A pair needs both an output name and a row: 14 has no output name.
    const SFdxAsmNameRow outputs[] = {{0, "pos", 0, 0}, {12, "colour", 0, 0}, {14, "none", 0, 0}, {-1, "", 0, 0}};
    FdxAsmRegisterMap map;
    FdxAsmBuildRegisterMap(outputs, map);
    // A second pair for oPos, placed after the built ones, shows that the lookup takes the first
    // match. The size of 3 is the two built pairs plus this one.
    map.emplace_back("oPos", "later");
    ASSERT_EQ(3u, map.size());
    EXPECT_EQ("pos", FdxAsmLookupRegister(map, "oPos"));
    EXPECT_EQ("colour", FdxAsmLookupRegister(map, "oC0"));
    // Names are compared with case, and a name without a pair comes back unchanged. A caller
    // cannot tell from the answer alone that the register has no name in its target.
    EXPECT_EQ("opos", FdxAsmLookupRegister(map, "opos"));
}

// An accepted value is rewritten as the nearest float with up to nine significant digits, enough
// to restore that float exactly: 1e-5 becomes 9.99999975e-06, and .25 gains its leading zero. A
// value beyond float range, such as 1e99, is refused, as are nan, hexadecimal and anything left
// over after the number.
TEST(FdxAssemblerOperands, DefValuesAreFiniteNumbersOnly)
{
    struct Case {
        const char* text;
        const char* value;  // null: refused
    };
    const Case cases[] = {
        {"1.5", "1.5"}, {"-1", "-1"},     {"0", "0"},       {"1e-5", "9.99999975e-06"}, {".25", "0.25"},
        {"", nullptr},  {"1e99", nullptr}, {"nan", nullptr}, {"1.5x", nullptr},          {"--1", nullptr},
        {"0x10", nullptr},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(c.value != nullptr, FdxAsmDefValue(c.text, value)) << c.text;
        if (c.value) {
            EXPECT_EQ(c.value, value) << c.text;
        }
    }
}

}  // namespace
