// A libpgf stream over bytes in memory: either an image to read, never
// written to, or a byte vector that libpgf writes an image into and that
// grows as it writes. libpgf's own memory stream grows a block taken with
// new[] through realloc and can step outside its block on a seek; this one
// keeps every position within the bytes. Header only, so that the image
// writers of the tools share it without linking the visual library.
#pragma once

#include <PGFstream.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Visual {

class CLightMapImageStream final : public CPGFStream {
public:
    // Reads the count bytes at bytes; writing is refused.
    CLightMapImageStream(const uint8_t* bytes, size_t count) : m_bytes(bytes), m_size(count) {}
    // Writes into out from its start, out growing to the end written.
    explicit CLightMapImageStream(std::vector<uint8_t>& out) : m_out(&out)
    {
        out.clear();
        m_bytes = out.data();
    }

    void Write(int* count, void* buffer) override
    {
        if (m_out == nullptr || *count < 0) throw IOException(InvalidStreamPos);
        const size_t n = static_cast<size_t>(*count);
        if (m_out->size() - m_pos < n) m_out->resize(m_pos + n);
        if (n > 0) std::memcpy(m_out->data() + m_pos, buffer, n);
        m_pos += n;
        m_bytes = m_out->data();
        m_size = m_out->size();
    }

    void Read(int* count, void* buffer) override
    {
        const size_t want = *count > 0 ? static_cast<size_t>(*count) : 0;
        const size_t n = want < m_size - m_pos ? want : m_size - m_pos;
        if (n > 0) std::memcpy(buffer, m_bytes + m_pos, n);
        m_pos += n;
        *count = static_cast<int>(n);
    }

    void SetPos(short posMode, INT64 posOff) override
    {
        INT64 base = 0;
        if (posMode == FSFromCurrent) {
            base = static_cast<INT64>(m_pos);
        } else if (posMode == FSFromEnd) {
            base = static_cast<INT64>(m_size);
        } else if (posMode != FSFromStart) {
            throw IOException(InvalidStreamPos);
        }
        // Compared before adding, so no offset can overflow the sum.
        if (posOff < -base || posOff > static_cast<INT64>(m_size) - base) throw IOException(InvalidStreamPos);
        m_pos = static_cast<size_t>(base + posOff);
    }

    UINT64 GetPos() const override { return m_pos; }
    bool IsValid() const override { return true; }

private:
    const uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    std::vector<uint8_t>* m_out = nullptr;
};

}  // namespace Visual
