// Sound elements as the host sees them: the template's list of sounds, read
// when the host prepares its sound instances, and the element, to which the
// host attaches the responder that plays them.
#pragma once

#include "fendrix/include/FdxEffectElement.h"
#include "fendrix/include/FdxResponders.h"

#include <cstdint>

class FdxEffectSoundElementTemplate {
public:
    virtual ~FdxEffectSoundElementTemplate() = default;
    virtual uint32_t GetSoundCount() const = 0;
    // Null when index >= count.
    virtual const char* GetSoundFile(uint32_t index) const = 0;
    // 0 when index >= count; the library does not interpret them.
    virtual uint32_t GetSoundFlags(uint32_t index) const = 0;
    virtual float GetMinDistance() const = 0;
    virtual float GetMaxDistance() const = 0;
};

class FdxEffectSoundElement : public virtual FdxEffectElement {
public:
    // Null when the element has no template.
    virtual FdxEffectSoundElementTemplate* GetTemplate() = 0;
    // Null allowed: the element then stays silent. Not owned.
    virtual void SetResponder(FdxEffectSoundElementResponder* responder) = 0;
};
