// Holders of the online layer's counted objects: a counted reference (one
// count of a CBaseReferenceable) and a handle (an owner reference of an
// orphanable object, the way the game holds rooms and downloaders).
#pragma once

#include <utility>

#include "base/BaseReferenceable.h"

namespace Network {

// A manager's own reference on an orphanable object: counts in the total
// only, so it keeps the memory without keeping the object in use.
struct InternalPolicy {
    template <class T> static void Acquire(T& object) { object.AddReference(); }
    template <class T> static void Drop(T& object) { object.ReleaseReference(); }
};

// A handle that can be copied: every copy is an owner reference of its own.
struct OwnerPolicy {
    template <class T> static void Acquire(T& object) { object.AddOwnerReference(); }
    template <class T> static void Drop(T& object) { object.Release(); }
};

// One count of a CBaseReferenceable, made only by an explicit hold.
template <class T>
using CCountedRef = TBasePolicyRef<T, SBaseCountedPolicy>;
template <class T>
using CInternalRef = TBasePolicyRef<T, InternalPolicy>;
template <class T>
using COwnerRef = TBasePolicyRef<T, OwnerPolicy>;

template <class T>
class CHandle {
public:
    CHandle() = default;
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    ~CHandle() { Release(); }

    // Drops the held object, then holds `next` (may be null).
    void Assign(T* next)
    {
        if (next != nullptr)
            next->AddOwnerReference();
        Release();
        object = next;
    }

    void Release()
    {
        if (T* held = std::exchange(object, nullptr))
            held->Release();
    }

    T* Get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

}  // namespace Network
