// A lit frame drawn through the display's own classes on the OpenGL back
// end, for the frame and window tests and the benchmarks: a mesh file made
// by the tools' writer (textured ground, two boxes that cut through each
// other, standard material, a DDS texture found through a search path),
// ambient, directional and point light, a perspective camera.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "display/DspContext.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspMeshFile.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/d3d9.h"
#include "tools/ToolCompressedVertices.h"
#include "tools/ToolMeshFileWriter.h"

namespace gltest {

// The display main object on the OpenGL back end and a view to draw in.
// Without a window the back buffer is a token one: frames go to a target
// texture of the frame's size with a depth buffer of its own. With one the
// view is the back buffer's and the frame's end presents it.
class CFrameDisplay {
public:
    CFrameDisplay() = default;
    CFrameDisplay(const CFrameDisplay&) = delete;
    CFrameDisplay& operator=(const CFrameDisplay&) = delete;
    ~CFrameDisplay() { Release(); }

    bool Make(uint32_t width, uint32_t height, HWND window = nullptr);
    void Release();

    CDspMainDX9* display = nullptr;
    CDspView* view = nullptr;
    IDirect3DDevice9* Device() const { return display ? display->Device() : nullptr; }
    // Render target 0 as the device holds it now.
    bool Capture(platform::d3d9::test::CapturedImage& image) const;

private:
    std::unique_ptr<CDspRendertargetTexture> target_;
};

class CLitScene {
public:
    static constexpr uint32_t kWidth = 320, kHeight = 180;
    static constexpr uint32_t kTextureSize = 32;
    static constexpr D3DCOLOR kBackground = 0xFF182838;

    // Writes the texture into `folder`/art; the destructor removes `folder`.
    explicit CLitScene(std::filesystem::path folder);
    CLitScene(const CLitScene&) = delete;
    CLitScene& operator=(const CLitScene&) = delete;
    ~CLitScene();

    // The mesh file, read through the texture manager of the display's
    // device; Release before the display goes.
    bool Load();
    void Release() { mesh_.reset(); }
    const CDspMeshFile* Mesh() const { return mesh_.get(); }
    const std::filesystem::path& Folder() const { return folder_; }

    // Draws the frame into `target`'s view, the boxes in the given order,
    // captures render target 0 before the view ends and ends the frame
    // (which presents on a window). `afterDraw` runs after each sub-mesh.
    bool Draw(CFrameDisplay& target, bool swapped, const std::function<void(IDirect3DDevice9*)>& afterDraw,
              platform::d3d9::test::CapturedImage& image);

    // The vertex and pixel programs of each distinct pair the frame draws
    // with, in draw order.
    struct Pair {
        std::vector<uint32_t> vertex, pixel;
        bool operator==(const Pair& other) const { return vertex == other.vertex && pixel == other.pixel; }
    };
    static Pair CurrentPair(IDirect3DDevice9* device);

private:
    std::filesystem::path folder_;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<CDspMeshFile> mesh_;
};

// Standard vertices (0x20801) of the scene's meshes.
struct LitSceneVertex {
    float x, y, z, nx, ny, nz, u, v;
};
// Two triangles over four corners, turned so that they face `normal`
// (clockwise on screen when seen from that side).
void LitSceneFace(tool::SMeshRecord& mesh, std::vector<LitSceneVertex>& out, const CMatVector3 (&corners)[4],
                  const CMatVector3& normal);
// The vertices as one standard stream of the mesh record.
tool::SMeshRecord LitSceneRecord(const std::vector<LitSceneVertex>& vertices, tool::SMeshRecord mesh);
// The ground, from z 0.5 to 20 at height 0, its texture repeated.
tool::SMeshRecord LitSceneGround();
// A box turned by `angle` about the vertical through its centre.
tool::SMeshRecord LitSceneBox(const CMatVector3& centre, const CMatVector3& half, float angle);

// The same mesh on compressed vertices, coordinates taken to -1 to 1.
inline tool::SMeshRecord Compressed(tool::SMeshRecord mesh)
{
    std::vector<LitSceneVertex> lit(mesh.vertexCount);
    std::memcpy(lit.data(), mesh.streams[0].data.data(), lit.size() * sizeof(LitSceneVertex));
    std::vector<tool::SCompressedVertex> vertices;
    for (const LitSceneVertex& v : lit) {
        tool::SCompressedVertex c;
        c.position = {v.x, v.y, v.z};
        c.normal = {v.nx, v.ny, v.nz};
        c.uv1 = {v.u * 2 - 1, v.v * 2 - 1};
        c.uv2 = {v.v * 2 - 1, v.u * 2 - 1};
        vertices.push_back(c);
    }
    mesh.streams = {tool::Compressed32ByteStream(vertices)};
    return mesh;
}

// What every frame needs before a display is made: llvmpipe, a clear
// engine and the OpenGL back end, with its call log when draws are to be
// repeated elsewhere.
void PrepareSceneEngine(bool callLog = true);
void ClearSceneEngine();

}  // namespace gltest
