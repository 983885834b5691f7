// What the fuzz targets share: the check that ends a run with a finding, the
// seeds each target writes of itself and its keyword dictionary. A target
// defines FuzzWriteSeeds, and FuzzWriteDictionary when its readers know
// words, tags or magic numbers. Run with "-write_seeds=<folder>" it writes
// its seeds there, one file each, and with "-write_dict=<file>" its
// dictionary; either ends before fuzzing (the build does both for every
// target). Each target's source names its longest input in a line
// "// fuzz max_len: N"; the build hands it in as FUZZ_MAX_LEN, and refuses
// seeds longer than that.
#pragma once

#include "base/BaseKeyword.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Ends the run as a finding when the condition does not hold.
void FuzzCheck(bool condition);

// A fresh folder of the process's own under TMPDIR (else /tmp), named from
// the prefix and six random characters and ending in '/'. It is removed
// with its content when the process ends, also when it only wrote its seeds
// or dictionary; a run that crashes leaves it to the fuzz script, which
// gives every target a TMPDIR of its own.
std::string FuzzMakeTemporaryFolder(const std::string& prefix);

class CFuzzSeeds {
public:
    void Add(const std::string& name, const std::vector<uint8_t>& bytes);
    void Add(const std::string& name, const std::string& text);
    // The bytes with one leading byte (the selector most targets read first).
    void Add(const std::string& name, uint8_t first, const std::vector<uint8_t>& bytes);

    struct SSeed {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<SSeed>& Get() const { return seeds; }

private:
    std::vector<SSeed> seeds;
};

// Entries of a libFuzzer dictionary, each kept once, in the order given.
class CFuzzDictionary {
public:
    // libFuzzer takes no longer entry.
    static constexpr size_t kMaxEntry = 64;

    // A comment line before the entries that follow.
    void Comment(const std::string& text);
    // Any bytes; longer ones are cut.
    void Add(const std::string& bytes);
    void Add(const std::vector<uint8_t>& bytes);
    // The words of a keyword table, without its end row and empty names.
    void AddKeywords(const SBaseKeyword* table);
    // Little-endian and byte-swapped: the streams read both orders.
    void AddUInt16(uint16_t value);
    void AddUInt32(uint32_t value);
    // A chunk header, the tag and its 16-bit version, in both orders.
    void AddChunkHeader(uint32_t tag, uint16_t version);

    bool IsEmpty() const { return entries.empty(); }
    // The dictionary file: "# comment" lines and quoted entries with \xNN
    // for bytes outside printable ASCII, '"' and '\'.
    std::string Text() const;

private:
    std::vector<std::string> lines;
    std::set<std::string> entries;
};

// Defined by each target: valid inputs made by the data writers.
void FuzzWriteSeeds(CFuzzSeeds& seeds);
// Defined by targets whose readers know words: those words, from the
// tables the readers use. Without a definition a target has none.
void FuzzWriteDictionary(CFuzzDictionary& dictionary);
