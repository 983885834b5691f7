// The syntax the script reader knows beyond the keywords of a file: brackets,
// separators, quotes, comments, line ends and the shapes of numbers, for the
// dictionaries of the targets over script files.
#pragma once

#include "fuzz/FuzzSupport.h"

#include <string>
#include <vector>

inline void FuzzScriptSyntaxDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("Script syntax: brackets, separators, quotes, comments, line ends, numbers.");
    for (const char* token : {"(", ")", "{", "}", ",", "\"", "\\", "//", "/*", "*/", "\n", "\r\n", "-1", "+1",
                              "0.5", "-.5", "1e10", "2147483648", "-2147483649", "4294967296"})
        dictionary.Add(std::string(token));
}

// Every word of the tables.
inline void FuzzKeywordDictionary(CFuzzDictionary& dictionary, const char* comment,
                                  const std::vector<const SBaseKeyword*>& tables)
{
    dictionary.Comment(comment);
    for (const SBaseKeyword* table : tables)
        dictionary.AddKeywords(table);
}
