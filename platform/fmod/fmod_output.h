// The headless side of the FMOD Ex layer, for tests and tools: the mixed
// output of a system whose output is FMOD_OUTPUTTYPE_NOSOUND_NRT or
// FMOD_OUTPUTTYPE_WAVWRITER_NRT is pulled from here, a block at a time.
// Not part of FMOD Ex's interface and not for game code.
#pragma once

#include "platform/fmod/fmod.hpp"

namespace FMOD {

// Mixes frames of output (48 kHz, interleaved left and right floats) into
// buffer and moves the DSP clock on by frames; the WAV writer also writes
// them. FMOD_ERR_BADCOMMAND for a system with a real-time output.
FMOD_RESULT PullOutput(System* system, float* buffer, unsigned int frames);

}  // namespace FMOD
