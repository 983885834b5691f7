// One loaded effect file as the game holds it: the library's template, read
// through this responder, and one render material per drawn element
// template of the file, which sets the library's shaders, constants,
// textures and render states before an element of that template draws.
#pragma once

#include "fendrix/include/FdxEffect.h"
#include "fendrix/include/FdxRenderElement.h"
#include "fendrix/include/FdxResponders.h"
#include "materials/DspMaterial.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEftManager;
class CEftEffectTemplate;

inline constexpr uint16_t kEftRenderTemplateTypeId = 0xFEFE;

// The blend preset of the render-state cache for each blend index of the
// library's render parameters.
inline constexpr uint32_t kEftBlendPresets[6] = {0, 5, 1, 2, 3, 4};

class CEftEffectElementRenderTemplate final : public CDspMaterial {
public:
    CEftEffectElementRenderTemplate(CEftEffectTemplate& effectTemplate,
                                    FdxEffectRenderElementTemplate& elementTemplate);

    bool NextPass(CDspView&, const CDspContext&, uint32_t) override { return false; }
    void EndRender(uint32_t, bool) override {}
    uint16_t GetTypeId() const override { return kEftRenderTemplateTypeId; }
    void Describe(CDspMaterialDescription&) const override {}
    // Zero (nothing drawn) unless both shaders of the parameters are live.
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* drawData) override;

    CEftEffectTemplate& EffectTemplate() const { return effectTemplate_; }
    FdxEffectRenderElementTemplate& ElementTemplate() const { return elementTemplate_; }

private:
    CEftEffectTemplate& effectTemplate_;
    FdxEffectRenderElementTemplate& elementTemplate_;
};

class CEftEffectTemplate final : public FdxEffectTemplateResponder {
public:
    // Reads the file through the library, which calls back while it reads.
    CEftEffectTemplate(CEftManager& manager, const std::string& fileName);
    CEftEffectTemplate(const CEftEffectTemplate&) = delete;
    CEftEffectTemplate& operator=(const CEftEffectTemplate&) = delete;
    ~CEftEffectTemplate() override;

    int32_t OnLightElementTemplate(FdxEffectLightElementTemplate*) override { return 0; }
    // Loads every sound of the element template when a sound main exists.
    int32_t OnSoundElementTemplate(FdxEffectSoundElementTemplate* elementTemplate) override;
    // The new render material's index is the element template's cookie.
    int32_t OnRenderElementTemplate(FdxEffectRenderElementTemplate* elementTemplate) override;
    // 0 when no search folder holds the file or it is larger than capacity.
    uint32_t LoadFile(const char* fileName, void* buffer, uint32_t capacity) override;

    CEftManager& Manager() const { return manager_; }
    // Null when the library made none.
    FdxEffectTemplate* GetFdxTemplate() const { return fdxTemplate_; }
    // Null for an index no render element template was given.
    CEftEffectElementRenderTemplate* GetRenderTemplate(int32_t index) const;
    size_t RenderTemplateCount() const { return renderTemplates_.size(); }
    const std::string& FileName() const { return fileName_; }
    // Bytes of the last file read.
    uint32_t LastFileSize() const { return lastFileSize_; }

private:
    CEftManager& manager_;
    FdxEffectTemplate* fdxTemplate_ = nullptr;
    std::vector<std::unique_ptr<CEftEffectElementRenderTemplate>> renderTemplates_;
    uint32_t lastFileSize_ = 0;
    std::string fileName_;
};
