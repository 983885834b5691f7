#include "platform/d3d9/shader/ShaderAssembler.h"
#include "platform/d3d9/shader/ShaderValidator.h"

#include <charconv>
#include <cstring>

namespace platform::d3d9::shader {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsSpace(s[b])) {
        ++b;
    }
    while (e > b && IsSpace(s[e - 1])) {
        --e;
    }
    return s.substr(b, e - b);
}

std::vector<std::string> Split(const std::string& s, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] == '[') {
            ++depth;
        } else if (i < s.size() && s[i] == ']') {
            --depth;
        }
        if (i == s.size() || (s[i] == separator && depth <= 0)) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The component of a mask, swizzle or address letter: 0 to 3, or -1.
int ComponentOf(char c)
{
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// Reads decimal digits into 'value'; false when there are none or the
// number does not fit a register field.
bool ReadNumber(const std::string& s, size_t& pos, unsigned& value)
{
    const size_t start = pos;
    value = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        value = value * 10 + unsigned(s[pos] - '0');
        if (value > 0x7FF) {
            return false;
        }
        ++pos;
    }
    return pos > start;
}

struct Operand {
    uint8_t type = 0;
    unsigned index = 0;
    uint8_t mask = MaskAll;
    uint8_t swizzle = SwizzleIdentity;
    uint8_t modifier = SrcNone;
    bool relative = false;
    uint8_t addressComponent = 0;
};

class Assembler {
public:
    bool Run(const char* text, size_t length, std::vector<uint32_t>& tokens, ShaderError* error);

private:
    bool Fail(const std::string& message);
    bool Version(const std::string& statement);
    bool Statement(const std::string& statement);
    bool Declaration(const std::vector<std::string>& parts, const std::vector<std::string>& operands);
    bool Definition(const std::vector<std::string>& operands);
    bool Register(const std::string& text, size_t& pos, Operand& op);
    bool Dest(const std::string& text, Operand& op);
    bool Source(const std::string& text, Operand& op);
    std::string ModelName() const;

    ShaderKind kind = ShaderKind::Vertex;
    unsigned major = 0;
    bool versionSeen = false;
    int line = 0;
    std::vector<uint32_t> out;
    std::vector<int> instructionLines;
    ShaderError* error = nullptr;
};

std::string Assembler::ModelName() const
{
    return std::string(kind == ShaderKind::Vertex ? "vs_" : "ps_") + std::to_string(major) + "_0";
}

bool Assembler::Fail(const std::string& message)
{
    if (error) {
        error->message = message;
        error->line = line;
        error->instructionIndex = -1;
        error->tokenOffset = 0;
    }
    return false;
}

bool Assembler::Version(const std::string& statement)
{
    static const struct {
        const char* name;
        ShaderKind kind;
        unsigned major;
    } kVersions[] = {{"vs_2_0", ShaderKind::Vertex, 2}, {"vs_3_0", ShaderKind::Vertex, 3},
                     {"ps_2_0", ShaderKind::Pixel, 2}, {"ps_3_0", ShaderKind::Pixel, 3}};
    for (const auto& v : kVersions) {
        if (statement == v.name) {
            kind = v.kind;
            major = v.major;
            versionSeen = true;
            out.push_back(token::Version(kind, major, 0));
            return true;
        }
    }
    return Fail("expected a shader version (vs_2_0, vs_3_0, ps_2_0 or ps_3_0), found '" + statement + "'");
}

bool Assembler::Register(const std::string& text, size_t& pos, Operand& op)
{
    const size_t start = pos;
    std::string name;
    while (pos < text.size() && IsLetter(text[pos])) {
        name += Lower(text[pos++]);
    }
    unsigned index = 0;
    const bool numbered = pos < text.size() && IsDigit(text[pos]);
    if (numbered && !ReadNumber(text, pos, index)) {
        return Fail("register number too large in '" + text + "'");
    }
    const bool vertex = kind == ShaderKind::Vertex;
    const std::string shown = text.substr(start, pos - start);
    bool known = true;
    bool needsNumber = true;
    if (name == "r") {
        op.type = RegTemp;
    } else if (name == "v") {
        op.type = RegInput;
    } else if (name == "c") {
        op.type = RegConst;
        needsNumber = !(pos < text.size() && text[pos] == '[');
    } else if (name == "a" && vertex) {
        op.type = RegAddr;
    } else if (name == "t" && !vertex && major == 2) {
        op.type = RegTexture;
    } else if (name == "s" && !vertex) {
        op.type = RegSampler;
    } else if (vertex && major == 2 && (name == "opos" || name == "ofog" || name == "opts") && !numbered) {
        op.type = RegRastOut;
        index = name == "opos" ? RastPosition : name == "ofog" ? RastFog : RastPointSize;
        needsNumber = false;
    } else if (name == "od" && vertex && major == 2) {
        op.type = RegAttrOut;
    } else if (name == "ot" && vertex && major == 2) {
        op.type = RegTexCrdOut;
    } else if (name == "o" && vertex && major == 3) {
        op.type = RegOutput;
    } else if (name == "oc" && !vertex) {
        op.type = RegColorOut;
    } else {
        known = false;
    }
    if (!known || name.empty()) {
        return Fail("'" + (shown.empty() ? text : shown) + "' is not a register of " + ModelName());
    }
    if (needsNumber && !numbered) {
        return Fail("register '" + shown + "' needs a number");
    }
    op.index = index;

    if (pos < text.size() && text[pos] == '[') {
        const size_t close = text.find(']', pos);
        if (close == std::string::npos) {
            return Fail("missing ']' in '" + text + "'");
        }
        std::string inner;
        for (size_t i = pos + 1; i < close; ++i) {
            if (!IsSpace(text[i])) {
                inner += Lower(text[i]);
            }
        }
        pos = close + 1;
        // a0.c, a0.c+n, a0.c-n or n+a0.c
        long offset = 0;
        size_t p = 0;
        unsigned number = 0;
        bool numberFirst = false;
        if (p < inner.size() && IsDigit(inner[p])) {
            if (!ReadNumber(inner, p, number) || p >= inner.size() || inner[p] != '+') {
                return Fail("bad relative address '" + inner + "'");
            }
            ++p;
            offset = long(number);
            numberFirst = true;
        }
        if (inner.compare(p, 3, "a0.") != 0 || p + 3 >= inner.size() || ComponentOf(inner[p + 3]) < 0) {
            return Fail("relative addressing needs a0 and one component, found '" + inner + "'");
        }
        op.addressComponent = uint8_t(ComponentOf(inner[p + 3]));
        p += 4;
        if (p < inner.size() && !numberFirst && (inner[p] == '+' || inner[p] == '-')) {
            const bool negative = inner[p] == '-';
            ++p;
            if (!ReadNumber(inner, p, number)) {
                return Fail("bad relative address '" + inner + "'");
            }
            offset = negative ? -long(number) : long(number);
        }
        if (p != inner.size()) {
            return Fail("bad relative address '" + inner + "'");
        }
        const long total = long(op.index) + offset;
        if (total < 0 || total > 0x7FF) {
            return Fail("relative base out of range in '" + text + "'");
        }
        op.index = unsigned(total);
        op.relative = true;
    }
    return true;
}

bool Assembler::Dest(const std::string& text, Operand& op)
{
    size_t pos = 0;
    if (!Register(text, pos, op)) {
        return false;
    }
    if (op.relative) {
        return Fail("relative addressing of a destination is not supported");
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        op.mask = 0;
        int last = -1;
        while (pos < text.size()) {
            const int c = ComponentOf(Lower(text[pos]));
            if (c <= last) {
                return Fail("bad write mask in '" + text + "'");
            }
            op.mask |= uint8_t(1u << c);
            last = c;
            ++pos;
        }
        if (!op.mask) {
            return Fail("empty write mask in '" + text + "'");
        }
    }
    if (pos != text.size()) {
        return Fail("unexpected text in operand '" + text + "'");
    }
    return true;
}

bool Assembler::Source(const std::string& text, Operand& op)
{
    size_t pos = 0;
    bool negate = false;
    if (pos < text.size() && text[pos] == '-') {
        negate = true;
        ++pos;
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
    }
    if (!Register(text, pos, op)) {
        return false;
    }
    bool absolute = false;
    if (text.compare(pos, 4, "_abs") == 0) {
        absolute = true;
        pos += 4;
    }
    op.modifier = absolute ? (negate ? SrcAbsNeg : SrcAbs) : (negate ? SrcNeg : SrcNone);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int components[4];
        unsigned count = 0;
        while (pos < text.size() && count < 4) {
            const int c = ComponentOf(Lower(text[pos]));
            if (c < 0) {
                break;
            }
            components[count++] = c;
            ++pos;
        }
        if (count == 0) {
            return Fail("bad swizzle in '" + text + "'");
        }
        op.swizzle = 0;
        for (unsigned i = 0; i < 4; ++i) {
            op.swizzle |= uint8_t(components[i < count ? i : count - 1] << (2 * i));
        }
    }
    if (pos != text.size()) {
        return Fail("unexpected text in operand '" + text + "'");
    }
    return true;
}

bool Assembler::Declaration(const std::vector<std::string>& parts, const std::vector<std::string>& operands)
{
    uint8_t modifiers = 0;
    int usage = -1;
    unsigned usageIndex = 0;
    uint8_t samplerType = SamplerUnknown;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part == "pp" && !(modifiers & ResultPartialPrecision)) {
            modifiers |= ResultPartialPrecision;
            continue;
        }
        if (part == "centroid" && !(modifiers & ResultCentroid)) {
            modifiers |= ResultCentroid;
            continue;
        }
        if (usage >= 0 || samplerType != SamplerUnknown) {
            return Fail("unknown declaration modifier '_" + part + "'");
        }
        if (part == "2d" || part == "cube" || part == "volume") {
            samplerType = part == "2d" ? Sampler2D : part == "cube" ? SamplerCube : SamplerVolume;
            continue;
        }
        size_t digits = part.size();
        while (digits > 0 && IsDigit(part[digits - 1])) {
            --digits;
        }
        const std::string name = part.substr(0, digits);
        for (uint8_t u = 0; u <= UsageSample; ++u) {
            if (name == UsageName(u)) {
                usage = u;
            }
        }
        if (usage < 0) {
            return Fail("unknown declaration 'dcl_" + part + "'");
        }
        if (digits < part.size()) {
            size_t p = digits;
            if (!ReadNumber(part, p, usageIndex) || usageIndex > 15) {
                return Fail("usage index out of range in 'dcl_" + part + "'");
            }
        }
    }
    if (operands.size() != 1) {
        return Fail("dcl takes one register");
    }
    Operand op;
    if (!Dest(operands[0], op)) {
        return false;
    }
    uint32_t declaration = token::ParameterBit;
    if (op.type == RegSampler) {
        if (samplerType == SamplerUnknown) {
            return Fail("a sampler declaration needs _2d, _cube or _volume");
        }
        declaration = token::Sampler(samplerType);
    } else if (samplerType != SamplerUnknown) {
        return Fail("a sampler type declares a sampler register");
    } else if (kind == ShaderKind::Vertex || major == 3) {
        if (usage < 0) {
            return Fail("this declaration needs a usage such as dcl_texcoord0");
        }
        declaration = token::Usage(uint8_t(usage), usageIndex);
    } else if (usage >= 0) {
        return Fail("ps_2_0 declarations take no usage");
    }
    out.push_back(token::Instruction(OpDcl, 0, 2));
    out.push_back(declaration);
    out.push_back(token::Destination(op.type, op.index, op.mask, modifiers));
    return true;
}

bool Assembler::Definition(const std::vector<std::string>& operands)
{
    if (operands.size() != 5) {
        return Fail("def takes a constant register and four numbers");
    }
    Operand op;
    if (!Dest(operands[0], op)) {
        return false;
    }
    if (op.type != RegConst) {
        return Fail("def defines a constant register");
    }
    out.push_back(token::Instruction(OpDef, 0, 5));
    out.push_back(token::Destination(op.type, op.index, op.mask, 0));
    for (size_t i = 1; i < 5; ++i) {
        const std::string& text = operands[i];
        const char* first = text.data();
        const char* last = first + text.size();
        if (first != last && *first == '+') {
            ++first;
        }
        float value = 0;
        const auto result = std::from_chars(first, last, value);
        if (first == last || result.ec != std::errc() || result.ptr != last) {
            return Fail("'" + text + "' is not a number");
        }
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        out.push_back(bits);
    }
    return true;
}

bool Assembler::Statement(const std::string& statement)
{
    size_t split = 0;
    while (split < statement.size() && !IsSpace(statement[split])) {
        ++split;
    }
    const std::string mnemonic = statement.substr(0, split);
    const std::string rest = Trim(statement.substr(split));
    std::vector<std::string> operands;
    if (!rest.empty()) {
        for (const std::string& part : Split(rest, ',')) {
            operands.push_back(Trim(part));
            if (operands.back().empty()) {
                return Fail("missing operand");
            }
        }
    }
    const std::vector<std::string> parts = Split(mnemonic, '_');
    instructionLines.push_back(line);
    if (parts[0] == "dcl") {
        return Declaration(parts, operands);
    }
    if (parts[0] == "def") {
        if (parts.size() > 1) {
            return Fail("def takes no modifiers");
        }
        return Definition(operands);
    }
    const OpcodeInfo* info = FindMnemonic(parts[0]);
    if (!info || info->opcode == OpDcl || info->opcode == OpDef) {
        return Fail("unknown instruction '" + parts[0] + "'");
    }
    uint8_t modifiers = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
        const uint8_t bit = parts[i] == "sat" ? ResultSaturate
                            : parts[i] == "pp" ? ResultPartialPrecision
                            : parts[i] == "centroid" ? ResultCentroid
                                                     : 0;
        if (!bit || (modifiers & bit)) {
            return Fail("unknown instruction modifier '_" + parts[i] + "'");
        }
        modifiers |= bit;
    }
    const bool hasDest = info->opcode != OpNop;
    size_t expected = (hasDest ? 1 : 0) + info->sources;
    if (info->opcode == OpSinCos && operands.size() == 4) {
        expected = 4;
    }
    if (operands.size() != expected) {
        return Fail(std::string(info->name) + " takes " + std::to_string(expected) + " operands");
    }
    if (!hasDest && modifiers) {
        return Fail("nop takes no modifiers");
    }
    std::vector<uint32_t> params;
    if (hasDest) {
        Operand d;
        if (!Dest(operands[0], d)) {
            return false;
        }
        params.push_back(token::Destination(d.type, d.index, d.mask, modifiers));
    }
    for (size_t i = hasDest ? 1 : 0; i < operands.size(); ++i) {
        Operand s;
        if (!Source(operands[i], s)) {
            return false;
        }
        uint32_t t = token::Source(s.type, s.index, s.swizzle, s.modifier);
        if (s.relative) {
            params.push_back(t | token::RelativeBit);
            params.push_back(token::Source(RegAddr, 0, token::ReplicateSwizzle(s.addressComponent), SrcNone));
        } else {
            params.push_back(t);
        }
    }
    if (params.size() > 15) {
        return Fail("too many parameters");
    }
    out.push_back(token::Instruction(info->opcode, info->controls, unsigned(params.size())));
    out.insert(out.end(), params.begin(), params.end());
    return true;
}

bool Assembler::Run(const char* text, size_t length, std::vector<uint32_t>& tokens, ShaderError* target)
{
    error = target;
    tokens.clear();
    if (!text) {
        return Fail("no shader text");
    }
    const size_t size = strnlen(text, length);
    size_t start = 0;
    int lastLine = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != '\n') {
            ++end;
        }
        ++line;
        std::string statement(text + start, end - start);
        start = end + 1;
        const size_t slashes = statement.find("//");
        const size_t semicolon = statement.find(';');
        statement = Trim(statement.substr(0, std::min(slashes, semicolon)));
        if (statement.empty()) {
            continue;
        }
        lastLine = line;
        if (!(versionSeen ? Statement(statement) : Version(statement))) {
            return false;
        }
    }
    if (!versionSeen) {
        return Fail("no shader version");
    }
    out.push_back(token::End);

    Program program;
    ShaderError problem;
    if (!ValidateShader(out.data(), out.size(), &program, &problem)) {
        line = problem.instructionIndex >= 0 && size_t(problem.instructionIndex) < instructionLines.size()
                   ? instructionLines[size_t(problem.instructionIndex)]
                   : lastLine;
        return Fail(problem.message);
    }
    tokens.swap(out);
    return true;
}

} // namespace

bool AssembleShader(const char* text, size_t length, std::vector<uint32_t>& tokens, ShaderError* error)
{
    Assembler assembler;
    return assembler.Run(text, length, tokens, error);
}

} // namespace platform::d3d9::shader
