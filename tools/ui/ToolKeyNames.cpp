#include "tools/ui/ToolKeyNames.h"

#include <iterator>
#include <sstream>

const char* const kToolKeyNameLanguages[7] = {"eng", "ger", "fra", "spa", "ita", "rus", "cze"};

bool ToolParseKeyNames(const std::string& source, std::vector<SToolLanguageBlock>& blocks, std::string& error)
{
    const std::vector<std::string> languages(std::begin(kToolKeyNameLanguages), std::end(kToolKeyNameLanguages));
    return ToolParseTextBlocks(source, languages, kToolKeyNameTextCount, blocks, error);
}

std::string ToolWriteKeyNameSource(const std::vector<uint8_t>& table)
{
    std::ostringstream out;
    out << "// Made by UIKeyNameBuilder from ui/resources/keynames.txt; do not edit.\n"
        << "#include <cstddef>\n#include <cstdint>\n\n"
        << "extern const uint8_t kUIKeyNameText[];\nextern const size_t kUIKeyNameTextSize;\n\n";
    ToolWriteByteArray(out, "kUIKeyNameText", table);
    out << "const size_t kUIKeyNameTextSize = " << table.size() << ";\n";
    return out.str();
}
