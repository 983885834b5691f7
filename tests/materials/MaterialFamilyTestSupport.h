/*
 * Builds family materials from records through the same reader that meshes use, and looks up what
 * their Begin left bound. The fixture registers the material callbacks with the display after the
 * base has made it, and takes them off before the base tears it down. Tests then call Make, run
 * Begin, and use the lookup helpers to turn shader entries into samplers and registers.
 */
#pragma once
// A material display test with the material callbacks installed, and the
// questions the family tests ask of what Begin left bound.
#include <gtest/gtest.h>

#include <memory>

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlMaterialFamily.h"
#include "shaders/DspGeneratedShader.h"
#include "tests/materials/MaterialTestSupport.h"
#include "tools/ToolCompressedVertices.h"

namespace mattest {

// Record('g', 'h') gives a record with type code 0x6768 and everything but the flags left at its
// defaults.
inline tool::SMaterialRecord Record(char a, char b, uint32_t flags = 0) {
  tool::SMaterialRecord r;
  r.code = MtlTypeCode(a, b);
  r.flags = flags;
  return r;
}

// One triangle over the unit corner, its vertices packed by `pack`.
inline tool::SMeshFile::SubMesh
TriangleSubMesh(const tool::SMaterialRecord &material,
                tool::SMeshStream (*pack)(const std::vector<tool::SCompressedVertex> &)) {
  tool::SCompressedVertex a;
  a.position = {0, 0, 0};
  // Copying the first vertex keeps all attributes other than the position equal across the
  // triangle.
  tool::SCompressedVertex b = a;
  b.position = {1, 0, 0};
  tool::SCompressedVertex c = a;
  c.position = {0, 1, 0};
  tool::SMeshFile::SubMesh sub;
  sub.mesh.vertexCount = 3;
  sub.mesh.indices = {0, 1, 2};
  sub.mesh.streams = {pack({a, b, c})};
  sub.material = material;
  return sub;
}

inline SDspLight Point(const CMatVector3 &position, const CMatColor &colour,
                       float range) {
  SDspLight light(2);
  light.Set(colour, 2, position, range, 1.0f, 0);
  return light;
}

// Tests draw with context_. The callbacks are registered by address, so they must stay alive until
// TearDown has removed them.
class MaterialFamilyTest : public MaterialDrawTest {
protected:
  void SetUp() override {
    MaterialDrawTest::SetUp();
    // The base SetUp creates display_, so it has to run first.
    display_->AddMaterialCallbacks(&callbacks_);
  }
  void TearDown() override {
    // A test may release the display itself and clear the pointer, and then there is nothing left
    // to unregister from.
    if (display_) {
      display_->RemoveMaterialCallbacks(&callbacks_);
    }
    MaterialDrawTest::TearDown();
  }
  // Reads the record and hands it over as T, or returns null after a recorded failure, so callers
  // have to check. It uses EXPECT because ASSERT can't be used in a function that returns a value.
  template <typename T = CDspMaterial>
  std::unique_ptr<T> Make(const tool::SMaterialRecord &r) {
    std::unique_ptr<CDspMaterial> m = Read(r);
    EXPECT_NE(m, nullptr) << std::hex << r.code;
    T *typed = dynamic_cast<T *>(m.get());
    EXPECT_NE(typed, nullptr) << std::hex << r.code;
    if (typed) {
      // Ownership moves only after the cast has succeeded. On a mismatch m still owns the material
      // and deletes it.
      m.release();
    }
    return std::unique_ptr<T>(typed);
  }
  // The entry of the variant Begin left bound (Begin resets the table).
  static int32_t PixelEntry(CDspGeneratedPixelShader *shader,
                            const CDspContext *context, uint32_t flags,
                            uint32_t entry) {
    // The flags must be the ones Begin chose, as an entry can be missing from another variant or
    // lie elsewhere in it.
    shader->Select(flags, context);
    const int32_t value = shader->GetEntry(entry);
    shader->Reset();
    return value;
  }
  bool DeviceHasTexture(int32_t sampler) {
    IDirect3DBaseTexture9 *texture = nullptr;
    device_->GetTexture(DWORD(sampler), &texture);
    if (texture) {
      // GetTexture added a reference. After the release the pointer is compared with null but no
      // longer followed.
      texture->Release();
    }
    return texture != nullptr;
  }
  // Which wrapper of a handler the render-state cache has bound.
  static int32_t BoundWrapper(const CMtlFamilyHandler &handler) {
    // Looks for the cached handle among all variants of all pixel wrappers and returns the
    // wrapper's index, or -1 if none of them is bound.
    const int32_t bound = DspEngine().renderStateCache->pixelShader;
    for (uint32_t i = 0; i < handler.pixelShaderCount; ++i) {
      for (uint32_t v = 0; v < handler.pixelShaders[i]->GetVariantCount();
           ++v) {
        // A negative handle means that nothing is bound. Without this check it could match a
        // variant whose own handle is negative.
        if (bound >= 0 &&
            handler.pixelShaders[i]->GetVariantHandle(v) == bound) {
          return int32_t(i);
        }
      }
    }
    return -1;
  }

  CMtlMaterialCallbacks callbacks_;
  CDspContext context_;
};

} // namespace mattest
