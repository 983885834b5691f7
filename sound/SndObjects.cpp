#include "sound/SndObjects.h"

#include <algorithm>

int32_t CSndSoundTemplate::Release()
{
    const int32_t count = --referenceCount;
    if (count == 0) {
        Unregister();
        delete this;
    }
    return count;
}

CSndSound::CSndSound(CSndSoundTemplate* soundTemplate)
    : CBaseReferenceable(1),
      groupIndex(soundTemplate != nullptr && soundTemplate->Is3D() ? 1 : 0),
      soundTemplate(soundTemplate)
{
}

void CSndSound::SetVolume(float value)
{
    // NaN goes to 0 with the rest of what is below the range.
    volume = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);
    ApplyVolume();
}
