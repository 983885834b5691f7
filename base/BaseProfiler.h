// Measures named code sections in seconds with the frame timer's clock.
// Begin stamps a section's start and restarts its sum; End adds the time
// since the start and returns the section's seconds.
#pragma once

#include "base/BaseSingletonHolder.h"

#include <cstdint>
#include <map>
#include <string>

struct SBaseProfileSection {
    // Seconds of CBaseTimer::GetTime.
    double startTime = 0.0;
    float seconds = 0.0f;
    int32_t active = 0;
};

class CBaseProfiler : public CBaseSingletonHolder<CBaseProfiler> {
public:
    // Nothing while paused.
    void Begin(const std::string& name);
    // 0 for a name never begun. The start is not moved, so a second End adds
    // the time from the same start again; while paused the start moves
    // forward instead, so the paused time does not count.
    double End(const std::string& name);

    void SetPaused(bool pause) { paused = pause; }
    bool IsPaused() const { return paused; }
    // Null for a name never begun.
    const SBaseProfileSection* FindSection(const std::string& name) const;

private:
    friend class CBaseSingletonHolder<CBaseProfiler>;

    CBaseProfiler() = default;
    ~CBaseProfiler() override = default;

    std::map<std::string, SBaseProfileSection> sections;
    bool paused = false;
};
