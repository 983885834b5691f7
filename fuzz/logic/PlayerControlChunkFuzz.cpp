// Loads a player command or a player control chunk from arbitrary bytes, as
// a damaged savegame would offer it; the first byte chooses the byte order
// (bit 0) and the object (bit 1: the control). A control that loads rebuilds
// its running action from its current command. Whatever loads must save
// chunks that load back and save the same bytes.
// fuzz max_len: 65536
#include "FuzzLogic.h"
#include "FuzzTacticalLevel.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Logic::Kv;

namespace {

// The empty level with a second character, made for each input: a loaded
// Kill command kills the character and drops its things into the combat.
struct SLevel : SFuzzTacticalLevel {
    CWorldCharacter second{clock, random, characterTemplate, 2, table, nullptr};
};

class CFuzzControl : public CPlayerControl {
public:
    using CPlayerControl::CPlayerControl;
    bool IsReserved() const override { return false; }
};

}  // namespace

// Chunks the objects write of themselves: commands of several kinds, and a
// control with a running walk and a queue (selector 2: the control).
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    FuzzQuietLog();
    CPlayerCommand grenade =
        CPlayerCommand::ConstructThrowGrenade(CMatVector3(1.0f, 2.0f, 3.0f), CMatVector3(-4.0f, 5.0f, 6.0f), 0.7f);
    grenade.id = 12;
    seeds.Add("command_grenade", uint8_t(0), FuzzChunk(grenade, false));
    seeds.Add("command_empty", uint8_t(1), FuzzChunk(CPlayerCommand(), true));
    seeds.Add("command_attack", uint8_t(0), FuzzChunk(CPlayerCommand::ConstructAttackPlayer(3, 2), false));

    SLevel level;
    CFuzzControl control(level.AddPlayer(level.character), level.combat, 0);
    control.SetQueueMode(true);
    control.PushGotoCommand(CMatVector3(10.0f, 0.0f, 10.0f));
    control.PushAttackPlayerCommand(5, 1);
    control.PushAttackPlayerCommand(5, 1);
    control.PushWaitCommand(2.0f);
    control.CreateAction(control.GetQueue().front());
    control.SetWithdrawn(true);
    seeds.Add("control", uint8_t(2), FuzzChunk(control, false));
    CFuzzControl idle(control.GetPlayer(), level.combat, 0);
    seeds.Add("control_idle", uint8_t(3), FuzzChunk(idle, true));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLog();
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    if ((data[0] & 2) == 0) {
        CPlayerCommand command;
        if (!CFileObject::ReadChunk(in, command))
            return 0;
        FuzzCheck(command.kind >= 0 && command.kind < CPlayerCommand::KIND_COUNT && command.linked == 0);
        CPlayerCommand again;
        FuzzCheckChunkReloads(FuzzChunk(command, swap), again, swap);
        FuzzCheck(again.IsSameStored(command));
        return 0;
    }
    SLevel level;
    CFuzzControl control(level.AddPlayer(level.character), level.combat, 0);
    if (!CFileObject::ReadChunk(in, control))
        return 0;
    FuzzCheck(control.GetCurrentCommand().linked == 0);
    CFuzzControl again(level.AddPlayer(level.second), level.combat, 0);
    FuzzCheckChunkReloads(FuzzChunk(control, swap), again, swap);
    FuzzCheck(again.GetQueue().size() == control.GetQueue().size());
    return 0;
}
