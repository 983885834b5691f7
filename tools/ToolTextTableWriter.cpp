#include "tools/ToolTextTableWriter.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseUtf.h"

#include <cstdio>
#include <fstream>
#include <sstream>

std::vector<uint8_t> ToolWriteTextTable(uint32_t entryCount, uint32_t largestId,
                                        const std::vector<SToolLanguageBlock>& languages)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (const SToolLanguageBlock& language : languages) {
        CBaseMemoryStreamOut block;
        for (const auto& [id, text] : language.entries) {
            block.WriteUInt32(id);
            BaseStreamWriteWideString(text, block);
        }
        blocks.emplace_back(block.GetBuffer(), block.GetBuffer() + block.Tell());
    }

    CBaseMemoryStreamOut out;
    out.WriteUInt32(entryCount).WriteUInt32(largestId).WriteUInt32(uint32_t(languages.size()));
    uint32_t skip = 0;
    for (size_t i = 0; i < languages.size(); ++i) {
        out.WriteString(languages[i].code);
        out.WriteUInt32(skip);
        skip += uint32_t(blocks[i].size());
    }
    for (const auto& block : blocks)
        out.Write(block.data(), uint32_t(block.size()));
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

bool ToolParseTextBlocks(const std::string& source, const std::vector<std::string>& languages, uint32_t textCount,
                         std::vector<SToolLanguageBlock>& blocks, std::string& error)
{
    blocks.clear();
    std::vector<std::vector<bool>> seen;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& reason) {
        error = "line " + std::to_string(number) + ": " + reason;
        blocks.clear();
        return false;
    };
    const std::string lastId = std::to_string(textCount - 1);
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            if (line.size() < 3 || line.back() != ']') {
                return fail("a language line reads [code]");
            }
            const std::string code = line.substr(1, line.size() - 2);
            if (blocks.size() >= languages.size() || code != languages[blocks.size()]) {
                return fail("language " + code + " out of order");
            }
            blocks.push_back(SToolLanguageBlock{code, {}});
            seen.emplace_back(textCount, false);
            continue;
        }
        if (blocks.empty()) {
            return fail("text before the first language");
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > lastId.size()) {
            return fail("a text line reads id, tab, text");
        }
        uint32_t id = 0;
        for (size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                return fail("the id is not a number");
            }
            id = id * 10 + uint32_t(line[i] - '0');
        }
        if (id >= textCount) {
            return fail("id " + std::to_string(id) + " beyond " + lastId);
        }
        if (seen.back()[id]) {
            return fail("id " + std::to_string(id) + " given twice");
        }
        seen.back()[id] = true;
        blocks.back().entries.emplace_back(id, BaseUtf8ToUtf16(line.substr(tab + 1)));
    }
    if (blocks.size() != languages.size()) {
        return fail("expected " + std::to_string(languages.size()) + " languages, found " + std::to_string(blocks.size()));
    }
    for (const SToolLanguageBlock& block : blocks) {
        if (block.entries.size() != textCount) {
            return fail(block.code + " lacks texts");
        }
    }
    return true;
}

int ToolRunSourceBuilder(int argc, char** argv, const char* usage,
                         const std::function<bool(const std::string& source, std::string& output, std::string& error)>& make)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::stringstream source;
    source << in.rdbuf();
    std::string output, error;
    if (!make(source.str(), output, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << output;
    return file.good() ? 0 : 1;
}

void ToolWriteByteArray(std::ostream& out, const char* name, const std::vector<uint8_t>& bytes)
{
    out << "const uint8_t " << name << "[" << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n    " : " ") << unsigned(bytes[i]) << ",";
    }
    out << "\n};\n\n";
}
