#include "base/BaseProfiler.h"

#include "base/BaseTimer.h"

void CBaseProfiler::Begin(const std::string& name)
{
    if (paused)
        return;
    SBaseProfileSection& section = sections[name];
    section.startTime = CBaseTimer::GetInstance()->GetTime();
    section.seconds = 0.0f;
    section.active = 1;
}

double CBaseProfiler::End(const std::string& name)
{
    auto found = sections.find(name);
    if (found == sections.end())
        return 0.0;
    SBaseProfileSection& section = found->second;
    const double elapsed = CBaseTimer::GetInstance()->GetTime() - section.startTime;
    if (paused)
        section.startTime += elapsed;
    else
        section.seconds += float(elapsed);
    return section.seconds;
}

const SBaseProfileSection* CBaseProfiler::FindSection(const std::string& name) const
{
    auto found = sections.find(name);
    return found != sections.end() ? &found->second : nullptr;
}
