// A material and a node of the tests' own for mesh grids. The material's
// vertex program places vertex i of a grid of a columns at column
// i mod (a + 1) and row i / (a + 1) (x = column x cell, z = -row x cell),
// then through the world matrix and the view's projection; one flat colour,
// both faces drawn (the cull mode put back after). The programs are set on
// the device directly and the previous ones put back at EndRender, so that
// the state caches stay right.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterial.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnList.h"
#include "scene/ScnNode.h"
#include "materials/DspMaterialDraw.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/shader/ShaderAssembler.h"

namespace scntest {

class CGridMaterial final : public CDspMaterial {
public:
    CGridMaterial(IDirect3DDevice9* device, uint32_t columns, float cell, const float (&colour)[3]) : device_(device)
    {
        char constants[256];
        std::snprintf(constants, sizeof constants,
                      "def c20, %.9g, %.9g, %.9g, 0\n"
                      "def c21, 1, 0, 0, 0\n"
                      "def c22, %.9g, %.9g, %.9g, 1\n",
                      1.0 / double(columns + 1), double(columns + 1), double(cell), double(colour[0]),
                      double(colour[1]), double(colour[2]));
        const std::string vertex = std::string("vs_2_0\n") + constants +
                                   "dcl_texcoord4 v0\n"
                                   // row = floor(i / (a + 1)); the stored 0.05 keeps it off the edge
                                   "mul r0.x, v0.x, c20.x\n"
                                   "frc r0.y, r0.x\n"
                                   "add r0.z, r0.x, -r0.y\n"
                                   // column = floor(i - row x (a + 1))
                                   "mad r1.x, r0.z, -c20.y, v0.x\n"
                                   "frc r1.y, r1.x\n"
                                   "add r1.x, r1.x, -r1.y\n"
                                   "mul r2.x, r1.x, c20.z\n"
                                   "mov r2.y, c20.w\n"
                                   "mul r2.z, r0.z, -c20.z\n"
                                   "mov r2.w, c21.x\n"
                                   "dp4 r3.x, r2, c0\n"
                                   "dp4 r3.y, r2, c1\n"
                                   "dp4 r3.z, r2, c2\n"
                                   "mov r3.w, c21.x\n"
                                   "m4x4 oPos, r3, c3\n"
                                   "mov oD0, c22\n";
        const std::string pixel = "ps_2_0\ndcl v0\nmov oC0, v0\n";
        std::vector<uint32_t> tokens;
        platform::d3d9::shader::ShaderError error;
        if (device_ && platform::d3d9::shader::AssembleShader(vertex.c_str(), vertex.size(), tokens, &error)) {
            device_->CreateVertexShader(reinterpret_cast<const DWORD*>(tokens.data()), &vertexShader_);
        }
        if (device_ && platform::d3d9::shader::AssembleShader(pixel.c_str(), pixel.size(), tokens, &error)) {
            device_->CreatePixelShader(reinterpret_cast<const DWORD*>(tokens.data()), &pixelShader_);
        }
    }
    ~CGridMaterial() override
    {
        if (vertexShader_) {
            vertexShader_->Release();
        }
        if (pixelShader_) {
            pixelShader_->Release();
        }
    }

    bool Ready() const { return vertexShader_ && pixelShader_; }
    uint16_t GetTypeId() const override { return 0x7E57; }
    bool NextPass(CDspView&, const CDspContext&, uint32_t) override { return false; }
    uint32_t Begin(CDspView&, const CDspContext&, const void*) override
    {
        if (!Ready()) {
            return 0;
        }
        device_->GetVertexShader(&savedVertex_);
        device_->GetPixelShader(&savedPixel_);
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
            savedCull_ = states->cullMode;
            states->SetCullMode(0);
        }
        return 0x200000;  // the grid vertex: its own index
    }
    void EndRender(uint32_t, bool) override
    {
        if (!device_) {
            return;
        }
        if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
            states->SetCullMode(savedCull_);
        }
        device_->SetVertexShader(savedVertex_);
        device_->SetPixelShader(savedPixel_);
        for (IUnknown* saved : {static_cast<IUnknown*>(savedVertex_), static_cast<IUnknown*>(savedPixel_)}) {
            if (saved) {
                saved->Release();
            }
        }
        savedVertex_ = nullptr;
        savedPixel_ = nullptr;
    }

private:
    IDirect3DDevice9* device_;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    IDirect3DVertexShader9* savedVertex_ = nullptr;
    IDirect3DPixelShader9* savedPixel_ = nullptr;
    uint32_t savedCull_ = 0;
};

// A node of the tests' own that draws a grid with a material; its box holds
// the grid lying flat or stood up (rows along y).
class CGridNode final : public CScnNode {
public:
    CGridNode(CDspMeshGrid& grid, CDspMaterial& material, const CMatMatrix43& transform)
        : CScnNode(transform), grid(grid), material(material)
    {
        flags = kScnNodeInitialFlags | kScnNodeDrawn;
        RefreshBounds();
    }
    void UpdateLocalBounds() override
    {
        SetLocalBounds(CMatBox(CMatVector3(grid.boundsMin.x, grid.boundsMin.z, grid.boundsMin.z),
                               CMatVector3(grid.boundsMax.x, -grid.boundsMin.z, -grid.boundsMin.z)));
    }
    void AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem* item) override
    {
        list.AddMaterialItem(material, item, grid, nullptr, nullptr);
    }
    CDspMeshGrid& grid;
    CDspMaterial& material;
};

}  // namespace scntest
