// A list of listeners: (object, callback) pairs called in the order they were
// added. The argument is pointer-sized because some lists pass records or
// objects through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Network {

class CListenerList {
public:
    using Callback = void (*)(void* object, void* sender, uintptr_t argument);
    using Entry = std::pair<void*, Callback>;

    // Appends the pair unless the same object and callback are listed.
    void Add(void* object, Callback callback);
    // Calls every entry with (entry object, sender, argument).
    void Notify(void* sender, uintptr_t argument) const;

    size_t GetCount() const { return entries.size(); }

private:
    std::vector<Entry> entries;
};

}  // namespace Network
