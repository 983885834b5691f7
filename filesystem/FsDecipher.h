// The reader of enciphered containers: a 10-byte header with the plain
// length at offset 6, then AES-128 blocks enciphered one by one (ECB). The
// plain content is the deciphered blocks cut to the plain length. The key is
// the caller's: the reader holds none of its own.
#pragma once

#include "base/BaseStream.h"

#include <cstdint>

constexpr uint32_t kFsContainerKeyLength = 16;
constexpr uint32_t kFsContainerHeaderSize = 10;
constexpr uint32_t kFsContainerBlockSize = 16;

// Deciphers the container at the input's position into the output (Write
// only). False, with what was deciphered so far written, when the input ends
// before the header or the last block; a file input reports that as a short
// read first. Nothing after the last block is read.
bool FsDecipherContainer(const uint8_t* key, CBaseStreamIn& input, CBaseStreamOut& output);
