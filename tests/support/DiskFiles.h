// Test support: whole files written and read with the standard library, so
// that a test of the system's own file code does not check it with itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Creates the parent folders as needed and replaces the file.
inline void TestWriteDiskFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path file(path);
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Empty when the file cannot be read.
inline std::vector<uint8_t> TestReadDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
