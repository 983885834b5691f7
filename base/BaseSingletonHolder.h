// The instance pointer of a concrete singleton: made with new on first use,
// deleted by DestroyInstance (from DestroyAll) and made again if used after.
// A concrete class derives from CBaseSingletonHolder<itself> and befriends it
// when its constructor is private. No lock: see CBaseSingleton.
#pragma once

#include "base/BaseSingleton.h"

template <class T>
class CBaseSingletonHolder : public CBaseSingleton {
public:
    static T* GetInstance()
    {
        if (instance == nullptr)
            instance = new T();
        return instance;
    }

    void DestroyInstance() override
    {
        delete instance;
        instance = nullptr;
    }

protected:
    CBaseSingletonHolder() = default;
    ~CBaseSingletonHolder() override = default;

private:
    static inline T* instance = nullptr;
};
