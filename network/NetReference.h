// Holders of the online layer's counted objects: a counted reference (one
// count of a CBaseReferenceable) and a handle (an owner reference of an
// orphanable object, the way the game holds rooms and downloaders).
#pragma once

#include <utility>

namespace Network {

// A copyable holder of one reference; the policy says which count the
// holder takes on the object and how it gives it back.
template <class T, class Policy>
class CPolicyRef {
public:
    CPolicyRef() = default;
    explicit CPolicyRef(T* object) : object(object)
    {
        if (object != nullptr)
            Policy::Acquire(*object);
    }
    CPolicyRef(const CPolicyRef& other) : CPolicyRef(other.object) {}
    CPolicyRef(CPolicyRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    CPolicyRef& operator=(CPolicyRef other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~CPolicyRef() { Reset(); }

    void Reset()
    {
        if (T* held = std::exchange(object, nullptr))
            Policy::Drop(*held);
    }

    T* Get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

// One count of a CBaseReferenceable.
struct CountedPolicy {
    template <class T> static void Acquire(T& object) { object.AddReference(); }
    template <class T> static void Drop(T& object) { object.Release(); }
};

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

template <class T>
using CCountedRef = CPolicyRef<T, CountedPolicy>;
template <class T>
using CInternalRef = CPolicyRef<T, InternalPolicy>;
template <class T>
using COwnerRef = CPolicyRef<T, OwnerPolicy>;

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
