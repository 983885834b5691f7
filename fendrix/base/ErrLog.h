// The effect library's error log: a process-wide singleton that knows four
// levels and takes messages, but writes nothing; the library keeps it so that
// its singletons are the full set. It goes with CBaseSingleton::DestroyAll.
#pragma once

#include <cstdint>

#include "base/BaseLock.h"
#include "base/BaseSingleton.h"

class CErrLog : public CBaseSingleton {
public:
    enum ELevel : int32_t { Noise = 0, Info = 1, Warn = 2, Error = 3 };

    static CErrLog* GetInstance();
    // The instance when one exists, without making one.
    static CErrLog* PeekInstance() { return instance; }

    // "NOISE", "INFO", "WARN", "ERROR"; null for any other level.
    static const char* GetLevelName(int32_t level);

    void Enable(bool on) { disabled = !on; }
    bool IsEnabled() const { return !disabled; }
    // Takes the message and changes nothing.
    void Message(int32_t level, const char* text);

    void DestroyInstance() override;

private:
    CErrLog() = default;
    ~CErrLog() override;

    uint8_t disabled = 0;
    CBaseCriticalSection lock;

    static CErrLog* instance;
};
