/*
 * Loads a level's ambient emitters and drives them each frame. Reading is all or nothing: the
 * counts are checked against the stream, then the templates are read, then the instances that look
 * them up by name, and a failure empties the scene. Instances and their channels keep plain
 * pointers into the templates, which therefore have to outlive them. Each update compares the
 * listener's distance with an instance's scaled radius and either updates or releases its
 * channels.
 */
#include "sound/SndAmbientScene.h"

#include "sound/SndMain.h"

#include <memory>

namespace {

// The smallest records, for the count checks: a template (version, radius,
// name length, channel count), a channel template, an instance (id, two
// name lengths, position, scale).
constexpr uint32_t kTemplateBytes = 1 + 4 + 4 + 1;
constexpr uint32_t kChannelTemplateBytes = 1 + 4 + 5 * 4 + 1 + 1 + 1;
constexpr uint32_t kInstanceBytes = 4 + 4 + 4 + 3 * 4 + 4;

}  // namespace

CSndAmbientTemplate::~CSndAmbientTemplate()
{
    for (CSndAmbientChannelTemplate* channelTemplate : channelTemplates)
        delete channelTemplate;
}

// The fields must be read in file order. On failure the channel templates already stored stay
// owned by this object, and its destructor frees them.
bool CSndAmbientTemplate::Read(CBaseStreamIn& stream)
{
    uint8_t version = 0;
    uint8_t count = 0;
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, radius) ||
        !BaseReadCheckedString(stream, name))
        return false;
    // Version 0 records have no such field, so the value stays -1.
    if (version >= 1 && !BaseReadChecked(stream, extraValue))
        return false;
    // The count is one byte, and a channel template takes at least 1 + 4 + 20 + 3 = 28 bytes, so a
    // count of 3 needs 84 bytes.
    if (!BaseReadCheckedCount(stream, count, kChannelTemplateBytes))
        return false;
    for (uint8_t i = 0; i < count; ++i) {
        auto channelTemplate = std::make_unique<CSndAmbientChannelTemplate>();
        if (!channelTemplate->Read(stream))
            return false;
        // Ownership passes to the list only after a successful read; until then the unique_ptr
        // frees a half-read one.
        channelTemplates.push_back(channelTemplate.release());
    }
    return true;
}

CSndAmbientInstance::CSndAmbientInstance(const CSndAmbientTemplate* ambientTemplate, const CMatVector3& position)
    : ambientTemplate(ambientTemplate), sphere(position, ambientTemplate->GetRadius())
{
    for (const CSndAmbientChannelTemplate* channelTemplate : ambientTemplate->GetChannelTemplates())
        channels.push_back(new CSndAmbientChannel(channelTemplate));
}

CSndAmbientInstance::~CSndAmbientInstance()
{
    for (CSndAmbientChannel* channel : channels)
        delete channel;
}

// Computed from the template's radius, not the current one, so repeated calls do not add up: with
// radius 20, scale 2 gives 40 and a later 0.5 gives 10.
void CSndAmbientInstance::SetScale(float value)
{
    scale = value;
    sphere.radius = ambientTemplate->GetRadius() * value;
}

CSndAmbientTemplate* CSndAmbientScene::CFactory::Create(CBaseStreamIn& stream)
{
    auto made = std::make_unique<CSndAmbientTemplate>();
    if (!made->Read(stream))
        return nullptr;
    return made.release();
}

CSndAmbientScene::CSndAmbientScene(CBaseStreamIn& stream, int32_t /*variant*/)
{
    good = Read(stream);
    if (!good)
        Clear();
}

CSndAmbientScene::~CSndAmbientScene()
{
    Clear();
}

// A failed constructor calls this and the destructor calls it again, so both containers are
// emptied after their objects are deleted.
void CSndAmbientScene::Clear()
{
    // Instances first: their channels' sounds come from the templates.
    for (CSndAmbientInstance* instance : instances)
        delete instance;
    instances.clear();
    for (CSndAmbientTemplate* ambientTemplate : templates)
        delete ambientTemplate;
    templates.clear();
}

bool CSndAmbientScene::Read(CBaseStreamIn& stream)
{
    uint32_t templateCount = 0;
    uint32_t instanceCount = 0;
    if (!BaseReadChecked(stream, templateCount) || !BaseReadChecked(stream, instanceCount))
        return false;
    // The sum is 64-bit so that large 32-bit counts cannot wrap past the check. Two templates and
    // three instances need at least 2 * 10 + 3 * 28 = 104 bytes.
    if (!BaseReadCheckedSpace(stream, uint64_t(templateCount) * kTemplateBytes +
                                          uint64_t(instanceCount) * kInstanceBytes))
        return false;
    CFactory factory;
    for (uint32_t i = 0; i < templateCount; ++i) {
        CSndAmbientTemplate* made = factory.Create(stream);
        if (made == nullptr)
            return false;
        // Stored at once, so that Clear finds it if a later record fails.
        templates.push_back(made);
    }
    for (uint32_t i = 0; i < instanceCount; ++i) {
        uint32_t id = 0;
        std::string instanceName;
        std::string templateName;
        CMatVector3 position;
        float scale = 1.0f;
        if (!BaseReadChecked(stream, id) || !BaseReadCheckedString(stream, instanceName) ||
            !BaseReadCheckedString(stream, templateName) || !BaseReadChecked(stream, position.x) ||
            !BaseReadChecked(stream, position.y) || !BaseReadChecked(stream, position.z) ||
            !BaseReadChecked(stream, scale))
            return false;
        // Names match exactly; the first template of the name serves.
        const CSndAmbientTemplate* found = nullptr;
        for (const CSndAmbientTemplate* candidate : templates) {
            if (candidate->GetName() == templateName) {
                found = candidate;
                break;
            }
        }
        // An unknown template name drops just this instance. Its record has been read completely
        // by now, so the stream already stands at the next one.
        if (found == nullptr)
            continue;
        auto instance = new CSndAmbientInstance(found, position);
        instance->SetName(instanceName);
        instance->SetId(id);
        instance->SetScale(scale);
        instances.insert(instance);
    }
    return true;
}

void CSndAmbientScene::Update(float dt)
{
    const CSndMain* main = CSndMain::GetInstance();
    if (main == nullptr)
        return;
    const CMatVector3& listener = main->GetListener().row3;
    for (CSndAmbientInstance* instance : instances) {
        const CMatSphere& sphere = instance->GetSphere();
        const double dx = double(sphere.center.x) - double(listener.x);
        const double dy = double(sphere.center.y) - double(listener.y);
        const double dz = double(sphere.center.z) - double(listener.z);
        const float distanceSquared = float(dx * dx + dy * dy + dz * dz);
        const float radius = sphere.radius;
        // Squares are compared to avoid a root, and the edge counts as inside: radius 10 at scale
        // 2 is 20, and offsets of 12, 0 and 16 give 400, which is not above 400.
        if (distanceSquared > radius * radius) {
            for (CSndAmbientChannel* channel : instance->GetChannels())
                channel->Release();
        } else {
            for (CSndAmbientChannel* channel : instance->GetChannels())
                channel->Update(sphere.center, dt, radius, instance->GetScale());
        }
    }
}
