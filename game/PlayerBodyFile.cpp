/*
 * Turns the text of a player body file into a list of entries and computes the key that tells an
 * item's two gender variants apart. One reader goes through the text in a loop: a keyword picks
 * the resource or the body-part routine, and only an entry read to its last field is kept. Both
 * routines move the same parser on, so the order of their reads is the order of the fields in the
 * text.
 */
#include "game/PlayerBodyFile.h"

#include "base/BaseKeyword.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsSplitPath.h"

namespace Game::Kv {

namespace {

// Must stay outside the slots 0 to 7, because any other non-negative code is passed to
// ReadBodyPart as the slot itself.
constexpr int32_t kResourceCode = 100;

// Body-part keywords carry their slot as their code.
const SBaseKeyword kKeywords[] = {{"Resource", kResourceCode},
                                  {"Legs", 5},
                                  {"Torso", 3},
                                  {"Glasses", 2},
                                  {"Vest", 4},
                                  {"Head", 1},
                                  {"Cap", 0},
                                  {"Feet", 6},
                                  {"Attachment", 7},
                                  {"end", -1}};

class CReader {
public:
    explicit CReader(const std::string& text) : parser(text) {}

    std::vector<SPlayerBodyEntry> Run()
    {
        std::vector<SPlayerBodyEntry> entries;
        std::string word;
        for (;;) {
            const int32_t code = parser.ReadKeyword(kKeywords, word);
            if (word.empty() && parser.AtEnd())
                break;
            if (code < 0) {
                // An unknown word, or a character no keyword starts with.
                if (!parser.SkipLine())
                    break;
                continue;
            }
            SPlayerBodyEntry entry;
            const bool complete = code == kResourceCode ? ReadResource(entry) : ReadBodyPart(code, entry);
            // An incomplete entry is dropped without an error, and the loop goes on from wherever
            // the parser stopped.
            if (!complete)
                continue;
            entries.push_back(std::move(entry));
        }
        return entries;
    }

private:
    bool ReadResource(SPlayerBodyEntry& entry)
    {
        entry.slot = kBodyEntryResource;
        return parser.ReadInt(entry.id) && parser.ReadQuotedString(entry.names[0]);
    }

    bool ReadBodyPart(int32_t slot, SPlayerBodyEntry& entry)
    {
        entry.slot = slot;
        if (!parser.ReadInt(entry.id) || !parser.SkipWhitespace())
            return false;
        // Exactly one character, whatever it is: "f" makes the female variant.
        entry.female = parser.GetChar() == 'f';
        if (!parser.Advance())
            return false;
        if (!parser.ReadInt(entry.resourceId))
            return false;
        // Slot 1 fills all of entry.names; the other slots leave names[3] empty.
        const int32_t names = slot == 1 ? 4 : 3;
        for (int32_t i = 0; i < names; ++i) {
            if (!parser.ReadQuotedString(entry.names[i]))
                return false;
        }
        return true;
    }

    CUtlScriptParser parser;
};

}  // namespace

int32_t SPlayerBodyEntry::Key() const
{
    // Item 5 gives 5, or -7 for the female variant; item 0 gives 0 or -2. The sum is done unsigned
    // because signed overflow would be undefined for extreme ids.
    return female ? int32_t(0u - uint32_t(id) - 2u) : id;
}

std::vector<SPlayerBodyEntry> ReadPlayerBodyFile(const std::string& text)
{
    return CReader(text).Run();
}

bool IsSafeResourceName(const std::string& name)
{
    return !name.empty() && FsStaysInsideFolder(name);
}

const SBaseKeyword* PlayerBodyKeywords()
{
    return kKeywords;
}

}  // namespace Game::Kv
