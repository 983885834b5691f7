#include "tools/ToolPakWriter.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "filesystem/FsFileOutput.h"

#include <cassert>

void ToolPakSplitName(const std::string& path, std::string& directory, std::string& name)
{
    std::string normalized = path;
    BaseStringToLower(normalized);
    BaseNormalizePathSeparators(normalized);

    std::vector<std::string> components;
    size_t start = 0;
    while (start <= normalized.size()) {
        size_t end = normalized.find('\\', start);
        if (end == std::string::npos)
            end = normalized.size();
        if (end > start)
            components.push_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    name = components.empty() ? std::string() : components.back();
    directory.assign(1, '\\');
    for (size_t i = 0; i + 1 < components.size(); ++i)
        directory += components[i] + "\\";
}

void CToolPakWriter::AddFile(const std::string& path, std::vector<uint8_t> content)
{
    std::string directory;
    std::string name;
    ToolPakSplitName(path, directory, name);
    directories[directory][name] = std::move(content);
}

void CToolPakWriter::AddEntryAsIs(const std::string& directory, const std::string& name, std::vector<uint8_t> content)
{
    directories[directory][name] = std::move(content);
}

std::vector<uint8_t> CToolPakWriter::Build() const
{
    constexpr uint32_t headerSize = 24;
    uint64_t tableEnd = headerSize;
    uint64_t contentSize = 0;
    for (const auto& [directoryName, files] : directories) {
        tableEnd += 16 + directoryName.size() + 1;
        for (const auto& [fileName, content] : files) {
            tableEnd += 28 + fileName.size() + 1;
            contentSize += content.size();
        }
    }
    assert(tableEnd + contentSize <= 0xFFFFFFFFu);

    CBaseMemoryStreamOut out(uint32_t(tableEnd + contentSize));
    out.WriteUInt32(unusedFieldValue).WriteUInt32(unusedFieldValue).WriteUInt32(uint32_t(tableEnd));
    out.WriteUInt32(unusedFieldValue).WriteUInt32(uint32_t(directories.size())).WriteUInt32(unusedFieldValue);

    uint64_t offset = tableEnd;
    for (const auto& [directoryName, files] : directories) {
        out.WriteUInt32(unusedFieldValue).WriteUInt32(uint32_t(directoryName.size() + 1));
        out.WriteUInt32(uint32_t(files.size())).WriteUInt32(unusedFieldValue);
        out.Write(directoryName.c_str(), uint32_t(directoryName.size() + 1));
        for (const auto& [fileName, content] : files) {
            out.WriteUInt32(uint32_t(fileName.size() + 1)).WriteUInt64(content.size()).WriteUInt64(offset);
            out.WriteUInt32(unusedFieldValue).WriteUInt32(unusedFieldValue);
            out.Write(fileName.c_str(), uint32_t(fileName.size() + 1));
            offset += content.size();
        }
    }
    for (const auto& [directoryName, files] : directories) {
        for (const auto& [fileName, content] : files)
            out.Write(content.data(), uint32_t(content.size()));
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

bool ToolWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    CFsFileOutput out(path);
    if (!out.IsFileOpen())
        return false;
    out.Write(bytes.data(), uint32_t(bytes.size()));
    return out.Close();
}
