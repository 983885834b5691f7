// A frame of 20 camera-facing volumes of 32 slices (shape 3): each draw
// rebuilds its slices across the viewing direction, then draws them through
// its material, on the headless device with the call log off; beside the
// same draws of slices built once (the template's steps without the
// rebuild). The volumes are turned differently, so that every rebuild cuts
// the box anew.
// goal: 1.5x BM_PrebuiltSlices for BM_CameraSlices
#include <benchmark/benchmark.h>

#include "bench/BenchDevice.h"

#include <memory>
#include <vector>

#include "display/DspContext.h"
#include "display/DspIndices.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolVolumeFX.h"
#include "base/BaseMemoryStream.h"
#include "visual/VolumeFX.h"

namespace {

using namespace Visual::VolumeFX;

// The volumes stand in rows of five, so 20 of them make four rows.
constexpr int kVolumes = 20;
constexpr uint16_t kSlices = 32;

// The scene both benchmarks draw. It is written as a record, turned into bytes and loaded back, so
// the volumes come through the scene's own loader.
struct Frame {
    Frame()
    {
        display = ToolSharedWindowedDisplay();
        view = display->CreateView(CDspView::Fog, 1);
        view->SetNearFar(0.5f, 2000.0f);
        view->SetPerspective(CMatMatrix43(), 1.5f);
        Tools::SVolumeFXSceneRecord record;
        Tools::SVolumeFXTemplateRecord mist;
        mist.name = "mist";
        mist.materialType = kTexture2DMaterial;
        mist.shape = 3;
        mist.sliceCount = kSlices;
        mist.vectors = {{1, 1, 1}, {20, 0, 20}, {0, 20, 0}, {20, 0, 20}, {0, 20, 0}};
        mist.floats = {0.1f, 0.75f, 1.0f, 0.5f, 1.0f};
        record.templates.push_back(mist);
        for (int i = 0; i < kVolumes; ++i) {
            Tools::SVolumeFXInstanceRecord instance;
            instance.templateName = "mist";
            instance.id = uint32_t(i);
            // Turns the volumes by 0 to 5.7 radians about one axis. The last stays short of a full
            // turn (about 6.28), so no two share an angle.
            const float a = 0.3f * float(i);
            CMatMatrix33 turn;
            MatMatrix33RotationAboutCoordinateAxis(turn, 1, a);
            // The record wants nine floats in a row, one matrix row after the other: row1 fills
            // the places 3, 4 and 5.
            const CMatVector3* rows[3] = {&turn.row0, &turn.row1, &turn.row2};
            for (int r = 0; r < 3; ++r) {
                instance.rotation[3 * r] = rows[r]->x;
                instance.rotation[3 * r + 1] = rows[r]->y;
                instance.rotation[3 * r + 2] = rows[r]->z;
            }
            // Volume 7 is column 2 of row 1 and stands at x = -4, z = 40. Over all 20, x runs from
            // -20 to 12 and z from 30 to 60, in front of the default camera. The sizes below
            // repeat every three volumes, with widths of 4, 5 and 6.
            instance.translation[0] = float(i % 5) * 8.0f - 20.0f;
            instance.translation[2] = 30.0f + float(i / 5) * 10.0f;
            instance.size[0] = 4.0f + float(i % 3);
            instance.size[1] = 3.0f;
            instance.size[2] = 5.0f;
            record.instances.push_back(instance);
        }
        const std::vector<uint8_t> bytes = Tools::VolumeFXBytes(record);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        scene = std::make_unique<CScene>(factory);
        scene->Load(in, 0);
    }
    CDspMainDX9* display;
    CDspView* view;
    // Declared before the scene that is built with it, so it is destroyed after the scene.
    CDefaultMaterialFactory factory;
    std::unique_ptr<CScene> scene;
    CDspContext context;
};

Frame& Shared()
{
    static Frame frame;
    return frame;
}

void BM_CameraSlices(benchmark::State& state)
{
    Frame& f = Shared();
    IDirect3DDevice9* device = f.display->Device();
    for (auto _ : state) {
        // The scene is begun and ended once per iteration, around all 20 draws, and both
        // benchmarks do this alike.
        device->BeginScene();
        for (const TRef<CInstance>& instance : f.scene->Instances())
            instance->Draw(*f.view, f.context);
        device->EndScene();
    }
    // Checked after the loop, outside the timing, because a draw the device refuses would make the
    // frame look cheaper.
    BenchFailOnRefusedDraws(state, device);
    // Counts volumes and not frames: every iteration adds 20 items, so the reported rate is
    // volumes per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kVolumes);
}
BENCHMARK(BM_CameraSlices);

// The template's draw steps for the slices already in the buffer: the same
// state, buffers and draw, without the rebuild and its lock.
void BM_PrebuiltSlices(benchmark::State& state)
{
    Frame& f = Shared();
    // All instances use this one template and so share its vertex and index buffers; only the
    // matrices and the material's values change between draws.
    const TRef<CTemplate> volume = f.scene->FindTemplate("mist");
    const uint32_t n = volume->SliceCount();
    IDirect3DDevice9* device = f.display->Device();
    for (auto _ : state) {
        device->BeginScene();
        for (const TRef<CInstance>& instance : f.scene->Instances()) {
            const SInstanceFrame& frame = instance->Frame();
            CDspView& view = *f.view;
            view.SetVertexDeclaration(volume->Declaration());
            view.SetStream(0, volume->Vertices()->BufferId(), 0, 12);
            view.SetIndices(volume->Indices()->BufferId());
            view.SetWorldMatrix(frame.transform);
            // The viewing direction in the volume's own space is not used by the draw. It is
            // worked out and kept from being optimised away so that this step of the real draw
            // stays in the cost.
            const CMatVector3 local = frame.transform.GetRotation().InverseTransformVector(view.camera.camera.row2);
            benchmark::DoNotOptimize(local);
            const CMatMatrix43 draw = CTemplate::DrawMatrix(frame);
            // If the material does not begin, the volume is skipped before the draw and before
            // End, so Begin and End stay paired.
            if (!volume->Material()->Begin(view, f.context, frame, 5.0f, n, CMatVector3(1, 1, 1)))
                continue;
            view.UpdateShaderConstants();
            // The order matters: the material begins and the shader constants are updated while
            // the instance's own transform is the world matrix. Only the draw itself uses this
            // second matrix.
            view.SetWorldMatrix(draw);
            // Each slice is a quad of four vertices and six indices: 32 slices give 192 indices
            // over 128 vertices.
            view.DrawIndexed(6 * n, 4 * n, 0, 0, 0, 0);
            volume->Material()->End();
        }
        device->EndScene();
    }
    BenchFailOnRefusedDraws(state, device);
    state.SetItemsProcessed(int64_t(state.iterations()) * kVolumes);
}
// Registered second, so in a full run BM_CameraSlices has already drawn through the same buffers.
BENCHMARK(BM_PrebuiltSlices);

}  // namespace
