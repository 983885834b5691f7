#include "base/BaseKeyword.h"

#include <cstddef>

namespace {

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const char (&name)[128], const std::string& word)
{
    // A name that fills all 128 bytes without a terminator is compared whole.
    size_t i = 0;
    for (; i < sizeof(name) && name[i] != '\0'; ++i) {
        if (i >= word.size() || FoldCase(name[i]) != FoldCase(word[i]))
            return false;
    }
    return i == word.size();
}

}  // namespace

int32_t BaseLookupKeyword(const SBaseKeyword* table, const std::string& word)
{
    for (const SBaseKeyword* row = table; row->code != -1; ++row) {
        if (EqualsIgnoringCase(row->name, word))
            return row->code;
    }
    return -1;
}
