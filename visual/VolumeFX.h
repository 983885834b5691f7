// Volume fog of a level: named templates (a material plus a stack of slices
// through the unit cube) and placed instances of them, read from the level's
// "VolumeFX" section. A template is drawn as translucent slices back to
// front (a single colour, or two scrolling, wobbling 2D textures), or acts
// through a fog box that the scene list hands to the meshes inside it.
#pragma once

#include "base/BaseReferenceable.h"
#include "base/BaseSmallObject.h"
#include "materials/DspMaterial.h"
#include "display/DspMesh.h"
#include "display/DspVertices.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"
#include "math/MatVolume.h"
#include "scene/ScnNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBaseStreamIn;
class CDspContext;
class CDspIndices;
class CDspTexture;
class CDspView;
class CScnList;
class CShdPS_VolumeFXColorMaterialPS;
class CShdVS_VolumeFXColorMaterialVS;
class CShdPS_VolumeFXTexture2DMaterialPS;
class CShdVS_VolumeFXTexture2DMaterialVS;

namespace Visual::VolumeFX {

template <class T>
using TRef = TBaseRef<T>;

// Material type codes (the stored bytes read "MC", "2T" and "FV").
inline constexpr uint16_t kColorMaterial = 0x434D;
inline constexpr uint16_t kTexture2DMaterial = 0x5432;
inline constexpr uint16_t kFogMaterial = 0x5646;

// The generic property set of a material; what each index means depends on
// the kind.
class CMaterialProperties {
public:
    static constexpr uint32_t kVectors = 13;
    static constexpr uint32_t kFloats = 10;
    static constexpr uint32_t kIntegers = 6;
    static constexpr uint32_t kStrings = 4;

    CMatVector3 vectors[kVectors];
    float floats[kFloats] = {};
    uint32_t integers[kIntegers] = {};
    std::string strings[kStrings];
};

struct SMaterialDescription {
    // Kind 0 a direction or vector, 1 a vector of which x and y are used,
    // 2 a colour.
    struct SVector {
        std::string name;
        int32_t kind = 0;
        bool operator==(const SVector&) const = default;
    };
    std::string name;
    uint32_t typeCode = 0;
    std::map<uint32_t, SVector> vectors;
    std::map<uint32_t, std::string> floats;
    std::map<uint32_t, std::string> textures;  // by string index
};

// What a material gets of an instance: its transform (rotation rows, then
// translation) and its size.
struct SInstanceFrame {
    CMatMatrix43 transform;
    CMatVector3 size;
};

// Slice alphas: n slices together absorb the opacity of the thickness t
// (world units, ten to the meter).
float ColorSliceAlpha(float opacityPerMeter, float thickness, uint32_t slices);
float Texture2DSliceAlpha(float opacity, float thickness, uint32_t slices);

class CMaterial : public CBaseReferenceable, public CBaseSmallObject<> {
public:
    explicit CMaterial(const CMaterialProperties& properties) : properties(properties) {}
    ~CMaterial() override = default;

    // Nothing but for the fog material.
    virtual void AddFogVolume(CScnList& list, CDspContext* context, const SInstanceFrame& frame);
    // Binds shaders, constants and states for one instance's slices; false
    // when the template shall not draw.
    virtual bool Begin(CDspView& view, const CDspContext& context, const SInstanceFrame& frame, float thickness,
                       uint32_t sliceCount, const CMatVector3& sliceScale) = 0;
    virtual void End() = 0;
    virtual void Describe(SMaterialDescription& out) const = 0;

    const CMaterialProperties properties;
};

class CColorMaterial final : public CMaterial {
public:
    explicit CColorMaterial(const CMaterialProperties& properties);
    ~CColorMaterial() override;
    bool Begin(CDspView& view, const CDspContext& context, const SInstanceFrame& frame, float thickness,
               uint32_t sliceCount, const CMatVector3& sliceScale) override;
    void End() override;
    void Describe(SMaterialDescription& out) const override;

private:
    std::unique_ptr<CShdPS_VolumeFXColorMaterialPS> pixelShader_;
    std::unique_ptr<CShdVS_VolumeFXColorMaterialVS> vertexShader_;
};

class CTexture2DMaterial final : public CMaterial {
public:
    // The textures come from strings 0 (main) and 1 (detail).
    explicit CTexture2DMaterial(const CMaterialProperties& properties);
    ~CTexture2DMaterial() override;
    bool Begin(CDspView& view, const CDspContext& context, const SInstanceFrame& frame, float thickness,
               uint32_t sliceCount, const CMatVector3& sliceScale) override;
    void End() override;
    void Describe(SMaterialDescription& out) const override;

    CDspTexture* MainTexture() const { return mainTexture_.get(); }
    CDspTexture* DetailTexture() const { return detailTexture_.get(); }

private:
    std::unique_ptr<CShdPS_VolumeFXTexture2DMaterialPS> pixelShader_;
    std::unique_ptr<CShdVS_VolumeFXTexture2DMaterialVS> vertexShader_;
    std::unique_ptr<CDspTexture> mainTexture_;
    std::unique_ptr<CDspTexture> detailTexture_;
};

// Draws nothing; gives the scene list a fog box around the instance.
class CVolumeFogMaterial final : public CMaterial {
public:
    explicit CVolumeFogMaterial(const CMaterialProperties& properties) : CMaterial(properties) {}
    void AddFogVolume(CScnList& list, CDspContext* context, const SInstanceFrame& frame) override;
    bool Begin(CDspView&, const CDspContext&, const SInstanceFrame&, float, uint32_t, const CMatVector3&) override
    {
        return false;
    }
    void End() override {}
    void Describe(SMaterialDescription& out) const override;
};

// The heading of a rotation (rows) about y, as the fog box takes it.
float FogHeading(const CMatMatrix33& rotation);

class CMaterialFactory {
public:
    virtual ~CMaterialFactory() = default;
    virtual TRef<CMaterial> CreateDefault(uint16_t typeCode) = 0;
    virtual TRef<CMaterial> Create(uint16_t typeCode, const CMaterialProperties& properties) = 0;
    virtual const std::vector<uint16_t>& GetTypeCodes() const = 0;
};

class CDefaultMaterialFactory final : public CMaterialFactory {
public:
    CDefaultMaterialFactory();
    // 0x5432 the 2D-texture material, 0x5646 the fog material, any other
    // code the single colour.
    TRef<CMaterial> CreateDefault(uint16_t typeCode) override;
    TRef<CMaterial> Create(uint16_t typeCode, const CMaterialProperties& properties) override;
    const std::vector<uint16_t>& GetTypeCodes() const override { return typeCodes_; }

    static CMaterialProperties DefaultProperties(uint16_t typeCode);

private:
    std::vector<uint16_t> typeCodes_;
};

// Positions only (12 bytes a vertex).
class CVertices final : public CDspVertices {
public:
    CVertices(uint32_t count, uint32_t flags) : CDspVertices(count, 12, flags) {}
    uint32_t GetFormat() const override { return 1; }
};

// Places an instance's item in the transparent bucket and draws nothing:
// the instance draws itself.
class CTemplateDspMaterial final : public CDspMaterial {
public:
    CTemplateDspMaterial() : CDspMaterial(kDspBlendAlpha) {}
    uint16_t GetTypeId() const override { return kFogMaterial; }
    uint32_t Begin(CDspView&, const CDspContext&, const void*) override { return 0; }
    bool NextPass(CDspView&, const CDspContext&, uint32_t) override { return false; }
};

// The slice buffers as the mesh the scene list's item names.
class CSliceMesh final : public CDspMesh {
public:
    CDspVertices* GetVertices(uint32_t stream) const override { return stream == 0 ? vertices : nullptr; }
    CDspIndices* GetIndices() const override { return indices; }
    CDspVertices* vertices = nullptr;
    CDspIndices* indices = nullptr;
};

class CTemplate : public CBaseReferenceable {
public:
    // Slice counts beyond what 16-bit indices reach are cut to these.
    static constexpr uint32_t kMaxCameraSlices = 10922;
    static constexpr uint32_t kMaxSlices = 16384;

    CTemplate(CBaseStreamIn& stream, CMaterialFactory& factory);
    ~CTemplate() override;

    // False when the stream ends inside the record.
    bool Read(CBaseStreamIn& stream);
    void CreateRenderMaterial();
    void BuildGeometry();
    // Vertices (shapes 0 to 2) and indices of the slices.
    void FillGeometry(float* vertices, uint16_t* indices) const;
    void Draw(CDspView& view, CDspContext& context, const SInstanceFrame& frame);
    // diag(size) x rotation, then the translation: the unit-cube slices
    // stretched to the instance's size.
    static CMatMatrix43 DrawMatrix(const SInstanceFrame& frame);
    // Rewrites the shape-3 slices across the local viewing direction for a
    // box of the size; the thickness along it, 0 when the lock fails.
    float BuildCameraSlices(const CMatVector3& size, const CMatVector3& direction);
    // The slices of BuildCameraSlices into out (18 floats a slice) for a
    // box of the size seen along the direction; the thickness. Quick reuses
    // what the slices of one volume share (with 8-wide registers where the
    // processor has them) and gives the rings OneByOne gives (each slice cut
    // and sorted on its own), up to rounding, each possibly started at
    // another of its points: the slices are drawn as fans from their first
    // vertex, which cover a convex ring alike from any start. QuickPortable
    // is Quick without the wide registers, to the bit.
    enum class ESliceBuild { Quick, QuickPortable, OneByOne };
    static float FillCameraSlices(const CMatVector3& size, const CMatVector3& direction, uint32_t count, float* out,
                                  ESliceBuild build = ESliceBuild::Quick);
    // One camera-facing slice: the cut of the box by the plane, sorted
    // around its centre and scaled into the unit cube, padded to six
    // vertices with the first point; the number of points.
    static uint32_t WriteSlice(const CMatBox& box, const CMatPlane& plane, const CMatVector3& direction,
                               const CMatVector3& scale, float out[18]);
    // At most six points (a cut of a box) are sorted.
    static void SortPolygon(CMatVector3* points, uint32_t count, const CMatVector3& reference);
    void AddFogVolume(CScnList& list, CDspContext* context, const SInstanceFrame& frame);

    CDspMaterial& GetRenderMaterial() { return renderMaterial_; }
    CDspMesh& GetRenderMesh() { return mesh_; }
    bool Failed() const { return failed_; }
    const std::string& Name() const { return name_; }
    uint16_t TypeCode() const { return typeCode_; }
    uint32_t Shape() const { return shape_; }
    uint16_t SliceCount() const { return sliceCount_; }
    uint32_t VariantMask() const { return variantMask_; }
    const CMaterialProperties& Properties() const { return properties_; }
    CMaterial* Material() const { return material_.Get(); }
    CVertices* Vertices() const { return vertices_.get(); }
    uint32_t Declaration() const { return declaration_; }
    CDspIndices* Indices() const { return indices_.get(); }

    // What the last Draw did: its start index and thickness, and whether
    // it drew.
    struct SDrawRecord {
        uint32_t startIndex = 0;
        float thickness = 0.0f;
        bool drawn = false;
    };
    const SDrawRecord& LastDraw() const { return lastDraw_; }

private:
    CMaterialFactory& factory_;
    uint16_t typeCode_ = 0;
    TRef<CMaterial> material_;
    CMaterialProperties properties_;
    std::string name_;
    uint32_t shape_ = 0;
    uint16_t sliceCount_ = 0;
    uint32_t variantMask_ = 0;
    std::unique_ptr<CVertices> vertices_;
    std::unique_ptr<CDspIndices> indices_;
    CTemplateDspMaterial renderMaterial_;
    CSliceMesh mesh_;
    uint32_t declaration_ = 0;
    bool failed_ = false;
    SDrawRecord lastDraw_;
};

class CInstance : public CScnNode, public CBaseReferenceable {
public:
    // Reads the record after the template name.
    CInstance(CBaseStreamIn& stream, TRef<CTemplate> volumeTemplate);
    CInstance(TRef<CTemplate> volumeTemplate, uint32_t id);

    // Id, name, translation, rotation rows and size.
    bool Read(CBaseStreamIn& stream) override;
    bool GetViewDistance(const CMatVector3& viewPosition, float scale, float& distance) override;
    void Update(float dt, float unused) override;
    void UpdateLocalBounds() override;
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override;
    void Draw(CDspView& view, CDspContext& lightContext) override;
    void OnTransformChanged() override;
    TRef<CInstance> Clone() const;

    TRef<CTemplate> GetTemplate() const { return template_; }
    const SInstanceFrame& Frame() const { return frame_; }
    bool Failed() const { return failed_; }

    CMatVector3 size;
    std::string name;
    uint32_t id = 0;

private:
    TRef<CTemplate> template_;
    SInstanceFrame frame_;
    bool failed_ = false;
};

class CScene {
public:
    explicit CScene(CMaterialFactory& factory) : factory_(factory) {}
    virtual ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Stores the variant and reads the section; false when the section
    // cannot be read whole (what was read before stays).
    bool Load(CBaseStreamIn& stream, uint32_t variant);
    virtual bool Read(CBaseStreamIn& stream);
    // Null when the stream ends inside the record.
    virtual TRef<CTemplate> ReadTemplate(CBaseStreamIn& stream);
    // Null when the stream ends inside the record, or (the record read to
    // its end) when its template name names no template read before.
    virtual TRef<CInstance> ReadInstance(CBaseStreamIn& stream);

    TRef<CTemplate> FindTemplate(const std::string& name) const;
    void AddTemplate(TRef<CTemplate> volumeTemplate);
    void AddInstance(TRef<CInstance> instance);
    // The instances whose template's mask has the variant's bit.
    void AddRenderItems(uint32_t pass, CScnList& list);

    const std::map<std::string, TRef<CTemplate>>& Templates() const { return templates_; }
    const std::map<uint32_t, TRef<CInstance>>& InstancesById() const { return instancesById_; }
    const std::vector<TRef<CInstance>>& Instances() const { return instances_; }
    uint32_t Variant() const { return variant_; }

private:
    CMaterialFactory& factory_;
    std::map<std::string, TRef<CTemplate>> templates_;
    std::map<uint32_t, TRef<CInstance>> instancesById_;
    std::vector<TRef<CInstance>> instances_;
    uint32_t variant_ = 0;
    bool readFailed_ = false;
};

}  // namespace Visual::VolumeFX
