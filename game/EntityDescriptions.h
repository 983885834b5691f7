// Entity descriptions: what each fixed object a level places is made of,
// read once at start-up from the binary description file (".dsc") and kept
// by id for the level's entity manager. A description names its five visual
// templates by id; they are resolved when the file is read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "visual/VisEntity.h"

class CBaseStreamIn;

namespace Visual {
class CTemplateManager;
}

namespace Game {

// The five template ids of a description, in file order.
struct SEntityTemplateIds {
    uint32_t resource = Visual::kNoTemplateId;
    uint32_t animation = Visual::kNoTemplateId;
    uint32_t effect = Visual::kNoTemplateId;
    uint32_t physic = Visual::kNoTemplateId;
    uint32_t shadow = Visual::kNoTemplateId;  // a second resource
};

class CEntityDescription {
public:
    CEntityDescription(int32_t kind, uint32_t id, uint8_t byteValue, std::string name, uint32_t value,
                       const SEntityTemplateIds& templateIds, const Visual::CTemplateManager& templates);
    CEntityDescription(const CEntityDescription&) = delete;
    CEntityDescription& operator=(const CEntityDescription&) = delete;
    virtual ~CEntityDescription() = default;

    int32_t GetKind() const { return kind_; }
    uint32_t GetId() const { return id_; }
    uint8_t GetByteValue() const { return byteValue_; }
    const std::string& GetName() const { return name_; }
    // Entities of a description with it set are updated every frame. The
    // file never sets it.
    bool IsUpdatedEveryFrame() const { return updatedEveryFrame_; }
    void SetUpdatedEveryFrame(bool updated) { updatedEveryFrame_ = updated; }
    uint32_t GetValue() const { return value_; }
    const SEntityTemplateIds& GetTemplateIds() const { return templateIds_; }
    // Each template null where its id is none or unknown.
    const Visual::CEntityTemplateSet& GetTemplates() const { return templates_; }

private:
    int32_t kind_;
    uint32_t id_;
    uint8_t byteValue_;
    std::string name_;
    bool updatedEveryFrame_ = false;
    uint32_t value_;
    SEntityTemplateIds templateIds_;
    Visual::CEntityTemplateSet templates_;
};

// Every description of the file is one of these.
class CEntityStaticDescription : public CEntityDescription {
public:
    using CEntityDescription::CEntityDescription;
    ~CEntityStaticDescription() override = default;
};

struct SEntityName {
    std::string name;
    uint8_t flag = 0;
};

class CEntityDescriptionSet {
public:
    using DescriptionMap = std::map<uint32_t, std::unique_ptr<CEntityDescription>>;

    // The manager resolves the template ids of what is read later.
    explicit CEntityDescriptionSet(const Visual::CTemplateManager& templates);
    CEntityDescriptionSet(const CEntityDescriptionSet&) = delete;
    CEntityDescriptionSet& operator=(const CEntityDescriptionSet&) = delete;
    ~CEntityDescriptionSet();

    // The file "<data root><set name>.dsc" through the file system; a
    // missing or damaged file takes the file system's fatal path naming it.
    // False, with the set as it was, should that path return.
    bool Load(const std::string& dataRoot, const std::string& setName);
    // The whole file or nothing: a count or length beyond the bytes left
    // refuses it (the stream hears of it as a short read) before anything
    // is allocated for it, and the set stays as it was. A later record of an
    // id replaces the earlier one in the maps.
    bool Read(CBaseStreamIn& stream);

    // The description entities of the id are made from; null when none.
    CEntityDescription* FindForCreation(uint32_t id) const;
    const SEntityName* FindName(uint32_t id) const;

    const std::map<uint32_t, SEntityName>& GetNames() const { return names_; }
    const DescriptionMap& GetDescriptions() const { return descriptions_; }
    const std::map<uint32_t, CEntityDescription*>& GetCreationMap() const { return forCreation_; }
    // Descriptions a later record of their id replaced: no longer reachable
    // through the maps, but entities made from them may still point to them.
    const std::vector<std::unique_ptr<CEntityDescription>>& GetReplaced() const { return replaced_; }

private:
    const Visual::CTemplateManager* templates_;
    std::map<uint32_t, SEntityName> names_;
    DescriptionMap descriptions_;
    std::map<uint32_t, CEntityDescription*> forCreation_;
    std::vector<std::unique_ptr<CEntityDescription>> replaced_;
};

}  // namespace Game
