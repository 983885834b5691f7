/*
 * Turns a post-effect file into timed entries and drives them frame by frame. Read builds each
 * effect through DspReadPostEffect and attaches its keys. Update advances the sequence clock, sets
 * each effect's intensity from its keys with Weight and then updates the effect. CollectActive
 * picks by that stored intensity, so it belongs after Update in a frame. Effects keep a localTime
 * of their own, which is reset when the sequence stops or starts over.
 */
#include "display/postfx/DspPostEffectSequence.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "base/BaseStream.h"
#include "display/postfx/DspPostEffectEvents.h"
#include "display/postfx/DspPostEffectFilters.h"
#include "display/postfx/DspPostEffectRecord.h"
#include "display/postfx/DspPostEffectSprites.h"

namespace {

// The kind id and the key count.
constexpr uint32_t kEntryLeast = 8;
// Eight four-byte values: start, length, then type, exponent and duration for each of the two
// fades. It has to change along with the key loop in Read, because Count measures the file against
// it.
constexpr uint32_t kKeySize = 32;

template <typename Kind>
std::unique_ptr<CDspPostEffect> ReadKind(CDspPfxReader& reader)
{
    auto effect = std::make_unique<Kind>();
    if (!effect->ReadRecord(reader))
        return nullptr;
    if (!effect->Setup())
        return nullptr;
    return effect;
}

// The file holds the curve before the duration, the reverse of the struct, so the fields are set
// one by one in file order.
SDspPostEffectFade ReadFade(CDspPfxReader& reader)
{
    SDspPostEffectFade fade;
    fade.curve.type = int32_t(reader.U32());
    fade.curve.exponent = reader.F32();
    fade.duration = reader.F32();
    return fade;
}

// Highest byte first, with bytes outside printable ASCII shown as '?': 0x41420043 gives "AB?C".
std::string KindText(uint32_t kind)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((kind >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

}  // namespace

std::unique_ptr<CDspPostEffect> DspReadPostEffect(uint32_t kind, CDspPfxReader& reader, bool& known)
{
    known = true;
    switch (kind) {
    case kDspPostFxOverlay:
        return ReadKind<CDspPostEffectOverlay>(reader);
    case kDspPostFxGlow:
        return ReadKind<CDspPostEffectGlow>(reader);
    case kDspPostFxBlur:
        return ReadKind<CDspPostEffectBlur>(reader);
    case kDspPostFxColorMatrix:
        return ReadKind<CDspPostEffectColorMatrix>(reader);
    case kDspPostFxSlideShow:
        return ReadKind<CDspPostEffectSlideShow>(reader);
    case kDspPostFxGammaRamp:
        return ReadKind<CDspPostEffectGammaRamp>(reader);
    // This kind is only read, with no Setup call, so it does not go through ReadKind.
    case kDspPostFxEvents: {
        auto events = std::make_unique<CDspPostEffectEvents>();
        if (!events->ReadRecord(reader))
            return nullptr;
        return events;
    }
    default:
        known = false;
        return nullptr;
    }
}

bool CDspPostEffectSequence::Read(CBaseStreamIn& input, const std::string& name)
{
    entries.clear();
    time = 0.0f;
    playing = false;
    loop = false;
    CDspPfxReader reader(input);
    const uint32_t version = reader.U32();
    duration = version >= 2 ? reader.F32() : kDefaultDuration;
    const uint32_t count = reader.Count(kEntryLeast);
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
        const uint32_t kind = reader.U32();
        if (!reader.Ok())
            break;
        bool known = true;
        std::unique_ptr<CDspPostEffect> effect = DspReadPostEffect(kind, reader, known);
        if (!known) {
            // Nothing after an unknown record can be found again.
            BaseLog(BaseFormat("post effects %s: unknown kind id 0x%08X (\"%s\"); the entries after it are not read",
                               name.c_str(), kind, KindText(kind).c_str()));
            return true;
        }
        SDspPostEffectEntry entry;
        entry.enabled = true;
        // A refused effect is stored as null and its keys are still read, because the next entry
        // starts after them.
        entry.effect = std::move(effect);
        const uint32_t keys = reader.Count(kKeySize);
        entry.keys.reserve(keys);
        for (uint32_t k = 0; k < keys && reader.Ok(); ++k) {
            SDspPostEffectKey key;
            key.start = reader.F32();
            key.length = reader.F32();
            key.fadeIn = ReadFade(reader);
            key.fadeOut = ReadFade(reader);
            entry.keys.push_back(key);
        }
        entries.push_back(std::move(entry));
    }
    if (!reader.Ok()) {
        BaseLog(BaseFormat("post effects %s: the file is short or damaged; nothing of it is used", name.c_str()));
        // Entries completed before the failure go too, and the duration may already have come from
        // the file, so it is put back as well.
        entries.clear();
        duration = kDefaultDuration;
        return false;
    }
    return true;
}

void CDspPostEffectSequence::ResetLocalTimes()
{
    for (SDspPostEffectEntry& entry : entries) {
        if (entry.effect)
            entry.effect->localTime = 0.0f;
    }
}

void CDspPostEffectSequence::Play()
{
    playing = true;
    // Playback resumes at the current time unless the end was reached. Update relies on this
    // branch to restart a loop.
    if (time >= duration) {
        time = 0.0f;
        ResetLocalTimes();
    }
}

void CDspPostEffectSequence::Stop()
{
    playing = false;
    time = 0.0f;
    ResetLocalTimes();
}

float CDspPostEffectSequence::Weight(const std::vector<SDspPostEffectKey>& keys, float time)
{
    for (const SDspPostEffectKey& key : keys) {
        // The window is half-open: a key with start 2 and length 3 holds time 2 but not 5, so
        // back-to-back keys do not overlap.
        if (!(key.start <= time && time < key.start + key.length))
            continue;
        const float t = time - key.start;
        // The fade in is tested first and wins where the two fades overlap. With a duration of 0
        // this test fails, which avoids the division. For length 10, fade in 2 and fade out 4, t =
        // 1 puts 0.5 into the first curve and t = 8 puts (10 - 8) / 4 = 0.5 into the second.
        if (t < key.fadeIn.duration)
            return MatEvaluateEaseCurve(key.fadeIn.curve, t / key.fadeIn.duration);
        if (t > key.length - key.fadeOut.duration)
            return MatEvaluateEaseCurve(key.fadeOut.curve, (key.length - t) / key.fadeOut.duration);
        return 1.0f;
    }
    return 0.0f;
}

void CDspPostEffectSequence::Update(float timeStep)
{
    if (!playing)
        return;
    time += timeStep;
    if (time >= duration) {
        if (loop) {
            // Play restarts at 0: the overshoot is dropped.
            Play();
        } else {
            Stop();
        }
    }
    // Stop may just have ended playback, and then the effects are left as they are.
    if (!playing)
        return;
    for (SDspPostEffectEntry& entry : entries) {
        if (!entry.effect)
            continue;
        CDspPostEffect& effect = *entry.effect;
        // These fields are set before the effect's own Update, which may read them. Disabled
        // entries advance too, so one enabled later appears at its current point.
        effect.frameTime = timeStep;
        effect.localTime += timeStep;
        effect.intensity = Weight(entry.keys, time);
        effect.Update(timeStep, nullptr);
    }
}

void CDspPostEffectSequence::CollectActive(std::vector<CDspPostEffect*>& effects) const
{
    if (!playing)
        return;
    for (const SDspPostEffectEntry& entry : entries) {
        if (entry.enabled && entry.effect && entry.effect->intensity > 0.0f)
            effects.push_back(entry.effect.get());
    }
}
