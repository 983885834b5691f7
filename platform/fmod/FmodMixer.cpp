#include "platform/fmod/FmodInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FMOD {

namespace {

constexpr float kSpeedOfSound = 340.0f;  // units per second at distance factor 1

float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr double kPhaseToFraction = 1.0 / double(kPhaseOne);

// One source frame as heard on the left and the right: mono on both sides,
// further channels dropped; silence for no frame.
struct SSides {
    float left = 0.0f;
    float right = 0.0f;
};

SSides Sides(const float* frame, uint32_t channels)
{
    if (frame == nullptr)
        return {};
    return channels == 1 ? SSides{frame[0], frame[0]} : SSides{frame[0], frame[1]};
}

bool Loops(const SVoice& voice)
{
    return (voice.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
}

// The voice's gains and their glide, held apart from the output while a
// block is mixed.
struct SGlide {
    float left;
    float right;
    float stepLeft;
    float stepRight;
    float targetLeft;
    float targetRight;
    uint32_t frames;

    explicit SGlide(const SVoice& voice)
        : left(voice.gainLeft), right(voice.gainRight), stepLeft(voice.rampLeft), stepRight(voice.rampRight),
          targetLeft(voice.targetLeft), targetRight(voice.targetRight), frames(voice.rampFrames)
    {
    }
    void Store(SVoice& voice) const
    {
        voice.gainLeft = left;
        voice.gainRight = right;
        voice.rampFrames = frames;
    }
    // Adds one frame, interpolated t of the way from one source frame to
    // the next, and moves the gains on.
    void Put(float* at, const SSides& from, const SSides& to, float t)
    {
        if (frames > 0) {
            left += stepLeft;
            right += stepRight;
            if (--frames == 0) {
                left = targetLeft;
                right = targetRight;
            }
        }
        at[0] += (from.left + (to.left - from.left) * t) * left;
        at[1] += (from.right + (to.right - from.right) * t) * right;
    }
};

void Step(uint64_t& frame, uint64_t& phase, uint64_t whole, uint64_t part)
{
    // Without a branch: whether a frame is crossed follows no pattern the
    // processor could predict.
    phase += part;
    const uint64_t carry = phase >= kPhaseOne ? 1 : 0;
    phase -= carry * kPhaseOne;
    frame += whole + carry;
}

}  // namespace

SoundI* SystemI::CurrentPiece(const SVoice& voice) const
{
    SoundI* sound = voice.sound;
    if (sound == nullptr)
        return nullptr;
    if (sound->HasFrames())
        return sound;
    if (voice.entry < 0 || size_t(voice.entry) >= sound->sentence.size())
        return nullptr;
    SoundI* sub = sound->subSounds[size_t(sound->sentence[size_t(voice.entry)])];
    return sub != nullptr && sub->HasFrames() ? sub : nullptr;
}

// Moves the voice past the end of its current piece of frames frames,
// keeping how far it went beyond; false when it has nothing left to play.
bool SystemI::Advance(SVoice& voice, uint64_t frames)
{
    const SoundI* sound = voice.sound;
    const bool loop = Loops(voice);
    if (sound->HasFrames()) {
        if (!loop || frames == 0) {
            voice.frame = frames;
            return false;
        }
        voice.frame %= frames;
        return true;
    }
    voice.frame -= std::min(voice.frame, frames);
    voice.entryBase += frames;
    voice.entry++;
    if (size_t(voice.entry) >= sound->sentence.size()) {
        const uint64_t total = sound->GetFrames();
        if (!loop || total == 0) {
            voice.frame = 0;
            return false;
        }
        voice.entry = 0;
        voice.entryBase = 0;
        voice.frame %= total;
    }
    return true;
}

const float* SystemI::FrameAfter(const SVoice& voice, uint32_t& channels) const
{
    const SoundI* sound = voice.sound;
    const bool loop = Loops(voice);
    if (sound->HasFrames()) {
        channels = uint32_t(sound->OwnChannels());
        return loop && sound->OwnFrames() > 0 ? sound->FirstFrame() : nullptr;
    }
    // The next entry with frames, round to this one again when looping.
    const size_t count = sound->sentence.size();
    for (size_t k = 1; k <= count; ++k) {
        const size_t at = size_t(voice.entry) + k;
        if (at >= count && !loop)
            break;
        const SoundI* sub = sound->subSounds[size_t(sound->sentence[at % count])];
        if (sub != nullptr && sub->HasFrames() && sub->OwnFrames() > 0) {
            channels = uint32_t(sub->OwnChannels());
            return sub->FirstFrame();
        }
    }
    return nullptr;
}

void SystemI::MixVoice(SVoice& voice, float* out, uint32_t frames)
{
    uint32_t begin = 0;
    uint32_t end = frames;
    if (voice.startClock > clock) {
        if (voice.startClock >= clock + frames)
            return;
        begin = uint32_t(voice.startClock - clock);
    }
    bool endsInBlock = false;
    if (voice.endClock != 0) {
        if (voice.endClock <= clock + begin) {
            voice.state = SVoice::kEnding;
            return;
        }
        if (voice.endClock < clock + frames) {
            end = uint32_t(voice.endClock - clock);
            endsInBlock = true;
        }
    }
    if (voice.paused) {
        if (endsInBlock)
            voice.state = SVoice::kEnding;
        return;
    }

    const ChannelGroupI* group = voice.group != nullptr ? voice.group : &master;
    float gain = voice.volume * group->volume * master.volume;
    if (group->mute || master.mute)
        gain = 0.0f;
    double rate = double(voice.frequency) * double(group->pitch) * double(master.pitch);
    float pan = voice.pan;
    if ((voice.mode & FMOD_3D) != 0) {
        const FMOD_VECTOR offset = {voice.position3D.x - listenerPosition.x, voice.position3D.y - listenerPosition.y,
                                    voice.position3D.z - listenerPosition.z};
        const float distance = std::sqrt(Dot(offset, offset));
        float attenuation = 1.0f;
        const float near = voice.minDistance;
        const float far = voice.maxDistance;
        if ((voice.mode & FMOD_3D_LINEARROLLOFF) != 0) {
            if (distance >= far)
                attenuation = 0.0f;
            else if (distance > near)
                attenuation = (far - distance) / (far - near);
        } else if (distance > near) {
            const float d = std::min(distance, far);
            attenuation = near / (near + rolloffScale * (d - near));
        }
        gain *= attenuation;
        pan = 0.0f;
        if (distance > 1e-6f) {
            const FMOD_VECTOR toSource = {offset.x / distance, offset.y / distance, offset.z / distance};
            FMOD_VECTOR right = Cross(listenerUp, listenerForward);
            const float length = std::sqrt(Dot(right, right));
            if (length > 1e-6f)
                pan = std::clamp(Dot(toSource, right) / length, -1.0f, 1.0f);
            const float doppler = dopplerScale * voice.dopplerLevel;
            if (doppler > 0.0f) {
                const float speed = kSpeedOfSound * distanceFactor;
                const float towards = Dot(listenerVelocity, toSource) * doppler;
                const float away = Dot(voice.velocity3D, toSource) * doppler;
                const float factor = (speed + towards) / std::max(speed * 0.1f, speed + away);
                rate *= double(std::clamp(factor, 0.1f, 10.0f));
            }
        }
    }
    const float left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    const float right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
    if (!voice.gainsSet) {
        voice.gainLeft = voice.targetLeft = left;
        voice.gainRight = voice.targetRight = right;
        voice.rampFrames = 0;
        voice.gainsSet = true;
    } else if (left != voice.targetLeft || right != voice.targetRight) {
        voice.targetLeft = left;
        voice.targetRight = right;
        voice.rampLeft = (left - voice.gainLeft) / float(kGainRampFrames);
        voice.rampRight = (right - voice.gainRight) / float(kGainRampFrames);
        voice.rampFrames = kGainRampFrames;
    }
    const uint64_t step = uint64_t(std::llround(rate * double(kPhaseOne / kOutputRate)));
    const uint64_t stepWhole = step / kPhaseOne;
    const uint64_t stepPart = step % kPhaseOne;

    SGlide glide(voice);
    uint32_t i = begin;
    bool finished = false;
    size_t emptyAdvances = 0;
    // Also once the block is full, so that a voice whose last frame it held
    // ends with it and a loop reports its start.
    for (;;) {
        SoundI* piece = CurrentPiece(voice);
        uint64_t available = 0;
        const float* span = piece != nullptr ? piece->Span(voice.frame, available) : nullptr;
        if (available == 0) {
            // At or past the end of the piece: on to the next, keeping how
            // far beyond it the voice went. Empty slots and empty sounds
            // take no time; a sentence of nothing but them ends instead of
            // spinning.
            const uint64_t count = piece != nullptr ? piece->OwnFrames() : 0;
            if (count == 0 && ++emptyAdvances > voice.sound->sentence.size() + 1) {
                finished = true;
                break;
            }
            if (!Advance(voice, count)) {
                finished = true;
                break;
            }
            continue;
        }
        if (i >= end)
            break;
        emptyAdvances = 0;
        const uint32_t channels = uint32_t(piece->OwnChannels());
        const uint64_t first = voice.frame;
        const uint64_t last = first + available - 1;
        uint64_t frame = voice.frame;
        uint64_t phase = voice.phase;
        // Both frames of each interpolation lie in the span.
        if (channels == 1) {
            for (; i < end && frame < last; ++i) {
                const float* at = span + size_t(frame - first);
                const float t = float(double(phase) * kPhaseToFraction);
                glide.Put(out + 2 * size_t(i), {at[0], at[0]}, {at[1], at[1]}, t);
                Step(frame, phase, stepWhole, stepPart);
            }
        } else {
            for (; i < end && frame < last; ++i) {
                const float* at = span + size_t(frame - first) * channels;
                const float t = float(double(phase) * kPhaseToFraction);
                glide.Put(out + 2 * size_t(i), {at[0], at[1]}, {at[channels], at[channels + 1]}, t);
                Step(frame, phase, stepWhole, stepPart);
            }
        }
        // The piece's last frame leads into the first of what follows it
        // (a stream's window edge is not the piece's end: the span moves on).
        if (i < end && frame == last && last + 1 >= piece->OwnFrames()) {
            uint32_t nextChannels = channels;
            const SSides from = Sides(span + size_t(last - first) * channels, channels);
            const float* next = FrameAfter(voice, nextChannels);
            const float t = float(double(phase) * kPhaseToFraction);
            glide.Put(out + 2 * size_t(i), from, Sides(next, nextChannels), t);
            ++i;
            Step(frame, phase, stepWhole, stepPart);
        }
        voice.frame = frame;
        voice.phase = phase;
    }
    glide.Store(voice);
    if (finished || endsInBlock)
        voice.state = SVoice::kEnding;
}

void SystemI::Mix(float* out, uint32_t frames)
{
    std::memset(out, 0, sizeof(float) * size_t(frames) * kOutputChannels);
    std::lock_guard<std::mutex> guard(lock);
    for (SVoice& voice : voices) {
        if (voice.state == SVoice::kPlaying && voice.sound != nullptr)
            MixVoice(voice, out, frames);
    }
    clock += frames;
    if (output)
        output->Write(out, frames);
}

}  // namespace FMOD
