// A control's commands as the tests read them: the running one first, then
// the queue.
#pragma once

#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"

#include <cstdint>
#include <vector>

namespace ControlTest {

inline std::vector<Logic::Kv::CPlayerCommand> Commands(const Logic::Kv::CPlayerControl& control)
{
    std::vector<Logic::Kv::CPlayerCommand> all;
    if (control.GetCurrentCommand().kind != Logic::Kv::CPlayerCommand::None)
        all.push_back(control.GetCurrentCommand());
    all.insert(all.end(), control.GetQueue().begin(), control.GetQueue().end());
    return all;
}

inline std::vector<int32_t> Kinds(const Logic::Kv::CPlayerControl& control)
{
    std::vector<int32_t> kinds;
    for (const Logic::Kv::CPlayerCommand& command : Commands(control))
        kinds.push_back(command.kind);
    return kinds;
}

}  // namespace ControlTest
