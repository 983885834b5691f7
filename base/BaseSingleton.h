// Process-wide services and their shutdown. Every singleton registers on
// creation; DestroyAll takes them down in reverse order of creation, so a
// service created while another was in use goes before it. The lifetime
// manager runs destruction callbacks at the point of that sequence where
// each was scheduled.
#pragma once

#include <cstdint>

class CBaseSingleton {
public:
    CBaseSingleton();
    virtual ~CBaseSingleton();
    CBaseSingleton(const CBaseSingleton&) = delete;
    CBaseSingleton& operator=(const CBaseSingleton&) = delete;

    // Deletes the concrete class's instance and clears its instance pointer;
    // the instance's destructor takes it out of the registry.
    virtual void DestroyInstance() = 0;

    // Destroys the registered singletons, last created first, then frees the
    // registry. A singleton used after this is made and registered again.
    // Not thread-safe: the main thread calls it at the end of a run.
    static void DestroyAll();

protected:
    struct SUnregistered {};
    // For objects that enter the registry by other means (the lifetime
    // manager, once per scheduled callback).
    explicit CBaseSingleton(SUnregistered);

    static void Register(CBaseSingleton* singleton);
    // Removes the last occurrence; nothing when absent.
    static void Unregister(CBaseSingleton* singleton);

private:
    bool registered;
};

// Runs destruction callbacks during DestroyAll, the last scheduled first.
// Each callback holds one registry entry of the manager; the manager deletes
// itself after its last callback has run.
class CBaseSingletonManagerLifetimeImpl : public CBaseSingleton {
public:
    using Callback = void (*)();
    static constexpr int32_t kMaxCallbacks = 128;

    static CBaseSingletonManagerLifetimeImpl* GetInstance();

    // False, and nothing scheduled, for a null callback or when the store of
    // kMaxCallbacks is full.
    bool ScheduleDestruction(Callback callback);
    int32_t GetCallbackCount() const { return callbackCount; }

    // Runs the latest callback and gives up its registry entry.
    void DestroyInstance() override;

private:
    CBaseSingletonManagerLifetimeImpl();
    ~CBaseSingletonManagerLifetimeImpl() override;

    Callback callbacks[kMaxCallbacks];
    int32_t callbackCount;

    static CBaseSingletonManagerLifetimeImpl* instance;
};
