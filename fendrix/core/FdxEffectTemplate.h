// The loaded, immutable form of one effect file: the header's duration,
// scale and effect flags, and one element template per recognised entry, in
// file order. Effects are made from it; it is released after all of them.
#pragma once

#include "fendrix/include/FdxEffect.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CBaseStreamIn;
class CFdxEffectElementTemplate;
class CFdxEffectTemplate;
class CFdxManager;

// Effect flag: the effect gives its sorted elements consecutive,
// decreasing sort values.
constexpr uint32_t FdxEffectSortElements = 0x1;

// One element kind of the effect file: its tag, and the reader that builds
// its template from the element record. A template that comes back invalid
// could not be read.
struct SFdxElementKind {
    uint32_t tag;
    CFdxEffectElementTemplate* (*read)(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                                       float fileScale);
};

class CFdxEffectTemplate : public FdxEffectTemplate {
public:
    // The newest container version; later ones read like it.
    static constexpr uint8_t kNewestVersion = 8;

    // Has the responder load the (lower-cased) file into the manager's
    // buffer and reads it with the library's element kinds. A file that is
    // missing, too large or unreadable from its start gives a template with
    // no elements; reading stops at the first entry that cannot be read.
    CFdxEffectTemplate(CFdxManager* manager, const std::string& fileName, FdxEffectTemplateResponder* responder);
    // The same, reading entries with the given kinds only.
    CFdxEffectTemplate(CFdxManager* manager, const std::string& fileName, FdxEffectTemplateResponder* responder,
                       std::span<const SFdxElementKind> kinds);
    CFdxEffectTemplate(const CFdxEffectTemplate&) = delete;
    CFdxEffectTemplate& operator=(const CFdxEffectTemplate&) = delete;

    // FdxEffectTemplate
    void Release() override;
    uint32_t GetElementCount() const override { return uint32_t(elements.size()); }
    FdxEffect* CreateEffect(FdxEffectResponder* responder) override;

    // The kinds this build of the library reads.
    static std::span<const SFdxElementKind> LibraryKinds();

    const std::vector<std::unique_ptr<CFdxEffectElementTemplate>>& GetElementTemplates() const { return elements; }
    CFdxManager* GetManager() const { return manager; }
    // Seconds of one pass of the effect.
    float GetDuration() const { return duration; }
    float GetScale() const { return scale; }
    uint32_t GetEffectFlags() const { return effectFlags; }
    uint32_t GetReserved() const { return reserved; }

protected:
    ~CFdxEffectTemplate() override;

private:
    void Load(const std::string& fileName, std::span<const SFdxElementKind> kinds);
    void Read(CBaseStreamIn& stream, std::span<const SFdxElementKind> kinds);
    // False when the entry cannot be read, or no template may follow it.
    bool ReadEntry(CBaseStreamIn& stream, uint8_t version, std::span<const SFdxElementKind> kinds);

    std::vector<std::unique_ptr<CFdxEffectElementTemplate>> elements;
    FdxEffectTemplateResponder* responder;
    CFdxManager* manager;
    float duration = 10.0f;
    float scale = 1.0f;
    uint32_t effectFlags = 0;
    uint32_t reserved = 0;
};
