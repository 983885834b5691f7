// Byte vectors in streams: a u32 count and that many single bytes, shared by
// the room packets and the terrain's patch records.
#pragma once

#include <cstdint>
#include <vector>

class CBaseStreamIn;

// The count under the stream's byte-order rule, the bytes as stored. A count
// beyond what the stream can still deliver fails the read as a short read
// would, leaving the vector as it was.
bool ReadByteVector(CBaseStreamIn& stream, std::vector<uint8_t>& bytes);
