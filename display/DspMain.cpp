#include "display/DspMain.h"

#include <algorithm>
#include <cstring>

#include "display/DspEngine.h"
#include "display/dx9/DspFatalError.h"
#include "display/dx9/DspMainDX9.h"

SDspEngine gDspEngine;

void DspClearEngine()
{
    DspEngine() = SDspEngine{};
    DspForgetFatalErrors();
}

SDspFrameStatistics& DspStatisticsScratch()
{
    static SDspFrameStatistics scratch;
    return scratch;
}

CDspMain::CDspMain() = default;

CDspMain::~CDspMain()
{
    if (DspEngine().display == this) {
        DspEngine().display = nullptr;
    }
}

void CDspMain::AddMaterialCallbacks(CDspMaterialCallbacks* callbacks)
{
    if (std::find(materialCallbacks_.begin(), materialCallbacks_.end(), callbacks) == materialCallbacks_.end()) {
        materialCallbacks_.push_back(callbacks);
    }
}

void CDspMain::RemoveMaterialCallbacks(CDspMaterialCallbacks* callbacks)
{
    auto found = std::find(materialCallbacks_.begin(), materialCallbacks_.end(), callbacks);
    if (found != materialCallbacks_.end()) {
        materialCallbacks_.erase(found);
    }
}

bool CDspMain::GetVertexDeclaration(const uint32_t* elementMasks, const uint32_t* streamFormats,
                                    uint32_t streamCount, uint32_t& id)
{
    SDspVertexDeclarationEntry key;
    for (uint32_t s = 0; s < std::min(streamCount, 4u); ++s) {
        key.elementMasks[s] = elementMasks[s];
        key.streamFormats[s] = streamFormats[s];
    }
    for (const SDspVertexDeclarationEntry& entry : declarations_) {
        if (!entry.custom && std::equal(entry.elementMasks, entry.elementMasks + 4, key.elementMasks) &&
            std::equal(entry.streamFormats, entry.streamFormats + 4, key.streamFormats)) {
            id = entry.declarationId;
            return true;
        }
    }
    uint32_t created = 0;
    if (!CreateVertexDeclaration(key.elementMasks, key.streamFormats, 4, created)) {
        return false;
    }
    key.declarationId = created;
    declarations_.push_back(key);
    id = created;
    return true;
}

bool CDspMain::GetVertexDeclarationForFormat(uint32_t format, uint32_t& id)
{
    return GetVertexDeclaration(&format, &format, 1, id);
}

bool CDspMain::GetCustomVertexDeclaration(const SDspCustomVertexElement* records, uint32_t count, uint32_t& id)
{
    if (count > kDspMaxCustomElements || (count > 0 && !records)) {
        return false;
    }
    const uint32_t crc = DspCustomElementsKey(records, count);
    for (const SDspVertexDeclarationEntry& entry : declarations_) {
        if (entry.custom && entry.crc == crc) {
            id = entry.declarationId;
            return true;
        }
    }
    uint32_t created = 0;
    if (!CreateCustomVertexDeclaration(records, count, created)) {
        return false;
    }
    SDspVertexDeclarationEntry entry;
    entry.custom = true;
    entry.crc = crc;
    entry.declarationId = created;
    declarations_.push_back(entry);
    id = created;
    return true;
}

bool DspCreateMain(HWND window, HINSTANCE instance, bool multithreaded)
{
    if (DspEngine().display) {
        return false;
    }
    DspEngine().display = new CDspMainDX9(window, instance, multithreaded);
    return DspEngine().display != nullptr;
}
