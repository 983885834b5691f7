/*
 * Reads the binary description file into the maps of the set. ReadNames and then ReadDescriptions
 * parse the two sections, in file order, into plain vectors; only when both succeed does Read move
 * the names over and build the descriptions, whose templates are resolved as they are constructed.
 * The set owns each description, current or replaced, and hands out plain pointers that hold until
 * it is destroyed.
 */
#include "game/EntityDescriptions.h"

#include "base/BaseStream.h"
#include "filesystem/FsFileInput.h"

#include <utility>

namespace Game {

namespace {

// The least a record can take: id, flag and an empty name.
constexpr uint32_t kNameRecordMinSize = 4 + 1 + 4;
// An absent record: id and the absent byte.
constexpr uint32_t kDescriptionRecordMinSize = 4 + 1;

// Holds one parsed record until the whole file has been read, so that no template is looked up for
// a file that is then refused.
struct SReadDescription {
    uint32_t id = 0;
    uint8_t byteValue = 0;
    std::string name;
    uint32_t value = 0;
    SEntityTemplateIds templateIds;
};

bool ReadNames(CBaseStreamIn& stream, std::vector<std::pair<uint32_t, SEntityName>>& names)
{
    uint8_t unused = 0;
    uint32_t count = 0;
    // The count is checked against the bytes left, at no less than nine bytes a name record.
    if (!BaseReadChecked(stream, unused) || !BaseReadCheckedCount(stream, count, kNameRecordMinSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        SEntityName name;
        if (!BaseReadChecked(stream, id) || !BaseReadChecked(stream, name.flag) ||
            !BaseReadCheckedString(stream, name.name))
            return false;
        names.emplace_back(id, std::move(name));
    }
    return true;
}

bool ReadDescriptions(CBaseStreamIn& stream, std::vector<SReadDescription>& descriptions)
{
    uint8_t unused = 0;
    uint32_t count = 0;
    if (!BaseReadChecked(stream, unused) || !BaseReadCheckedCount(stream, count, kDescriptionRecordMinSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        SReadDescription record;
        uint8_t absent = 0;
        if (!BaseReadChecked(stream, record.id) || !BaseReadChecked(stream, absent))
            return false;
        // An absent record ends after its five bytes. It adds nothing, and it does not remove a
        // description that the set already has for the id.
        if (absent != 0)
            continue;
        SEntityTemplateIds& ids = record.templateIds;
        // The order of these reads is the file's layout, and || stops at the first one that fails,
        // so a field cannot be moved without misreading those after it.
        if (!BaseReadChecked(stream, unused) || !BaseReadChecked(stream, record.byteValue) ||
            !BaseReadCheckedString(stream, record.name) || !BaseReadChecked(stream, record.value) ||
            !BaseReadChecked(stream, ids.resource) || !BaseReadChecked(stream, ids.animation) ||
            !BaseReadChecked(stream, ids.effect) || !BaseReadChecked(stream, ids.physic) ||
            !BaseReadChecked(stream, ids.shadow))
            return false;
        descriptions.push_back(std::move(record));
    }
    return true;
}

}  // namespace

CEntityDescription::CEntityDescription(int32_t kind, uint32_t id, uint8_t byteValue, std::string name,
                                       uint32_t value, const SEntityTemplateIds& templateIds,
                                       const Visual::CTemplateManager& templates)
    : kind_(kind),
      id_(id),
      byteValue_(byteValue),
      name_(std::move(name)),
      value_(value),
      templateIds_(templateIds),
      templates_(templates, templateIds.resource, templateIds.animation, templateIds.effect, templateIds.physic,
                 templateIds.shadow)
{
}

CEntityDescriptionSet::CEntityDescriptionSet(const Visual::CTemplateManager& templates) : templates_(&templates) {}

CEntityDescriptionSet::~CEntityDescriptionSet() = default;

bool CEntityDescriptionSet::Load(const std::string& dataRoot, const std::string& setName)
{
    // The parts are joined as they are, so dataRoot has to bring its own trailing separator.
    CFsFileInput stream(dataRoot + setName + ".dsc", false);
    if (!stream.IsOpen())
        return false;
    return Read(stream);
}

bool CEntityDescriptionSet::Read(CBaseStreamIn& stream)
{
    // Everything is read before the set changes, so a refused file leaves
    // nothing of itself behind.
    std::vector<std::pair<uint32_t, SEntityName>> names;
    std::vector<SReadDescription> descriptions;
    if (!ReadNames(stream, names) || !ReadDescriptions(stream, descriptions))
        return false;

    // When an id occurs twice, the later name wins.
    for (auto& [id, name] : names)
        names_[id] = std::move(name);
    for (SReadDescription& record : descriptions) {
        // Each description from the file gets kind 0.
        auto description = std::make_unique<CEntityStaticDescription>(
            0, record.id, record.byteValue, std::move(record.name), record.value, record.templateIds, *templates_);
        // For a new id the map makes an empty slot, which is why null means there is nothing to
        // replace. With two records of id 7, the first moves to replaced_ and both maps end up
        // with the second. The move changes only the owner, not the address, so pointers to the
        // first stay good.
        std::unique_ptr<CEntityDescription>& slot = descriptions_[record.id];
        // Entities may still point to the one replaced: it stays until the
        // set goes.
        if (slot != nullptr)
            replaced_.push_back(std::move(slot));
        slot = std::move(description);
        forCreation_[record.id] = slot.get();
    }
    return true;
}

CEntityDescription* CEntityDescriptionSet::FindForCreation(uint32_t id) const
{
    const auto found = forCreation_.find(id);
    return found != forCreation_.end() ? found->second : nullptr;
}

// The pointer stays valid through later reads, since map entries do not move, but a later name of
// the same id is written into the same object.
const SEntityName* CEntityDescriptionSet::FindName(uint32_t id) const
{
    const auto found = names_.find(id);
    return found != names_.end() ? &found->second : nullptr;
}

}  // namespace Game
