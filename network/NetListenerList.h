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
    // Erases the last entry equal to the pair; a list without it is unchanged.
    void Remove(void* object, Callback callback);
    // Calls every entry with (entry object, sender, argument).
    void Notify(void* sender, uintptr_t argument) const;
    // Notify with a 64-bit peer id as the argument.
    void NotifyPeer(void* sender, uint64_t peerId) const
    {
        static_assert(sizeof(uintptr_t) >= sizeof(uint64_t), "peer ids travel as the pointer-sized argument");
        Notify(sender, uintptr_t(peerId));
    }

    size_t GetCount() const { return entries.size(); }
    const std::vector<Entry>& GetEntries() const { return entries; }

private:
    std::vector<Entry> entries;
};

}  // namespace Network
