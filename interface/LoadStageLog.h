// The load log of a loading screen: one line when a stage begins and one
// when it ends, indented by its depth, each with the seconds since the log
// was made. Advances add no lines.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

class CBaseProgress;

namespace Client::Interface {

class CLoadStageLog {
public:
    CLoadStageLog();

    // Every report of the progress comes here; a change of depth is a
    // stage begun or ended.
    void Report(const CBaseProgress& progress);

private:
    double Seconds() const;

    std::chrono::steady_clock::time_point start;
    // The open stages as logged: name and when it began.
    std::vector<std::pair<std::string, double>> open;
};

}  // namespace Client::Interface
