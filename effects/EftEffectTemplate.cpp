/*
 * Ties one effect file of the library to the renderer. Constructing a CEftEffectTemplate starts
 * the library's read, which comes back through LoadFile for the bytes and through the element
 * callbacks, where sounds are loaded and a material is made for each render element. At draw time
 * Begin takes that element's parameters, turns their handles into display objects through the
 * manager and writes them to the state caches. The materials hold plain references to their
 * template and to the library's element template, so they have to be destroyed before either.
 */
#include "effects/EftEffectTemplate.h"

#include "base/BaseLog.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "effects/EftEffectNodes.h"
#include "effects/EftManager.h"
#include "fendrix/include/FdxSoundElement.h"
#include "filesystem/FsFileInput.h"
#include "materials/DspMaterialDraw.h"
#include "sound/SndMain.h"

#include <algorithm>

namespace {

// What Begin reports to the draw: the mesh brings its own declaration.
constexpr uint32_t kEftElementMask = 0x1;

}  // namespace

CEftEffectElementRenderTemplate::CEftEffectElementRenderTemplate(CEftEffectTemplate& effectTemplate,
                                                                 FdxEffectRenderElementTemplate& elementTemplate)
    : effectTemplate_(effectTemplate), elementTemplate_(elementTemplate)
{
    // Both faces, no world matrix: the element's vertices are placed by its
    // shaders.
    stateWord = 2;
    // Blend index 0 keeps the blend class set by the base material; every other index puts the
    // element in the alpha class.
    if (elementTemplate.GetRenderParameters().blendMode != 0) {
        blendClass = kDspBlendAlpha;
    }
}

// Every reason to refuse the element is tested before the first Set call, so a return of zero
// leaves the cached states as they were.
uint32_t CEftEffectElementRenderTemplate::Begin(CDspView& view, const CDspContext&, const void* drawData)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    CDspVertexStateCacheDX9* vertexStates = DspEngine().vertexStateCache;
    if (!states || !vertexStates) {
        return 0;
    }
    const SFdxRenderParameters& parameters = elementTemplate_.GetRenderParameters();
    const CEftManager& manager = effectTemplate_.Manager();
    // The parameters hold handles into the manager's table. GetShader turns them into display ids
    // and gives -1 for an empty or unknown entry.
    const int32_t vertexShader = manager.GetShader(parameters.vertexShader);
    const int32_t pixelShader = manager.GetShader(parameters.pixelShader);
    // Without both programs there is nothing to draw the element with.
    if (vertexShader < 0 || pixelShader < 0) {
        return 0;
    }
    states->SetDepthMode(parameters.opaque ? 2 : 8);
    states->SetColorWriteMask(15);
    vertexStates->SetVertexShader(vertexShader);
    states->SetPixelShader(pixelShader);
    // Wireframe views draw the elements without blending or alpha test.
    if (view.flags & CDspView::Wireframe) {
        states->SetBlendMode(0, 0, 0.5f);
    } else {
        // The library's index is translated, not passed on: 1 selects preset 5 and 5 selects
        // preset 4. An index of 6 or more falls back to preset 0 instead of reading past the
        // table.
        const uint32_t preset = parameters.blendMode < 6 ? kEftBlendPresets[parameters.blendMode] : 0;
        states->SetBlendMode(preset, 1, parameters.alphaReference);
    }
    states->SetCullMode(0);
    // Draw data is optional. Without it no constants are uploaded, but the textures below are
    // still bound.
    if (const auto* data = static_cast<const CEftDrawData*>(drawData)) {
        for (uint32_t i = 0; i < data->vertexConstantCount; ++i) {
            const SFdxShaderConstant& c = data->vertexConstants[i];
            if (c.data && c.count) {
                vertexStates->SetVertexShaderConstants(c.firstRegister, c.data, c.count);
            }
        }
        for (uint32_t i = 0; i < data->pixelConstantCount; ++i) {
            const SFdxShaderConstant& c = data->pixelConstants[i];
            if (c.data && c.count) {
                states->SetPixelShaderConstants(c.firstRegister, c.data, c.count);
            }
        }
    }
    // The limit keeps the loop inside the fixed stage array, whatever count the parameters carry.
    const uint32_t stages = std::min(parameters.textureStageCount, SFdxRenderParameters::kMaxTextureStages);
    for (uint32_t i = 0; i < stages; ++i) {
        const SFdxTextureStage& stage = parameters.textureStages[i];
        const int32_t sampler = int32_t(stage.samplerRegister);
        DspBindMaterialTexture(sampler, manager.GetTexture(stage.texture));
        // The cache's filter code 0 is linear, 2 anisotropic.
        DspSetMaterialSampler(sampler, stage.filter == 1 ? 0 : 2, stage.clamp ? 1 : 0);
    }
    return kEftElementMask;
}

CEftEffectTemplate::CEftEffectTemplate(CEftManager& manager, const std::string& fileName)
    : manager_(manager), fileName_(fileName)
{
    if (FdxManager* library = manager.GetFdxManager()) {
        // The library receives this object before the constructor has finished. Callbacks made
        // during the call find all members initialised, but fdxTemplate_ is still null until it
        // returns.
        fdxTemplate_ = library->CreateEffectTemplate(fileName.c_str(), this);
    }
}

CEftEffectTemplate::~CEftEffectTemplate()
{
    // The materials refer to element templates that belong to the library's template, so they go
    // before Release. Left to the member destructors, they would outlive it.
    renderTemplates_.clear();
    if (fdxTemplate_) {
        fdxTemplate_->Release();
    }
}

int32_t CEftEffectTemplate::OnSoundElementTemplate(FdxEffectSoundElementTemplate* elementTemplate)
{
    CSndMain* sound = CSndMain::GetInstance();
    if (!sound || !elementTemplate) {
        return 0;
    }
    const uint32_t count = elementTemplate->GetSoundCount();
    for (uint32_t i = 0; i < count; ++i) {
        const char* file = elementTemplate->GetSoundFile(i);
        // A missing name skips that sound alone; the rest are still loaded.
        if (!file) {
            continue;
        }
        const int32_t flags = int32_t(elementTemplate->GetSoundFlags(i));
        sound->LoadSoundTemplate(file, flags, flags, true, true);
    }
    return 0;
}

int32_t CEftEffectTemplate::OnRenderElementTemplate(FdxEffectRenderElementTemplate* elementTemplate)
{
    if (!elementTemplate) {
        return -1;
    }
    // Materials are only ever appended, so an index handed to the library stays valid for the
    // template's life, and the unique_ptr keeps each material's address fixed when the vector
    // grows.
    renderTemplates_.push_back(std::make_unique<CEftEffectElementRenderTemplate>(*this, *elementTemplate));
    return int32_t(renderTemplates_.size() - 1);
}

uint32_t CEftEffectTemplate::LoadFile(const char* fileName, void* buffer, uint32_t capacity)
{
    std::string path;
    if (!fileName || !manager_.FindFile(fileName, path)) {
        return 0;
    }
    std::unique_ptr<CFsFileInput> file = CFsFileInput::OpenIfPresent(path);
    if (!file) {
        return 0;
    }
    const uint32_t size = file->GetSize();
    // Stored before the checks below, so LastFileSize also reports a file that was refused for its
    // size.
    lastFileSize_ = size;
    if (size > capacity) {
        BaseLog("effect file " + path + " is larger than " + std::to_string(capacity) + " bytes; not read");
        return 0;
    }
    if (size == 0 || !buffer) {
        return 0;
    }
    file->Read(buffer, size);
    // Whether the read worked is judged by the file still being open after it.
    if (!file->IsOpen()) {
        return 0;
    }
    return size;
}

CEftEffectElementRenderTemplate* CEftEffectTemplate::GetRenderTemplate(int32_t index) const
{
    return index >= 0 && size_t(index) < renderTemplates_.size() ? renderTemplates_[size_t(index)].get() : nullptr;
}
