/*
 * Reads a chunk container in place: Open checks the header and copies the directory, while the
 * chunk bytes stay in the caller's buffer, which must outlive the use of this object. DspFindChunk
 * walks a slash path down the directory, and DspChooseChunk then picks a detail level among the
 * siblings that share the found name. The walk starts at entry 0, so index 0 also serves as the
 * answer for no result.
 */
#include "materials/DspChunkFile.h"

#include <cstring>

#include "base/BaseChecksum.h"
#include "base/BaseMemoryStream.h"

bool CDspChunkFile::Open(const uint8_t* data, uint32_t size)
{
    directory_.clear();
    data_ = data;
    size_ = size;
    if (!data || size < 20) {
        return false;
    }
    CBaseMemoryStreamIn in(data, size, false, false);
    uint32_t signature = 0, version = 0, offset = 0, ignored = 0, count = 0;
    in.ReadUInt32(signature).ReadUInt32(version).ReadUInt32(offset).ReadUInt32(ignored).ReadUInt32(count);
    if (signature != kSignature) {
        return false;
    }
    if (version != 1) {
        return true;
    }
    // The offset is tested first so that the subtraction cannot wrap. The product is 64-bit
    // because a count of 0x08000000 times 32 would become 0 in 32 bits and pass.
    if (offset > size || uint64_t(count) * 32 > size - offset) {
        return false;
    }
    in.Seek(offset);
    directory_.resize(count);
    for (SDspChunkEntry& e : directory_) {
        in.ReadUInt32(e.nameCrc).ReadUInt32(e.reserved).ReadUInt32(e.offset).ReadUInt32(e.size);
        in.ReadUInt32(e.parent).ReadUInt32(e.firstChild).ReadUInt32(e.childCount).ReadUInt32(e.flags);
    }
    // One bad range rejects the whole directory, so GetChunk can add offsets unchecked. The parent
    // index is not tested here; DspChooseChunk guards it.
    for (const SDspChunkEntry& e : directory_) {
        const bool dataInside = e.offset <= size && e.size <= size - e.offset;
        const bool childrenInside =
            e.childCount == 0 || (e.firstChild < count && e.childCount <= count - e.firstChild);
        if (!dataInside || !childrenInside) {
            directory_.clear();
            return false;
        }
    }
    return true;
}

bool CDspChunkFile::GetChunk(uint32_t index, const uint8_t*& data, uint32_t& size) const
{
    if (index >= directory_.size()) {
        return false;
    }
    data = data_ + directory_[index].offset;
    size = directory_[index].size;
    return true;
}

uint32_t DspFindChunk(const char* path, const std::vector<SDspChunkEntry>& directory)
{
    const uint32_t count = uint32_t(directory.size());
    if (!path || count == 0) {
        return 0;
    }
    const size_t length = std::strlen(path);
    size_t position = 0;
    uint32_t current = 0;
    do {
        const SDspChunkEntry& entry = directory[current];
        if (entry.childCount == 0 || entry.firstChild >= count || entry.childCount > count - entry.firstChild) {
            return current;
        }
        size_t end = position;
        while (end < length && path[end] != '/') {
            ++end;
        }
        // An empty component takes the first child without comparing names, so an empty path gives
        // the first child of entry 0.
        if (end == position) {
            current = entry.firstChild;
        } else {
            CBaseChecksum32 crc;
            crc.Write(path + position, uint32_t(end - position));
            const uint32_t name = crc.GetValue();
            // Needs the children in ascending CRC order. The bounds are signed because high
            // reaches -1 when a range starting at 0 has no match. Among equal CRCs the search may
            // stop at any of them.
            int64_t low = entry.firstChild;
            int64_t high = int64_t(entry.firstChild) + entry.childCount - 1;
            current = 0;
            while (low <= high) {
                const int64_t middle = (low + high) / 2;
                const uint32_t at = directory[size_t(middle)].nameCrc;
                if (at == name) {
                    current = uint32_t(middle);
                    break;
                }
                if (name < at) {
                    high = middle - 1;
                } else {
                    low = middle + 1;
                }
            }
        }
        position = end;
        if (position < length && path[position] == '/') {
            ++position;
        }
    } while (position < length);
    return current;
}

uint32_t DspChooseChunk(uint32_t found, uint32_t wantedLevel, const std::vector<SDspChunkEntry>& directory)
{
    if (found == 0 || found >= directory.size()) {
        return 0;
    }
    const SDspChunkEntry& hit = directory[found];
    const SDspChunkEntry& parent = directory[hit.parent < directory.size() ? hit.parent : 0];
    uint32_t first = found;
    // The search may have landed inside a run of equal names, so step back to its start, but not
    // past the parent's first child.
    while (first > parent.firstChild && directory[first - 1].nameCrc == hit.nameCrc) {
        --first;
    }
    const uint64_t end = uint64_t(parent.firstChild) + parent.childCount;
    for (uint32_t i = first; i < end && i < directory.size() && directory[i].nameCrc == hit.nameCrc; ++i) {
        const uint32_t level = directory[i].DetailLevel();
        // Directory order decides: with levels 3, 2, 1 and a wanted level of 2, the 3 is skipped
        // and the 2 returned.
        if (wantedLevel == 0 || level == 0 || level <= wantedLevel) {
            return i;
        }
    }
    return 0;
}
