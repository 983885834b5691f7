// Test support: sets LC_ALL, LC_MESSAGES and LANG for one case and puts the
// previous values back afterwards. A null value unsets the variable.
#pragma once

#include <cstdlib>
#include <string>

class CLocaleScope {
public:
    CLocaleScope(const char* all, const char* messages, const char* lang)
    {
        const char* values[3] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            const char* old = std::getenv(names[i]);
            had[i] = old != nullptr;
            saved[i] = old != nullptr ? old : "";
            Set(i, values[i]);
        }
    }
    ~CLocaleScope()
    {
        for (int i = 0; i < 3; ++i)
            Set(i, had[i] ? saved[i].c_str() : nullptr);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    void Set(int i, const char* value)
    {
        if (value != nullptr)
            setenv(names[i], value, 1);
        else
            unsetenv(names[i]);
    }

    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool had[3] = {};
    std::string saved[3];
};
