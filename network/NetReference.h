// Holders of the online layer's counted objects: a counted reference (one
// count of a CBaseReferenceable) and a handle (an owner reference of an
// orphanable object, the way the game holds rooms and downloaders).
#pragma once

#include <utility>

namespace Network {

template <class T>
class CCountedRef {
public:
    CCountedRef() = default;
    // Takes a reference of its own on the object.
    explicit CCountedRef(T* object) : object(object)
    {
        if (object != nullptr)
            object->AddReference();
    }
    CCountedRef(const CCountedRef& other) : CCountedRef(other.object) {}
    CCountedRef(CCountedRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    CCountedRef& operator=(CCountedRef other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~CCountedRef() { Reset(); }

    void Reset()
    {
        if (T* held = std::exchange(object, nullptr))
            held->Release();
    }

    T* Get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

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

// A manager's own reference on an orphanable object: counts in the total
// only, so it keeps the memory without keeping the object in use.
template <class T>
class CInternalRef {
public:
    CInternalRef() = default;
    explicit CInternalRef(T* object) : object(object)
    {
        if (object != nullptr)
            object->AddReference();
    }
    CInternalRef(const CInternalRef& other) : CInternalRef(other.object) {}
    CInternalRef(CInternalRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    CInternalRef& operator=(CInternalRef other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~CInternalRef() { Reset(); }

    void Reset()
    {
        if (T* held = std::exchange(object, nullptr))
            held->ReleaseReference();
    }

    T* Get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

// A handle that can be copied: every copy is an owner reference of its own.
template <class T>
class COwnerRef {
public:
    COwnerRef() = default;
    explicit COwnerRef(T* object) : object(object)
    {
        if (object != nullptr)
            object->AddOwnerReference();
    }
    COwnerRef(const COwnerRef& other) : COwnerRef(other.object) {}
    COwnerRef(COwnerRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    COwnerRef& operator=(COwnerRef other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~COwnerRef() { Reset(); }

    void Reset()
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
