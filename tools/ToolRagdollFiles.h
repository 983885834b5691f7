// Writers of the ".bom" files of ragdoll sets (bone weights, then the ragdoll
// animation skeleton layout), every record version the reader takes, and a
// whole ragdoll set around the three-body figure of ToolRagdollFigure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SToolBoneWeightItem {
    int32_t key = 0;
    float weight = 0.0f;
    uint32_t value = 0;
    uint32_t ignored = 0;
};

struct SToolBoneRecord {
    std::vector<SToolBoneWeightItem> items;
    uint8_t flag = 0;
    uint32_t value0 = 0;
    uint32_t value1 = 0;
    float factor = 0.0f;
    uint32_t ignored = 0;
    int64_t itemCountOverride = -1;  // a stored count instead of the items'
};

// Version 1 items store no weight.
struct SToolBodyWeightItem {
    uint32_t version = 2;
    uint32_t bone = 0;
    float weight = 0.0f;
    uint32_t value0 = 0;
    uint32_t value1 = 0;
};

// Version 1 stores neither value nor the two floats, version 2 the value only.
struct SToolBodyRecord {
    uint32_t version = 3;
    uint8_t flag = 0;
    uint32_t value = 0;
    float limit = 0.0f;
    float extra = 0.0f;
    std::vector<SToolBodyWeightItem> items;
    int64_t itemCountOverride = -1;
};

struct SToolLayoutRecord {
    int32_t key = 0;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    std::vector<std::pair<int32_t, int32_t>> pairs;  // key, value, written as given
    uint32_t ignored = 0;
    int64_t pairCountOverride = -1;
};

class CToolBomWriter {
public:
    CToolBomWriter& AddBone(const SToolBoneRecord& record);
    CToolBomWriter& AddBody(const SToolBodyRecord& record);
    CToolBomWriter& AddLayoutRecord(const SToolLayoutRecord& record);
    // Drops the bone and body records, or the layout records, for variants.
    CToolBomWriter& ClearWeights();
    CToolBomWriter& ClearLayout();
    // Every scalar stored byte-swapped.
    CToolBomWriter& SetSwapped(bool swap);
    // Stored counts instead of the records'.
    CToolBomWriter& OverrideCounts(int64_t bones, int64_t bodies, int64_t layoutRecords);

    std::vector<uint8_t> Build() const;

private:
    std::vector<SToolBoneRecord> bones;
    std::vector<SToolBodyRecord> bodies;
    std::vector<SToolLayoutRecord> layout;
    bool swapped = false;
    int64_t boneCountOverride = -1;
    int64_t bodyCountOverride = -1;
    int64_t recordCountOverride = -1;
};

// The figure of ToolRagdollFigure as a ragdoll set. The skeleton has one bone
// per body ("pelvis", "spine", "head"), bound where the body lies; bone b and
// body b weigh each other with 1. The layout has keys 0 to 2 for the bodies
// (offset and bind rotation of the body) and 3 to 5 for the joints "Neck",
// "Waist" and "slide" (the anchor, and the second body's bind rotation).
struct SToolRagdollSetFiles {
    std::string description;
    std::vector<uint8_t> bom;
    std::vector<uint8_t> skeleton;
    static constexpr uint32_t kBoneCount = 3;
};
SToolRagdollSetFiles ToolRagdollFigureSet();
// The writer of that set's ".bom", for variants.
CToolBomWriter ToolRagdollFigureBom();
