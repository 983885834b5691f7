#include "logic/tactical/CharacterEventQueue.h"

#include "logic/tactical/PlayerListener.h"

#include <utility>

namespace Logic::Kv {

namespace {

// Searched from the first row up to the end marker, id 76.
constexpr SCharacterEventRule kRules[] = {
    {0, 0, 3.0f, false},    {1, 1, 3.0f, false},    {2, 0, 2.0f, false},     {3, 2, -1.0f, true},
    {4, 2, -1.0f, true},    {5, 1, -1.0f, false},   {6, 0, 1.0f, false},     {7, 0, 2.0f, false},
    {8, 0, 3.0f, false},    {9, 0, 600.0f, false},  {10, 0, 5.0f, false},    {11, 0, 3.0f, false},
    {12, 0, 4.5f, false},   {13, 0, 5.0f, false},   {16, 1, 2.0f, false},    {17, 1, 5.0f, false},
    {18, 1, -1.0f, false},  {21, 0, 5.0f, false},   {42, 1, -1.0f, false},   {43, 1, -1.0f, false},
    {44, 1, -1.0f, true},   {46, 1, -1.0f, true},   {47, 1, -1.0f, true},    {48, 1, -1.0f, true},
    {49, 1, 1.0f, true},    {50, 1, 500.0f, true},  {40, 1, 5.0f, false},    {41, 0, 1200.0f, false},
    {53, 0, 120.0f, false}, {58, 0, 120.0f, false}, {69, 3, -1.0f, true},    {76, 0, -1.0f, true},
};
constexpr int32_t kEndMarker = 76;

}  // namespace

SCharacterEventRule GetCharacterEventRule(int32_t id)
{
    for (const SCharacterEventRule& rule : kRules) {
        if (rule.id == kEndMarker)
            break;
        if (rule.id == id)
            return rule;
    }
    return {id, 0, -1.0f, true};
}

CCharacterEventQueue& CCharacterEventQueue::operator=(const CCharacterEventQueue& other)
{
    if (&other != this)
        Clear();
    return *this;
}

void CCharacterEventQueue::Clear()
{
    pending.clear();
    coolDowns.clear();
}

void CCharacterEventQueue::PostEvent(std::unique_ptr<CPlayerEvent> event)
{
    if (event == nullptr)
        return;
    const SCharacterEventRule rule = GetCharacterEventRule(event->id);
    if (!rule.alwaysAccept && rule.coolDown > 0.0f) {
        for (const SCoolDown& entry : coolDowns) {
            if (entry.id == event->id)
                return;
        }
    }

    bool keep = true;
    for (size_t i = 0; i < pending.size();) {
        const SCharacterEventRule other = GetCharacterEventRule(pending[i]->id);
        if (rule.priority > 0 && other.priority < rule.priority && !other.alwaysAccept) {
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        if (!rule.alwaysAccept && rule.priority < other.priority)
            keep = false;
        ++i;
    }
    if (!keep)
        return;
    pending.push_back(std::move(event));
    if (rule.coolDown > 0.0f)
        coolDowns.push_back({rule.id, rule.coolDown});
}

void CCharacterEventQueue::PostEventAt(int32_t id, const CMatVector3& position, int32_t valueA)
{
    PostEvent(std::make_unique<CPlayerEvent>(id, position, valueA, CPlayerEvent::DEFAULT_DELAY));
}

void CCharacterEventQueue::CancelEvent12()
{
    for (size_t i = 0; i < pending.size();) {
        if (pending[i]->id == EVENT_SHOT_MISSED)
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
    coolDowns.push_back({EVENT_SHOT_MISSED, GetCharacterEventRule(EVENT_SHOT_MISSED).coolDown});
}

void CCharacterEventQueue::Update(float dt, const std::vector<CPlayerListener*>& listeners)
{
    for (size_t i = 0; i < coolDowns.size();) {
        coolDowns[i].remaining -= dt;
        if (coolDowns[i].remaining < 0.0f)
            coolDowns.erase(coolDowns.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }

    // The due events leave the queue before any listener sees one, so a
    // listener may post into this queue while they are delivered.
    std::vector<std::unique_ptr<CPlayerEvent>> due;
    for (size_t i = 0; i < pending.size();) {
        if (pending[i]->delay > 0.0f) {
            pending[i]->delay -= dt;
            ++i;
            continue;
        }
        due.push_back(std::move(pending[i]));
        pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
    }
    for (const std::unique_ptr<CPlayerEvent>& event : due) {
        for (CPlayerListener* listener : listeners) {
            if (listener != nullptr)
                listener->OnEvent(*event);
        }
    }
}

}  // namespace Logic::Kv
