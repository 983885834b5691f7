// Which back end a device gets.
#include "platform/d3d9/backends/gl/GLBackend.h"
#include "platform/d3d9/backends/headless/HeadlessBackend.h"

namespace platform::d3d9 {

std::unique_ptr<CD3D9Backend> CreateBackend(const Config& config, HWND window, const D3DPRESENT_PARAMETERS& params)
{
    switch (config.backend) {
    case Backend::Headless:
        break;
    case Backend::OpenGL:
        return CreateGLBackend(window, params);
    }
    return std::make_unique<CHeadlessBackend>();
}

bool ChooseProgramBackend(Backend& backend, std::string& why)
{
    why.clear();
    bool chosen = false;
    if (!BackendFromEnvironment(backend, chosen, why)) {
        return false;
    }
    if (!chosen) {
        backend = OpenGLBackendBuilt() && OpenGLContextAvailable(why) ? Backend::OpenGL : Backend::Headless;
    }
    return true;
}

void UseBackendAdapters(Config& config)
{
    if (config.backend == Backend::OpenGL) {
        // SDL's displays when there are real ones, else the configured adapters.
        GLDisplayAdapters(config.adapters);
    }
}

}  // namespace platform::d3d9
