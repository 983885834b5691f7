/*
 * Generates the C++ source that holds the effect shaders as packed texts with their lookup tables.
 * For each effect class it lists the valid feature words, expands the class's template once per
 * word, and stores each distinct text of that class once. The variant rows and the register map
 * rows are built in the same pass over the words, so row v of both belongs to the same word. The
 * output is gathered in memory and written at the end, so a failure on the way leaves the existing
 * file alone.
 */
#include "tools/shadergen/FdxShaderGen.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "base/BaseMemoryStream.h"
#include "fendrix/shaders/FdxGeneratedShader.h"

namespace shadergen {

// Each row gives the class name used in generated identifiers, the template's file name without
// extension, the kind (0 takes a .vsh template, 1 a .psh), the register map entries and, for some,
// the ignored bits. The number of entries sets the width of that class's map rows. The list is
// built once, so references to it stay valid.
const std::vector<EffectClass>& EffectClasses()
{
    static const std::vector<EffectClass> classes = {
        {"CShdVS_Emitter", "Emitter", 0,
         {"fog", "points", "light", "rows", "projection", "frames", "time", "alpha", "orient", "variance", "motion",
          "frameconst", "camfade", "accel", "envelope", "ramp", "none"}},
        {"CShdVS_Orbiter", "Orbiter", 0,
         {"fog", "points", "light", "rows", "projection", "frames", "time", "alpha", "orient", "variance", "record",
          "frameconst", "camfade", "envelope", "ramp", "none"},
         0x200},
        {"CShdVS_EmitterCluster", "EmitterCluster", 0,
         {"fog", "points", "light", "rows", "projection", "frames", "time", "alpha", "orient", "variance", "motion",
          "frameconst", "camfade", "accel", "envelope", "ramp", "membscale", "members", "none"},
         0x200},
        {"CShdVS_Trail", "Trail", 0,
         {"fog", "rows", "viewproj", "envelope", "element", "basis", "mapping", "points", "ramp", "none"}, 0x3FB},
        {"CShdVS_Lightning", "Lightning", 0,
         {"fog", "rows", "viewproj", "fade", "element", "envelope", "points", "ramp", "none"}, 0x3FB},
        {"CShdPS_PtlStandard", "PtlStandard", 1, {"params", "main", "frame", "normal"}},
        {"CShdPS_PtlAdd", "PtlAdd", 1, {"params", "main", "frame", "normal"}},
        {"CShdPS_PtlMultiply", "PtlMultiply", 1, {"params", "main", "frame", "normal"}},
    };
    return classes;
}

// Tries every word of 11 bits for kind 0, or 6 bits for other kinds, and keeps the combinations
// that make sense. Words come out in ascending order, which becomes the order of the generated
// rows.
std::vector<uint32_t> EffectWords(uint32_t kind)
{
    std::vector<uint32_t> words;
    if (kind == 0) {
        for (uint32_t w = 0; w < 2048; ++w) {
            const uint32_t shape = w & FdxVsShapeMask;
            // The shape bits must equal one of these four values exactly; a mixture or any other
            // value is dropped.
            const bool oneShape = shape == FdxVsBillboard || shape == FdxVsSplint || shape == FdxVsSpark ||
                                  shape == FdxVsPlate;
            // Normal mapping is kept only together with lighting, and world coordinates are never
            // paired with wrap phase variance.
            const bool normalWithoutLight = (w & FdxVsNormalMapping) && !(w & FdxVsLighting);
            const bool worldWithWrap = (w & FdxVsWorldCoordinates) && (w & FdxVsWrapPhaseVariance);
            if (oneShape && !normalWithoutLight && !worldWithWrap) {
                words.push_back(w);
            }
        }
    } else {
        for (uint32_t w = 0; w < 64; ++w) {
            const uint32_t points = w & FdxPsPointMask;
            const bool onePoint = points == 0 || points == FdxPsPointX1 || points == FdxPsPointX2 ||
                                  points == FdxPsPointX3;
            // A word with point bits needs normal mapping as well; without point bits, normal
            // mapping may be on or off.
            if (onePoint && (points == 0 || (w & FdxPsNormalMapping))) {
                words.push_back(w);
            }
        }
    }
    return words;
}

// Describes an effect class in the form ExpandVariant takes. The only model, 0x300, must agree
// with the value BuildEffectShaders passes to ExpandVariant and writes in each variant row.
Family EffectFamily(const EffectClass& c)
{
    Family family;
    family.name = c.name;
    family.program = c.program;
    family.kind = c.kind;
    family.models = {0x300};
    family.entries = c.entries;
    family.effect = true;
    family.effectIgnore = c.ignore;
    family.file = c.name;
    return family;
}

namespace {

// Makes a C++ float literal; nine significant digits are enough to read back the same float. The
// point is added because 1f is not valid C++: 1 becomes 1.0f, while 0.5 gives 0.5f and 1e+10 gives
// 1e+10f.
std::string Float(float v)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(v));
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text + "f";
}

}  // namespace

bool BuildEffectShaders(const std::string& programs, const std::string& directory, Error& error)
{
    std::string out =
        "// Written by shadergen from fendrix/shaders/programs; not to be edited.\n"
        "#include \"fendrix/shaders/FdxShaderTables.h\"\n\n";
    size_t texts = 0;
    for (const EffectClass& c : EffectClasses()) {
        const Family family = EffectFamily(c);
        const std::string path = programs + "/" + c.program + (c.kind == 0 ? ".vsh" : ".psh");
        // Looking for the template first gives a missing file its own clear error before any
        // expansion.
        if (!std::ifstream(path)) {
            error = Error{path, 0, "the template is missing"};
            return false;
        }
        // These tables start afresh for each class, so texts and literal tables are shared between
        // variants of one class but not across classes. The same text in two classes is stored,
        // and counted, twice.
        std::map<std::string, size_t> blockOf;
        std::map<std::string, std::string> literalOf;
        std::vector<std::vector<uint8_t>> blocks;
        std::string variants, maps, literals;
        const std::vector<uint32_t> words = EffectWords(c.kind);
        for (size_t v = 0; v < words.size(); ++v) {
            Record record;
            std::string text;
            if (!ExpandVariant(family, programs, words[v], 0x300, text, record.table, error, &record.tokens, &record)) {
                return false;
            }
            // The whole expanded text is the key: words whose differences do not change the text
            // share one block.
            auto found = blockOf.find(text);
            if (found == blockOf.end()) {
                CBaseMemoryStreamOut source;
                source.Write(text.c_str(), uint32_t(text.size() + 1));  // with its NUL
                CBaseMemoryStreamOut packed;
                if (!source.WritePacked(packed, true, 9)) {
                    error = Error{path, 0, "packing failed"};
                    return false;
                }
                // The bytes are copied out because packed goes away at the end of this scope. The
                // index kept for the text is also the number in the block's generated name, so
                // blocks must only grow at the end.
                blocks.emplace_back(packed.GetBuffer(), packed.GetBuffer() + packed.Tell());
                found = blockOf.emplace(text, blocks.size() - 1).first;
            }
            const std::string block = "k" + std::string(c.name) + "Block" + std::to_string(found->second);
            std::string literalName = "nullptr";
            // A variant without literals gets nullptr and a count of 0.
            if (!record.literals.empty()) {
                std::string values;
                for (const Literal& l : record.literals) {
                    values += "{" + std::to_string(l.reg) + ", " + Float(l.value[0]) + ", " + Float(l.value[1]) +
                              ", " + Float(l.value[2]) + ", " + Float(l.value[3]) + "}, ";
                }
                // Equal tables are written once.
                auto known = literalOf.find(values);
                if (known == literalOf.end()) {
                    // The name takes the map's size before the insertion, so tables are numbered
                    // 0, 1, 2 in order of first use.
                    const std::string name = "k" + std::string(c.name) + "Literals" + std::to_string(literalOf.size());
                    literals += "const SFdxShaderConstantDef " + name + "[] = {" + values + "};\n";
                    known = literalOf.emplace(values, name).first;
                }
                literalName = known->second;
            }
            char word[16];
            std::snprintf(word, sizeof word, "0x%X", words[v]);
            variants += std::string("    {") + word + ", 0x300, " + block + ", sizeof " + block + ", " + literalName +
                        ", " + std::to_string(record.literals.size()) + "},\n";
            maps += "    {";
            for (const int32_t entry : record.table) {
                // A negative entry is written as 255, since the generated array is unsigned and a
                // negative number in its braces would not compile.
                maps += std::to_string(entry < 0 ? 255 : entry) + ", ";
            }
            maps += "},\n";
        }
        texts += blocks.size();
        // Blocks and literals are written ahead of the variants, and the map entries ahead of the
        // maps, because each later table names the earlier ones.
        out += "namespace {\n";
        for (size_t b = 0; b < blocks.size(); ++b) {
            out += "const uint8_t k" + std::string(c.name) + "Block" + std::to_string(b) + "[] = {\n" +
                   ByteListText(blocks[b]) + "};\n";
        }
        out += literals;
        out += "const SFdxShaderVariant k" + std::string(c.name) + "Variants[] = {\n" + variants + "};\n";
        out += "const uint32_t k" + std::string(c.name) + "MapEntries[][" + std::to_string(c.entries.size()) +
               "] = {\n" + maps + "};\n";
        out += "const SFdxShaderRegisterMap k" + std::string(c.name) + "Maps[] = {\n";
        for (size_t v = 0; v < words.size(); ++v) {
            // Row v points at entry row v, which keeps the maps in step with the variants.
            out += "    {k" + std::string(c.name) + "MapEntries[" + std::to_string(v) + "], " +
                   std::to_string(c.entries.size()) + "},\n";
        }
        out += "};\n";
        out += "}  // namespace\n\n";
        // A const object at namespace scope is local to its source file by default; the extern
        // declaration first lets other files link to the table.
        out += "extern const SFdxShaderClassTable kFdxTable_" + std::string(c.name) + ";\n";
        out += "const SFdxShaderClassTable kFdxTable_" + std::string(c.name) + " = {k" + c.name + "Variants, k" +
               c.name + "Maps, " + std::to_string(words.size()) + ", " + std::to_string(blocks.size()) + "};\n\n";
    }
    out += "// " + std::to_string(texts) + " distinct texts.\n";
    const std::string file = directory + "/FdxShaderRecords.cpp";
    // The content depends only on the templates and the class list, so an unchanged run produces
    // the same text to compare.
    if (!WriteFileIfChanged(file, out, error)) {
        return false;
    }
    std::printf("shadergen: %zu effect shader classes, %zu distinct texts\n", EffectClasses().size(), texts);
    return true;
}

}  // namespace shadergen
