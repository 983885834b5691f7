// The OpenGL 4.5 back end: a context over EGL (surfaceless, drawing into
// framebuffer objects) or on the device window's SDL window; resources with
// CPU shadows uploaded at unlock, Direct3D's conventions mapped once per
// context, render and sampler states applied at draw time. Every GL call
// runs on the thread that made the context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/core/D3D9Backend.h"

namespace platform::d3d9 {

// A linked program's source for one (vertex shader, pixel shader) pair. The
// vertex source defines `void vs_main()` writing gl_Position; the pixel
// source defines `void ps_main()` writing oC0. Both see the constant blocks
// (`vc`, `pc`) with the registers they read; the back end adds the epilogues
// (clip distance, half-pixel shift, alpha test) and `main`.
struct GLProgramSource {
    struct Input {
        int location;
        BYTE usage;  // D3DDECLUSAGE
        BYTE usageIndex;
    };
    std::string vertex;
    std::string pixel;
    std::vector<Input> inputs;
    // Sampler uniforms `s0`..`s15` the pixel source declares, by unit.
    uint32_t samplerMask = 0;
    // How many registers from c0 of each block the program may read: the
    // blocks declare only these, and only these are uploaded for its draws.
    unsigned vertexConstantsRead = 256;
    unsigned pixelConstantsRead = 224;
};

class CGLBackend;
// How constants reach the blocks: the registers a program reads, in a new
// slice only when a written register lies among them (the default), or
// both whole files at every draw (for comparison).
enum class GLConstantUpload { DirtyRange, WholeFiles };
void GLSetConstantUpload(CGLBackend& backend, GLConstantUpload mode);

// The share of half a pixel the vertex epilogue moves positions by: a little
// less than all of it, so that an edge through pixel centres keeps the
// pixels Direct3D's top-left rule keeps. Pixels are therefore sampled
// (1 - share) / 2 of a pixel right of and below Direct3D's centres.
constexpr float kGLHalfPixelShare = 63.0f / 64.0f;

// The text put before a vertex or pixel source, and the epilogues the
// translator's programs end with.
extern const char* const kGLVertexPrelude;
extern const char* const kGLPixelPrelude;

// Null when no context can be made; the reason goes to the log.
std::unique_ptr<CD3D9Backend> CreateGLBackend(HWND window, const D3DPRESENT_PARAMETERS& params);

// The adapters the OpenGL factory reports: SDL's displays with their modes;
// false when SDL has no real display.
bool GLDisplayAdapters(std::vector<AdapterConfig>& adapters);

// Whether a back end is the OpenGL one, and its test entry points.
class CGLBackend;
CGLBackend* AsGLBackend(CD3D9Backend& backend);
void GLSetProgram(CGLBackend& backend, uint32_t vertexShader, uint32_t pixelShader, const GLProgramSource& source);
struct GLBackendStats {
    uint64_t draws = 0;
    // Draws that failed: a shader pair that does not translate or link
    // (marked once, logged once).
    uint64_t refusedDraws = 0;
    // Vertex attribute formats set up: at a change of declaration or program.
    uint64_t vertexInputSetups = 0;
    // Pairs translated and linked, and pairs marked refused.
    uint64_t programsLinked = 0;
    uint64_t programsRefused = 0;
    uint64_t callsOffThread = 0;
    // Fences set on leaving a part of the constant ring; each ends the
    // driver's batch of draws.
    uint64_t constantRingFences = 0;
    // Batches of a scene's draws handed to the driver before the scene ends.
    uint64_t batchesHandedOver = 0;
    bool window = false;
    bool eglSurfaceless = false;
};
GLBackendStats GLStats(const CGLBackend& backend);
// Keeps the window's pixels of every Present (before the swap) for tests.
void GLKeepPresented(CGLBackend& backend, bool keep);
// The last presented window pixels: rows top down, bytes B, G, R, A.
std::vector<uint8_t> GLPresentedPixels(const CGLBackend& backend, int& width, int& height);

}  // namespace platform::d3d9
