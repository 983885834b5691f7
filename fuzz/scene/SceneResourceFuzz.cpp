// Reads a mesh descriptor from arbitrary bytes held in memory. A resource
// either holds chunks that agree with each other (every joint and skin bone
// within the skeleton, enough joint lists and skin records, every geometry
// index within its vertices) or nothing at all; the mesh nodes built on it
// test a ray (the animated one skinning its collision mesh) and its shadow
// geometry is extracted.
// A character's descriptor with its mesh file runs to a few hundred
// kilobytes: max_len 1 MiB.
// fuzz max_len: 1048576
#include "animation/AniSkeleton.h"
#include "display/dx9/DspMainDX9.h"
#include "fuzz/FuzzSupport.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"
#include "tools/ToolWindowedDisplay.h"

#include <cstddef>
#include <cstdint>

namespace {

void Display()
{
    static CDspMainDX9* display = ToolMakeWindowedDisplay();
    (void)display;
}

tool::SMeshDescriptor Arm(uint32_t vertices)
{
    tool::SMeshDescriptor d;
    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh = tool::SimpleMesh(vertices, vertices / 2);
    sub.material.code = kDspStdMaterialCode;
    file.subMeshes = {sub};
    d.meshFiles = {{3, file}, {2, file}};
    d.hasJointMap = true;
    d.jointLists = {{0, 1}};
    CToolSkeletonWriter skeleton;
    const CToolSkeletonWriter::Transform upper = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    const CToolSkeletonWriter::Transform fore = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
    skeleton.AddBone("upperarm", -1, upper);
    skeleton.AddBone("forearm", 0, fore);
    d.skeleton = skeleton.Build();
    d.hasSkinInfo = true;
    d.hasGeometry = true;
    for (uint32_t i = 0; i < vertices; ++i) {
        d.skin.push_back({{1, 0, 0, 0}, {i % 2, 0, 0, 0}});
        d.geometry.vertices.push_back({float(i), float(i % 3), 0, 1});
    }
    for (uint32_t i = 0; i + 2 < vertices; ++i) {
        d.geometry.indices.insert(d.geometry.indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    }
    tool::SGeometryChunk collision;
    collision.name = "collisionShape";
    collision.indices = {0, 1, 2};
    collision.vertices = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    tool::SGeometryChunk occlusion = collision;
    occlusion.name = "occlusionShape";
    d.geometry.children = {collision, occlusion};
    return d;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    Display();
    seeds.Add("arm", tool::MeshDescriptorBytes(Arm(4)));
    seeds.Add("character", tool::MeshDescriptorBytes(Arm(3000)));
    tool::SMaterialRecord standard;
    standard.code = kDspStdMaterialCode;
    seeds.Add("skinned_arm", tool::MeshDescriptorBytes(tool::ArmDescriptor(standard)));
    // Seeds from the demo data set: its mesh descriptors.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".crf", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Display();
    CScnResource resource("fuzz.crf", 0, std::vector<uint8_t>(data, data + size));
    const uint32_t bones = resource.GetSkeleton() ? resource.GetSkeleton()->GetBoneCount() : 0;
    FuzzCheck(resource.GetGeometryMeshCount() <= CScnResource::kMaxGeometryMeshes);
    FuzzCheck(resource.GetCollisionMeshIndex() < CScnResource::kMaxGeometryMeshes);
    if (const SScnJointMap* map = resource.GetJointMap()) {
        if (resource.GetMeshFile()) {
            FuzzCheck(map->lists.size() >= resource.GetMeshFile()->subMeshes.size());
        }
        for (const auto& list : map->lists) {
            for (uint16_t joint : list) {
                FuzzCheck(joint < bones);
            }
        }
    }
    for (uint32_t i = 0; i < resource.GetGeometryMeshCount(); ++i) {
        const SScnGeometryMesh* mesh = resource.GetGeometryMesh(i);
        for (uint16_t index : mesh->indices) {
            FuzzCheck(index < mesh->vertices.size());
        }
    }
    const SScnRay ray{CMatVector3(1.0f, 0.1f, 3.0f), CMatVector3(0.0f, 0.0f, -6.0f)};
    SScnRayHit hit;
    CScnAnimatedMeshNode animated(resource, CMatMatrix43());
    animated.IntersectRay(hit, ray);
    CScnStaticMeshNode rigid(resource, CMatMatrix43());
    rigid.IntersectRay(hit, ray);
    const SScnGeometryMesh* shadow = nullptr;
    const SScnSkinInfo* skin = nullptr;
    if (resource.GetShadowGeometry(shadow, skin)) {
        FuzzCheck(shadow && skin);
        for (uint16_t index : shadow->indices) {
            FuzzCheck(index < shadow->vertices.size() || shadow->vertices.empty());
        }
    }
    return 0;
}
