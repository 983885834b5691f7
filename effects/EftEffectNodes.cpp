#include "effects/EftEffectNodes.h"

#include "base/BaseSystemInfo.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspVertices.h"
#include "effects/EftEffect.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "fendrix/include/FdxLightElement.h"
#include "fendrix/include/FdxRenderElement.h"
#include "fendrix/include/FdxSoundElement.h"
#include "math/MatFrustum.h"
#include "scene/ScnList.h"
#include "sound/SndMain.h"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define EFT_X86 1
#endif

// GCC 12 guesses that a released sound is a bare counted object and warns of
// a delete it never makes.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

namespace {

CMatBox MovedBy(const CMatBox& box, const CMatVector3& offset)
{
    CMatVector3 minimum, maximum;
    box.minimum.Subtract(offset, minimum);
    box.maximum.Subtract(offset, maximum);
    return CMatBox(minimum, maximum);
}

// Sets an element node's place (the rotation of turn, or none) and its local
// box (the element's box moved by minus offset) and world box. Most elements
// are not turned, and their world box then only moves. Everything is worked
// out from values at hand: reading back what was just stored field by field
// stalls on every node.
inline void PlaceNode(CScnNode& node, const CMatMatrix43* turn, const CMatVector3& position,
                      const CMatBox& elementBox, const CMatVector3& offset)
{
    const CMatBox local = MovedBy(elementBox, offset);
    node.localBounds = local;
    if (turn && !EftIsUnturned(*turn)) {
        node.transform = CMatMatrix43(turn->GetRotation(), position);
        node.UpdateWorldBounds();
        return;
    }
    node.transform = CMatMatrix43(CMatMatrix33(), position);
    CMatVector3 worldMinimum, worldMaximum;
    local.minimum.Add(position, worldMinimum);
    local.maximum.Add(position, worldMaximum);
    node.worldBounds.minimum = worldMinimum;
    node.worldBounds.maximum = worldMaximum;
}

constexpr size_t kStride = CEftMesh::kInstanceStride;

// Each 16-byte record four times in a row.
void QuadrupleRecords(const uint8_t* from, uint8_t* to, uint32_t count)
{
    uint32_t i = 0;
    // Two records a step: eight stores from two loads.
    for (; i + 2 <= count; i += 2) {
        uint8_t first[kStride], second[kStride];
        std::memcpy(first, from + size_t(i) * kStride, kStride);
        std::memcpy(second, from + size_t(i + 1) * kStride, kStride);
        for (uint32_t corner = 0; corner < 4; ++corner) {
            std::memcpy(to + corner * kStride, first, kStride);
            std::memcpy(to + (corner + 4) * kStride, second, kStride);
        }
        to += 8 * kStride;
    }
    if (i < count) {
        uint8_t record[kStride];
        std::memcpy(record, from + size_t(i) * kStride, kStride);
        for (uint32_t corner = 0; corner < 4; ++corner) {
            std::memcpy(to + corner * kStride, record, kStride);
        }
    }
}

#if EFT_X86
// The same with the record loaded twice into one 32-byte register: two
// stores a record. The moves never read the bits as numbers.
__attribute__((target("avx"))) void QuadrupleRecordsWide(const uint8_t* from, uint8_t* to, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, from += kStride, to += 4 * kStride) {
        const __m128 record = _mm_loadu_ps(reinterpret_cast<const float*>(from));
        const __m256 twice = _mm256_set_m128(record, record);
        _mm256_storeu_ps(reinterpret_cast<float*>(to), twice);
        _mm256_storeu_ps(reinterpret_cast<float*>(to + 2 * kStride), twice);
    }
}

// A record four times in one 64-byte register.
__attribute__((target("avx512f"))) inline __m512i FourCopies(const uint8_t* record)
{
    // (The masked form: GCC warns of the plain one's undefined upper half.)
    return _mm512_maskz_broadcast_i32x4(__mmask16(0xFFFF),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(record)));
}

// Line k of the output from the place `skipped` lanes past a line boundary:
// `skipped` lanes of record k - 1, then record k. The first and last lines
// are written only in part (the neighbouring pushes share them).
template <uint32_t kSkipped>
__attribute__((target("avx512f"))) void QuadrupleRecordsAcrossLines(const uint8_t* from, __m512i* line,
                                                                     uint32_t count)
{
    // The two records side by side, moved down by all but the skipped lanes.
    constexpr int kShift = int(16 - 4 * kSkipped);
    const __mmask16 earlier = __mmask16((1u << (4 * kSkipped)) - 1);
    const uint8_t* const end = from + size_t(count) * kStride;
    __m512i previous = FourCopies(from);
    _mm512_mask_storeu_epi32(line++, __mmask16(~earlier), previous);
    from += kStride;
    for (; from + 2 * kStride <= end; from += 2 * kStride, line += 2) {
        const __m512i first = FourCopies(from);
        const __m512i second = FourCopies(from + kStride);
        _mm512_store_si512(line, _mm512_maskz_alignr_epi32(__mmask16(0xFFFF), first, previous, kShift));
        _mm512_store_si512(line + 1, _mm512_maskz_alignr_epi32(__mmask16(0xFFFF), second, first, kShift));
        previous = second;
    }
    if (from < end) {
        const __m512i last = FourCopies(from);
        _mm512_store_si512(line++, _mm512_maskz_alignr_epi32(__mmask16(0xFFFF), last, previous, kShift));
        previous = last;
    }
    _mm512_mask_storeu_epi32(line, earlier, previous);
}

// Whole cache lines where the processor has AVX-512: each 64-byte line of
// the output is one store, where a 32-byte store at the stack's 16-byte
// offsets would straddle two lines every other time. The stores go through
// the caches: the frame rewrites the same part of the stack every time, and
// streaming it past the caches instead measured slower (each line then
// waits on the memory bus, which the machine's other work shares).
__attribute__((target("avx512f"))) void QuadrupleRecordsLines(const uint8_t* from, uint8_t* to, uint32_t count)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(to);
    if (count == 0) {
        return;
    }
    if (address % kStride != 0) {
        QuadrupleRecordsWide(from, to, count);
        return;
    }
    // Lanes of the first line that lie before `to`.
    const uint32_t skipped = uint32_t(address % 64) / kStride;
    auto* line = reinterpret_cast<__m512i*>(address - skipped * kStride);
    switch (skipped) {
    case 0:
        for (uint32_t i = 0; i < count; ++i, from += kStride) {
            _mm512_store_si512(line + i, FourCopies(from));
        }
        break;
    case 1:
        QuadrupleRecordsAcrossLines<1>(from, line, count);
        break;
    case 2:
        QuadrupleRecordsAcrossLines<2>(from, line, count);
        break;
    default:
        QuadrupleRecordsAcrossLines<3>(from, line, count);
        break;
    }
}

#endif

using QuadrupleFunction = void (*)(const uint8_t*, uint8_t*, uint32_t);

// The copy with the widest moves both asked for and offered.
QuadrupleFunction Quadruple(EEftRecordMoves widest)
{
#if EFT_X86
    if (widest >= EEftRecordMoves::Avx512 && BaseCpuHasAvx512F()) {
        return QuadrupleRecordsLines;
    }
    if (widest >= EEftRecordMoves::Avx && BaseCpuHasAvx()) {
        return QuadrupleRecordsWide;
    }
#else
    (void)widest;
#endif
    return QuadrupleRecords;
}

// Chosen once: the pushes go straight to it.
const QuadrupleFunction kQuadrupleWidest = Quadruple(EEftRecordMoves::Avx512);

}  // namespace

void EftQuadrupleInstanceRecords(const uint8_t* from, uint8_t* to, uint32_t count, EEftRecordMoves widest)
{
    Quadruple(widest)(from, to, count);
}

// --- the effect node ---------------------------------------------------------

CScnEffectNode::CScnEffectNode(CEftEffectTemplate& effectTemplate, const CMatMatrix43& transform)
    : CScnNode(transform), effectTemplate_(effectTemplate),
      effect_(std::make_unique<CEftEffect>(effectTemplate, transform))
{
    flags |= kScnNodeDrawn;
    RefreshBounds();
}

CScnEffectNode::~CScnEffectNode() = default;

void CScnEffectNode::Update(float dt, float)
{
    effect_->Update(dt);
    // The particles move: the list culls by this frame's box.
    RefreshBounds();
}

void CScnEffectNode::UpdateLocalBounds()
{
    if (FdxEffect* effect = effect_ ? effect_->GetFdxEffect() : nullptr) {
        localBounds = MovedBy(effect->GetBoundingBox(), transform.row3);
    }
}

void CScnEffectNode::AddRenderItems(CScnList& list, CDspContext* lightContext, SScnRenderItem*)
{
    FdxEffect* effect = effect_ ? effect_->GetFdxEffect() : nullptr;
    if (!effect || !list.Frustum().IntersectsBox(worldBounds)) {
        return;
    }
    if (lightContext && effect->HasExternalParameters()) {
        effect_->SetExternalLights(*lightContext);
    }
    effect_->AddToList(list);
}

void CScnEffectNode::OnTransformChanged()
{
    if (FdxEffect* effect = effect_ ? effect_->GetFdxEffect() : nullptr) {
        effect->SetTransform(transform.row3, transform.GetRotation());
        effect_->transform = transform;
    }
}

CScnEffectNode* CScnEffectNode::Clone() const
{
    return new CScnEffectNode(effectTemplate_, transform);
}

void CScnEffectNode::SetNodeFlags(uint32_t bits, bool on)
{
    effect_->SetNodeFlags(bits, on);
}

// --- element nodes -----------------------------------------------------------

CEftEffectElementNode::CEftEffectElementNode(FdxEffectElement& element)
    : element_(element), state_(element.GetState())
{
    flags |= kScnNodeUnlit;
}

// --- the mesh ------------------------------------------------------------------

CEftMesh::CEftMesh(CEftManager& manager, const SFdxRenderDescription& description, uint32_t maxPrimitiveCount)
    : CDspMesh(2 * maxPrimitiveCount, 0, maxPrimitiveCount)
{
    const uint32_t count = std::min(description.vertexStreamCount, SFdxRenderDescription::kMaxVertexStreams);
    for (uint32_t i = 0; i < count; ++i) {
        streams_.push_back(manager.GetVertexBuffer(description.vertexStreams[i]));
    }
    indices_ = manager.GetIndexBuffer(description.indexBuffer);
    streamCount = count;
    if (description.instanceRecords && manager.GetVertexStack()) {
        instanceStream_ = std::make_unique<CDspVertexStackVertices>(*manager.GetVertexStack(), kInstanceStride);
        ++streamCount;
    }
    BuildDeclaration();
}

CEftMesh::~CEftMesh() = default;

CDspVertices* CEftMesh::GetVertices(uint32_t stream) const
{
    if (stream < streams_.size()) {
        return streams_[stream];
    }
    if (stream == streams_.size() && instanceStream_) {
        return instanceStream_.get();
    }
    return nullptr;
}

void CEftMesh::BuildDeclaration()
{
    CDspMain* display = DspEngine().display;
    if (!display) {
        return;
    }
    std::vector<SDspCustomVertexElement> records;
    for (uint32_t i = 0; i < streams_.size(); ++i) {
        // A handle naming no buffer leaves the element undrawable.
        if (!streams_[i]) {
            return;
        }
        for (SDspCustomVertexElement record : streams_[i]->Elements()) {
            record.stream = i;
            records.push_back(record);
        }
    }
    if (instanceStream_) {
        records.push_back({uint32_t(streams_.size()), 0, kInstanceStride, 3, 0, 0});
    }
    uint32_t id = 0;
    if (display->GetCustomVertexDeclaration(records.data(), uint32_t(records.size()), id)) {
        declaration_ = int32_t(id);
    }
}

bool CEftMesh::GetVertexDeclaration(uint32_t, uint32_t& id, uint32_t& streamsUsed)
{
    if (declaration_ < 0) {
        BuildDeclaration();
        if (declaration_ < 0) {
            return false;
        }
    }
    id = uint32_t(declaration_);
    streamsUsed = streamCount;
    return true;
}

// --- drawn elements ----------------------------------------------------------

void CEftEffectElementRenderNode::TakeDrawData()
{
    // The element's records are referred to, not copied: the library keeps
    // them in the element and rewrites the per-frame ones in place during
    // its update, before this one. Their number and place never change, so
    // each update only takes the primitive count.
    const SFdxRenderDescription& description = description_;
    drawData_.vertexConstantCount =
        std::min(description.vertexConstantCount, SFdxRenderDescription::kMaxVertexConstants);
    drawData_.vertexConstants = description.vertexConstants;
    drawData_.pixelConstantCount = std::min(description.pixelConstantCount, SFdxRenderDescription::kMaxPixelConstants);
    drawData_.pixelConstants = description.pixelConstants;
    drawData_.primitiveCountOverride = description.primitiveCount;
}

CEftEffectElementRenderNode::CEftEffectElementRenderNode(FdxEffectRenderElement& element,
                                                         CEftEffectElementRenderTemplate& material)
    : CEftEffectElementNode(element), material_(material), renderElement_(element),
      description_(element.GetRenderDescription())
{
    flags |= kScnNodeDrawn;
    TakeDrawData();
    const SFdxRenderDescription& description = description_;
    // Sized by the most triangles the template ever draws: two vertices a
    // triangle reach every corner its indices name.
    const uint32_t maxPrimitives = material.ElementTemplate().GetRenderParameters().maxPrimitiveCount;
    mesh_ = std::make_unique<CEftMesh>(material.EffectTemplate().Manager(), description, maxPrimitives);
    instanceStream_ = mesh_->InstanceStream();
    RefreshBounds();
}

CEftEffectElementRenderNode::~CEftEffectElementRenderNode() = default;

bool CEftEffectElementRenderNode::GetViewDistance(const CMatVector3&, float, float& distance)
{
    distance = sortValue_;
    return true;
}

void CEftEffectElementRenderNode::Update(float, float)
{
    const SFdxElementState& state = state_;
    sortValue_ = state.sortValue;
    const CMatVector3& position = state.transform.row3;
    PlaceNode(*this, &state.transform, position, state.worldBox, position);
    drawData_.primitiveCountOverride = description_.primitiveCount;
}

void CEftEffectElementRenderNode::UpdateLocalBounds()
{
    localBounds = MovedBy(state_.worldBox, state_.transform.row3);
}

void CEftEffectElementRenderNode::AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem* item)
{
    // The draw data's 0 would mean the mesh's own count: stale particles.
    if (drawData_.primitiveCountOverride == 0) {
        return;
    }
    list.AddMaterialItem(material_, item, *mesh_, &drawData_, nullptr);
}

void CEftEffectElementRenderNode::PushInstanceData()
{
    const SFdxRenderDescription& description = description_;
    CDspVertexStackVertices* stream = instanceStream_;
    if (!stream || !description.instanceRecords || description.instanceCount == 0) {
        return;
    }
    void* write = nullptr;
    if (!stream->Allocate(description.instanceCount * 4, write)) {
        return;
    }
    kQuadrupleWidest(static_cast<const uint8_t*>(description.instanceRecords), static_cast<uint8_t*>(write),
                     description.instanceCount);
}

// --- sound elements ----------------------------------------------------------

CEftEffectElementSoundNode::CEftEffectElementSoundNode(FdxEffectSoundElement& element, float scale)
    : CEftEffectElementNode(element), soundElement_(element), scale_(scale)
{
    element.SetResponder(this);
    RefreshBounds();
    FdxEffectSoundElementTemplate* soundTemplate = element.GetTemplate();
    CSndMain* sound = CSndMain::GetInstance();
    const uint32_t count = soundTemplate ? soundTemplate->GetSoundCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char* file = soundTemplate->GetSoundFile(i);
        const int32_t soundFlags = int32_t(soundTemplate->GetSoundFlags(i));
        sounds_.push_back(sound && file ? sound->CreateSound(file, true, true, soundFlags) : nullptr);
    }
}

CEftEffectElementSoundNode::~CEftEffectElementSoundNode()
{
    // The element outlives the node while the effect releases it.
    soundElement_.SetResponder(nullptr);
    for (CSndSound* sound : sounds_) {
        if (sound) {
            sound->Release();
        }
    }
}

void CEftEffectElementSoundNode::Update(float, float)
{
    const CMatVector3& position = state_.transform.row3;
    PlaceNode(*this, nullptr, position, state_.worldBox, position);
    OnTransformChanged();
}

void CEftEffectElementSoundNode::UpdateLocalBounds()
{
    localBounds = MovedBy(state_.worldBox, transform.row3);
}

void CEftEffectElementSoundNode::SetMuted(bool muted)
{
    muted_ = muted;
    if (muted) {
        Stop();
    }
}

void CEftEffectElementSoundNode::SetPosition(const CMatVector3* position)
{
    if (muted_ || !position) {
        return;
    }
    for (CSndSound* sound : sounds_) {
        if (sound) {
            sound->SetPosition(*position);
        }
    }
}

void CEftEffectElementSoundNode::Play(uint32_t soundIndex, float volume, float pitch, bool loop)
{
    if (muted_ || soundIndex >= sounds_.size()) {
        return;
    }
    CSndSound* sound = sounds_[soundIndex];
    if (!sound || sound->IsPlaying()) {
        return;
    }
    sound->SetVolume(volume);
    sound->pitch = pitch;
    sound->ApplyPitch();
    if (FdxEffectSoundElementTemplate* soundTemplate = soundElement_.GetTemplate()) {
        sound->minDistance = soundTemplate->GetMinDistance() * scale_;
        sound->maxDistance = soundTemplate->GetMaxDistance() * scale_;
        sound->ApplyMinMaxDistance();
    }
    sound->SetPosition(element_.GetPosition());
    sound->Play(loop, false, 0);
}

void CEftEffectElementSoundNode::Stop()
{
    for (CSndSound* sound : sounds_) {
        if (sound && sound->IsPlaying()) {
            sound->Stop(0);
        }
    }
}

// --- point lights --------------------------------------------------------------

CEftEffectElementPointLightNode::CEftEffectElementPointLightNode(FdxEffectLightElement& element)
    : CEftEffectElementNode(element), lightState_(element.GetLightState())
{
    // Offered every frame without culling: the list culls the light itself.
    flags = (flags | kScnNodeUnculled) & ~kScnNodeDrawn;
    RefreshBounds();
}

void CEftEffectElementPointLightNode::Update(float, float)
{
    light_.color = lightState_.color;
    light_.range = lightState_.range;
    const CMatVector3& position = state_.transform.row3;
    light_.position = position;
    // The box moves by last frame's place, as UpdateLocalBounds does.
    const CMatVector3 last = transform.row3;
    PlaceNode(*this, nullptr, position, state_.worldBox, last);
    OnTransformChanged();
}

void CEftEffectElementPointLightNode::UpdateLocalBounds()
{
    localBounds = MovedBy(state_.worldBox, transform.row3);
}

void CEftEffectElementPointLightNode::AddRenderItems(CScnList& list, CDspContext*, SScnRenderItem*)
{
    list.AddPointLight(light_);
}
