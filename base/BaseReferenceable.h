// Reference-counted bases for shared objects whose lifetime follows their
// holders, and the duplicate test of listener lists. The counts change with
// interlocked operations, so holders may add and release from any thread.
#pragma once

#include "base/BaseLock.h"
#include "platform/win32/Win32Sync.h"

#include <cstdint>
#include <utility>
#include <vector>

// Reads a count that other threads change with interlocked operations.
inline int32_t BaseAtomicRead(const volatile LONG& value)
{
    return __atomic_load_n(&value, __ATOMIC_SEQ_CST);
}

// A counted object: the release that takes the count from 1 (or from 0, for
// an object made with no holder) deletes it.
class CBaseReferenceable {
public:
    explicit CBaseReferenceable(int32_t initialCount = 0) : referenceCount(initialCount) {}
    virtual ~CBaseReferenceable() = default;
    CBaseReferenceable(const CBaseReferenceable&) = delete;
    CBaseReferenceable& operator=(const CBaseReferenceable&) = delete;

    int32_t AddReference() { return InterlockedIncrement(&referenceCount); }

    // The count after the release; the object is gone when it is 0 or less.
    int32_t Release()
    {
        const int32_t count = InterlockedDecrement(&referenceCount);
        if (count <= 0)
            delete this;
        return count;
    }

    int32_t GetReferenceCount() const { return BaseAtomicRead(referenceCount); }

private:
    volatile LONG referenceCount;
};

// The holders' policy for one count of a CBaseReferenceable.
struct SBaseCountedPolicy {
    template <class T> static void Acquire(T& object) { object.AddReference(); }
    template <class T> static void Drop(T& object) { object.Release(); }
};

// A copyable holder of one reference; the policy says which count the
// holder takes on the object and how it gives it back.
template <class T, class Policy>
class TBasePolicyRef {
public:
    TBasePolicyRef() = default;
    explicit TBasePolicyRef(T* object) : object_(object)
    {
        if (object_)
            Policy::Acquire(*object_);
    }
    TBasePolicyRef(const TBasePolicyRef& other) : TBasePolicyRef(other.object_) {}
    TBasePolicyRef(TBasePolicyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    TBasePolicyRef& operator=(TBasePolicyRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~TBasePolicyRef() { Reset(); }

    void Reset()
    {
        if (T* held = std::exchange(object_, nullptr))
            Policy::Drop(*held);
    }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// One count of a counted object while it is held, taken from a bare pointer
// wherever one is passed, assigned or returned.
template <class T>
class TBaseRef : public TBasePolicyRef<T, SBaseCountedPolicy> {
public:
    TBaseRef() = default;
    TBaseRef(T* object) : TBasePolicyRef<T, SBaseCountedPolicy>(object) {}
};

// A lock per object, and the interlocked counts of the counted bases.
template <class Host>
class CBaseInstanceLevelLockable {
public:
    CBaseInstanceLevelLockable() = default;
    // A copy has a lock of its own.
    CBaseInstanceLevelLockable(const CBaseInstanceLevelLockable&) {}
    CBaseInstanceLevelLockable& operator=(const CBaseInstanceLevelLockable&) { return *this; }

    class Lock {
    public:
        explicit Lock(const CBaseInstanceLevelLockable& host) : guard(host.section) {}

    private:
        CBaseLockGuard guard;
    };

    static int32_t AtomicIncrement(volatile LONG& value) { return InterlockedIncrement(&value); }
    static int32_t AtomicDecrement(volatile LONG& value) { return InterlockedDecrement(&value); }
    static int32_t AtomicRead(const volatile LONG& value) { return BaseAtomicRead(value); }

private:
    mutable CBaseCriticalSection section;
};

// A counted object with owners. An owner reference (a handle held by a user)
// counts in both `owners` and `references`; a plain reference (a manager's
// own) only in `references`. When the last owner lets go the object is told
// so through OnOrphaned, typically to stop pending work; it is deleted when
// the last reference of either kind is released.
template <template <class> class ThreadingModel>
class CBaseOrphanable {
public:
    CBaseOrphanable() = default;
    virtual ~CBaseOrphanable() = default;
    CBaseOrphanable(const CBaseOrphanable&) = delete;
    CBaseOrphanable& operator=(const CBaseOrphanable&) = delete;

    // Called once the owner count has dropped to 0; the releasing owner's
    // reference still keeps the object alive during the call.
    virtual void OnOrphaned() = 0;

    void AddOwnerReference()
    {
        Threading::AtomicIncrement(owners);
        Threading::AtomicIncrement(references);
    }

    // Drops an owner reference; returns the references left (the object is
    // gone when that is 0 or less). The owner count drops first so that
    // another holder's release cannot delete the object before OnOrphaned.
    int32_t Release()
    {
        if (Threading::AtomicDecrement(owners) == 0)
            OnOrphaned();
        return ReleaseReference();
    }

    void AddReference() { Threading::AtomicIncrement(references); }

    // Drops a plain reference; returns the references left.
    int32_t ReleaseReference()
    {
        const int32_t count = Threading::AtomicDecrement(references);
        if (count <= 0)
            delete this;
        return count;
    }

    bool IsOrphaned() const { return GetOwnerCount() <= 0; }
    int32_t GetOwnerCount() const { return Threading::AtomicRead(owners); }
    int32_t GetReferenceCount() const { return Threading::AtomicRead(references); }

private:
    using Threading = ThreadingModel<CBaseOrphanable>;

    volatile LONG references = 0;
    volatile LONG owners = 0;
};

// True when no entry of the list has both the object and the callback of
// `entry`; callers append the entry only then. Entries are pairs (object
// pointer, callback).
template <class Entry>
bool BaseIsListenerAbsent(const std::vector<Entry>& list, const Entry& entry)
{
    for (const Entry& present : list) {
        if (present.first == entry.first && present.second == entry.second)
            return false;
    }
    return true;
}
