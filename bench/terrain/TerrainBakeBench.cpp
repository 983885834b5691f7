// One frame's texture bake on the headless back end (call log off): 16
// patches of 20 x 20 cells, four dynamic decals over each, baked in colour
// and normals with their decal overlays and dilating copies, beside the
// same draws, constants, samplers and copies issued directly from values
// prepared beforehand. Each round starts from an empty atlas.
// goal: 1.3x BM_BakeDirectCalls for BM_TextureBake
#include "ShdFamilies.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspScreenQuad.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "scene/DspMeshGrid.h"
#include "shaders/DspGeneratedShader.h"
#include "terrain/TerrainBake.h"
#include "terrain/TerrainBuffer.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainLayerMask.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPattern.h"
#include "terrain/TerrainWorld.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/terrain/ToolTerrainSection.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace PatchGround;

constexpr float kCellSize = 5.0f;
constexpr float kHeightScale = 819.175f;
constexpr uint8_t kCells = 20;
constexpr uint32_t kSide = 4;
constexpr uint32_t kDecalsPerPatch = 4;

// Describes the terrain in code: four by four patches of 100 units a side, with smooth heights
// computed from position, so a run needs no level file.
Tools::STerrainSection Section()
{
    Tools::STerrainSection section;
    section.patterns = {{0, 0, 0, 0.0f, 1.0f, 1.0f, "ground"}, {1, 1, 1, 0.4f, 2.0f, 3.0f, "ground"}};
    section.textures = {{false, ""}, {false, ""}};
    section.maskImages = {Tools::TerrainMaskImage(8, 8, 3)};
    section.maskEntries = {{0, {0.25f, 0.25f, 0.0f, 0.0f}, 0, 0}};
    section.lightMaps.version = 4;
    Tools::STerrainGrid grid;
    grid.columns = kSide;
    grid.rows = kSide;
    grid.cellsX = kCells;
    grid.cellsZ = kCells;
    // Slots 1 and 3 take the second pattern; the other two keep the grid's default.
    grid.patterns[1] = grid.patterns[3] = 1;
    grid.heightAt = [](float x, float z) { return 20.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f) + 0.05f * x; };
    section.patches = Tools::TerrainPatchGrid(grid);
    for (Tools::STerrainPatch& patch : section.patches)
        patch.bakeLevel = 2;  // 250 texels a side: nine patches a page
    return section;
}

// Holds all that a bake needs, built in order of dependence: the world takes the atlas and the
// decal library, the buffer takes the grids, and the bake takes the atlas and the buffer. These
// are handed over as plain pointers, so the destructor takes them down from the user to the used.
struct SScene {
    SScene()
    {
        display = new CDspMainDX9(nullptr, nullptr, false);
        DspEngine().display = display;
        SDspDeviceSettings settings;
        settings.fullScreen = false;
        display->CreateDevice(settings);
        physics = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        CPskMain::SetInstance(physics);
        ground = physics->CreateMaterial("ground");
        atlas = std::make_unique<CBakeAtlas>(2);
        Tools::SDynamicDecalTemplateRecord colour;
        colour.name = "scorch";
        colour.colourTexture = "scorch_c";
        colour.normalTexture = "scorch_n";
        colour.normalFlag = 1;
        colour.worldWidth = colour.worldDepth = 12.0f;
        // The second template starts as a copy, so it keeps the textures' names and the size, and
        // differs in its pass and normal flag.
        Tools::SDynamicDecalTemplateRecord shade = colour;
        shade.pass = 1;
        shade.normalFlag = 0;
        // The templates are written to bytes and read back, so the library is filled by its own
        // reader. Their order here gives the indices 0 and 1 that the placements use below.
        const auto file = Tools::DynamicDecalTemplateBytes({colour, shade}, false);
        CBaseMemoryStreamIn deg(file.data(), uint32_t(file.size()), false, false);
        library.Read(deg);
        world = std::make_unique<CWorld>(kCellSize, kHeightScale, ground, atlas.get(), &library);
        const auto bytes = Tools::TerrainSectionBytes(Section(), false);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        world->Load(in, progress, "c", "n", "m", 0);
        grids = std::make_unique<CDspMeshGrids>(CPatch::kMaxVertices, 1);
        // Makes the 20 by 20 grid that BM_BakeDirectCalls later looks up with FindGrid.
        grids->EnsureGrid(kCells, kCells);
        buffer = std::make_unique<CBuffer>(grids.get());
        bake = std::make_unique<CTextureBake>(atlas.get(), buffer.get(), kCellSize, kHeightScale, 25);
        for (const CPatch* patch : world->GetPatches()) {
            const CMatBox& box = patch->GetBox();
            for (uint32_t d = 0; d < kDecalsPerPatch; ++d) {
                SDynamicDecalPlacement p;
                // The decals stand two by two on the patch: d = 3 lies 40 units along x and 70
                // along z from the corner. A decal 12 units square reaches less than 9 units from
                // its centre at any angle, so each stays inside its own 100 unit patch.
                p.x = box.minimum.x + 20.0f + 20.0f * float(d % 2);
                p.z = box.minimum.z + 30.0f + 40.0f * float(d / 2);
                p.angle = 0.3f * float(d);
                p.opacity = 0.75f;
                p.drawOrder = d;
                // Three decals of a patch use template 0 and the fourth uses template 1, so the
                // colour, normal and light scale overlays all have work.
                world->GetDynamicDecals()->Add(d == 3 ? 1 : 0, p);
            }
        }
        // A flat view from above. Taken row by row with row vectors, x and z are scaled by 0.001
        // and the height y becomes 0.0001 y + 0.5, so the view spans 1,000 units each way from the
        // origin and heights from -5,000 to 5,000, far more than the 400 unit terrain.
        const CMatMatrix44 m(1e-3f, 0, 0, 0, 0, 0, 1e-4f, 0, 0, 1e-3f, 0, 0, 0, 0, 0.5f, 1);
        std::vector<CPatchInstance*> stale;
        world->CollectVisible(CMatFrustum(m), visible, stale);
    }
    ~SScene()
    {
        // The bake goes before the buffer and atlas it points to, the buffer before its grids, and
        // the world before the atlas. The ground material is released after the world that was
        // given it, and the display after the objects that draw with it.
        bake.reset();
        buffer.reset();
        grids.reset();
        world.reset();
        atlas.reset();
        ground->Release();
        physics->Release();
        display->Release();
        DspEngine().display = nullptr;
    }
    // Empties the atlas and sets the visible instances back to region -1 together. An instance
    // that kept its old number would refer to a region the emptied atlas no longer has allocated.
    void Reset()
    {
        atlas->ResetAll();
        for (CPatchInstance* instance : visible)
            instance->region = -1;
    }

    CDspMainDX9* display;
    CPskMain* physics;
    CPskMaterial* ground;
    std::unique_ptr<CBakeAtlas> atlas;
    CDynamicDecalTemplates library;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<CBuffer> buffer;
    std::unique_ptr<CTextureBake> bake;
    std::vector<CPatchInstance*> visible;
};

// Made at the first call and shared by both benchmarks, so they work on the same patches and
// decals. Both call it before their timed loop, which keeps the building out of the figures.
SScene& Scene()
{
    static SScene scene;
    return scene;
}

void BM_TextureBake(benchmark::State& state)
{
    SScene& s = Scene();
    for (auto _ : state) {
        s.Reset();
        s.display->BeginFrame();
        const bool ok = s.bake->Bake(s.world->GetLayerMaskManager(), s.world->GetTextureManager(),
                                     s.world->GetPatternManager(), s.world->GetDecalManager(),
                                     s.world->GetDynamicDecals(), s.visible, {}, 255, 0);
        // The frame is closed before the result is looked at, so a failed bake does not leave it
        // open.
        s.display->EndFrame();
        if (!ok) {
            state.SkipWithError("the bake failed");
            break;
        }
    }
}
BENCHMARK(BM_TextureBake)->Unit(benchmark::kMicrosecond);

// One decal overlay draw, prepared once.
struct SDirectDecal {
    // Rotation, placement and rect are one vertex register each.
    float rotation[4];
    float placement[4];
    float rect[4];
    float opacity;
    // Uploaded by the light scale draws alone.
    float ramp[2];
    // Plain pointers copied from the bake's decals, with no reference taken; the scene must keep
    // the textures alive.
    CDspTexture* colour;
    CDspTexture* normal;
};

// What one job's draws need, prepared once: per pass (colour, normal) the
// eight textures of the grid draw and the decals the bake draws there, the
// normal pass's in its two overlay passes.
struct SDirectJob {
    // The region the preparing bake gave this patch. The views and dilation points below were
    // looked up from it and stay in use after the atlas is reset.
    int32_t region;
    CDspView* colourView;
    CDspView* normalView;
    // Vertex registers as rows: 0 to 3 transforms, 4 to 7 rotations, then one each for grid, mask
    // and placement. The job starts zeroed, so rows that no copy reaches hold zero.
    float constants[14][4];
    float dilation[16][4];
    CDspTexture* textures[2][8];
    std::vector<SDirectDecal> colourDecals;
    std::vector<SDirectDecal> normalDecals;
    std::vector<SDirectDecal> lightScaleDecals;
    // Stand for the second vertex stream of the normal pass, 9 floats a vertex.
    std::vector<float> vertices;
};

// The overlay vertex families share one table layout, as the bake relies on.
void SetDirectOverlayPlacement(const CDspGeneratedShader& vs, const SDirectDecal& decal)
{
    // The entry numbers come from the colour family even when the normal family is passed in. If
    // the two tables came to differ, the values would land in the wrong registers.
    DspSetVertexConstants(vs.GetEntry(CShdVS_BakeOverlayColor::kRotation), decal.rotation, 1);
    DspSetVertexConstants(vs.GetEntry(CShdVS_BakeOverlayColor::kPlacement), decal.placement, 1);
    DspSetVertexConstants(vs.GetEntry(CShdVS_BakeOverlayColor::kRectangle), decal.rect, 1);
}

// Runs one real bake to learn its jobs, turns them into plain arrays and pointers, and then times
// the device calls alone. The comparison holds only while the loop issues the same calls as the
// bake, so a change to the bake's draws, states or copies has to be repeated here.
void BM_BakeDirectCalls(benchmark::State& state)
{
    SScene& s = Scene();
    // The regions and jobs of one bake, kept.
    s.Reset();
    // The jobs are kept for this one bake and the flag is cleared again, so bakes timed later do
    // not carry the extra work.
    s.bake->keepJobs = true;
    s.display->BeginFrame();
    s.bake->Bake(s.world->GetLayerMaskManager(), s.world->GetTextureManager(), s.world->GetPatternManager(),
                 s.world->GetDecalManager(), s.world->GetDynamicDecals(), s.visible, {}, 255, 0);
    s.display->EndFrame();
    s.bake->keepJobs = false;
    std::vector<SDirectJob> jobs;
    const CTextureManager* textures = s.world->GetTextureManager();
    for (const SBakeJob& job : s.bake->GetLastJobs()) {
        SDirectJob d{};
        d.region = job.instance->region;
        d.colourView = s.atlas->GetColourView(d.region);
        d.normalView = s.atlas->GetNormalView(d.region);
        std::memcpy(d.constants, job.transforms, sizeof job.transforms);
        // The rotations start at row 4, so the transforms must fit in four rows or their end would
        // be overwritten.
        std::memcpy(d.constants[4], job.rotations, sizeof job.rotations);
        CBakeTarget::DilationPoints(s.atlas->GetRect(d.region, true, false), s.atlas->GetRect(d.region, true, true),
                                    d.dilation);
        const CPatch& patch = *job.instance->GetPatch();
        SMaskRect mask;
        // The call also fills the mask rectangle, which is not used here; just the texture is
        // wanted.
        CDspTexture* layer = s.world->GetLayerMaskManager()->GetMask(
            patch.GetLayerMaskEntry(), textures->GetFallback(ETextureRole::Mask), mask);
        const ETextureRole roles[2] = {ETextureRole::Colour, ETextureRole::Normal};
        // Slots 0 to 3 hold the four patterns' textures in the role of the pass, slots 4 to 6 the
        // masks of patterns 1 to 3, and slot 7 the patch's layer mask, the same in both passes.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 4; ++i)
                d.textures[pass][i] = BakeRoleTexture(textures, job.patterns[i], roles[pass]);
            for (int i = 1; i < 4; ++i)
                d.textures[pass][3 + i] = BakeRoleTexture(textures, job.patterns[i], ETextureRole::Mask);
            d.textures[pass][7] = layer;
        }
        const SBakeRect r = s.atlas->GetRect(d.region, false, false);
        // Turns distances in the world into fractions of the patch: 20 cells of 5 units give 1 /
        // 100 = 0.01.
        const float inverseWidth = 1.0f / (float(patch.GetWidth()) * kCellSize);
        const float inverseDepth = 1.0f / (float(patch.GetHeightCells()) * kCellSize);
        for (const SBakeDecal& decal : job.decals) {
            SDirectDecal o{};
            std::copy(decal.rotation, decal.rotation + 4, o.rotation);
            std::copy(decal.rect, decal.rect + 4, o.rect);
            BakeDecalPlacement(decal, r, inverseWidth, inverseDepth, o.placement);
            o.opacity = decal.opacity;
            BakeRampConstants(decal, o.ramp);
            o.colour = decal.colour;
            o.normal = decal.normal;
            // A decal of pass 0 goes to the colour list and, if it has a normal texture, to the
            // normal list as well. A decal of pass 1 goes to the light scale list alone. Sorting
            // here spares the timed loop these tests.
            if (decal.pass == 0)
                d.colourDecals.push_back(o);
            if (decal.pass == 0 && decal.normal != nullptr)
                d.normalDecals.push_back(o);
            if (decal.pass == 1)
                d.lightScaleDecals.push_back(o);
        }
        // 21 x 21 vertices of 9 floats are 3,969 floats, or 15,876 bytes. The loop copies this
        // block for each patch in the normal pass; a constant fill is enough, as the size of the
        // copy is what is wanted.
        d.vertices.assign(size_t(kCells + 1) * (kCells + 1) * 9, 0.5f);
        jobs.push_back(std::move(d));
    }
    // The shader objects, buffers and vertex declaration are made ahead of the loop, so making
    // them is not timed.
    CShdVS_BakeColor colourVS;
    CShdPS_BakeColor colourPS;
    CShdVS_BakeNormal normalVS;
    CShdPS_BakeNormal normalPS;
    CShdVS_BakeOverlayColor overlayVS;
    CShdPS_BakeOverlayColor overlayPS;
    CShdVS_BakeOverlayNormal overlayNormalVS;
    CShdPS_BakeOverlayNormal overlayNormalPS;
    CShdPS_BakeOverlayDirectLightScale lightScalePS;
    CShdVS_BakeEdgeDilation dilationVS;
    CShdPS_BakeEdgeDilation dilationPS;
    CDspView* target = s.bake->GetTarget().GetView();
    CDspStdIndices* indices = s.grids->FindGrid(kCells, kCells);
    CDspColorVertices dilationVertices(16);
    // 54 indices are the 18 triangles of the dilating draw.
    CDspStdIndices dilationIndices(54);
    CBakeVertices& bakeVertices = *s.buffer->GetBakeVertices();
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    uint32_t dilationDeclaration = 0;
    s.display->GetVertexDeclarationForFormat(CDspColorVertices::kFormat, dilationDeclaration);
    // 441 vertices and 800 triangles for a patch of 20 by 20 cells.
    const uint32_t vertexCount = (kCells + 1) * (kCells + 1), triangles = 2u * kCells * kCells;
    for (auto _ : state) {
        s.Reset();
        // Charges this side for the allocations too. The results are dropped, since the draws use
        // the regions saved in the jobs.
        for (size_t j = 0; j < jobs.size(); ++j)
            s.atlas->Allocate(250, 250);
        s.display->BeginFrame();
        // Pass 0 bakes the colours of all the jobs, pass 1 their normals.
        for (int pass = 0; pass < 2; ++pass) {
            // Serves as a flag below: not null means the colour pass and its pair of shaders.
            CShdVS_BakeColor* vsColour = pass == 0 ? &colourVS : nullptr;
            target->Begin(1, false, true);
            if (vsColour)
                colourVS.SelectVariant(0), colourPS.Select(0, nullptr);
            else
                normalVS.SelectVariant(0), normalPS.Select(0, nullptr);
            // The states every grid draw expects. The overlays change the write mask and blend
            // mode and must put them back before the next job.
            states->SetColorWriteMask(15);
            states->SetCullMode(0);
            states->SetDepthMode(6);
            states->SetBlendMode(0, 0, 0.5f);
            for (const SDirectJob& job : jobs) {
                // Set again for each job, because the dilating copy of the job before has bound
                // its own indices.
                target->SetIndices(indices->BufferId());
                if (pass == 1) {
                    // One buffer serves all the patches, so it is refilled before each draw. If
                    // the lock fails, the copy and the unlock are both left out.
                    if (void* data = bakeVertices.Lock()) {
                        std::memcpy(data, job.vertices.data(), job.vertices.size() * sizeof(float));
                        bakeVertices.Unlock();
                    }
                    target->SetVertexDeclaration(s.buffer->GetBakeDeclaration());
                    target->SetStream(0, s.grids->GetVertices()->BufferId(), 0, 4);
                    // 36 bytes are the 9 floats of a vertex; stream 0 carries the grid's shared
                    // vertices of 4 bytes.
                    target->SetStream(1, bakeVertices.BufferId(), 0, 36);
                } else {
                    target->SetVertexDeclaration(s.buffer->GetGridDeclaration());
                    target->SetStream(0, s.grids->GetVertices()->BufferId(), 0, 4);
                }
                // Both passes look the entries up in the colour family's table, even with the
                // normal shader bound, so the two families have to give these five constants the
                // same registers.
                DspSetVertexConstants(colourVS.GetEntry(CShdVS_BakeColor::kTransforms), job.constants[0], 4);
                DspSetVertexConstants(colourVS.GetEntry(CShdVS_BakeColor::kRotations), job.constants[4], 4);
                DspSetVertexConstants(colourVS.GetEntry(CShdVS_BakeColor::kGrid), job.constants[8], 1);
                DspSetVertexConstants(colourVS.GetEntry(CShdVS_BakeColor::kMask), job.constants[9], 1);
                DspSetVertexConstants(colourVS.GetEntry(CShdVS_BakeColor::kPlacement), job.constants[10], 1);
                for (int32_t i = 0; i < 8; ++i) {
                    // The layer mask in slot 7 takes the opposite sampler settings to the seven
                    // pattern textures.
                    DspSetMaterialSampler(i, i == 7 ? 0 : 1, i == 7 ? 1 : 0);
                    DspBindOrClearMaterialTexture(i, job.textures[pass][i]);
                }
                target->DrawIndexed(vertexCount, triangles, 0, 0, 0, 0);
                if (pass == 0) {
                    // The overlays are drawn over the grid just drawn, into the same target, so
                    // they have to come after it.
                    overlayVS.SelectVariant(0);
                    overlayPS.Select(0, nullptr);
                    states->SetBlendMode(5, 0, 0.5f);
                    for (const SDirectDecal& decal : job.colourDecals) {
                        SetDirectOverlayPlacement(overlayVS, decal);
                        DspSetPixelConstant(overlayPS.GetEntry(CShdPS_BakeOverlayColor::kOpacity), decal.opacity, 0, 0, 0);
                        DspSetMaterialSampler(overlayPS.GetEntry(CShdPS_BakeOverlayColor::kColour), 0, 1);
                        DspBindOrClearMaterialTexture(overlayPS.GetEntry(CShdPS_BakeOverlayColor::kColour), decal.colour);
                        s.buffer->GetScreenQuad()->Draw(true);
                    }
                } else {
                    overlayNormalVS.SelectVariant(0);
                    overlayNormalPS.Select(0, nullptr);
                    // Masks 14 and 1 share no bit and together make 15: the normal overlays leave
                    // one channel alone, and the light scale overlays below write that channel
                    // only.
                    states->SetColorWriteMask(14);
                    states->SetBlendMode(5, 0, 0.5f);
                    for (const SDirectDecal& decal : job.normalDecals) {
                        SetDirectOverlayPlacement(overlayNormalVS, decal);
                        DspSetPixelConstant(overlayNormalPS.GetEntry(CShdPS_BakeOverlayNormal::kOpacity), decal.opacity, 0, 0, 0);
                        DspSetMaterialSampler(overlayNormalPS.GetEntry(CShdPS_BakeOverlayNormal::kColour), 0, 1);
                        DspBindOrClearMaterialTexture(overlayNormalPS.GetEntry(CShdPS_BakeOverlayNormal::kColour), decal.colour);
                        DspSetMaterialSampler(overlayNormalPS.GetEntry(CShdPS_BakeOverlayNormal::kNormal), 0, 1);
                        DspBindOrClearMaterialTexture(overlayNormalPS.GetEntry(CShdPS_BakeOverlayNormal::kNormal), decal.normal);
                        s.buffer->GetScreenQuad()->Draw(true);
                    }
                    // The shaders and the mask are switched only if the patch has such decals. The
                    // draws use the colour family's vertex shader again and the blend mode set for
                    // the normal overlays.
                    if (!job.lightScaleDecals.empty()) {
                        overlayVS.SelectVariant(0);
                        lightScalePS.Select(0, nullptr);
                        states->SetColorWriteMask(1);
                        for (const SDirectDecal& decal : job.lightScaleDecals) {
                            SetDirectOverlayPlacement(overlayVS, decal);
                            DspSetPixelConstant(lightScalePS.GetEntry(CShdPS_BakeOverlayDirectLightScale::kOpacity),
                                                decal.opacity, 0, 0, 0);
                            DspSetPixelConstant(lightScalePS.GetEntry(CShdPS_BakeOverlayDirectLightScale::kRamp),
                                                decal.ramp[0], decal.ramp[1], 0, 0);
                            DspSetMaterialSampler(lightScalePS.GetEntry(CShdPS_BakeOverlayDirectLightScale::kColour), 0, 1);
                            DspBindOrClearMaterialTexture(
                                lightScalePS.GetEntry(CShdPS_BakeOverlayDirectLightScale::kColour), decal.colour);
                            s.buffer->GetScreenQuad()->Draw(true);
                        }
                    }
                    // Opens all the channels again, or the next patch's grid draw would be written
                    // in part.
                    states->SetColorWriteMask(15);
                }
                states->SetBlendMode(0, 0, 0.5f);
                // The target has to be ended before its texture is read for the copy. All the jobs
                // share this one target, so each result is copied to its atlas page before the
                // next patch is drawn over it.
                target->End(nullptr, false);
                CDspView* page = pass == 0 ? job.colourView : job.normalView;
                page->Begin(1, false, true);
                page->SetVertexDeclaration(dilationDeclaration);
                page->SetStream(0, dilationVertices.BufferId(), 0, 4);
                page->SetIndices(dilationIndices.BufferId());
                dilationVS.SelectVariant(0);
                dilationPS.Select(0, nullptr);
                DspSetMaterialSampler(0, 1, 1);
                DspBindOrClearMaterialTexture(0, s.bake->GetTarget().GetTexture());
                // The 16 points place the copy inside the page, so the vertex buffer is the same
                // for every region.
                DspSetVertexConstants(dilationVS.GetEntry(CShdVS_BakeEdgeDilation::kPoints), job.dilation[0], 16);
                page->DrawIndexed(16, 18, 0, 0, 0, 0);
                // Takes the target's texture off the sampler before the target is begun again;
                // Direct3D 9 does not allow a texture to be read while it is drawn to.
                DspBindOrClearMaterialTexture(0, nullptr);
                page->End(nullptr, false);
                // Opens the target for the next job and selects the grid shaders again, since the
                // overlays and the copy replaced them. After the last job it is opened as well,
                // and the End after the loop closes it.
                target->Begin(1, false, true);
                if (vsColour)
                    colourVS.SelectVariant(0), colourPS.Select(0, nullptr);
                else
                    normalVS.SelectVariant(0), normalPS.Select(0, nullptr);
            }
            // Leaves the cull, depth and write mask states at other values than the bake's once
            // the pass is done.
            states->SetCullMode(2);
            states->SetDepthMode(3);
            states->SetColorWriteMask(14);
            target->End(nullptr, false);
        }
        s.display->EndFrame();
    }
}
BENCHMARK(BM_BakeDirectCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
