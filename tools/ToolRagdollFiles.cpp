/*
 * Builds the binary files of a ragdoll set. CToolBomWriter collects records by value and Build
 * turns them into bytes, with the weights section first and the layout section after it. Stored
 * counts can be overridden apart from the records, which yields files whose counts disagree with
 * their contents. ToolRagdollFigureBom fills such a writer for a three-body figure, and
 * ToolRagdollFigureSet adds the description text and a skeleton; both take heights and turns from
 * kFigureBodies, so that bones, bodies and layout agree.
 */
#include "tools/ToolRagdollFiles.h"

#include "base/BaseMemoryStream.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolPhysicsScripts.h"

#include <cmath>

namespace {

// Lengths of the physics texts are scaled by this when read.
constexpr float kScriptScale = 5.3f;

// A negative override means none: -1 with three items gives 3, while 0 is a real override and
// gives 0. Larger values are cut to 32 bits.
uint32_t Count(int64_t override, size_t actual)
{
    return override >= 0 ? uint32_t(override) : uint32_t(actual);
}

void WriteBone(CBaseMemoryStreamOut& out, const SToolBoneRecord& record)
{
    out.WriteUInt32(record.ignored);
    // An override alters only this number; the loop below still writes the items that are really
    // there.
    out.WriteUInt32(Count(record.itemCountOverride, record.items.size()));
    for (const SToolBoneWeightItem& item : record.items) {
        out.WriteUInt32(item.ignored);
        out.WriteInt32(item.key);
        out.WriteFloat(item.weight);
        out.WriteUInt32(item.value);
    }
    out.WriteUInt8(record.flag);
    out.WriteUInt32(record.value0);
    out.WriteUInt32(record.value1);
    out.WriteFloat(record.factor);
}

void WriteBody(CBaseMemoryStreamOut& out, const SToolBodyRecord& record)
{
    out.WriteUInt32(record.version);
    out.WriteUInt8(record.flag);
    // The tests add up, so version 3 stores the value and both floats. The count and items follow
    // in any version.
    if (record.version > 1)
        out.WriteUInt32(record.value);
    if (record.version > 2)
        out.WriteFloat(record.limit).WriteFloat(record.extra);
    out.WriteUInt32(Count(record.itemCountOverride, record.items.size()));
    for (const SToolBodyWeightItem& item : record.items) {
        out.WriteUInt32(item.version);
        out.WriteUInt32(item.bone);
        out.WriteUInt32(item.value0);
        out.WriteUInt32(item.value1);
        // The item's own version decides this, independently of the body's, so one body can mix
        // items with and without a weight.
        if (item.version > 1)
            out.WriteFloat(item.weight);
    }
}

void WriteLayoutRecord(CBaseMemoryStreamOut& out, const SToolLayoutRecord& record)
{
    out.WriteInt32(record.key);
    out.WriteUInt32(record.ignored);
    out.WriteArray(record.offset, 3);
    BaseWriteMatrix33(out, record.rotation);
    out.WriteUInt32(Count(record.pairCountOverride, record.pairs.size()));
    // A pair takes three words, a constant ahead of the key and value. The constant has four equal
    // bytes and so looks the same in either byte order.
    for (const auto& [key, value] : record.pairs)
        out.WriteUInt32(0xA5A5A5A5u).WriteInt32(key).WriteInt32(value);
}

// Rows of a turn about z in the math library's row-vector form.
void TurnAboutZ(float degrees, float (&rotation)[3][3])
{
    // For 10 degrees the cosine is about 0.985 and the sine 0.174, so the first row becomes
    // (0.985, -0.174, 0).
    const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(radians));
    const float s = float(std::sin(radians));
    const float rows[3][3] = {{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            rotation[i][j] = rows[i][j];
    }
}

// One body of the figure. The parent is a position in the table below, -1 for the root, and a
// parent stands before its children.
struct SFigureBody {
    const char* name;
    int32_t parent;
    float height;  // before the script scale
    float turnAboutZ;
};

// As ToolRagdollFigure places them.
const SFigureBody kFigureBodies[SToolRagdollSetFiles::kBoneCount] = {
    {"pelvis", -1, 0.0f, 0.0f},
    {"spine", 0, 1.0f, 0.0f},
    {"head", 1, 2.0f, 10.0f},
};

}  // namespace

CToolBomWriter& CToolBomWriter::AddBone(const SToolBoneRecord& record)
{
    bones.push_back(record);
    return *this;
}

CToolBomWriter& CToolBomWriter::AddBody(const SToolBodyRecord& record)
{
    bodies.push_back(record);
    return *this;
}

CToolBomWriter& CToolBomWriter::AddLayoutRecord(const SToolLayoutRecord& record)
{
    layout.push_back(record);
    return *this;
}

// Leaves the layout records and any count overrides in place, so an overridden bone count is still
// stored after this.
CToolBomWriter& CToolBomWriter::ClearWeights()
{
    bones.clear();
    bodies.clear();
    return *this;
}

CToolBomWriter& CToolBomWriter::ClearLayout()
{
    layout.clear();
    return *this;
}

CToolBomWriter& CToolBomWriter::SetSwapped(bool swap)
{
    swapped = swap;
    return *this;
}

// Replaces the three overrides together; pass -1 for a count that should follow its records.
CToolBomWriter& CToolBomWriter::OverrideCounts(int64_t boneCount, int64_t bodyCount, int64_t layoutRecords)
{
    boneCountOverride = boneCount;
    bodyCountOverride = bodyCount;
    recordCountOverride = layoutRecords;
    return *this;
}

// Changes nothing in the writer, so a caller can build, alter the records and build again.
std::vector<uint8_t> CToolBomWriter::Build() const
{
    CBaseMemoryStreamOut out;
    // Must come before the first write, so that the leading words and counts are swapped along
    // with the records.
    out.SetSwapBytes(swapped);
    out.WriteUInt32(0x00000002u);
    out.WriteUInt32(Count(boneCountOverride, bones.size()));
    // Both counts stand ahead of the first bone record, not each before its own list.
    out.WriteUInt32(Count(bodyCountOverride, bodies.size()));
    for (const SToolBoneRecord& record : bones)
        WriteBone(out, record);
    for (const SToolBodyRecord& record : bodies)
        WriteBody(out, record);
    out.WriteUInt32(0x00000001u);
    out.WriteUInt32(Count(recordCountOverride, layout.size()));
    for (const SToolLayoutRecord& record : layout)
        WriteLayoutRecord(out, record);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

CToolBomWriter ToolRagdollFigureBom()
{
    CToolBomWriter writer;
    for (uint32_t b = 0; b < SToolRagdollSetFiles::kBoneCount; ++b) {
        SToolBoneRecord bone;
        // The braces fill the fields in declaration order: key, weight, value, ignored. A
        // reordering of the struct would silently change what is stored.
        bone.items.push_back({int32_t(b), 1.0f, 0, 0});
        writer.AddBone(bone);
        SToolBodyRecord body;
        // The leading 2 is the item version; with 1 the weight of 1.0 would not be written.
        body.items.push_back({2, b, 1.0f, 0, 0});
        writer.AddBody(body);
        SToolLayoutRecord record;
        record.key = int32_t(b);
        // The head, at height 2, gets 2 * 5.3 = 10.6.
        record.offset[1] = kFigureBodies[b].height * kScriptScale;
        TurnAboutZ(kFigureBodies[b].turnAboutZ, record.rotation);
        record.pairs = {{int32_t(b), int32_t(10 + b)}};
        writer.AddLayoutRecord(record);
    }
    // The joints: "Neck" (spine to head), "Waist" (pelvis to spine) and
    // "slide", a kind that makes no joint.
    const float anchors[3] = {1.6f, 0.5f, 1.0f};
    // The turn of each joint's second body, as in kFigureBodies: the head's 10 for the neck, the
    // spine's 0 for the waist. A changed turn there must be repeated here.
    const float secondTurn[3] = {10.0f, 0.0f, 10.0f};
    for (int32_t j = 0; j < 3; ++j) {
        SToolLayoutRecord record;
        // Joint keys continue after the body keys, giving 3, 4 and 5.
        record.key = int32_t(SToolRagdollSetFiles::kBoneCount) + j;
        // The neck's anchor becomes 1.6 * 5.3 = 8.48.
        record.offset[1] = anchors[j] * kScriptScale;
        TurnAboutZ(secondTurn[j], record.rotation);
        writer.AddLayoutRecord(record);
    }
    return writer;
}

SToolRagdollSetFiles ToolRagdollFigureSet()
{
    SToolRagdollSetFiles files;
    files.description = ToolRagdollFigure();
    files.bom = ToolRagdollFigureBom().Build();
    CToolSkeletonWriter skeleton;
    for (const SFigureBody& body : kFigureBodies) {
        float rotation[3][3];
        TurnAboutZ(body.turnAboutZ, rotation);
        CToolSkeletonWriter::Transform bind = {};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                bind[i][j] = rotation[i][j];
        }
        // Row 3 holds the translation. The height is measured from the figure's origin and not
        // from the parent, so the head gets 10.6 although the spine already lies at 5.3.
        bind[3][1] = body.height * kScriptScale;
        // The parent numbers are table positions, so the bones have to be added in table order.
        skeleton.AddBone(body.name, body.parent, bind);
    }
    files.skeleton = skeleton.Build();
    return files;
}
