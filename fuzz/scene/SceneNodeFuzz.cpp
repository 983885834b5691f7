// Reads a scene node record from arbitrary bytes as the level reader reads
// the water records: the first byte chooses the byte order, the rest is the
// record. A record read whole takes 77 or 81 bytes and leaves the owner's
// flags; a refused one leaves the node as it was.
// fuzz max_len: 96
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "scene/ScnNode.h"
#include "tools/ToolSceneNodeWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class CFuzzNode final : public CScnNode {
public:
    void UpdateLocalBounds() override {}
    void AddRenderItems(CScnList&, CDspContext*, SScnRenderItem*) override {}
    void OnTransformChanged() override { ++changes; }
    int changes = 0;
};

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    tool::SSceneNodeRecord record;
    record.translation[0] = 12.5f;
    record.translation[1] = -3;
    record.translation[2] = 400;
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    std::memcpy(record.rotation, turned, sizeof(turned));
    record.bounds[4] = 6;
    record.shadowExtent = 38;
    for (bool swapped : {false, true}) {
        for (uint8_t version : {1, 2}) {
            record.version = version;
            record.flags = version == 1 ? 0xFFFF0200u : 0x4001u;
            seeds.Add(std::string(swapped ? "swapped_v" : "v") + char('0' + version), swapped ? 1 : 0,
                      tool::SceneNodeRecordBytes(record, swapped));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool swapped = (data[0] & 1) != 0;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swapped);
    CFuzzNode node;
    node.flags = 0x4001;
    node.shadowExtent = 7.0f;
    CFuzzNode untouched;
    untouched.flags = 0x4001;
    untouched.shadowExtent = 7.0f;
    const bool read = node.Read(in);
    FuzzCheck(node.flags == 0x4001u);
    if (read) {
        FuzzCheck(in.Tell() == (node.version >= 2 ? kScnNodeRecordSizeV2 : kScnNodeRecordSizeV1));
        FuzzCheck(node.changes == 1);
        FuzzCheck(node.version >= 2 || node.shadowExtent == 7.0f);
        // Written again, the record reads back to the same values.
        CBaseMemoryStreamOut out;
        out.SetSwapBytes(swapped);
        node.Write(out);
        FuzzCheck(out.Tell() == kScnNodeRecordSizeV2);
        CBaseMemoryStreamIn again(out.GetBuffer(), out.Tell(), false, swapped);
        CFuzzNode copy;
        FuzzCheck(copy.Read(again));
        FuzzCheck(std::memcmp(&copy.transform, &node.transform, sizeof(CMatMatrix43)) == 0);
        FuzzCheck(std::memcmp(&copy.localBounds, &node.localBounds, sizeof(CMatBox)) == 0);
        FuzzCheck(std::memcmp(&copy.shadowExtent, &node.shadowExtent, sizeof(float)) == 0);
    } else {
        FuzzCheck(size - 1 < kScnNodeRecordSizeV2);
        FuzzCheck(node.changes == 0 && node.version == 0);
        FuzzCheck(std::memcmp(&node.transform, &untouched.transform, sizeof(CMatMatrix43)) == 0);
        FuzzCheck(std::memcmp(&node.localBounds, &untouched.localBounds, sizeof(CMatBox)) == 0);
        FuzzCheck(std::memcmp(&node.worldBounds, &untouched.worldBounds, sizeof(CMatBox)) == 0);
        FuzzCheck(node.shadowExtent == 7.0f);
    }
    return 0;
}
