#include "network/NetListenerList.h"

#include "base/BaseReferenceable.h"

#include <algorithm>

namespace Network {

void CListenerList::Add(void* object, Callback callback)
{
    const Entry entry(object, callback);
    if (BaseIsListenerAbsent(entries, entry))
        entries.push_back(entry);
}

void CListenerList::Remove(void* object, Callback callback)
{
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].first == object && entries[i].second == callback) {
            entries.erase(entries.begin() + ptrdiff_t(i));
            return;
        }
    }
}

void CListenerList::Notify(void* sender, uintptr_t argument) const
{
    // By index: a callback may add listeners, which then hear this call too.
    // One that takes entries off (its own, say) leaves the walk on the entry
    // after the one just called.
    for (size_t i = 0; i < entries.size();) {
        const Entry entry = entries[i];
        if (entry.second != nullptr)
            entry.second(entry.first, sender, argument);
        if (i < entries.size() && entries[i] == entry) {
            ++i;
            continue;
        }
        // The entry moved down, or is gone and the next one took its place.
        size_t next = std::min(i, entries.size());
        for (size_t j = next; j-- > 0;) {
            if (entries[j] == entry) {
                next = j + 1;
                break;
            }
        }
        i = next;
    }
}

}  // namespace Network
