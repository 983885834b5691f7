/*
 * Keeps the layer's one current configuration and the last back-end failure text, and builds the
 * values a configuration is made of. The capability presets derive from one another, and the
 * default adapter uses the fullest. Environment variables can turn on call logging or name the
 * back end; those functions hand results to the caller and do not touch the stored configuration.
 */
#include "platform/d3d9/core/D3D9Config.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::d3d9 {

namespace {

// A function-local static is built on first use, so it is ready even for callers that run during
// static initialisation.
Config& CurrentConfig()
{
    static Config config;
    return config;
}

}  // namespace

// Fields not set here stay zero. The two lower presets start from this one, so a change here
// reaches them unless they override the field.
D3DCAPS9 CapsShaderModel3()
{
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 8192;
    caps.MaxVolumeExtent = 2048;
    caps.MaxAnisotropy = 16;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxPrimitiveCount = 0xFFFFFu;
    caps.MaxVertexIndex = 0xFFFFFFu;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 508;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.NumSimultaneousRTs = 1;
    caps.MaxVertexShader30InstructionSlots = 32768;
    caps.MaxPixelShader30InstructionSlots = 32768;
    return caps;
}

// The 3.0 instruction slot counts are zeroed because they mean nothing below shader model 3.
D3DCAPS9 CapsShaderModel2()
{
    D3DCAPS9 caps = CapsShaderModel3();
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    caps.MaxVertexShader30InstructionSlots = 0;
    caps.MaxPixelShader30InstructionSlots = 0;
    return caps;
}

// Only the pixel side drops to 1.4; the vertex shader version stays 2.0.
D3DCAPS9 CapsPixelShader14()
{
    D3DCAPS9 caps = CapsShaderModel2();
    caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    caps.MaxAnisotropy = 8;
    return caps;
}

AdapterConfig DefaultAdapter()
{
    AdapterConfig adapter;
    const std::vector<ModeConfig> modes = {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}, {1280, 1024, 60}};
    adapter.modesX8R8G8B8 = modes;
    adapter.modesR5G6B5 = modes;
    adapter.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D32};
    adapter.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    adapter.caps = CapsShaderModel3();
    return adapter;
}

// Only the exact text "1" has an effect; other values leave the caller's logging settings as they
// were and do not switch them off.
Config WithEnvironment(Config config)
{
    const char* value = std::getenv(kLogCallsVariable);
    if (value && std::strcmp(value, "1") == 0) {
        config.logCalls = true;
        config.callLogFile = kCallLogFile;
    }
    return config;
}

bool OpenGLBackendBuilt() { return true; }

// When the variable is unset it returns true with chosen false and backend untouched. An unknown
// name returns false with chosen true and fills error. The match is case-sensitive, so "OpenGL" is
// refused.
bool BackendFromEnvironment(Backend& backend, bool& chosen, std::string& error)
{
    const char* value = std::getenv(kBackendVariable);
    // Set but empty names no back end either.
    chosen = value != nullptr;
    if (!chosen) {
        return true;
    }
    if (std::strcmp(value, "headless") == 0) {
        backend = Backend::Headless;
    } else if (std::strcmp(value, "opengl") == 0) {
        backend = Backend::OpenGL;
    } else {
        error = std::string("unknown back end \"") + value + "\" in " + kBackendVariable +
                "; accepted values: \"opengl\", \"headless\"";
        return false;
    }
    return true;
}

// Runs the real parser with throwaway results, so the check cannot drift from the rule.
bool BackendEnvironmentAccepted(std::string& error)
{
    Backend backend = Backend::Headless;
    bool chosen = false;
    return BackendFromEnvironment(backend, chosen, error);
}

namespace {

struct SBackendFailure {
    std::mutex mutex;
    std::string why;
};

SBackendFailure& BackendFailure()
{
    static SBackendFailure failure;
    return failure;
}

}  // namespace

// Returns a copy made under the lock; a reference could be read while another thread replaces the
// text.
std::string LastBackendFailure()
{
    std::lock_guard<std::mutex> guard(BackendFailure().mutex);
    return BackendFailure().why;
}

void SetBackendFailure(const std::string& why)
{
    std::lock_guard<std::mutex> guard(BackendFailure().mutex);
    BackendFailure().why = why;
}

void SetConfig(const Config& config) { CurrentConfig() = config; }

// The reference is to the stored object itself, so a later SetConfig shows through it.
const Config& GetConfig() { return CurrentConfig(); }

}  // namespace platform::d3d9
