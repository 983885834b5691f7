// The kind that draws nothing and only holds timed events for a listener.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/postfx/DspPostEffect.h"

class CDspPfxReader;

struct SDspPostEffectEvent {
    float time = 0.0f;  // seconds of local time
    uint32_t type = 0;  // index into DspPostEffectEventNames
    uint32_t values[4] = {};
    uint32_t extra[2] = {};
    std::string first;
    std::string second;
    bool fired = false;
};

constexpr uint32_t kDspPostEffectEventNameCount = 11;
extern const char DspPostEffectEventNames[kDspPostEffectEventNameCount][40];

class CDspPostEffectEvents : public CDspPostEffect {
public:
    static constexpr uint32_t kVersion = 1;

    CDspPostEffectEvents() : CDspPostEffect(0) {}
    bool ReadRecord(CDspPfxReader& reader);

    uint32_t GetTypeId() const override { return kDspPostFxEvents; }
    void Write(CBaseStreamOut& output) const override;
    void DescribeTimeline(std::vector<SDspTimelineItem>& items) const override;
    // A local time below the last one seen (a restart) arms every event
    // again; with a listener, each armed event whose time has come fires.
    void Update(float timeStep, CDspPostEffectEventListener* listener) override;

    std::vector<SDspPostEffectEvent> events;
    float lastTime = -1.0f;
};
