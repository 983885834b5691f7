// Effects in the scene: the node that places one whole effect, and one node
// per element of an effect: drawn elements (with the mesh over the
// library's buffers and the per-frame instance stream), sound elements
// (which also play the element's sounds for the library) and point lights.
#pragma once

#include "display/DspLight.h"
#include "display/DspIndices.h"
#include "display/DspMesh.h"
#include "fendrix/include/FdxEffectElement.h"
#include "fendrix/include/FdxLightElement.h"
#include "fendrix/include/FdxRender.h"
#include "fendrix/include/FdxResponders.h"
#include "materials/DspMaterialDynamicData.h"
#include "scene/ScnNode.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

class CDspCustomVertices;
class CDspVertexStack;
class CDspVertexStackVertices;
class CEftEffect;
class CEftEffectElementRenderTemplate;
class CEftEffectTemplate;
class CEftManager;
class CSndSound;
class FdxEffectRenderElement;
class FdxEffectSoundElement;

class CScnEffectNode final : public CScnNode {
public:
    CScnEffectNode(CEftEffectTemplate& effectTemplate, const CMatMatrix43& transform);
    ~CScnEffectNode() override;

    void Update(float dt, float unused) override;
    void UpdateLocalBounds() override;
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override;
    void OnTransformChanged() override;
    // A new node of the same template here, its effect started afresh.
    CScnEffectNode* Clone() const;
    void SetNodeFlags(uint32_t bits, bool on);

    CEftEffect* GetEffect() const { return effect_.get(); }
    CEftEffectTemplate& Template() const { return effectTemplate_; }

private:
    CEftEffectTemplate& effectTemplate_;
    std::unique_ptr<CEftEffect> effect_;
};

// The node of one element of an effect; never lit by the list's lights.
class CEftEffectElementNode : public CScnNode {
public:
    explicit CEftEffectElementNode(FdxEffectElement& element);

    // Called right after the list took the node.
    virtual void PushInstanceData() {}
    virtual void SetMuted(bool) {}

    FdxEffectElement& Element() const { return element_; }
    // The element's own record of its last update, read in place.
    const SFdxElementState& State() const { return state_; }

protected:
    FdxEffectElement& element_;
    const SFdxElementState& state_;
};

// Shader constants of a drawn element: the element's own constant records,
// which point at its live values and live as long as it does.
class CEftDrawData final : public CDspMaterialDynamicData {
public:
    CEftDrawData() : CDspMaterialDynamicData(0, 0) {}

    // At most SFdxRenderDescription::kMaxVertexConstants.
    uint32_t vertexConstantCount = 0;
    const SFdxShaderConstant* vertexConstants = nullptr;
    // At most SFdxRenderDescription::kMaxPixelConstants.
    uint32_t pixelConstantCount = 0;
    const SFdxShaderConstant* pixelConstants = nullptr;
};

// The library's buffers of one element as a display mesh: its streams by
// handle, the instance stream last when the element has instance records,
// and one custom declaration over all of them.
class CEftMesh final : public CDspMesh {
public:
    static constexpr uint32_t kInstanceStride = 16;

    CEftMesh(CEftManager& manager, const SFdxRenderDescription& description, uint32_t maxPrimitiveCount);
    ~CEftMesh() override;

    CDspVertices* GetVertices(uint32_t stream) const override;
    CDspIndices* GetIndices() const override { return indices_; }
    // The element's own declaration, whatever the mask; false when a
    // stream is missing or the display cannot make it.
    bool GetVertexDeclaration(uint32_t elementMask, uint32_t& id, uint32_t& streamsUsed) override;

    CDspVertexStackVertices* InstanceStream() const { return instanceStream_.get(); }
    int32_t DeclarationId() const { return declaration_; }

private:
    void BuildDeclaration();

    int32_t declaration_ = -1;
    std::vector<CDspCustomVertices*> streams_;
    CDspStdIndices* indices_ = nullptr;
    std::unique_ptr<CDspVertexStackVertices> instanceStream_;
};

// Whether the rotation rows are the identity's, compared as numbers: a zero
// of either sign a zero, without a branch an entry (the six zeros have no
// bit but perhaps the sign, the three ones are exactly one).
inline bool EftIsUnturned(const CMatMatrix43& m)
{
    const auto bits = [](float value) { return std::bit_cast<uint32_t>(value); };
    constexpr uint32_t kOne = 0x3F800000u;
    const uint32_t zeros =
        (bits(m.row0.y) | bits(m.row0.z) | bits(m.row1.x) | bits(m.row1.z) | bits(m.row2.x) | bits(m.row2.y)) << 1;
    const uint32_t ones = (bits(m.row0.x) ^ kOne) | (bits(m.row1.y) ^ kOne) | (bits(m.row2.z) ^ kOne);
    return (zeros | ones) == 0;
}

// The widest moves the instance records may be copied with; the processor
// may offer fewer, and then its widest are taken.
enum class EEftRecordMoves { Portable, Avx, Avx512 };

// Each 16-byte instance record `count` times four in a row at `to`.
// Neither pointer needs an alignment.
void EftQuadrupleInstanceRecords(const uint8_t* from, uint8_t* to, uint32_t count,
                                 EEftRecordMoves widest = EEftRecordMoves::Avx512);

class CEftEffectElementRenderNode final : public CEftEffectElementNode {
public:
    CEftEffectElementRenderNode(FdxEffectRenderElement& element, CEftEffectElementRenderTemplate& material);
    ~CEftEffectElementRenderNode() override;

    bool GetViewDistance(const CMatVector3& viewPosition, float scale, float& distance) override;
    void Update(float dt, float unused) override;
    void UpdateLocalBounds() override;
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override;
    // Each instance record four times, once per corner of its quad.
    void PushInstanceData() override;

    CEftEffectElementRenderTemplate& Material() const { return material_; }
    FdxEffectRenderElement& RenderElement() const { return renderElement_; }
    const CEftDrawData& DrawData() const { return drawData_; }
    CEftMesh& Mesh() const { return *mesh_; }
    float SortValue() const { return sortValue_; }

private:
    // The description's constant records and primitive count.
    void TakeDrawData();

    // What a frame reads and writes lies before the draw data, whose
    // fields past the primitive count a frame never touches.
    CEftEffectElementRenderTemplate& material_;
    FdxEffectRenderElement& renderElement_;
    // The element's own record, which lives as long as the element.
    const SFdxRenderDescription& description_;
    float sortValue_ = 0.0f;
    std::unique_ptr<CEftMesh> mesh_;
    // The mesh's instance stream, null without one.
    CDspVertexStackVertices* instanceStream_ = nullptr;
    CEftDrawData drawData_;
};

class CEftEffectElementSoundNode final : public CEftEffectElementNode, public FdxEffectSoundElementResponder {
public:
    CEftEffectElementSoundNode(FdxEffectSoundElement& element, float scale);
    ~CEftEffectElementSoundNode() override;

    void Update(float dt, float unused) override;
    void UpdateLocalBounds() override;
    void AddRenderItems(CScnList&, CDspContext*, SScnRenderItem*) override {}
    void SetMuted(bool muted) override;

    // The library's sound responder.
    void SetPosition(const CMatVector3* position) override;
    void Play(uint32_t soundIndex, float volume, float pitch, bool loop) override;
    void Stop() override;

    bool IsMuted() const { return muted_; }
    // Null entries stand for sounds that could not be made.
    const std::vector<CSndSound*>& Sounds() const { return sounds_; }

private:
    bool muted_ = false;
    std::vector<CSndSound*> sounds_;
    FdxEffectSoundElement& soundElement_;
    float scale_;
};

class CEftEffectElementPointLightNode final : public CEftEffectElementNode {
public:
    explicit CEftEffectElementPointLightNode(FdxEffectLightElement& element);

    void Update(float dt, float unused) override;
    void UpdateLocalBounds() override;
    void AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem* item) override;

    const SDspLight& Light() const { return light_; }

private:
    // The element's colour and range, read in place.
    const SFdxLightState& lightState_;
    SDspLight light_{SDspLight::TypePoint};
};
