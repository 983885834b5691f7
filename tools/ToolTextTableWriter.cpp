#include "tools/ToolTextTableWriter.h"

#include "base/BaseMemoryStream.h"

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
