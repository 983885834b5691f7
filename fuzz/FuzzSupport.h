// What the fuzz targets share: the check that ends a run with a finding, and
// the seeds each target writes of itself. A target defines FuzzWriteSeeds;
// run with "-write_seeds=<folder>" it writes them there, one file each, and
// ends before fuzzing (the build does this for every target).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ends the run as a finding when the condition does not hold.
void FuzzCheck(bool condition);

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

// Defined by each target: valid inputs made by the data writers.
void FuzzWriteSeeds(CFuzzSeeds& seeds);
