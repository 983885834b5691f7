/*
 * Turns a level's water list into records keyed by 16-bit id, each owning a water template and the
 * material built on it. ReadWaterList loads the text and passes it to ReadWaterListText, which
 * fills the map that FindWater searches. Further lists add to the same map, and the first record
 * under an id stays.
 */
#include "visual/VisWaterTemplates.h"

#include "base/BaseProgress.h"
#include "base/BaseStringParser.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "materials/MtlWater.h"

namespace Visual {

namespace {

constexpr float kStageWeight = 0.05f;

}  // namespace

CWaterTemplates::CWaterTemplates(const std::string& folder, float value) : folder_(folder), value_(value) {}

CWaterTemplates::~CWaterTemplates()
{
    // Materials first: they borrow their templates.
    for (auto& [id, record] : records_) {
        record.material.reset();
        record.waterTemplate.reset();
    }
}

void CWaterTemplates::ReadWaterList(const std::string& fileName, CBaseProgress* progress)
{
    if (progress) {
        progress->BeginStage(kStageWeight, "Water Templates");
    }
    ReadWaterListText(FsLoadTextFile(folder_ + fileName));
    if (progress) {
        progress->EndStage();
    }
}

void CWaterTemplates::ReadWaterListText(const std::string& text)
{
    CBaseStringParser parser(text, true);
    CFsFileSystem* files = CFsFileSystem::GetInstance();
    while (!parser.AtEnd() && parser.SkipWhitespace()) {
        int32_t id = 0;
        std::string name, file;
        if (!parser.ReadInt(id) || !parser.ReadQuotedString(name) || !parser.ReadQuotedString(file)) {
            break;
        }
        // Id 65537 becomes key 1 and -1 becomes 65535, so the duplicate test below compares cut
        // ids.
        const uint16_t key = uint16_t(uint32_t(id) & 0xFFFF);
        const std::string path = folder_ + file;
        if (!records_.count(key) && files && files->Exists(path)) {
            CFsFileInput input(path, false);
            SRecord record;
            record.waterTemplate = std::make_unique<CMtlWaterTemplate>(input);
            // The material refers to the template's heap object, whose address stays the same when
            // the record moves into the map.
            record.material = std::make_unique<CMtlWater>(*record.waterTemplate, value_);
            record.name = name;
            record.path = path;
            records_.emplace(key, std::move(record));
        }
        if (!parser.Advance()) {
            break;
        }
    }
}

CMtlWater* CWaterTemplates::FindWater(uint32_t id) const
{
    // Without this test the cast below would turn 65537 into 1 and return that record's water.
    if (id > 0xFFFF) {
        return nullptr;
    }
    const auto it = records_.find(uint16_t(id));
    // The record keeps ownership, so the pointer must not outlive this object.
    return it == records_.end() ? nullptr : it->second.material.get();
}

void CWaterTemplates::GetWaveHeight(const CMtlWater& material, float time, const CMatVector3& point, float& height,
                                    CMatVector3& normal) const
{
    height = material.Template().GetWaveHeight(time, point, &normal);
}

}  // namespace Visual
