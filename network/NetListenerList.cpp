#include "network/NetListenerList.h"

#include "base/BaseReferenceable.h"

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
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry entry = entries[i];
        if (entry.second != nullptr)
            entry.second(entry.first, sender, argument);
    }
}

}  // namespace Network
