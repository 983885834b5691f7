// A level's water looks: the water list names, per water id, a template
// text; each is read into a water template and a water material that the
// water scene's surfaces draw with and ask for wave heights.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "math/MatVector.h"

class CBaseProgress;
class CMtlWater;
class CMtlWaterTemplate;

namespace Visual {

class CWaterTemplates {
public:
    struct SRecord {
        std::unique_ptr<CMtlWaterTemplate> waterTemplate;
        std::unique_ptr<CMtlWater> material;
        std::string name;
        std::string path;
    };

    // folder ends with its separator; value goes to every water material.
    CWaterTemplates(const std::string& folder, float value);
    virtual ~CWaterTemplates();
    CWaterTemplates(const CWaterTemplates&) = delete;
    CWaterTemplates& operator=(const CWaterTemplates&) = delete;

    // Lines of: id, quoted name, quoted template file. Ids are cut to 16
    // bits; an id already present or a missing file is skipped; the reading
    // stops at the first line it cannot read. Progress stage "Water
    // Templates" (0.05) when given.
    void ReadWaterList(const std::string& fileName, CBaseProgress* progress);
    // The same from text already loaded (tests and the reader above).
    void ReadWaterListText(const std::string& text);
    CMtlWater* FindWater(uint32_t id) const;
    // The material's template's wave sum at the point's x and z.
    void GetWaveHeight(const CMtlWater& material, float time, const CMatVector3& point, float& height,
                       CMatVector3& normal) const;

    const std::map<uint16_t, SRecord>& Records() const { return records_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    float value_;
    std::map<uint16_t, SRecord> records_;
};

}  // namespace Visual
