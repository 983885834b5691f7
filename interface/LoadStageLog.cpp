/*
 * Turns changes in the number of open progress stages into log lines, by comparing each reported
 * depth with a stack of its own.
 */
#include "interface/LoadStageLog.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "base/BaseProgress.h"

namespace Client::Interface {

namespace {

std::string FormatSeconds(double seconds)
{
    return BaseFormat("%.3f s", seconds);
}

}  // namespace

CLoadStageLog::CLoadStageLog() : start(std::chrono::steady_clock::now()) {}

double CLoadStageLog::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CLoadStageLog::Report(const CBaseProgress& progress)
{
    const size_t depth = progress.GetStageCount();
    const double now = Seconds();
    // Innermost first: a fall from depth 3 to 1 logs two lines, indented by 4 and then 2 spaces.
    while (open.size() > depth) {
        const auto& [name, began] = open.back();
        BaseLog("Loading: " + std::string(2 * (open.size() - 1), ' ') + name + " done in " +
                FormatSeconds(now - began));
        open.pop_back();
    }
    if (depth > open.size()) {
        // Pushed before the line is built, so size() - 1 is the stage's own depth.
        open.emplace_back(progress.GetStageName(), now);
        BaseLog("Loading: " + std::string(2 * (open.size() - 1), ' ') + progress.GetStageName() + " at " +
                FormatSeconds(now));
    }
}

}  // namespace Client::Interface
