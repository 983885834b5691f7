// A text table: the texts of one language, by number, read from a ".ctx"
// stream that holds a block per language. Every text the user sees comes from
// one; an id without a text gives the fallback text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamIn;

class CBaseText {
public:
    // Reads the block of the language code (lower-cased; the first block when
    // no block has that code). A stream that fails to read leaves the table
    // empty, so that every lookup gives the fallback text.
    CBaseText(CBaseStreamIn& stream, const std::string& languageCode);
    virtual ~CBaseText() = default;

    // The text of an id: empty when the chosen block had no text for it,
    // the fallback text for an id past the largest id.
    const std::u16string& GetText(uint32_t id) const { return id < count ? texts[id] : fallbackText; }
    const std::u16string& GetFallbackText() const { return fallbackText; }
    uint32_t GetCount() const { return count; }
    bool IsLoaded() const { return loaded; }

    // Replaces the table with the stream's block for the language code.
    // A truncated stream, a directory without languages, an id past the
    // largest id or an oversized table fail the read: false, table empty.
    bool Read(CBaseStreamIn& stream, const std::string& languageCode);

    // The most slots a table may have; a larger largest id is refused so that
    // a corrupt file cannot make the table allocate without bound.
    static constexpr uint32_t maxCount = 0x100000;

protected:
    // An empty table that a derived class fills with Read.
    CBaseText();

private:
    void Clear();

    std::u16string fallbackText;
    uint32_t count = 0;
    std::vector<std::u16string> texts;
    bool loaded = false;
};
