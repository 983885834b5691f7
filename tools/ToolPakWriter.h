// Writes pak archives in the format the archive reader expects: a 24-byte
// header, the directory table, then the contents. Names are stored lower
// case; a directory name is the full path with a leading and a trailing
// backslash, the root a single backslash. For test data and tests; the game
// never writes archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CToolPakWriter {
public:
    // The path in the system's form ("levels\map01.ngrid", "A/B/c.DAT"):
    // lower-cased, '/' as '\', empty components dropped; a bare name goes to
    // the root. A second file of the same name replaces the first.
    void AddFile(const std::string& path, std::vector<uint8_t> content);
    // Directory and name stored exactly as given, for archives that test
    // what the reader must not find.
    void AddEntryAsIs(const std::string& directory, const std::string& name, std::vector<uint8_t> content);
    // Another name for a file added before (by AddFile): its entry points at
    // the same stored bytes, which the archive then holds once.
    void AddSharedFile(const std::string& path, const std::string& existingPath);

    // Written into every field the reader does not read (0 by default).
    void SetUnusedFieldValue(uint32_t value) { unusedFieldValue = value; }

    std::vector<uint8_t> Build() const;

private:
    struct SEntry {
        std::vector<uint8_t> content;
        // Directory and name of the entry whose bytes this one shares.
        std::string sharedDirectory;
        std::string sharedName;
        bool shared = false;
    };
    // Directories and files in byte order of their names.
    std::map<std::string, std::map<std::string, SEntry>> directories;
    uint32_t unusedFieldValue = 0;
};

// The directory and file name under which AddFile stores a path.
void ToolPakSplitName(const std::string& path, std::string& directory, std::string& name);

// Writes bytes to a disk file through the file system's output stream; false
// when the file could not be written whole.
bool ToolWriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ToolWriteFile(const std::string& path, const uint8_t* bytes, size_t count);
