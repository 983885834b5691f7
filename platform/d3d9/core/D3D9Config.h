// Process configuration of the Direct3D 9 layer: which back end runs, and in
// headless mode the adapters, modes, formats and caps the factory reports.
// Set by the application or a test before Direct3DCreate9.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::d3d9 {

// OpenGL draws through a GL context: on the device window's SDL window, or
// without one through an EGL surfaceless context into framebuffer objects.
enum class Backend { Headless, OpenGL };

struct ModeConfig {
    UINT width;
    UINT height;
    UINT refreshRate;
};

struct AdapterConfig {
    std::string description = "Headless Direct3D 9 adapter";
    // Modes per adapter format, in enumeration order.
    std::vector<ModeConfig> modesX8R8G8B8;
    std::vector<ModeConfig> modesR5G6B5;
    // Depth formats the adapter supports (CheckDeviceFormat, CheckDepthStencilMatch).
    std::vector<D3DFORMAT> depthFormats;
    // Multisample types that CheckDeviceMultiSampleType accepts besides NONE.
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
    // Whether A32B32G32R32F render targets may be sampled by vertex shaders.
    bool vertexTextureRGBA32F = true;
    D3DCAPS9 caps{};
    // What CreateDevice answers on this adapter when not D3D_OK: a driver
    // that refuses every device.
    HRESULT createDeviceResult = D3D_OK;
};

// A device of shader model 3.0 with anisotropy 16.
D3DCAPS9 CapsShaderModel3();
// A device that runs vertex shaders 2.0 but pixel shaders only 1.4: the
// display refuses it.
D3DCAPS9 CapsPixelShader14();
// A device of shader model 2.0 (32 pixel-shader constants).
D3DCAPS9 CapsShaderModel2();

// An adapter with 640x480, 800x600, 1024x768 and 1280x1024 at 60 Hz in both
// formats, every depth format, 2 and 4 samples and shader model 3.0.
AdapterConfig DefaultAdapter();

struct Config {
    Backend backend = Backend::Headless;
    std::vector<AdapterConfig> adapters = {DefaultAdapter()};
    // Bytes added to every tight row pitch of lockable surfaces, so that code
    // assuming pitch = width x bytes fails.
    UINT pitchPadding = 0;
    // DISCARD locks fill the old contents with this byte when set.
    bool poisonDiscard = false;
    // A level's first whole write lock finds this byte too when set: a new
    // level's contents are undefined until its locker writes them.
    bool poisonNewLevels = false;
    uint8_t poisonByte = 0xCD;
    // Bytes all resources of a device may hold; creation beyond answers
    // D3DERR_OUTOFVIDEOMEMORY. Also what GetAvailableTextureMem reports.
    uint64_t videoMemoryBytes = 512ull << 20;
    // Records kept in the call, validation and draw logs; older ones drop.
    size_t logCapacity = 1u << 16;
    // Whether every call and draw is recorded for tests and diagnosis. Off for
    // programs: the records cost time on every call and memory for the rings.
    // The environment variable named by kLogCallsVariable switches it on too
    // ("1"), read by Direct3DCreate9. Validation errors are recorded either way.
    bool logCalls = false;
    // Where the call log goes when its last user is released; none when
    // empty. The environment variable sets kCallLogFile.
    std::string callLogFile;
};

inline constexpr const char* kLogCallsVariable = "DUNMARCH_D3D9_LOG_CALLS";
// The call log the environment variable asks for, in the current folder.
inline constexpr const char* kCallLogFile = "d3d9-calls.log";
// "headless" or "opengl": overrides the program's back-end choice.
inline constexpr const char* kBackendVariable = "DUNMARCH_D3D9_BACKEND";

// Whether the OpenGL back end is part of this build.
bool OpenGLBackendBuilt();

// The back end the environment chooses. False when the variable names none
// of the accepted values, with a message that names them; `chosen` tells
// whether the variable is set at all.
bool BackendFromEnvironment(Backend& backend, bool& chosen, std::string& error);
// Only whether the environment's value is acceptable (unset is), for a
// program that stops with the message before it starts anything.
bool BackendEnvironmentAccepted(std::string& error);

// Whether the OpenGL back end can make a context here, the way a device
// would: on SDL's display with a window made for OpenGL, else through EGL
// surfaceless. The reason, with EGL's or SDL's own, when it cannot.
bool OpenGLContextAvailable(std::string& why);

// The back end a program draws with, the same for the game and its
// launcher: the environment's when it names one; else OpenGL where a context
// can be made, else headless with the reason in `why`. False (with the
// message in `why`) when the environment names no back end.
bool ChooseProgramBackend(Backend& backend, std::string& why);

// Why the last device creation found no back end (the OpenGL back end's
// context failure, with EGL's or SDL's reason); empty once one started.
std::string LastBackendFailure();
void SetBackendFailure(const std::string& why);

// The configuration with the environment's switches applied.
Config WithEnvironment(Config config);

void SetConfig(const Config& config);
const Config& GetConfig();

}  // namespace platform::d3d9
