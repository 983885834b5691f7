/*
 * Builds a small lit scene, a ground and two intersecting boxes, and renders it through the engine
 * on the OpenGL backend so that tests can compare pixels and shaders. The geometry is written into
 * the bytes of a mesh file and read back by the engine's own loader, with a texture file placed in
 * a folder on disk. PrepareSceneEngine() has to run before a CFrameDisplay is made, since it
 * chooses the backend and the software renderer. CLitScene then loads the mesh and draws it into
 * the display's view, and the image is captured before the view is ended.
 */
#include "tests/platform/d3d9/gl/scene/GLLitScene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspLight.h"
#include "display/DspMesh.h"
#include "materials/DspMaterial.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/win32/Win32MessageBox.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/d3dx/ToolImageFiles.h"

namespace gltest {

namespace d3d = platform::d3d9;
namespace img = tools::d3dx;

// Two triangles over four corners, turned so that they face `normal`
// (clockwise on screen when seen from that side).
void LitSceneFace(tool::SMeshRecord& mesh, std::vector<LitSceneVertex>& out, const CMatVector3 (&c)[4],
                  const CMatVector3& normal)
{
    // The corners must go round the edge of the face. The sign of the cross product of two edges,
    // taken along the normal, tells which way they go. For the ground, e1 is (0, 0, 19.5) and e2
    // is (16, 0, 19.5), which gives 312 along +y, so the order is kept.
    const CMatVector3 e1(c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z);
    const CMatVector3 e2(c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z);
    const float facing = (e1.y * e2.z - e1.z * e2.y) * normal.x + (e1.z * e2.x - e1.x * e2.z) * normal.y +
                         (e1.x * e2.y - e1.y * e2.x) * normal.z;
    // Faces share one vertex list, so indices are shifted by what is already there: the sixth face
    // of a box starts at vertex 20.
    const uint32_t base = uint32_t(out.size());
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        out.push_back({c[i].x, c[i].y, c[i].z, normal.x, normal.y, normal.z, uv[i][0], uv[i][1]});
    }
    const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    // The same two triangles with reversed winding; the diagonal from corner 0 to corner 2 stays.
    const uint32_t flipped[6] = {0, 3, 2, 0, 2, 1};
    for (uint32_t i : facing > 0 ? order : flipped) {
        mesh.indices.push_back(base + i);
    }
}

// Called once the faces are complete, since it takes the vertex count and packs the vertices into
// a single stream. The mesh is passed by value, so the caller's record is left as it was.
tool::SMeshRecord LitSceneRecord(const std::vector<LitSceneVertex>& vertices, tool::SMeshRecord mesh)
{
    mesh.vertexCount = uint32_t(vertices.size());
    tool::SMeshStream stream;
    stream.format = 0x20801;
    // The loop below writes eight floats, 32 bytes, for a vertex. The stride comes from the
    // struct, so format, struct and loop have to change together.
    stream.stride = sizeof(LitSceneVertex);
    for (const LitSceneVertex& v : vertices) {
        for (float f : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}) {
            uint32_t bits;
            // The bits of the float are copied and written lowest byte first: 1.0f is 0x3F800000
            // and becomes 00 00 80 3F.
            std::memcpy(&bits, &f, 4);
            for (int b = 0; b < 4; ++b) {
                stream.data.push_back(uint8_t(bits >> (8 * b)));
            }
        }
    }
    mesh.streams = {stream};
    // Fixed bounds of -20 to 20 on the three axes, not computed ones; they enclose the ground,
    // which reaches z = 20, and both boxes.
    mesh.bounds[0] = mesh.bounds[1] = mesh.bounds[2] = -20;
    mesh.bounds[3] = mesh.bounds[4] = mesh.bounds[5] = 20;
    return mesh;
}

tool::SMeshRecord LitSceneGround()
{
    tool::SMeshRecord mesh;
    std::vector<LitSceneVertex> vertices;
    const CMatVector3 c[4] = {{-8, 0, 0.5f}, {-8, 0, 20}, {8, 0, 20}, {8, 0, 0.5f}};
    LitSceneFace(mesh, vertices, c, CMatVector3(0, 1, 0));
    // Texture repeated over the ground.
    for (LitSceneVertex& v : vertices) {
        // The edge from corner 0 to corner 1 runs along z, so u goes from 0 to 4 in depth and v
        // from 0 to 6 across the width.
        v.u *= 4;
        v.v *= 6;
    }
    return LitSceneRecord(vertices, mesh);
}

// A box turned by `angle` about the vertical through its centre.
tool::SMeshRecord LitSceneBox(const CMatVector3& centre, const CMatVector3& half, float angle)
{
    tool::SMeshRecord mesh;
    std::vector<LitSceneVertex> vertices;
    const float cs = std::cos(angle), sn = std::sin(angle);
    // A pure rotation about y, so it serves for corner offsets and normals alike, and the normals
    // keep their length. A positive angle turns +x towards -z.
    auto turn = [&](const CMatVector3& p) { return CMatVector3(p.x * cs + p.z * sn, p.y, -p.x * sn + p.z * cs); };
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            CMatVector3 corners[4];
            for (int i = 0; i < 4; ++i) {
                // For i from 0 to 3 this gives (-1,-1), (1,-1), (1,1), (-1,1), the walk round the
                // edge that LitSceneFace() relies on.
                const float a = (i == 1 || i == 2) ? 1.0f : -1.0f, b = i >= 2 ? 1.0f : -1.0f;
                float p[3];
                // The other two axes follow cyclically: for axis 1, `side` goes to y, `a` to z and
                // `b` to x.
                p[axis] = side;
                p[(axis + 1) % 3] = a;
                p[(axis + 2) % 3] = b;
                const CMatVector3 q = turn(CMatVector3(p[0] * half.x, p[1] * half.y, p[2] * half.z));
                corners[i] = CMatVector3(centre.x + q.x, centre.y + q.y, centre.z + q.z);
            }
            float n[3] = {0, 0, 0};
            n[axis] = side;
            // Opposite sides use the same walk and so wind opposite ways as seen from outside;
            // LitSceneFace() sorts that out by the normal. Corners are not shared between faces,
            // because each face needs its own normal, which makes 24 vertices a box.
            LitSceneFace(mesh, vertices, corners, turn(CMatVector3(n[0], n[1], n[2])));
        }
    }
    return LitSceneRecord(vertices, mesh);
}


void PrepareSceneEngine(bool callLog)
{
    // llvmpipe on every machine, so that a GPU renders the same pixels.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    DspClearEngine();
    Win32ClearMessageBoxes();
    d3d::Config config;
    config.backend = d3d::Backend::OpenGL;
    config.logCalls = callLog;
    d3d::SetConfig(config);
}

// Puts the default configuration back, so that tests which follow do not inherit the OpenGL
// backend or the call log.
void ClearSceneEngine()
{
    DspClearEngine();
    d3d::SetConfig(d3d::Config{});
}

bool CFrameDisplay::Make(uint32_t width, uint32_t height, HWND window)
{
    // Makes the call repeatable, and also clears up what an earlier failed attempt left behind,
    // since the error paths below return without releasing anything.
    Release();
    display = new CDspMainDX9(window, nullptr, false);
    DspEngine().display = display;
    SDspDeviceSettings settings;
    settings.fullScreen = false;
    settings.width = width;
    settings.height = height;
    settings.verticalSync = false;
    // A device on another backend counts as a failure too; the scene must not silently be drawn by
    // something other than OpenGL.
    if (!display->CreateDevice(settings) || !display->Device() || !d3d::test::GLBackendOf(display->Device())) {
        return false;
    }
    if (window) {
        view = display->CreateView(0, 1);
        return view != nullptr;
    }
    // Without a window the scene goes into a texture, which the view wraps with a depth buffer of
    // its own. A negative id means the texture was not created.
    target_ = std::make_unique<CDspRendertargetTexture>(width, height, 0, false, false);
    if (target_->GetId() < 0) {
        return false;
    }
    view = display->CreateTextureView(target_.get(), nullptr, CDspView::OwnDepth, 1);
    return view != nullptr;
}

void CFrameDisplay::Release()
{
    // Taken down in reverse order of creation: the view uses the target, and both depend on the
    // display's device.
    if (view) {
        view->Release();
        view = nullptr;
    }
    target_.reset();
    if (display) {
        // Released as the engine's display: only then do its handlers leave
        // its table and their process-wide slots, which the next display's
        // materials would otherwise find with this one's shaders.
        DspEngine().display = display;
        display->Release();
        display = nullptr;
        // The next display starts from an engine without this one's parts.
        DspClearEngine();
    }
}

bool CFrameDisplay::Capture(d3d::test::CapturedImage& image) const
{
    // Reads whatever render target is bound at the moment, so it has to be called while the view
    // is still active.
    return Device() && d3d::test::CaptureRenderTarget(Device(), image) == D3D_OK;
}

namespace {

// A smooth pattern: every texel differs and filtering has something to do.
std::vector<uint8_t> Texels()
{
    constexpr uint32_t size = CLitScene::kTextureSize;
    std::vector<uint8_t> bytes(size * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* p = &bytes[(y * size + x) * 4];
            p[0] = uint8_t(60 + x * 5);
            p[1] = uint8_t(200 - y * 4);
            // A checkerboard of 8 by 8 texel cells in red, 120 in the cell at the origin and 230
            // in the next, laid over slopes in blue along x and green along y.
            p[2] = uint8_t(((x / 8 + y / 8) & 1) ? 230 : 120);
            p[3] = 0xFF;
        }
    }
    return bytes;
}

// The ground and two boxes that cut through each other, each a sub-mesh
// with the standard material and the texture named without its folder.
std::vector<uint8_t> MeshFileBytes()
{
    tool::SMeshFile file;
    const float turn = 0.5f;
    // Each box has its centre as high as its half height, so it stands on the ground at y = 0.
    // They overlap in x and z, so the depth test has to settle which one is visible, pixel by
    // pixel.
    const tool::SMeshRecord meshes[3] = {LitSceneGround(),
                                         LitSceneBox(CMatVector3(-0.7f, 0.9f, 4.0f), CMatVector3(1.0f, 0.9f, 1.0f), turn),
                                         LitSceneBox(CMatVector3(0.7f, 1.1f, 4.6f), CMatVector3(0.9f, 1.1f, 0.9f), -0.35f)};
    for (uint32_t i = 0; i < 3; ++i) {
        tool::SMeshFile::SubMesh sub;
        sub.mesh = meshes[i];
        sub.material.code = kDspStdMaterialCode;
        // The bare name is found through the search path that Load() sets, and must match the file
        // that the constructor writes.
        sub.material.textures = {{kDspIdDiffuse, "crate", 0}};
        sub.group = i;
        file.subMeshes.push_back(sub);
    }
    file.bounds[0] = file.bounds[1] = file.bounds[2] = -20;
    file.bounds[3] = file.bounds[4] = file.bounds[5] = 20;
    return tool::MeshFileChunkBytes(file);
}

void Light(CDspContext& context)
{
    context.SetAmbientColor(CMatColor(0.2f, 0.22f, 0.25f), 0);
    SDspDirectionalLight sun;
    // The direction has a length of about 1.0 as written (0.16 + 0.64 + 0.2025 under the root).
    sun.SetDirectionColor(CMatVector3(0.4f, -0.8f, 0.45f), CMatColor(0.8f, 0.75f, 0.6f));
    context.SetDirectionalLight(sun);
    SDspLight lamp;
    lamp.Set(CMatColor(0.9f, 0.4f, 0.2f), SDspLight::TypePoint, CMatVector3(-1.5f, 2.5f, 2.5f), 6.0f, 1.0f, 0);
    context.AddPointLight(lamp);
}

std::vector<uint32_t> Function(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps)
{
    UINT size = 0;
    std::vector<uint32_t> tokens;
    if (vs) {
        // The first call, without a buffer, only asks for the size in bytes; the second fills the
        // tokens. With both pointers null the result is empty.
        vs->GetFunction(nullptr, &size);
        tokens.resize(size / 4);
        vs->GetFunction(tokens.data(), &size);
    } else if (ps) {
        ps->GetFunction(nullptr, &size);
        tokens.resize(size / 4);
        ps->GetFunction(tokens.data(), &size);
    }
    return tokens;
}

}  // namespace

CLitScene::CLitScene(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::filesystem::create_directories(folder_ / "art");
    img::DdsShape shape;
    shape.width = shape.height = kTextureSize;
    shape.data = Texels();
    const img::Bytes dds = img::DdsFile(shape);
    // The stream is a temporary, so the file is closed by the end of the statement and complete
    // before Load() needs it.
    std::ofstream(folder_ / "art" / "crate.dds", std::ios::binary)
        .write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
}

// Deletes the whole folder given to the constructor with everything in it, so that folder must
// belong to this scene alone. The error_code overload keeps a failed removal from throwing out of
// the destructor.
CLitScene::~CLitScene()
{
    mesh_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

bool CLitScene::Load()
{
    if (!DspEngine().textures) {
        return false;
    }
    // Set before the mesh file is read, because its materials name the texture without a folder.
    DspEngine().textures->SetSearchPath((folder_ / "art").string(), 2);
    bytes_ = MeshFileBytes();
    CBaseMemoryStreamIn in(bytes_.data(), uint32_t(bytes_.size()), false, false);
    mesh_ = std::make_unique<CDspMeshFile>(in);
    // Draw() indexes sub-meshes 0 to 2 without a check, so exactly three are required here.
    return mesh_->IsValid() && mesh_->subMeshes.size() == 3;
}

bool CLitScene::Draw(CFrameDisplay& target, bool swapped, const std::function<void(IDirect3DDevice9*)>& afterDraw,
                     d3d::test::CapturedImage& image)
{
    if (!mesh_ || !target.view) {
        return false;
    }
    CDspView& view = *target.view;
    CDspContext context;
    Light(context);
    view.SetNearFar(0.5f, 40.0f);
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.0f, 0.0f, 0.0f));
    // The camera stands at z = -2.5 and the scene lies ahead of it: the ground spans depths of 3
    // to 22.5 and the box centres 6.5 and 7.1, within the near and far planes of 0.5 and 40.
    view.SetPerspective(CMatMatrix43(rotation, CMatVector3(0.2f, 1.5f, -2.5f)), 1.0f);
    if (!target.display->BeginFrame() || !view.Begin(1, true, true)) {
        return false;
    }
    view.Clear(3, kBackground);
    // The ground comes first in either case and only the boxes change places: 0, 1, 2 or 0, 2, 1.
    // With correct depth testing both orders should show the same picture.
    const uint32_t order[3] = {0, swapped ? 2u : 1u, swapped ? 1u : 2u};
    for (uint32_t i : order) {
        const CDspMeshFile::SSubMesh& sub = mesh_->subMeshes[i];
        DspRenderMesh(*sub.mesh, view, CMatMatrix43(), context, *sub.material, nullptr);
        // Runs after each sub-mesh while its state is still on the device, which is the moment at
        // which CurrentPair() can read the shaders just used.
        if (afterDraw) {
            afterDraw(target.Device());
        }
    }
    // Captured before End(), while the view's target is still bound. A failed capture does not
    // return early, so the view and the frame are closed in any case.
    const bool captured = target.Capture(image);
    view.End(nullptr, true);
    const bool ended = target.display->EndFrame();
    return captured && ended;
}

// The getters add a reference to what they return, hence the releases. A stage without a shader
// stays null and yields an empty token list.
CLitScene::Pair CLitScene::CurrentPair(IDirect3DDevice9* device)
{
    Pair pair;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    device->GetVertexShader(&vs);
    device->GetPixelShader(&ps);
    pair.vertex = Function(vs, nullptr);
    pair.pixel = Function(nullptr, ps);
    if (vs) {
        vs->Release();
    }
    if (ps) {
        ps->Release();
    }
    return pair;
}

}  // namespace gltest
