// What the host reads to draw an element: the per-element render
// description (buffers, primitive count, shader constants that point at the
// element's live values) and the per-template render parameters (blend mode,
// depth writing, shaders, texture stages). Each record keeps its arrays
// inside itself; its pointers always point at its own arrays.
#pragma once

#include <cstdint>

// count consecutive four-float registers from firstRegister; the host reads
// count x 4 floats through data each time it uploads the constant.
struct SFdxShaderConstant {
    uint32_t firstRegister = 0;
    uint8_t count = 0;
    const float* data = nullptr;
};

struct SFdxRenderDescription {
    static constexpr uint32_t kMaxVertexConstants = 24;
    static constexpr uint32_t kMaxPixelConstants = 4;
    static constexpr uint32_t kMaxVertexStreams = 4;

    SFdxRenderDescription() { PointAtOwnArrays(); }
    SFdxRenderDescription(const SFdxRenderDescription& other) { *this = other; }
    SFdxRenderDescription& operator=(const SFdxRenderDescription& other)
    {
        primitiveCount = other.primitiveCount;
        vertexConstantCount = other.vertexConstantCount;
        firstPerFrameVertexConstant = other.firstPerFrameVertexConstant;
        pixelConstantCount = other.pixelConstantCount;
        vertexStreamCount = other.vertexStreamCount;
        indexBuffer = other.indexBuffer;
        instanceRecords = other.instanceRecords;
        instanceCount = other.instanceCount;
        for (uint32_t i = 0; i < kMaxVertexConstants; ++i)
            vertexConstantArray[i] = other.vertexConstantArray[i];
        for (uint32_t i = 0; i < kMaxVertexStreams; ++i)
            vertexStreamArray[i] = other.vertexStreamArray[i];
        for (uint32_t i = 0; i < kMaxPixelConstants; ++i)
            pixelConstantArray[i] = other.pixelConstantArray[i];
        PointAtOwnArrays();
        return *this;
    }

    // Triangles this frame, two per particle quad.
    uint32_t primitiveCount = 0;
    uint32_t vertexConstantCount = 0;
    SFdxShaderConstant* vertexConstants = nullptr;
    // Records from this index on change every frame; those before it are read once.
    uint32_t firstPerFrameVertexConstant = 0;
    uint32_t pixelConstantCount = 0;
    SFdxShaderConstant* pixelConstants = nullptr;
    uint32_t vertexStreamCount = 0;
    // Handles of the manager's shared vertex buffers.
    int32_t* vertexStreams = nullptr;
    // Handle of one of the manager's shared index buffers.
    int32_t indexBuffer = -1;
    // 16-byte records, one per particle, that the host copies into its own
    // dynamic vertex stream; null when the kind has none.
    const void* instanceRecords = nullptr;
    uint32_t instanceCount = 0;
    SFdxShaderConstant vertexConstantArray[kMaxVertexConstants];
    int32_t vertexStreamArray[kMaxVertexStreams] = {-1, -1, -1, -1};
    SFdxShaderConstant pixelConstantArray[kMaxPixelConstants];

private:
    void PointAtOwnArrays()
    {
        vertexConstants = vertexConstantArray;
        pixelConstants = pixelConstantArray;
        vertexStreams = vertexStreamArray;
    }
};

struct SFdxTextureStage {
    uint32_t samplerRegister = 0;
    // From the manager's texture cache.
    int32_t texture = -1;
    // Nonzero: the host clamps texture coordinates; zero: it wraps them.
    uint32_t clamp = 0;
    // 1: linear filtering; any other value: anisotropic.
    uint32_t filter = 0;
};

struct SFdxRenderParameters {
    static constexpr uint32_t kMaxTextureStages = 4;

    SFdxRenderParameters() { textureStages = textureStageArray; }
    SFdxRenderParameters(const SFdxRenderParameters& other) { *this = other; }
    SFdxRenderParameters& operator=(const SFdxRenderParameters& other)
    {
        blendMode = other.blendMode;
        alphaReference = other.alphaReference;
        opaque = other.opaque;
        maxPrimitiveCount = other.maxPrimitiveCount;
        pixelShader = other.pixelShader;
        vertexShader = other.vertexShader;
        textureStageCount = other.textureStageCount;
        for (uint32_t i = 0; i < kMaxTextureStages; ++i)
            textureStageArray[i] = other.textureStageArray[i];
        textureStages = textureStageArray;
        return *this;
    }

    // 0 none; 1 (source alpha, inverse source alpha); 2 (one, one);
    // 3 (one, inverse source colour); 4 reverse subtract (source alpha, one);
    // 5 (destination colour, zero).
    uint32_t blendMode = 1;
    // The host's alpha test keeps pixels whose alpha is greater.
    float alphaReference = 1.0f / 255.0f;
    // Nonzero: depth is written (test less-or-equal); zero: only tested.
    uint8_t opaque = 0;
    // The most triangles an element of the template ever draws.
    uint32_t maxPrimitiveCount = 0;
    int32_t pixelShader = -1;
    int32_t vertexShader = -1;
    uint32_t textureStageCount = 0;
    SFdxTextureStage* textureStages = nullptr;
    SFdxTextureStage textureStageArray[kMaxTextureStages];
};
