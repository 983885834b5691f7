/*
 * Holds one log object, made by the first GetInstance; the destructor clears the shared pointer,
 * so a call after DestroyInstance makes a new one. Messages are dropped.
 */
#include "fendrix/base/ErrLog.h"

CErrLog* CErrLog::instance = nullptr;

CErrLog* CErrLog::GetInstance()
{
    if (!instance)
        instance = new CErrLog();
    return instance;
}

const char* CErrLog::GetLevelName(int32_t level)
{
    static const char* const kNames[] = {"NOISE", "INFO", "WARN", "ERROR"};
    return level >= 0 && level < 4 ? kNames[level] : nullptr;
}

void CErrLog::Message(int32_t, const char*)
{
}

void CErrLog::DestroyInstance()
{
    delete this;
}

CErrLog::~CErrLog()
{
    if (instance == this)
        instance = nullptr;
}
