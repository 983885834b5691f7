// The sparks effect of the visual frame tests, written into a folder with the
// effect manager made to search it: eight particles in local space, living
// two seconds.
#pragma once

#include <string>

#include "effects/EftManager.h"
#include "tests/support/DiskFiles.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"

namespace vistest {

// Writes `folder`"sparks.eff" and creates the effect manager over `folder`.
inline void WriteSparksEffect(const std::string& folder)
{
    SToolEffectFile effect;
    SToolEmitterRecord emitter;
    emitter.count.maxCount = 8;
    emitter.count.lifetime = 2.0f;
    emitter.look.blendMode = 1;
    emitter.motion.flags = 0x2;  // local space
    emitter.motion.words[1] = 1.0f;
    SToolEffectEntry entry;
    entry.name = "Sparks";
    entry.tag = kToolEffectTagEmitter;
    entry.record = ToolMakeEmitterRecord(emitter);
    effect.entries = {entry};
    TestWriteDiskFile(folder + "sparks.eff", ToolMakeEffectFile(effect));
    CEftManager::CreateInstance(false, 10.0f);
    CEftManager::GetInstance()->AddSearchPath(folder);
}

}  // namespace vistest
