/*
 * Builds the light set one character is drawn with. Each update copies the scene's environment,
 * then puts back the sun and the nearest lights, scaled by how much of the character they reach,
 * and adds two fill lights placed relative to the camera. Rays are cast only on some updates;
 * between them the weights keep moving towards the last measured targets, so light fades instead
 * of jumping.
 */
#include "game/PlayerLighting.h"

#include <algorithm>

#include "logic/tactical/Raycast.h"
#include "scene/ScnList.h"

namespace Game::Kv {

namespace {

struct SFillLight {
    CMatVector3 offset;  // in the frame looking from the character to the camera
    CMatColor colour;
    float range;
};

// The offsets are about 59 and 61 units long, within the ranges of 81 and 83, so both lights reach
// the character's position.
const SFillLight kFillLights[2] = {
    {CMatVector3(-49.1624f, 25.90008f, 20.0f), CMatColor(0.4f, 0.4f, 0.35f), 81.35048f},
    {CMatVector3(41.9581f, 18.499975f, 40.0f), CMatColor(0.32f, 0.32f, 0.4f), 83.20026f},
};

CMatColor Scaled(const CMatColor& colour, float s)
{
    return CMatColor(colour.r * s, colour.g * s, colour.b * s);
}

}  // namespace

// Casts a ray from each bone point to the target. A hit on the character itself does not count as
// blocked; with 5 of 20 points blocked by something else the result is 0.75. Without points the
// light counts as fully visible, which also avoids dividing by zero.
float CPlayerLightContext::VisibilityFraction(const CMatVector3& target, int32_t characterId) const
{
    if (bonePoints_.empty())
        return 1.0f;
    size_t blocked = 0;
    for (const CMatVector3& point : bonePoints_) {
        int32_t hitId = -1;
        if (Logic::Kv::CRaycast::RaycastPlayer(point, target, Logic::Kv::CRaycast::TYPE_6, characterId,
                                               Logic::Kv::CRaycast::SENDER_CHARACTER, hitId) &&
            hitId != characterId)
            ++blocked;
    }
    // As a share of whole counts: all hidden is exactly 0, none exactly 1.
    return float(bonePoints_.size() - blocked) / float(bonePoints_.size());
}

void CPlayerLightContext::Update(const std::vector<CMatVector3>& bonePositions, CScnList& list,
                                 const CMatMatrix43& transform, const CMatBox& localBounds, int32_t characterId)
{
    // Adding the id spreads the ray casts of different characters over different updates.
    const bool evaluate = forced_ || (uint32_t(characterId) + updateCount_) % kEvaluationPeriod == 0;
    ++updateCount_;
    forced_ = false;

    // Must come before any VisibilityFraction call, which reads these world-space points.
    bonePoints_.resize(bonePositions.size());
    for (size_t i = 0; i < bonePositions.size(); ++i)
        bonePoints_[i] = transform.TransformPoint(bonePositions[i]);

    CMatBox worldBox;
    localBounds.Transform(worldBox, transform);
    const CMatVector3 centre = worldBox.GetCenter();

    // Assigns the base part only, so the weights and light entries survive from update to update.
    CDspContext& base = *this;
    base = list.Environment();
    // Only the nearest lights below, each weighted by what reaches the
    // character: the scene's own pick would count a light twice and light
    // the character through any wall.
    ClearLights();

    if (sunCount > 0) {
        const CMatVector3 d = sunDirection.GetNormalized();
        if (evaluate) {
            CMatVector3 away;
            d.Scale(kSunDistance, away);
            // The target lies against the sun's direction: for light falling straight down it is
            // kSunDistance above the box's centre.
            sunTarget_ = VisibilityFraction(CMatVector3(centre.x - away.x, centre.y - away.y, centre.z - away.z),
                                            characterId);
        }
        sunWeight_ += (sunTarget_ - sunWeight_) * kApproach;
        if (sunWeight_ < kOffWeight) {
            // Affects this copy alone; the next update takes the count from the environment again,
            // so the sun can fade back in.
            sunCount = 0;
        } else {
            const float s = std::clamp(sunWeight_, 0.0f, 1.0f) * kSunScale;
            SDspDirectionalLight sun;
            sun.SetDirectionColor(d, CMatColor(sunColor.x * s, sunColor.y * s, sunColor.z * s));
            SetDirectionalLight(sun);
        }
    }

    if (evaluate) {
        // Drops the lights not seen since the last evaluation. The last entry moves into the gap,
        // so the index stays to check it too.
        for (size_t i = 0; i < entries_.size();) {
            if (!entries_[i].seen) {
                entries_[i] = entries_.back();
                entries_.pop_back();
                continue;
            }
            entries_[i].seen = false;
            ++i;
        }
    }
    nearest_.clear();
    list.GetNearestLights(nearest_, worldBox, kNearestLights);
    for (const SDspSpotLight& light : nearest_) {
        const int32_t id = int32_t(light.flags);
        auto entry = std::find_if(entries_.begin(), entries_.end(), [id](const SLightEntry& e) { return e.id == id; });
        if (entry == entries_.end()) {
            // A new light starts at weight 0 and target 0, so it stays dark until an evaluating
            // update measures it and then fades in.
            entries_.push_back({false, id, 0.0f, 0.0f});
            entry = entries_.end() - 1;
        }
        const float target = evaluate ? VisibilityFraction(light.position, characterId) : entry->target;
        entry->seen = true;
        entry->weight += (target - entry->weight) * kApproach;
        entry->target = target;
        if (entry->weight > kOffWeight) {
            SDspSpotLight weighted = light;
            weighted.color = Scaled(light.color, entry->weight);
            AddLight(weighted);
        }
    }

    // The fill lights are not weighted by visibility, so they remain when the sun and every nearby
    // light are blocked.
    AddFillLights(transform.row3, list.ViewPosition());
}

void CPlayerLightContext::AddFillLights(const CMatVector3& position, const CMatVector3& eye)
{
    CMatMatrix43 frame;
    MatMatrix43SetLookAt(frame, position, eye, CMatVector3(0.0f, 1.0f, 0.0f));
    for (const SFillLight& fill : kFillLights) {
        SDspLight light;
        DspMakePointLight(light, fill.colour, frame.TransformPoint(fill.offset), fill.range, 1.0f, 0);
        AddPointLight(light);
    }
}

}  // namespace Game::Kv
