// Test support for pictures: captures of render targets through the layer's
// own Direct3D calls, a comparison with two thresholds that leaves PNGs of
// what differs, and the hook that hands the OpenGL back end a program for a
// shader pair. Only tests link it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/d3d9.h"

namespace platform::d3d9::test {

// Rows top down, tight, in the surface format's memory bytes (B, G, R, A for
// A8R8G8B8).
struct CapturedImage {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT bytesPerPixel = 0;
    std::vector<uint8_t> bytes;

    const uint8_t* Pixel(UINT x, UINT y) const { return bytes.data() + (size_t(y) * width + x) * bytesPerPixel; }
    // Float formats: the channels of one pixel.
    const float* Floats(UINT x, UINT y) const { return reinterpret_cast<const float*>(Pixel(x, y)); }
};

// GetRenderTarget(0) (or the given surface), GetRenderTargetData into a
// SYSTEMMEM surface, LockRect. Multisampled targets are resolved first.
HRESULT CaptureRenderTarget(IDirect3DDevice9* device, CapturedImage& image);
HRESULT CaptureSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface, CapturedImage& image);

// Per-channel absolute differences of two 8-bit B, G, R, A images.
struct Comparison {
    bool passed = false;
    int largestDifference = 0;
    double shareBeyondOne = 0.0;  // pixels with a channel more than 1 apart
    std::vector<std::string> files;  // actual, expected, difference PNGs on failure
    std::string message;
};
// What the message of a failed comparison begins with.
inline constexpr const char* kPictureMismatch = "picture mismatch";
// Fails when the largest difference exceeds `maxDifference` or the share of
// pixels beyond 1 exceeds `maxShareBeyondOne`; then writes the three PNGs
// into `folder` (named after `name`, with ".wrong_frame" added while a
// wrong frame below is alive) and says where in the message.
Comparison CompareImages(const CapturedImage& actual, const CapturedImage& expected, int maxDifference,
                         double maxShareBeyondOne, const std::string& folder, const std::string& name);

// A wrong frame on purpose, for showing that a picture check fails on one:
// while one lives, every device's back end draws the `ordinal`-th distinct
// texture its draws sample (0: the first one drawn; volumes and depth
// formats are not counted) as one of the same kind and size in a single
// colour far from anything a scene draws. The device's state keeps the
// original, so a reference that repeats the draws sees the frame as it
// should be.
class ChangedTexture {
public:
    // With `renderTargetsOnly` only textures drawn into are counted: a frame
    // built on pictures it drew before (a baked terrain, say) is wrong where
    // it samples them, while a change upstream reaches the reference too.
    explicit ChangedTexture(unsigned ordinal = 0, bool renderTargetsOnly = false);
    ~ChangedTexture();
    ChangedTexture(const ChangedTexture&) = delete;
    ChangedTexture& operator=(const ChangedTexture&) = delete;
    // Whether a draw sampled the changed texture.
    bool Drawn() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The same with the lights: while one lives, every device's back end draws
// with its pixel programs' constants at `scale` of their values (the lights
// and colours a frame's programs take); the reference sees them unchanged.
class ChangedLight {
public:
    explicit ChangedLight(float scale = 0.75f);
    ~ChangedLight();
    ChangedLight(const ChangedLight&) = delete;
    ChangedLight& operator=(const ChangedLight&) = delete;
};

// The same with the vertex stage, for frames whose pixel programs take no
// texture or constant: while one lives, every device's back end draws with
// the x component of its vertex programs' constants at `scale` (their
// transforms press the geometry along one axis).
class ChangedVertexConstants {
public:
    explicit ChangedVertexConstants(float scale = 0.75f);
    ~ChangedVertexConstants();
    ChangedVertexConstants(const ChangedVertexConstants&) = delete;
    ChangedVertexConstants& operator=(const ChangedVertexConstants&) = delete;
};

// The same with the stencil: while one lives, every device's back end
// tests and writes with the bits of `flipped` flipped in the stencil
// reference.
class ChangedStencilReference {
public:
    explicit ChangedStencilReference(DWORD flipped = 1);
    ~ChangedStencilReference();
    ChangedStencilReference(const ChangedStencilReference&) = delete;
    ChangedStencilReference& operator=(const ChangedStencilReference&) = delete;
};

// Null unless the device draws through OpenGL.
CGLBackend* GLBackendOf(IDirect3DDevice9* device);
// Gives the pair the program its draws use; false without an OpenGL back end.
bool SetProgram(IDirect3DDevice9* device, IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps,
                const GLProgramSource& source);

}  // namespace platform::d3d9::test
