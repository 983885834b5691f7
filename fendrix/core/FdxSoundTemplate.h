// The template of sound elements: a list of sounds with their volumes,
// lengths and file names, the distances the host plays them within, and the
// spread of volume and pitch. Its elements play one sound of the list each
// time they run.
#pragma once

#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/include/FdxSoundElement.h"

#include <cstdint>
#include <string>
#include <vector>

struct SFdxSoundEntry {
    float volume = 0.0f;
    float length = 1.0f;  // seconds; the element's duration while it plays
    std::string fileName;
    uint32_t flags = 6;  // the host's; not interpreted here
};

struct SFdxSoundList {
    float minDistance = 4.0f;
    float maxDistance = 12.0f;  // also the half-size of the element's bounds
    float pitchVariation = 0.0f;
    float volumeVariation = 0.0f;
    uint32_t reserved = 0;
    std::vector<SFdxSoundEntry> sounds;
    uint32_t selectionMode = 0;  // 1: in turn; otherwise at random
};

class CFdxSoundTemplate : public CFdxEffectElementTemplate, public FdxEffectSoundElementTemplate {
public:
    // Default list, Sorted and Repeat clear, duration 1.
    CFdxSoundTemplate(CFdxEffectTemplate* owner, const std::string& name);
    // From the element record of an effect file; the distances are scaled by
    // manager scale x fileScale. IsValid tells whether the record was read.
    CFdxSoundTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream, float fileScale);
    CFdxSoundTemplate(const CFdxSoundTemplate& source, CFdxEffectTemplate* owner);
    ~CFdxSoundTemplate() override;

    CFdxEffectElement* CreateElement(CFdxEffect* effect) override;
    CFdxEffectElementTemplate* Clone(CFdxEffectTemplate* owner) const override;
    void Rebuild(bool) override {}
    int32_t NotifyTemplateResponder(FdxEffectTemplateResponder& responder) override;

    // FdxEffectSoundElementTemplate
    uint32_t GetSoundCount() const override;
    const char* GetSoundFile(uint32_t index) const override;
    uint32_t GetSoundFlags(uint32_t index) const override;
    float GetMinDistance() const override { return list.minDistance; }
    float GetMaxDistance() const override { return list.maxDistance; }

    const SFdxSoundList& GetList() const { return list; }

private:
    bool ReadRecord(CBaseStreamIn& stream, float fileScale);

    SFdxSoundList list;
};
