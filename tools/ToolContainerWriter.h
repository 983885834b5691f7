// Enciphers a pak archive (or any bytes) into the container format the
// container reader expects: two unused bytes, an unused u32, the plain length
// as u32, then AES-128 blocks enciphered one by one (ECB), the last block's
// tail filled with zeros. For test data and tests; the game only reads them.
#pragma once

#include <cstdint>
#include <vector>

// key: 16 bytes. unusedFieldValue fills the three unused header fields (the
// two bytes take its low byte).
std::vector<uint8_t> ToolEncipherContainer(const uint8_t* key, const std::vector<uint8_t>& plain,
                                           uint32_t unusedFieldValue = 0);
