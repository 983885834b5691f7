// A level's lighting: eight light sets (an environment record and a set of
// light maps each, for example times of day), of which the level loads one,
// and the dynamic lights, instances placed in the world that play a named,
// animated light parameter and become spot lights of the scene list every
// frame. Read from the level's "Light Scene" section.
#pragma once

#include "base/BaseSmallObject.h"
#include "math/MatColor.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseStreamIn;
class CScnList;
struct SDspSpotLight;

namespace Visual {

class CLightMaps;
class CLightScene;

struct SLightEnvironment {
    enum Colour { Ambient0, Ambient1, Sun, Fog, Colour4, Colour5, Colour6, ColourCount };
    enum Vector { SunDirection, FogRange, FogLimits, Vector3, Vector4, Vector5, Vector6, VectorCount };
    static constexpr uint32_t kTextureNames = 5;
    static constexpr uint32_t kSunLight = 0x1;
    static constexpr uint32_t kFogOn = 0x2;

    SLightEnvironment();
    bool Read(CBaseStreamIn& stream);

    uint32_t flags = kSunLight;
    CMatColor colours[ColourCount];
    CMatVector3 vectors[VectorCount];
    // 0, 2 and 3 go to the environment's slots 4, 10 and 11.
    std::string textureNames[kTextureNames];
};

// What a parameter gives at one time.
struct SLightState {
    CMatColor colour;
    float rangeFactor = 1.0f;
    float coneAngle = 0.0f;
    float coneInner = 0.0f;
};

class CLightParameter {
public:
    enum State { High, Base, Low, StateCount };

    explicit CLightParameter(CLightScene& owner) : owner(owner) {}
    virtual ~CLightParameter() = default;

    bool Read(CBaseStreamIn& stream);
    SLightState Evaluate(float time) const;
    // The waveform before the amplitude, by kind; 1 for unknown kinds.
    static float Wave(uint32_t kind, float a);

    std::string name;
    uint32_t coneFlag = 0;  // 0: a light that shines all round
    uint32_t kind = 0;
    float speed = 0.0f;
    float amplitude = 0.0f;
    float coneAngles[StateCount] = {};
    float coneInner[StateCount] = {};
    CMatColor colours[StateCount];
    float rangeFactors[StateCount] = {};
    uint32_t setMask = 0;
    CLightScene& owner;
};

class CLightInstance : public CBaseSmallObject<> {
public:
    CLightInstance(const CLightParameter& parameter, int32_t id) : parameter(&parameter), id(id) {}
    virtual ~CLightInstance() = default;

    bool Read(CBaseStreamIn& stream);
    // The spot at scene time; the id rides in the record's flags, which the
    // display layer carries and never reads.
    void BuildSpotLight(SDspSpotLight& out, float sceneTime) const;

    const CLightParameter* parameter;
    uint16_t value = 0;  // kept, not interpreted
    float timeOffset = 0.0f;
    std::string name;
    CMatMatrix33 rotation;
    CMatVector3 translation;
    float range = 0.0f;
    float falloff = 0.0f;
    int32_t id;
};

class CLightScene {
public:
    static constexpr uint32_t kSets = 8;

    // Reads the section; the current set's light maps start loading. A
    // section that cannot be right fails through the stream's short-read
    // path (see Failed).
    CLightScene(CBaseStreamIn& stream, int32_t currentSet);
    virtual ~CLightScene();
    CLightScene(const CLightScene&) = delete;
    CLightScene& operator=(const CLightScene&) = delete;

    // Null when the record cannot be read.
    virtual CLightParameter* CreateParameter(CBaseStreamIn& stream);
    virtual CLightInstance* CreateInstance(CBaseStreamIn& stream, const CLightParameter& parameter);

    void AddLights(CScnList& list) const;

    bool Failed() const { return failed; }
    int32_t CurrentSet() const { return currentSet; }
    const SLightEnvironment& Environment(uint32_t set) const { return *environments[set]; }
    CLightMaps& LightMaps(uint32_t set) const { return *lightMaps[set]; }
    const std::map<std::string, CLightParameter*>& Parameters() const { return parameters; }
    const std::map<std::string, CLightInstance*>& Instances() const { return instances; }
    int32_t InstanceCounter() const { return instanceCounter; }

private:
    bool Read(CBaseStreamIn& stream);
    bool ReadLightMapBlocks(CBaseStreamIn& stream, uint8_t setCount);

    std::map<std::string, CLightParameter*> parameters;
    std::map<std::string, CLightInstance*> instances;
    // Every parameter read, by position: instances name them so, and a
    // repeated name leaves the earlier one in use.
    std::vector<std::unique_ptr<CLightParameter>> parametersRead;
    int32_t currentSet;
    std::unique_ptr<SLightEnvironment> environments[kSets];
    std::unique_ptr<CLightMaps> lightMaps[kSets];
    int32_t instanceCounter = 0;
    bool failed = false;
};

}  // namespace Visual
