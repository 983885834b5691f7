// What the game tells the online layer about itself at set-up. The local
// services store it and read none of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Network {

struct CTitleConfiguration {
    std::vector<uint64_t> entries;
    uint32_t titleNumber = 0;
    std::string text;
    std::u16string wideTexts[4];
    std::string secondText;
    uint8_t block[160] = {};
    uint64_t value64 = 0;
    uint32_t value32 = 0;
    uint8_t secondBlock[128] = {};
    uint32_t gameNumber = 0;
    // Handler id to its value.
    std::map<uint32_t, uint32_t> handlers;
};

}  // namespace Network
