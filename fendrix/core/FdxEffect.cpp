/*
 * Runs one instance of an effect: it creates elements from the template's list, passes time,
 * transforms and parameters to them, and merges their boxes into its own. Start sets the playing
 * flag and the clocks, Update advances them, and the flag is cleared by the end of a pass that
 * does not loop, by the end of a fade or by a Stop without one. Setting position or rotation
 * refreshes transforms and box at once. SaveState and LoadState must agree on the order of their
 * fields, as the record carries no names.
 */
#include "fendrix/core/FdxEffect.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseStream.h"
#include "fendrix/core/FdxEffectElement.h"
#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "math/MatScalar.h"

#include <cmath>
#include <cstring>

namespace {

// Start sets the clocks just past zero, so that the first update runs.
constexpr float kStartTime = 1e-5f;
// The extent of the effect's own box around its position.
constexpr float kEmptyBoxSize = 1e-5f;
// Sorted elements step down by this from the nearest one.
constexpr float kSortStep = 0.001f;
constexpr uint32_t kStateCapacity = 10000;
constexpr uint32_t kElementStateCapacity = 5000;

void WriteVector(CBaseStreamOut& out, const CMatVector3& v)
{
    out.WriteFloat(v.x).WriteFloat(v.y).WriteFloat(v.z);
}

void MergeBox(CMatBox& box, const CMatBox& other)
{
    // fmin and fmax return the other operand when one is NaN, so a single NaN bound does not
    // spread into the merged box.
    box.minimum.Set(std::fmin(box.minimum.x, other.minimum.x), std::fmin(box.minimum.y, other.minimum.y),
                    std::fmin(box.minimum.z, other.minimum.z));
    box.maximum.Set(std::fmax(box.maximum.x, other.maximum.x), std::fmax(box.maximum.y, other.maximum.y),
                    std::fmax(box.maximum.z, other.maximum.z));
}

}  // namespace

// Keeps plain pointers to the template and the responder and deletes neither. The template is
// asked again in later calls, so it has to outlive the effect.
CFdxEffect::CFdxEffect(CFdxEffectTemplate* effectTemplate, FdxEffectResponder* responder)
    : effectTemplate(effectTemplate), duration(effectTemplate->GetDuration()), responder(responder)
{
    boundingBox.SetMinMax(state.position, state.position);
    const auto& templates = effectTemplate->GetElementTemplates();
    elements.reserve(templates.size());
    for (const auto& elementTemplate : templates) {
        std::unique_ptr<CFdxEffectElement> element(elementTemplate->CreateElement(this));
        if (elementTemplate->HasFlag(FdxElementExternalParameters))
            state.flags |= kFlagExternalParameters;
        // A template may create no element; its slot is then left out, so that the loops over
        // elements need no null test.
        if (element)
            elements.push_back(std::move(element));
    }
    UpdateTransforms();
}

CFdxEffect::~CFdxEffect()
{
    // Destroys the elements from first to last while the other members of the effect still exist.
    for (std::unique_ptr<CFdxEffectElement>& element : elements)
        element.reset();
}

// The effect must have been made with new, and the pointer must not be used after this call.
void CFdxEffect::Release()
{
    delete this;
}

uint32_t CFdxEffect::GetElementCount() const
{
    // Asks the template and not the element list; the two can differ when a template created no
    // element.
    return effectTemplate->GetElementCount();
}

void CFdxEffect::Start(bool loop)
{
    state.flags = (state.flags & ~kFlagLoop) | (loop ? kFlagLoop : 0) | kFlagPlaying;
    time = kStartTime;
    totalTime = duration * kStartTime;
    // Clearing the fade lets a restart during a fade-out play on normally instead of being cut off
    // by the old countdown.
    fadeTime = 0.0f;
    fadeRemaining = 0.0f;
    for (const auto& element : elements)
        element->Start();
}

// With a positive fade time the effect keeps its playing flag and its clocks, and Update counts
// the fade down. The elements are told to stop at once in both cases.
void CFdxEffect::Stop(float newFadeTime)
{
    fadeTime = newFadeTime;
    // Written so that a NaN fade time stops at once too.
    if (!(newFadeTime > 0.0f)) {
        state.flags &= ~kFlagPlaying;
        time = 0.0f;
        totalTime = 0.0f;
    }
    // A negative fade time is stored as it is, which does no harm because Update and IsPlaying
    // test for values above 0.
    fadeRemaining = fadeTime;
    StopElements();
}

void CFdxEffect::StopElements()
{
    for (const auto& element : elements)
        element->Stop();
}

bool CFdxEffect::IsPlaying(bool includeFadeOut) const
{
    if (!(state.flags & kFlagPlaying))
        return false;
    // During a fade-out the playing flag is still set, so the remaining fade decides the answer
    // for callers that do not count it.
    return includeFadeOut || fadeRemaining <= 0.0f;
}

void CFdxEffect::Update(float dt)
{
    // Elements receive 0 while no fade runs. After Stop(2) and a step of 0.5 they receive 1.5 / 2
    // = 0.75, falling towards 0 with later steps.
    float fade = 0.0f;
    if ((state.flags & kFlagPlaying) && fadeRemaining > 0.0f) {
        fadeRemaining -= dt;
        if (fadeRemaining <= 0.0f) {
            fadeRemaining = 0.0f;
            time = 0.0f;
            // Clearing the flag here skips the clock step below and switches the elements off
            // within the same call.
            state.flags &= ~kFlagPlaying;
        } else {
            // Remaining fade is above 0 only after Stop with a positive
            // fade time, which it started from.
            fade = fadeRemaining / fadeTime;
        }
    }

    if (state.flags & kFlagPlaying) {
        // totalTime runs on through the loops while time is brought back into the pass. With a
        // duration of 2 and a totalTime of 4.5, time becomes 0.5.
        totalTime += dt;
        time += dt;
        if (time > duration) {
            if (state.flags & kFlagLoop) {
                // A pass of no length (a file's duration of 0) has no
                // time within it.
                time = duration > 0.0f ? std::fmod(totalTime, duration) : 0.0f;
            } else {
                time = 0.0f;
                state.flags &= ~kFlagPlaying;
                // The elements are stopped first and then switched off by the block below, since
                // the playing flag is already cleared.
                StopElements();
            }
        }
    }

    if (!(state.flags & kFlagPlaying)) {
        for (const auto& element : elements)
            element->SetActive(false);
        return;
    }

    // Gathers the smallest sort value for the effect and, separately, the smallest among the
    // elements flagged as sorted. Without elements both stay at the largest float.
    sortValue = MatFloatMax();
    float groupMinimum = MatFloatMax();
    for (const auto& element : elements) {
        element->Update(totalTime, time, fade);
        // Read after the element's update, so that the value belongs to the current step.
        const float s = element->GetSortValue();
        if (s < sortValue)
            sortValue = s;
        if (element->GetElementTemplate()->HasFlag(FdxElementSorted) && s < groupMinimum)
            groupMinimum = s;
    }
    if (effectTemplate->GetEffectFlags() & FdxEffectSortElements) {
        for (const auto& element : elements) {
            if (!element->GetElementTemplate()->HasFlag(FdxElementSorted))
                continue;
            // Replaces the elements' own values by a fixed order that follows the element list.
            // With a group minimum of 5, the sorted elements get 5, 4.999, 4.998 and so on. The
            // effect's sortValue keeps the minimum found before this.
            element->SetSortValue(groupMinimum);
            groupMinimum -= kSortStep;
        }
    }
}

// Sets both parts before a single refresh; calling SetPosition and SetRotation in turn would pass
// over the elements twice.
void CFdxEffect::SetTransform(const CMatVector3& newPosition, const CMatMatrix33& newRotation)
{
    state.position = newPosition;
    state.rotation = newRotation;
    UpdateTransforms();
}

void CFdxEffect::SetPosition(const CMatVector3& newPosition)
{
    state.position = newPosition;
    UpdateTransforms();
}

void CFdxEffect::SetRotation(const CMatMatrix33& newRotation)
{
    state.rotation = newRotation;
    UpdateTransforms();
}

void CFdxEffect::UpdateTransforms()
{
    const CMatVector3& position = state.position;
    CMatBox box(position, CMatVector3(position.x + kEmptyBoxSize, position.y + kEmptyBoxSize,
                                      position.z + kEmptyBoxSize));
    const CMatMatrix43 transform = GetTransform();
    bool first = true;
    for (const auto& element : elements) {
        // An element gets its transform before its box is asked for, so that the merged box
        // reflects the new placement.
        element->SetEffectTransform(transform);
        // The first element's box replaces the small starting box instead of being merged with it,
        // so the effect's position does not stretch the result. The starting box remains when
        // there are no elements.
        if (first)
            box = element->GetBoundingBox();
        else
            MergeBox(box, element->GetBoundingBox());
        first = false;
    }
    boundingBox = box;
}

void CFdxEffect::SetExternalVector(const CMatVector3& v)
{
    externalVector = v;
}

void CFdxEffect::SetExternalPair(const CMatVector3& first, const CMatVector3& second)
{
    // Stored already doubled, and saved and loaded in that form, so LoadState must not double it
    // again.
    pairFirstTwice.Set(first.x * 2.0f, first.y * 2.0f, first.z * 2.0f);
    pairSecond = second;
}

void CFdxEffect::SetExternalPoint(uint32_t index, const CMatVector3& first, const CMatVector3& second, float radius)
{
    if (index >= kExternalPointCount)
        return;
    points[index].second = second;
    points[index].firstTwice.Set(first.x * 2.0f, first.y * 2.0f, first.z * 2.0f);
    // A radius of 2 is stored as 0.25.
    inverseSquaredRadii[index] = 1.0f / (radius * radius);
}

void CFdxEffect::SetElementParameter(const CMatVector4& a, const CMatVector4& b)
{
    for (const auto& element : elements)
        element->SetParameters(a, b);
}

void CFdxEffect::FillExternalParameterConstants(CMatVector4 out[3]) const
{
    const CMatMatrix43& camera = effectTemplate->GetManager()->GetCameraTransform();
    // Turned by the camera's rotation alone, without its translation, unlike the points in
    // FillExternalPointConstants.
    const CMatVector3 turned = camera.GetRotation().TransformVector(pairSecond);
    out[0].Set(externalVector.x, externalVector.y, externalVector.z, 0.0f);
    out[1].Set(pairFirstTwice.x, pairFirstTwice.y, pairFirstTwice.z, 0.0f);
    out[2].Set(turned.x, turned.y, turned.z, 0.0f);
}

void CFdxEffect::FillExternalPointConstants(CMatVector4 out[6]) const
{
    const CMatMatrix43& camera = effectTemplate->GetManager()->GetCameraTransform();
    // A point fills two neighbouring vectors: point 1 goes to out[2], its placed position with the
    // inverse squared radius in w, and to out[3], its doubled vector with 1 in w.
    for (uint32_t i = 0; i < kExternalPointCount; ++i) {
        const CMatVector3 placed = camera.TransformPoint(points[i].second);
        out[2 * i].Set(placed.x, placed.y, placed.z, inverseSquaredRadii[i]);
        const CMatVector3& firstTwice = points[i].firstTwice;
        out[2 * i + 1].Set(firstTwice.x, firstTwice.y, firstTwice.z, 1.0f);
    }
}

// Builds the whole state in memory before looking at the buffer, so the caller's buffer is either
// filled completely or left untouched. The fade times are not part of the state.
bool CFdxEffect::SaveState(void* buffer, uint32_t capacity, uint32_t* size)
{
    CBaseMemoryStreamOut out(kStateCapacity);
    out.WriteUInt16(kStateVersion);
    WriteVector(out, state.position);
    WriteVector(out, state.rotation.row0);
    WriteVector(out, state.rotation.row1);
    WriteVector(out, state.rotation.row2);
    out.WriteFloat(time).WriteFloat(totalTime).WriteFloat(sortValue);
    out.WriteUInt32(state.flags);
    // This block is present only with the flag, which is written just before it so that LoadState
    // can tell whether to expect it.
    if (state.flags & kFlagExternalParameters) {
        WriteVector(out, externalVector);
        WriteVector(out, pairFirstTwice);
        WriteVector(out, pairSecond);
        for (const SExternalPoint& point : points) {
            WriteVector(out, point.second);
            WriteVector(out, point.firstTwice);
        }
        out.WriteArray(inverseSquaredRadii, kExternalPointCount);
    }
    // Element states are collected in a stream of their own because their total size has to be
    // written ahead of them.
    CBaseMemoryStreamOut blocks(kElementStateCapacity);
    for (const auto& element : elements)
        element->WriteState(blocks);
    out.WriteUInt32(uint32_t(elements.size()));
    out.WriteUInt32(blocks.Tell());
    if (blocks.Tell() != 0)
        out.Write(blocks.GetBuffer(), blocks.Tell());

    const uint32_t total = out.Tell();
    // The size is reported even when the call returns false, so a caller can ask with a null
    // buffer first and then come back with enough room.
    if (size)
        *size = total;
    if (capacity < total || !buffer)
        return false;
    std::memcpy(buffer, out.GetBuffer(), total);
    return true;
}

void CFdxEffect::LoadState(const void* data, uint32_t size)
{
    // Null data loads nothing but still refreshes the transforms and the box.
    if (!data) {
        UpdateTransforms();
        return;
    }
    CBaseMemoryStreamIn in(data, size, false, false);
    // Each field is taken only when it is there whole; a state cut short
    // keeps the values it lacks.
    [&] {
        // The reading sits in a lambda so that an early return leaves just the lambda, and
        // UpdateTransforms still runs on whatever was loaded.
        uint16_t version = 0;
        if (!BaseReadChecked(in, version))
            return;
        if (!FdxReadVector(in, state.position) || !FdxReadVector(in, state.rotation.row0) ||
            !FdxReadVector(in, state.rotation.row1) || !FdxReadVector(in, state.rotation.row2))
            return;
        if (!BaseReadChecked(in, time) || !BaseReadChecked(in, totalTime) || !BaseReadChecked(in, sortValue))
            return;
        uint32_t loadedFlags = 0;
        if (!BaseReadChecked(in, loadedFlags))
            return;
        constexpr uint32_t kStateFlags = kFlagExternalParameters | kFlagLoop | kFlagPlaying;
        // Three flags are taken from the state; other bits in it are ignored, and the effect keeps
        // its own.
        state.flags = (state.flags & ~kStateFlags) | (loadedFlags & kStateFlags);
        if (state.flags & kFlagExternalParameters) {
            if (!FdxReadVector(in, externalVector) || !FdxReadVector(in, pairFirstTwice) ||
                !FdxReadVector(in, pairSecond))
                return;
            for (SExternalPoint& point : points)
                if (!FdxReadVector(in, point.second) || !FdxReadVector(in, point.firstTwice))
                    return;
            for (float& radius : inverseSquaredRadii)
                if (!BaseReadChecked(in, radius))
                    return;
        }
        uint32_t count = 0;
        uint32_t blockSize = 0;
        if (!BaseReadChecked(in, count) || !BaseReadChecked(in, blockSize))
            return;
        // The blocks are read from their own window, so that no element
        // reads past them; a size beyond the state's end loads none.
        if (count != elements.size() || !BaseReadCheckedSpace(in, blockSize))
            return;
        CBaseMemoryStreamIn blocks(static_cast<const uint8_t*>(data) + in.Tell(), blockSize, false, false);
        // The blocks have no separators, so an element must read exactly what its WriteState
        // wrote, or those after it start at the wrong place. The first failure ends the loading.
        for (const auto& element : elements)
            if (!element->ReadState(blocks))
                return;
    }();
    // Needed after a partial load too, since position or rotation may already have changed.
    UpdateTransforms();
}
