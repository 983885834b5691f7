// A frame of one mesh file's sub-meshes on the stage: the material
// callbacks, the textures of the scene's "art" folder, an environment with
// two light maps, the camera the stage checks expect and the constants of
// the stage's draw.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "materials/DspMeshFile.h"
#include "materials/MtlMaterialCallbacks.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"

namespace glstage {

constexpr int32_t kLightMapA = 7, kLightMapB = 8;

class MeshFileFrameFixture : public gltest::LitSceneFixture {
protected:
    void TearDown() override
    {
        mesh_.reset();
        environment_.reset();
        textures_.clear();
        if (frame_.display) {
            frame_.display->RemoveMaterialCallbacks(&callbacks_);
        }
        LitSceneFixture::TearDown();
    }

    // Parses `bytes` with the callbacks added and the "art" folder searched,
    // and binds "lightmap_a" and "lightmap_b" to kLightMapA and kLightMapB.
    // False without a texture manager, or unless the file holds
    // `subMeshes` sub-meshes, each with its material and mesh.
    bool LoadMeshFile(std::vector<uint8_t> bytes, size_t subMeshes)
    {
        if (!DspEngine().textures) {
            return false;
        }
        frame_.display->AddMaterialCallbacks(&callbacks_);
        DspEngine().textures->SetSearchPath((scene_->Folder() / "art").string(), 2);
        bytes_ = std::move(bytes);
        CBaseMemoryStreamIn in(bytes_.data(), uint32_t(bytes_.size()), false, false);
        mesh_ = std::make_unique<CDspMeshFile>(in);
        environment_ = std::make_unique<CScnRenderEnvironment>();
        environment_->SetTexture(kLightMapA, SlotTexture("lightmap_a"));
        environment_->SetTexture(kLightMapB, SlotTexture("lightmap_b"));
        if (!mesh_->IsValid() || mesh_->subMeshes.size() != subMeshes) {
            return false;
        }
        for (const CDspMeshFile::SSubMesh& sub : mesh_->subMeshes) {
            if (!sub.material || !sub.mesh) {
                return false;
            }
        }
        return true;
    }

    // A texture of the "art" folder, kept until the test ends.
    CDspTexture* SlotTexture(const char* name)
    {
        textures_.emplace_back(DspCreateSlotTexture(name, 0, kDspFormatNone));
        return textures_.back().get();
    }

    // Both light maps whole, in kLightMapA and kLightMapB.
    static SDspLightMapBinding LightMapBinding()
    {
        SDspLightMapBinding binding;
        const float transform[4] = {1, 1, 0, 0};
        std::memcpy(binding.uvTransforms[0], transform, sizeof(transform));
        std::memcpy(binding.uvTransforms[1], transform, sizeof(transform));
        binding.textureIds[0] = kLightMapA;
        binding.textureIds[1] = kLightMapB;
        return binding;
    }

    // The camera at (0, 1.6, -3) looking along z, as the stage's pixel
    // centres expect.
    void AimCamera()
    {
        CMatMatrix33 rotation;
        MatMatrix33FromEulerAngles(rotation, CMatVector3(0.0f, 0.0f, 0.0f));
        frame_.view->SetPerspective(CMatMatrix43(rotation, CMatVector3(0.0f, 1.6f, -3.0f)), 1.0f);
    }

    // Right after the stage's draw: the view block and its pixel constants.
    void KeepStageConstants()
    {
        frame_.Device()->GetVertexShaderConstantF(0, stageVertex_[0].data(), 11);
        frame_.Device()->GetPixelShaderConstantF(0, stagePixel_[0].data(), 8);
    }

    CMtlMaterialCallbacks callbacks_;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<CDspMeshFile> mesh_;
    std::unique_ptr<CScnRenderEnvironment> environment_;
    std::vector<std::unique_ptr<CDspTexture>> textures_;
    std::array<float, 4> stageVertex_[11] = {};
    std::array<float, 4> stagePixel_[8] = {};
};

}  // namespace glstage
