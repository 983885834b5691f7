// Ragdoll set ".bom" data from outside: the first byte marks the stream for
// byte swapping, the rest is the file: bone weights, then the animation
// skeleton layout. A refused file leaves both parts empty; an accepted one
// holds no more records than its bytes can carry, and its layout hands out
// every record it keeps.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "physics/PskRagdollAniSkeleton.h"
#include "physics/PskRagdollInstance.h"
#include "tools/ToolRagdollFiles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (bool swap : {false, true}) {
        const char* suffix = swap ? "_swapped" : "";
        seeds.Add(std::string("figure") + suffix, uint8_t(swap), ToolRagdollFigureBom().SetSwapped(swap).Build());

        CToolBomWriter versions;
        SToolBoneRecord bone;
        bone.items = {{0, 0.5f, 1, 2}, {3, 0.25f, 0, 0}};
        bone.flag = 1;
        versions.AddBone(bone);
        for (uint32_t v = 1; v <= 3; ++v) {
            SToolBodyRecord body;
            body.version = v;
            body.value = 7;
            body.limit = 2.0f;
            body.items = {{1, 0, 0.5f, 0, 0}, {2, 1, 0.5f, 0, 0}};
            versions.AddBody(body);
        }
        SToolLayoutRecord record;
        record.key = 1;
        record.pairs = {{1, 10}, {1, 11}, {2, 20}};
        versions.AddLayoutRecord(record);
        record.offset[1] = 2.0f;
        versions.AddLayoutRecord(record);
        versions.SetSwapped(swap);
        seeds.Add(std::string("versions") + suffix, uint8_t(swap), versions.Build());
    }
    // Seeds from the demo data set: its ragdoll sets.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".bom", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, (data[0] & 1) != 0);
    SPskRagdollSet set;
    if (!PskReadRagdollSetData(stream, set)) {
        FuzzCheck(set.weights.bones.empty() && set.weights.bodies.empty() && set.layout.GetRecordCount() == 0);
        return 0;
    }
    // Every record takes bytes of its own.
    size_t items = 0;
    for (const SPskBoneWeightRecord& bone : set.weights.bones)
        items += bone.items.size();
    for (const SPskBodyWeightRecord& body : set.weights.bodies)
        items += body.items.size();
    FuzzCheck(set.weights.bones.size() + set.weights.bodies.size() + items + set.layout.GetRecordCount() <=
              bytes.size());
    for (const auto& [key, record] : set.layout.GetRecords()) {
        SPskRagdollAniLayoutRecord out;
        FuzzCheck(set.layout.GetEntry(key, out) && out.pairs.size() == record.pairs.size());
        CMatMatrix33 inverse;
        PskInvertBindRotation(record.bindRotation, inverse);
        for (float v : {inverse.row0.x, inverse.row0.y, inverse.row0.z, inverse.row1.x, inverse.row1.y,
                        inverse.row1.z, inverse.row2.x, inverse.row2.y, inverse.row2.z})
            FuzzCheck(std::isfinite(v));
    }
    return 0;
}
