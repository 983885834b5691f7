// The host's side of effect templates, effects and sound elements: it loads
// effect files, hears of every element template and element the library
// makes, and plays the sounds of sound elements. All calls are synchronous.
#pragma once

#include "fendrix/include/FdxMath.h"

#include <cstdint>

class FdxEffectLightElementTemplate;
class FdxEffectSoundElementTemplate;
class FdxEffectRenderElementTemplate;
class FdxEffectLightElement;
class FdxEffectSoundElement;
class FdxEffectLightningElement;
class FdxEffectTrailElement;
class FdxEffectOrbiterElement;
class FdxEffectEmitterClusterElement;
class FdxEffectEmitterElement;

// Used only while an effect template is being read. Each notification comes
// right after its element template is made; the result is the cookie the
// library hands back with every element of that template.
class FdxEffectTemplateResponder {
public:
    virtual ~FdxEffectTemplateResponder() = default;
    virtual int32_t OnLightElementTemplate(FdxEffectLightElementTemplate* elementTemplate) = 0;
    virtual int32_t OnSoundElementTemplate(FdxEffectSoundElementTemplate* elementTemplate) = 0;
    virtual int32_t OnRenderElementTemplate(FdxEffectRenderElementTemplate* elementTemplate) = 0;
    // Places the file's bytes at the start of buffer and returns their
    // number, at most capacity; 0 when the file cannot be found.
    virtual uint32_t LoadFile(const char* fileName, void* buffer, uint32_t capacity) = 0;
};

// Used while an effect is being made: one call per element, in the order of
// the element templates. The element lives until the effect is released.
class FdxEffectResponder {
public:
    virtual ~FdxEffectResponder() = default;
    virtual void OnLightElement(FdxEffectLightElement* element, int32_t cookie) = 0;
    virtual void OnSoundElement(FdxEffectSoundElement* element, int32_t cookie) = 0;
    virtual void OnLightningElement(FdxEffectLightningElement* element, int32_t cookie) = 0;
    virtual void OnTrailElement(FdxEffectTrailElement* element, int32_t cookie) = 0;
    virtual void OnOrbiterElement(FdxEffectOrbiterElement* element, int32_t cookie) = 0;
    virtual void OnEmitterClusterElement(FdxEffectEmitterClusterElement* element, int32_t cookie) = 0;
    virtual void OnEmitterElement(FdxEffectEmitterElement* element, int32_t cookie) = 0;
};

// Attached by the host to one sound element; while none is attached the
// element makes no calls.
class FdxEffectSoundElementResponder {
public:
    virtual ~FdxEffectSoundElementResponder() = default;
    // The element's world position.
    virtual void SetPosition(const CMatVector3* position) = 0;
    // soundIndex is below the sound template's sound count.
    virtual void Play(uint32_t soundIndex, float volume, float pitch, bool loop) = 0;
    virtual void Stop() = 0;
};
