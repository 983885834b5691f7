/*
 * Reads a level's light section and turns its animated lights into spot lights for each scene
 * list. The section is read in a fixed order: environment records, parameters, instances, then
 * light map blocks, of which only the current set's is built. Instances refer to parameters by
 * position in the section and keep pointers to them, so parameters must outlive instances.
 * AddLights then evaluates each instance's parameter at the list's time; no animation state is
 * kept between calls. A failure anywhere in reading stops the rest and ends up in the failed flag.
 */
#include "visual/LightScene.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseSectionReader.h"
#include "display/DspLight.h"
#include "math/MatScalar.h"
#include "scene/ScnList.h"
#include "visual/LightMaps.h"

#include <algorithm>
#include <cmath>

namespace Visual {

namespace {

// A full turn in radians.
constexpr float kAllRound = 6.28319f;
constexpr uint32_t kSkipChunk = 65536;

CBaseSectionReader& ReadVector(CBaseSectionReader& in, CMatVector3& v)
{
    return in.Value(v.x).Value(v.y).Value(v.z);
}

CBaseSectionReader& ReadColour(CBaseSectionReader& in, CMatColor& c)
{
    return in.Value(c.r).Value(c.g).Value(c.b);
}

// Passes over size bytes; false (after the stream's short-read path) when
// the stream does not hold them.
bool SkipBytes(CBaseStreamIn& stream, uint32_t size)
{
    if (!BaseReadCheckedSpace(stream, size))
        return false;
    if (auto* seekable = dynamic_cast<CBaseStreamInSeekable*>(&stream)) {
        seekable->Skip(size);
        return true;
    }
    // For streams that can't seek, the bytes are read and discarded in pieces: 150000 bytes go as
    // 65536, 65536 and 18928. A size of 0 reads nothing.
    std::vector<uint8_t> scratch(std::min(size, kSkipChunk));
    while (size > 0) {
        const uint32_t step = std::min(size, kSkipChunk);
        stream.Read(scratch.data(), step);
        size -= step;
    }
    return true;
}

}  // namespace

// ---- environment ----

SLightEnvironment::SLightEnvironment()
{
    colours[Ambient0] = CMatColor(0.5f, 0.5f, 0.7f);
    colours[Ambient1] = CMatColor(0.2f, 0.3f, 0.15f);
    colours[Sun] = CMatColor(1.0f, 1.0f, 1.0f);
    colours[Fog] = CMatColor(0.5f, 0.6f, 0.8f);
    for (uint32_t i = Colour4; i <= Colour6; ++i)
        colours[i] = CMatColor(1.0f, 0.0f, 1.0f);
    CMatVector3 sun(1.0f, -0.5f, 0.5f);
    // Brings the direction to unit length: the length here is about 1.225, giving about (0.816,
    // -0.408, 0.408). The test keeps a zero vector from being divided by its length.
    const float length = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    if (length > 1.1920929e-7f)
        sun.Set(sun.x / length, sun.y / length, sun.z / length);
    vectors[SunDirection] = sun;
    vectors[FogRange] = CMatVector3(250.0f, 2000.0f, 0.0f);
    vectors[FogLimits] = CMatVector3(-200.0f, 200.0f, 0.0f);
    vectors[Vector3] = CMatVector3(0.0f, -100.0f, 0.0f);
}

// Colours and vectors are stored in the order of their enums, so reordering an enum changes what
// existing data means.
bool SLightEnvironment::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    for (CMatColor& colour : colours)
        ReadColour(in, colour);
    for (CMatVector3& vector : vectors)
        ReadVector(in, vector);
    for (std::string& textureName : textureNames)
        in.String(textureName);
    in.Value(flags);
    return in.ok;
}

// ---- parameter ----

bool CLightParameter::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint8_t kindByte = 0, coneByte = 0;
    in.Value(kindByte).Value(coneByte).Value(setMask).String(name);
    kind = kindByte;
    coneFlag = coneByte;
    // The states come in enum order, High, Base, Low. Each takes seven floats, and the last is
    // read only to keep the position right.
    for (uint32_t s = 0; s < StateCount; ++s) {
        float unused = 0.0f;
        ReadColour(in, colours[s]).Value(rangeFactors[s]).Value(coneAngles[s]).Value(coneInner[s]).Value(unused);
    }
    in.Value(speed).Value(amplitude);
    return in.ok;
}

// Not every kind stays within -1 and 1: in kind 4 the factor with 0.27 can reach 2. Evaluate
// clamps after applying the amplitude.
float CLightParameter::Wave(uint32_t kind, float a)
{
    switch (kind) {
    case 0:
        return std::sin(a);
    case 1:
        return std::sin(2.0f * a) * std::fabs(std::sin(0.1f * a));
    case 2:
        return std::sin(2.0f * a) * std::sin(a);
    case 3:
        return std::cos(3.1f * a) * std::cos(a) * std::sin(3.7f * a);
    case 4:
        return std::cos(2.1f * a) * std::cos(a) * std::fabs(std::sin(3.7f * a)) *
               std::fabs(1.0f - std::sin(0.27f * a)) * std::cos(0.1f * a);
    case 5:
        return std::sin(a) * std::fabs(std::cos(a));
    default:
        return 1.0f;
    }
}

// The wave's sign chooses the state to move to and its size says how far from Base. With a wave of
// -0.5, a Base range factor of 2 and a Low one of 1, the result is 1.5. A wave of 0 gives Base
// exactly, and an unknown kind holds a steady blend set by the amplitude.
SLightState CLightParameter::Evaluate(float time) const
{
    const float w = std::clamp(amplitude * Wave(kind, speed * time), -1.0f, 1.0f);
    // Towards the high state for a positive wave, the low state otherwise.
    const State target = w > 0.0f ? High : Low;
    const float t = std::fabs(w);
    auto blend = [&](const float* values) { return values[Base] + (values[target] - values[Base]) * t; };
    SLightState out;
    const CMatColor& base = colours[Base];
    const CMatColor& to = colours[target];
    out.colour = CMatColor(base.r + (to.r - base.r) * t, base.g + (to.g - base.g) * t, base.b + (to.b - base.b) * t);
    out.rangeFactor = blend(rangeFactors);
    out.coneAngle = blend(coneAngles);
    out.coneInner = blend(coneInner);
    // A light without a cone ignores the blended angles.
    if (coneFlag == 0) {
        out.coneAngle = kAllRound;
        out.coneInner = 0.0f;
    }
    return out;
}

// ---- instance ----

bool CLightInstance::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    in.Value(value).Value(timeOffset).String(name);
    ReadVector(in, translation);
    ReadVector(in, rotation.row0);
    ReadVector(in, rotation.row1);
    ReadVector(in, rotation.row2);
    in.Value(range).Value(falloff);
    return in.ok;
}

// The time offset lets instances that share one parameter run out of step with each other.
void CLightInstance::BuildSpotLight(SDspSpotLight& out, float sceneTime) const
{
    SLightState state = parameter->Evaluate(timeOffset + sceneTime);
    float spotFalloff = falloff;
    // A negative falloff is a dimmer instead: -0.25 scales the colour by 0.75 and leaves a falloff
    // of 0, and -1 gives black.
    if (spotFalloff < 0.0f) {
        const float scale = 1.0f + spotFalloff;
        state.colour = CMatColor(state.colour.r * scale, state.colour.g * scale, state.colour.b * scale);
        spotFalloff = 0.0f;
    }
    // The light shines against the second row of the rotation.
    const CMatVector3 direction(-rotation.row1.x, -rotation.row1.y, -rotation.row1.z);
    out.Set(state.colour, translation, direction, range * state.rangeFactor, spotFalloff, state.coneAngle,
            state.coneInner, 1.0f);
    out.flags = uint32_t(id);
}

// ---- scene ----

CLightScene::CLightScene(CBaseStreamIn& stream, int32_t currentSet) : currentSet(currentSet)
{
    // All eight must exist before Read, which fills them in place by slot number.
    for (auto& environment : environments)
        environment = std::make_unique<SLightEnvironment>();
    failed = !Read(stream);
    // Sets without a block of their own, or all of them when the section
    // stopped early, are empty.
    for (auto& set : lightMaps) {
        if (!set)
            set = std::make_unique<CLightMaps>();
    }
}

// Resetting a light map set waits for its worker threads to end. Instances are deleted by hand
// because their map holds plain pointers, and they go before the parameters they point to. The
// parameter map owns nothing; parametersRead does.
CLightScene::~CLightScene()
{
    for (auto& environment : environments)
        environment.reset();
    for (auto& set : lightMaps)
        set.reset();
    for (auto& [name, instance] : instances)
        delete instance;
    instances.clear();
    parameters.clear();
    parametersRead.clear();
}

// Passes ownership to the caller, which Read puts into parametersRead.
CLightParameter* CLightScene::CreateParameter(CBaseStreamIn& stream)
{
    auto parameter = std::make_unique<CLightParameter>(*this);
    return parameter->Read(stream) ? parameter.release() : nullptr;
}

// The counter advances even when the read fails or Read later drops the instance, so ids start at
// 1 and can have gaps.
CLightInstance* CLightScene::CreateInstance(CBaseStreamIn& stream, const CLightParameter& parameter)
{
    auto instance = std::make_unique<CLightInstance>(parameter, ++instanceCounter);
    return instance->Read(stream) ? instance.release() : nullptr;
}

bool CLightScene::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint8_t setCount = 0;
    in.Value(setCount);
    if (in.ok && setCount > kSets)
        in.Refuse();
    for (uint32_t i = 0; i < setCount && in.ok; ++i) {
        uint8_t slot = 0;
        in.Value(slot);
        if (in.ok && slot >= kSets)
            in.Refuse();
        // The nested read uses a reader of its own on the same stream, so its outcome has to be
        // carried over to this one by hand.
        if (in.ok)
            in.ok = environments[slot]->Read(stream);
    }
    uint32_t parameterCount = 0;
    // The least size of a parameter: kind and cone bytes, mask, 4 for the name, three states of
    // seven floats, then speed and amplitude, 102 bytes in all. It must change together with
    // CLightParameter::Read.
    in.Count(parameterCount, 2 + 4 + 4 + 3 * 28 + 8);
    for (uint32_t i = 0; i < parameterCount && in.ok; ++i) {
        CLightParameter* parameter = CreateParameter(stream);
        if (!parameter) {
            in.ok = false;
            break;
        }
        parametersRead.emplace_back(parameter);
        parameters[parameter->name] = parameter;
    }
    // Set 3 gives the mask 8. A set outside 0 to 31 gives 0, which matches no parameter, and
    // avoids a shift that the language leaves undefined.
    const uint32_t mask = currentSet >= 0 && currentSet < 32 ? 1u << currentSet : 0;
    uint32_t instanceCount = 0;
    // The least size of an instance with its parameter index, 68 bytes; it must keep step with
    // CLightInstance::Read.
    in.Count(instanceCount, 2 + 2 + 4 + 4 + 12 * 4 + 8);
    for (uint32_t i = 0; i < instanceCount && in.ok; ++i) {
        uint16_t index = 0;
        in.Value(index);
        if (in.ok && index >= parametersRead.size())
            in.Refuse();
        if (!in.ok)
            break;
        CLightInstance* instance = CreateInstance(stream, *parametersRead[index]);
        if (!instance) {
            in.ok = false;
            break;
        }
        // The instance is read whole before it is judged, as the stream must stand at the next
        // record either way.
        if ((instance->parameter->setMask & mask) == 0) {
            delete instance;
            continue;
        }
        // A repeated name replaces the earlier instance. For a new name the map supplies a null
        // pointer, which delete accepts.
        CLightInstance*& slot = instances[instance->name];
        delete slot;
        slot = instance;
    }
    return in.ok && ReadLightMapBlocks(stream, setCount);
}

// Blocks are matched to sets by position, not by a stored slot number. A current set outside the
// count skips them all and loads no light maps.
bool CLightScene::ReadLightMapBlocks(CBaseStreamIn& stream, uint8_t setCount)
{
    CBaseSectionReader in(stream);
    for (int32_t i = 0; i < setCount && in.ok; ++i) {
        uint8_t tag = 0;
        uint32_t size = 0;
        in.Value(tag).Value(size);
        if (!in.ok)
            break;
        if (i != currentSet) {
            in.ok = SkipBytes(stream, size);
            continue;
        }
        // The block is read within its declared size, and the section goes
        // on at its end whatever the block made of it.
        std::vector<uint8_t> block;
        if (!in.Bytes(block, size).ok)
            break;
        // The temporary bytes can go at the end of the pass, because the set copies each image
        // into its own entry while it is being constructed. The byte order setting is handed on so
        // that values read alike.
        CBaseMemoryStreamIn blockStream(block.data(), size, false, stream.IsSwapping());
        auto set = std::make_unique<CLightMaps>(blockStream);
        if (set->Failed())
            in.Refuse();
        else
            lightMaps[i] = std::move(set);
    }
    return in.ok;
}

// Lights are added in the order of their instance names, since the map is sorted by name.
void CLightScene::AddLights(CScnList& list) const
{
    const uint32_t mask = currentSet >= 0 && currentSet < 32 ? 1u << currentSet : 0;
    for (const auto& [name, instance] : instances) {
        if ((instance->parameter->setMask & mask) == 0)
            continue;
        SScnLight light;
        instance->BuildSpotLight(light, list.Time());
        list.AddSpotLight(light);
    }
}

}  // namespace Visual
