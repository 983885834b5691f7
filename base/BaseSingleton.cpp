#include "base/BaseSingleton.h"

#include <cstddef>
#include <vector>

namespace {

// Made on first registration and freed by DestroyAll; no lock (singletons
// are made on the main thread or before workers use them).
std::vector<CBaseSingleton*>* registry = nullptr;
// Counts every registration and removal, so DestroyAll can tell a call that
// left the registry untouched.
uint64_t registryChanges = 0;

}  // namespace

CBaseSingleton::CBaseSingleton() : registered(true)
{
    Register(this);
}

CBaseSingleton::CBaseSingleton(SUnregistered) : registered(false)
{
}

CBaseSingleton::~CBaseSingleton()
{
    if (registered)
        Unregister(this);
}

void CBaseSingleton::Register(CBaseSingleton* singleton)
{
    if (registry == nullptr)
        registry = new std::vector<CBaseSingleton*>();
    registry->push_back(singleton);
    ++registryChanges;
}

void CBaseSingleton::Unregister(CBaseSingleton* singleton)
{
    if (registry == nullptr)
        return;
    for (size_t i = registry->size(); i > 0; --i) {
        if ((*registry)[i - 1] == singleton) {
            registry->erase(registry->begin() + ptrdiff_t(i - 1));
            ++registryChanges;
            return;
        }
    }
}

void CBaseSingleton::DestroyAll()
{
    while (registry != nullptr && !registry->empty()) {
        CBaseSingleton* last = registry->back();
        const uint64_t changesBefore = registryChanges;
        last->DestroyInstance();
        // An entry whose DestroyInstance does not remove it (an object that is
        // not its class's instance) would hold the loop forever: drop the
        // entry and leave the object to its owner.
        if (registryChanges == changesBefore && registry != nullptr && !registry->empty() && registry->back() == last)
            registry->pop_back();
    }
    delete registry;
    registry = nullptr;
}

CBaseSingletonManagerLifetimeImpl* CBaseSingletonManagerLifetimeImpl::instance = nullptr;

CBaseSingletonManagerLifetimeImpl::CBaseSingletonManagerLifetimeImpl()
    : CBaseSingleton(SUnregistered{}), callbacks{}, callbackCount(0)
{
}

CBaseSingletonManagerLifetimeImpl::~CBaseSingletonManagerLifetimeImpl()
{
    if (instance == this)
        instance = nullptr;
}

CBaseSingletonManagerLifetimeImpl* CBaseSingletonManagerLifetimeImpl::GetInstance()
{
    if (instance == nullptr)
        instance = new CBaseSingletonManagerLifetimeImpl();
    return instance;
}

bool CBaseSingletonManagerLifetimeImpl::ScheduleDestruction(Callback callback)
{
    if (callback == nullptr || callbackCount >= kMaxCallbacks)
        return false;
    Register(this);
    callbacks[callbackCount] = callback;
    ++callbackCount;
    return true;
}

void CBaseSingletonManagerLifetimeImpl::DestroyInstance()
{
    if (callbackCount > 0) {
        --callbackCount;
        callbacks[callbackCount]();
        Unregister(this);
    }
    if (callbackCount == 0)
        delete this;
}
