// The display's entries of the engine record and its own globals, in one
// place: the back end fills them, tests empty them between cases.
#pragma once

#include <cstdint>

class CDspMain;
class CDspTextures;
class CDspMainDX9;
class CDspRenderStateCacheDX9;
class CDspVertexStateCacheDX9;
class CDspShaderPoolDX9;
class CDspBufferDX9;
class CDspMaterialHandler;

struct SDspFrameStatistics {
    uint32_t primitives = 0;
    uint32_t vertices = 0;
    uint32_t drawCalls = 0;
    uint32_t surfaceCount = 0;
    uint32_t largestTextureArea = 0;
    uint32_t surfaceBytes = 0;
    uint32_t shadersCreated = 0;
    uint32_t declarationsCreated = 0;
    uint32_t vertexShaderSwitches = 0;
    uint32_t pixelShaderSwitches = 0;
    uint32_t vertexBufferCount = 0;
    uint32_t vertexBufferBytes = 0;
    uint32_t indexBufferCount = 0;
    uint32_t indexBufferBytes = 0;
    uint32_t lightUploads = 0;

    void ClearFrame()
    {
        primitives = vertices = drawCalls = 0;
        vertexShaderSwitches = pixelShaderSwitches = lightUploads = 0;
    }
};

struct SDspEngine {
    // Engine-record slots.
    CDspTextures* textures = nullptr;
    CDspMain* display = nullptr;
    CDspMainDX9* displayDX9 = nullptr;
    CDspRenderStateCacheDX9* renderStateCache = nullptr;
    CDspVertexStateCacheDX9* vertexStateCache = nullptr;
    // The layered materials' handlers: made on first use, emptied by their
    // Release.
    CDspMaterialHandler* tangentNormalLayeredHandler = nullptr;
    CDspMaterialHandler* skinLayeredHandler = nullptr;
    // The water materials' one handler: made on first use, emptied by its
    // Release.
    CDspMaterialHandler* waterHandler = nullptr;
    // Display globals.
    CDspShaderPoolDX9* shaderPool = nullptr;
    CDspBufferDX9* bufferManager = nullptr;
    SDspFrameStatistics* statistics = nullptr;
    uint32_t deviceDepthFormat = 26;
};

// One record for the process, reached on every draw.
extern SDspEngine gDspEngine;
inline SDspEngine& DspEngine() { return gDspEngine; }
// Forgets every entry (the objects are not deleted) and the fatal errors
// already shown.
void DspClearEngine();

// Counters go nowhere when no statistics record exists.
SDspFrameStatistics& DspStatisticsScratch();
inline SDspFrameStatistics& DspStatistics()
{
    return gDspEngine.statistics ? *gDspEngine.statistics : DspStatisticsScratch();
}
