// Character tokenizer over a text held in memory: the typed token readers
// (identifiers, quoted strings, integers, floats) that every text
// configuration reader walks its file with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CBaseStringParser {
public:
    // Copies the text unless borrow is set; a borrowed text must outlive the
    // parser and stay unchanged while it reads.
    CBaseStringParser(const std::string& text, bool borrow);
    virtual ~CBaseStringParser() = default;

    CBaseStringParser(const CBaseStringParser&) = delete;
    CBaseStringParser& operator=(const CBaseStringParser&) = delete;

    // Character level. Every test is false at the end of the text.
    bool AtEnd() const { return current >= text->size(); }
    // Moves one character on, counting a line when leaving a '\n'. False at
    // once at the end, and false when the move reached the end.
    bool Advance();
    bool IsChar(char c) const { return !AtEnd() && (*text)[current] == c; }
    bool IsLetter() const { return !AtEnd() && IsLetterChar((*text)[current]); }
    bool IsDigit() const { return !AtEnd() && IsDigitChar((*text)[current]); }
    bool IsWhitespace() const { return !AtEnd() && IsWhitespaceChar((*text)[current]); }
    // The character after the current one; false at the end and on the last character.
    bool PeekNext(char& out) const;
    // The first non-whitespace character from the current one on; false when
    // only whitespace remains.
    bool PeekNonBlank(char& out) const;

    // The current character, '\0' at the end.
    char GetChar() const { return (*text)[current]; }
    // Offset of the current character in the text.
    size_t GetPosition() const { return current; }
    // 1 for the first line.
    int32_t GetLine() const { return line; }
    const std::string& GetText() const { return *text; }

    // Token readers: each is false when the end of the text comes before the
    // token starts; on false the output keeps its value.
    // Stops on the first non-whitespace character (or on '\n' and '\r' when
    // asked); false when the end is reached.
    bool SkipWhitespace(bool stopAtLineEnd = false);
    // Moves past the next '\n'; false when none remains or nothing follows it.
    bool SkipLine();
    // Letters, digits and '_'. True with an empty word when the next
    // character cannot start one; that character stays unread.
    bool ReadIdentifier(std::string& out);
    // Between quotes, no escapes; either quote character closes the string.
    // A string that runs to the end of the text gives what was collected.
    bool ReadQuotedString(std::string& out);
    // Optional sign, then decimal digits that wrap around in 32 bits; no
    // digits read as 0.
    bool ReadInt(int32_t& out);
    bool ReadUInt(uint32_t& out);
    // Gathers the characters 0-9 + - . e E and converts their longest
    // leading number (decimal point '.', whatever the process locale); no
    // number reads as 0. So "1.5-2" is taken whole and reads as 1.5. A
    // number beyond the float range is read past but gives false, the
    // output keeping its value.
    bool ReadFloat(float& out);

    // Character classes. Bytes 0x80 to 0xFF count as whitespace: the classes
    // are tested on the byte as a signed value, so they lie below ' '.
    static bool IsWhitespaceChar(char c)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        return b <= 0x20 || b >= 0x80;
    }
    static bool IsLetterChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
    static bool IsIdentifierChar(char c) { return IsLetterChar(c) || IsDigitChar(c) || c == '_'; }
    static bool IsFloatChar(char c)
    {
        return IsDigitChar(c) || c == '-' || c == '.' || c == '+' || c == 'e' || c == 'E';
    }

private:
    friend class CUtlScriptParser;  // restores the position after looking ahead

    const std::string* text;
    size_t current = 0;
    int32_t line = 1;
    bool borrowed;
    std::string scratch;
    std::string ownedText;
};
