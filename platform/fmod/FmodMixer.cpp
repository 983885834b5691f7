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

struct SVoiceMix {
    float left = 1.0f;
    float right = 1.0f;
    float step = 1.0f;  // source frames per output frame
};

}  // namespace

const SPcm* SystemI::CurrentPcm(SVoice& voice) const
{
    const SoundI* sound = voice.sound;
    if (sound == nullptr)
        return nullptr;
    if (sound->pcm)
        return sound->pcm.get();
    if (voice.entry < 0 || size_t(voice.entry) >= sound->sentence.size())
        return nullptr;
    const SoundI* sub = sound->subSounds[size_t(sound->sentence[size_t(voice.entry)])];
    return sub != nullptr ? sub->pcm.get() : nullptr;
}

// Moves the voice past the end of its current sound or sentence entry;
// false when it has nothing left to play.
bool SystemI::Advance(SVoice& voice, uint32_t frames)
{
    const SoundI* sound = voice.sound;
    const bool loop = (voice.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
    if (sound->pcm) {
        if (!loop || frames == 0) {
            voice.position = double(frames);
            return false;
        }
        voice.position = std::fmod(voice.position, double(frames));
        return true;
    }
    voice.entryBase += frames;
    voice.entry++;
    if (size_t(voice.entry) >= sound->sentence.size()) {
        if (!loop || sound->GetFrames() == 0)
            return false;
        voice.entry = 0;
        voice.entryBase = 0;
    }
    return true;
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
    SVoiceMix mix;
    float gain = voice.volume * group->volume * master.volume;
    if (group->mute || master.mute)
        gain = 0.0f;
    float rate = voice.frequency * group->pitch * master.pitch;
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
                rate *= std::clamp(factor, 0.1f, 10.0f);
            }
        }
    }
    mix.left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    mix.right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
    mix.step = rate / float(kOutputRate);

    uint32_t i = begin;
    bool finished = false;
    uint32_t emptyAdvances = 0;
    while (i < end) {
        const SPcm* pcm = CurrentPcm(voice);
        const uint32_t count = pcm != nullptr ? pcm->frames : 0;
        if (count > 0) {
            emptyAdvances = 0;
            const float* s = pcm->samples.data();
            const uint32_t channels = uint32_t(pcm->channels);
            double position = voice.position;
            const double step = mix.step;
            if (channels == 1) {
                for (; i < end; ++i) {
                    const uint32_t at = uint32_t(position);
                    if (at >= count)
                        break;
                    const uint32_t next = at + 1 < count ? at + 1 : at;
                    const float frac = float(position - double(at));
                    const float x = s[at] + (s[next] - s[at]) * frac;
                    out[2 * i] += x * mix.left;
                    out[2 * i + 1] += x * mix.right;
                    position += step;
                }
            } else {
                for (; i < end; ++i) {
                    const uint32_t at = uint32_t(position);
                    if (at >= count)
                        break;
                    const uint32_t next = at + 1 < count ? at + 1 : at;
                    const float frac = float(position - double(at));
                    const float* a = s + size_t(at) * channels;
                    const float* b = s + size_t(next) * channels;
                    out[2 * i] += (a[0] + (b[0] - a[0]) * frac) * mix.left;
                    out[2 * i + 1] += (a[1] + (b[1] - a[1]) * frac) * mix.right;
                    position += step;
                }
            }
            voice.position = position;
            if (uint32_t(position) < count)
                continue;
            voice.position = position - double(count);
        } else {
            // Empty slots and empty sounds take no time; a sentence of
            // nothing but them ends instead of spinning.
            if (++emptyAdvances > voice.sound->sentence.size() + 1) {
                finished = true;
                break;
            }
        }
        if (!Advance(voice, count)) {
            finished = true;
            break;
        }
    }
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
