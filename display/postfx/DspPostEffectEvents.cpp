/*
 * Keeps a list of timed events and hands each to a listener once local time reaches it. ReadRecord
 * fills the list, Write puts it back in the same field order, and Update compares event times with
 * the local time the base class holds, using a per-event mark and the last time seen to avoid
 * repeats.
 */
#include "display/postfx/DspPostEffectEvents.h"

#include "base/BaseStream.h"
#include "display/postfx/DspPostEffectRecord.h"

const char DspPostEffectEventNames[kDspPostEffectEventNameCount][40] = {
    "Play Sound",   "Start Music", "Stop Music", "Camera FOV", "Camera Pitch", "Camera Roll",
    "Camera Move",  "Custom 1",    "Custom 2",   "Custom 3",   "Custom 4",
};

namespace {
// time, type, four values, two values and two text lengths.
constexpr uint32_t kEventLeast = 4 * 10;
}  // namespace

bool CDspPostEffectEvents::ReadRecord(CDspPfxReader& reader)
{
    reader.U32();  // version, ignored
    const uint32_t count = reader.Count(kEventLeast);
    events.reserve(count);
    // A reader that fails partway stops the loop, but the event being read is still appended, so
    // the list counts only when the result is true.
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
        SDspPostEffectEvent event;
        event.time = reader.F32();
        event.type = reader.U32();
        for (uint32_t& v : event.values)
            v = reader.U32();
        for (uint32_t& v : event.extra)
            v = reader.U32();
        event.first = reader.String();
        event.second = reader.String();
        events.push_back(std::move(event));
    }
    return reader.Ok();
}

void CDspPostEffectEvents::Write(CBaseStreamOut& output) const
{
    output.WriteUInt32(kVersion).WriteUInt32(uint32_t(events.size()));
    for (const SDspPostEffectEvent& event : events) {
        output.WriteFloat(event.time).WriteUInt32(event.type);
        output.WriteArray(event.values, 4).WriteArray(event.extra, 2);
        output.WriteString(event.first).WriteString(event.second);
    }
}

void CDspPostEffectEvents::DescribeTimeline(std::vector<SDspTimelineItem>& items) const
{
    for (const SDspPostEffectEvent& event : events) {
        // A type beyond the table has no name to show.
        const char* label = event.type < kDspPostEffectEventNameCount ? DspPostEffectEventNames[event.type] : "";
        items.push_back({event.time, 0.0f, label});
    }
}

void CDspPostEffectEvents::Update(float, CDspPostEffectEventListener* listener)
{
    // -1 stands for no update yet. If an event at 2.0 fired at 2.1 and local time then drops to 0,
    // it is armed again.
    if (lastTime == -1.0f || lastTime > localTime) {
        for (SDspPostEffectEvent& event : events)
            event.fired = false;
    }
    // The time is recorded even without a listener, while due events stay armed and go to the
    // first listener passed later.
    lastTime = localTime;
    if (!listener)
        return;
    for (SDspPostEffectEvent& event : events) {
        // Events that are due together fire in list order, not by time. The mark is set before the
        // call, so a nested Update at the same local time does not repeat the event.
        if (!event.fired && event.time <= localTime) {
            event.fired = true;
            listener->OnEvent(event.type, event.values, event.extra, event.first, event.second);
        }
    }
}
