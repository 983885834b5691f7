// The shader build tool: reads the family manifest and the templates,
// expands every record's variant, allocates its registers, assembles,
// validates and checks it against its constant table, compresses it and
// writes the family sources. Every fault names its file and line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace shadergen {

struct Family {
    std::string name;       // CShdVS_Standard
    std::string program;    // Standard
    uint32_t kind = 0;      // 0 vertex, 1 pixel
    uint32_t records = 0;
    uint32_t flags = 0;
    uint32_t need = 0;      // bits every record's word carries
    std::vector<uint16_t> models;
    std::vector<std::string> entries;
    std::vector<std::string> queries;
    std::string file;
    int line = 0;
    // An effect-library family: its own flag names; a vertex family binds
    // its literals as constants (no def lines, see Record::literals).
    bool effect = false;
    // Flags an effect family's texts do not depend on.
    uint32_t effectIgnore = 0;
};

struct Literal {
    int32_t reg = 0;
    std::array<float, 4> value{};
};

struct Record {
    uint32_t flags = 0;
    uint16_t model = 0;
    std::vector<uint32_t> tokens;
    std::vector<int32_t> table;  // one per entry
    // What the program may read: constant blocks {first, count, must be
    // read} and the table's samplers.
    std::vector<std::array<int32_t, 3>> ranges;
    std::vector<int32_t> samplers;
    uint32_t lightCount = 0;
    std::vector<Literal> literals;  // effect vertex families only
};

struct FamilyOutput {
    Family family;
    bool placeholder = false;
    std::vector<Record> records;
};

struct Error {
    std::string file;
    int line = 0;
    std::string message;
    std::string Text() const { return file + ":" + std::to_string(line) + ": " + message; }
};

bool ReadManifest(const std::string& path, std::vector<Family>& families, Error& error);
// The flag words a family carries records for, in record order.
std::vector<uint32_t> FamilyWords(const Family& family);
// Expands and builds every record of a family; the template is
// programs/<program>.vsh|.psh, or a placeholder when there is none.
bool BuildFamily(const Family& family, const std::string& programs, FamilyOutput& out, Error& error);
// Expands one variant to dialect text (exposed for tests).
bool ExpandVariant(const Family& family, const std::string& programs, uint32_t flags, uint16_t model,
                   std::string& text, std::vector<int32_t>& table, Error& error,
                   std::vector<uint32_t>* tokens = nullptr, Record* check = nullptr);
// Writes ShdFamilies.h, ShdFamilies.cpp and ShdManifest.cpp.
// Writes text to path unless the file already holds it, so that an unchanged
// file keeps its time and nothing rebuilds needlessly.
bool WriteFileIfChanged(const std::string& path, const std::string& text, Error& error);

// Bytes as a C initialiser list, 32 to a line.
std::string ByteListText(const std::vector<uint8_t>& data);

bool WriteSources(const std::vector<FamilyOutput>& families, const std::string& directory, Error& error);

}  // namespace shadergen
