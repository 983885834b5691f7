// The headless side of the DirectSound layer, for tests and tools: devices
// made while pulled output is chosen mix only when asked, through no device.
// Not part of DirectSound's interface and not for game code.
#pragma once

#include "platform/dsound/dsound.h"

// Devices made after this call mix in real time (false, the default) or
// only when pulled (true).
void DirectSoundSetPulledOutput(bool pulled);

// Mixes frames of the device's output (48 kHz, interleaved left and right
// floats) into buffer. DSERR_INVALIDCALL for a real-time device.
HRESULT DirectSoundPullOutput(IDirectSound8* directSound, float* buffer, unsigned int frames);
