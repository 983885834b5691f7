/*
 * Builds a pak archive in memory and writes byte blocks to disk. Adding only fills a sorted map of
 * directories and files, replacing an entry of the same name. Build does the layout: it sizes the
 * tables, assigns each stored content its offset, then writes header, tables and contents in one
 * run. The offsets hold because each pass walks the map in the same order. Shared entries carry
 * just a reference, which Build resolves.
 */
#include "tools/ToolPakWriter.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "filesystem/FsFileOutput.h"

#include <cassert>
#include <utility>

void ToolPakSplitName(const std::string& path, std::string& directory, std::string& name)
{
    std::string normalized = path;
    BaseStringToLower(normalized);
    BaseNormalizePathSeparators(normalized);

    std::vector<std::string> components;
    size_t start = 0;
    // Start may equal the size; the empty rest is then skipped and end + 1 leaves the loop.
    // A/B/c.DAT gives the components a, b and c.dat, the last being the name. A path without
    // components gives the root and an empty name.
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
    directories[directory][name] = SEntry{std::move(content), {}, {}, false};
}

void CToolPakWriter::AddEntryAsIs(const std::string& directory, const std::string& name, std::vector<uint8_t> content)
{
    directories[directory][name] = SEntry{std::move(content), {}, {}, false};
}

void CToolPakWriter::AddSharedFile(const std::string& path, const std::string& existingPath)
{
    std::string directory;
    std::string name;
    ToolPakSplitName(path, directory, name);
    SEntry entry;
    // Only names are kept, so the target is looked up in Build and may still be added or replaced
    // after this call. An entry added as is can be found only if its names already have the
    // normalized form.
    ToolPakSplitName(existingPath, entry.sharedDirectory, entry.sharedName);
    entry.shared = true;
    directories[directory][name] = std::move(entry);
}

std::vector<uint8_t> CToolPakWriter::Build() const
{
    constexpr uint32_t headerSize = 24;
    uint64_t tableEnd = headerSize;
    uint64_t contentSize = 0;
    for (const auto& [directoryName, files] : directories) {
        // Fixed fields take 16 bytes a directory and 28 a file, plus each name with its zero. One
        // file named a in the root gives 24 + 18 + 30 = 72, where its content starts.
        tableEnd += 16 + directoryName.size() + 1;
        for (const auto& [fileName, entry] : files) {
            tableEnd += 28 + fileName.size() + 1;
            if (!entry.shared)
                contentSize += entry.content.size();
        }
    }
    assert(tableEnd + contentSize <= 0xFFFFFFFFu);

    // Where each stored content lies, for the entries sharing it.
    std::map<std::pair<std::string, std::string>, uint64_t> offsets;
    uint64_t offset = tableEnd;
    for (const auto& [directoryName, files] : directories) {
        for (const auto& [fileName, entry] : files) {
            if (!entry.shared) {
                offsets[{directoryName, fileName}] = offset;
                offset += entry.content.size();
            }
        }
    }

    CBaseMemoryStreamOut out(uint32_t(tableEnd + contentSize));
    out.WriteUInt32(unusedFieldValue).WriteUInt32(unusedFieldValue).WriteUInt32(uint32_t(tableEnd));
    out.WriteUInt32(unusedFieldValue).WriteUInt32(uint32_t(directories.size())).WriteUInt32(unusedFieldValue);

    for (const auto& [directoryName, files] : directories) {
        out.WriteUInt32(unusedFieldValue).WriteUInt32(uint32_t(directoryName.size() + 1));
        out.WriteUInt32(uint32_t(files.size())).WriteUInt32(unusedFieldValue);
        out.Write(directoryName.c_str(), uint32_t(directoryName.size() + 1));
        for (const auto& [fileName, entry] : files) {
            const std::pair<std::string, std::string> stored =
                entry.shared ? std::make_pair(entry.sharedDirectory, entry.sharedName)
                             : std::make_pair(directoryName, fileName);
            // Throws std::out_of_range if the target was not added. The target must hold content
            // itself, because only such entries have an offset.
            const auto& target = directories.at(stored.first).at(stored.second);
            assert(!target.shared);
            out.WriteUInt32(uint32_t(fileName.size() + 1)).WriteUInt64(target.content.size());
            out.WriteUInt64(offsets.at(stored));
            out.WriteUInt32(unusedFieldValue).WriteUInt32(unusedFieldValue);
            out.Write(fileName.c_str(), uint32_t(fileName.size() + 1));
        }
    }
    for (const auto& [directoryName, files] : directories) {
        for (const auto& [fileName, entry] : files) {
            if (!entry.shared)
                out.Write(entry.content.data(), uint32_t(entry.content.size()));
        }
    }
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

bool ToolWriteFile(const std::string& path, const uint8_t* bytes, size_t count)
{
    CFsFileOutput out(path);
    if (!out.IsFileOpen())
        return false;
    out.Write(bytes, uint32_t(count));
    // The result is that of Close, so success is reported only once the stream has been closed
    // after the write.
    return out.Close();
}

bool ToolWriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return ToolWriteFile(path, bytes.data(), bytes.size());
}
