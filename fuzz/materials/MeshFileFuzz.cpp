// Reads a whole mesh file from arbitrary bytes as the mesh descriptor does:
// the container and its directory, the "meshfile" chunk with its mesh and
// material records, the "jointmap", "skininfo" and "geomesh" chunks. A
// chunk read whole keeps within the readers' limits; a refused one holds
// nothing. A shadow mesh read with its edges and faces is built into a
// shadow volume, so that edges naming faces or vertices the mesh has not
// are met too.
// A building's mesh file with its shadow mesh and collision geometry runs
// to a few hundred kilobytes: max_len 1 MiB.
// fuzz max_len: 1048576
#include "base/BaseChecksum.h"
#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspLight.h"
#include "display/dx9/DspMainDX9.h"
#include "fuzz/FuzzSupport.h"
#include "materials/DspChunkFile.h"
#include "materials/DspMaterial.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/DspStdMaterials.h"
#include "materials/MtlMaterialCallbacks.h"
#include "materials/MtlMaterialFamily.h"
#include "scene/ScnShadowVolumeMesh.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tools/ToolMeshFileWriter.h"
#include "tools/ToolSkinnedArm.h"
#include "tools/ToolWindowedDisplay.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Display()
{
    static CDspMainDX9* display = [] {
        CDspMainDX9* made = ToolMakeWindowedDisplay();
        // The program registers the family's factory beside the display.
        static CMtlMaterialCallbacks family;
        if (made) {
            made->AddMaterialCallbacks(&family);
        }
        return made;
    }();
    (void)display;
}

tool::SMeshFile::SubMesh Sub(uint32_t vertices, uint32_t triangles, uint16_t code)
{
    tool::SMeshFile::SubMesh s;
    s.mesh = tool::SimpleMesh(vertices, triangles);
    s.material.code = code;
    s.material.colors = {{kDspIdDiffuse, 0.5f, 0.25f, 0.125f}};
    s.material.AddScalar(DspCustomId(1), 0.5f);
    return s;
}

std::vector<uint8_t> Container(const tool::SMeshFile& file)
{
    std::vector<tool::SChunk> root = {
        {"meshfile", tool::MeshFileChunkBytes(file), 2, {}},
        {"jointmap", tool::JointMapBytes({{0, 1}, {2}}), 0, {}},
        {"skininfo", tool::SkinInfoBytes({{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}}), 0, {}},
        {"geomesh", tool::GeoMeshBytes({0, 1, 2}, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}), 0, {}},
    };
    return tool::ContainerBytes(root);
}

void ReadMeshFile(const uint8_t* data, uint32_t size)
{
    CBaseMemoryStreamIn in(data, size, false, false);
    CDspMeshFile file(in);
    FuzzCheck(file.IsValid() || (file.subMeshes.empty() && !file.shadowMesh && file.slots.empty()));
    FuzzCheck(file.slots.size() <= CDspMeshFile::kMaxSlots);
    for (const auto& sub : file.subMeshes) {
        FuzzCheck(sub.mesh && sub.mesh->streamCount <= CDspMesh::kMaxStreams);
        if (CDspIndices* indices = sub.mesh->GetIndices()) {
            FuzzCheck(indices->Count() == sub.mesh->primitiveCount * 3);
        }
    }
    for (const auto& slot : file.slots) {
        FuzzCheck(slot.name.size() <= 96);
    }
    if (file.shadowMesh && file.connectivity && file.faces) {
        // As the resources hand it on: positions for every index.
        SDspGeoMesh geometry;
        file.shadowMesh->ExtractGeometry(geometry);
        for (uint16_t index : geometry.indices) {
            if (index >= geometry.vertices.size()) {
                return;
            }
        }
        static CDspShadowVolumeMesh volume(true);
        SDspLight light;
        light.position.Set(3.0f, 5.0f, -2.0f);
        volume.Build(light, CMatMatrix43(), geometry.vertices.data(), uint32_t(geometry.vertices.size()),
                     geometry.indices.data(), uint32_t(geometry.indices.size()), file.connectivity->data(),
                     uint32_t(file.connectivity->size()), *file.faces, 40.0f, 0.02f, true);
        FuzzCheck(volume.vertexCount <= CDspShadowVolumeMesh::kMaxVertices);
        FuzzCheck(volume.primitiveCount * 3 == volume.IndexCount());
        for (uint32_t i = 0; i < volume.IndexCount(); ++i) {
            FuzzCheck(volume.Indices()[i] < volume.vertexCount);
        }
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    Display();
    tool::SMeshFile file;
    file.subMeshes = {Sub(5, 3, kDspMonoColorMaterialCode), Sub(4, 2, 0x7171), Sub(3, 1, kDspHeatHazeMaterialCode)};
    file.hasShadow = true;
    file.shadow = tool::SimpleMesh(4, 2);
    file.connectivity = {{0, 1, 2, 3}, {1, 2, 0, 1}};
    file.faceCount = 2;
    file.faceNormals.assign(12, 0.5f);
    file.faceCentres.assign(12, 0.25f);
    file.slots = {tool::SSlotRecord::Named(0, 2, "body"), tool::SSlotRecord::Named(2, 1, "glass")};
    seeds.Add("current", Container(file));
    tool::SMeshFile legacy;
    legacy.legacy = true;
    legacy.subMeshes = {Sub(3, 1, kDspStdMaterialCode), Sub(4, 2, kDspSingleColorMaterialCode),
                        Sub(3, 1, kDspTexturedMaterialCode)};
    legacy.subMeshes[0].material.textures = {{kDspIdDiffuse, "stone", 1}};
    legacy.slots = {tool::SSlotRecord::Named(0, 1, "all")};
    seeds.Add("legacy", Container(legacy));
    tool::SMeshFile custom;
    custom.version = 4;
    custom.subMeshes = {Sub(3, 1, kDspVertexColorMaterialCode)};
    tool::SMeshStream stream;
    stream.format = 0;
    stream.stride = 16;
    stream.data.assign(48, 0x3F);
    stream.elements = {{0, 0, 2, 0, 0, 0}, {0, 12, 4, 10, 0, 0}};
    custom.subMeshes[0].mesh.streams.push_back(stream);
    seeds.Add("custom_stream", Container(custom));
    // A character's mesh: 4000 vertices and 6000 triangles in two parts,
    // with its shadow mesh.
    tool::SMeshFile large;
    large.subMeshes = {Sub(3000, 4500, kDspStdMaterialCode), Sub(1000, 1500, kDspTexturedMaterialCode)};
    large.subMeshes[1].material.textures = {{kDspIdDiffuse, "skin", 1}};
    large.hasShadow = true;
    large.shadow = tool::SimpleMesh(2000, 3000);
    large.slots = {tool::SSlotRecord::Named(0, 2, "body")};
    seeds.Add("character", Container(large));
    // Every code of the two-letter family, built or not, with the slots,
    // colours, scalars, enumerations and flags its members read.
    tool::SMeshFile family;
    const char* codes[] = {"da", "gh", "m#", "ma", "mb", "md", "mf", "ml", "mm", "mn",
                           "ms", "mt", "mu", "mx", "sa", "sl", "st", "tl", "tm", "tn"};
    uint32_t flags = 0;
    for (const char* code : codes) {
        tool::SMeshFile::SubMesh sub = Sub(3, 1, MtlTypeCode(code[0], code[1]));
        sub.material.textures = {{kDspIdDiffuse, "diffuse", 0}, {DspCustomId(1), "layer", 1},
                                 {kDspIdSpecular, "specular", 0}, {DspCustomId(2), "alpha", 2},
                                 {kDspIdNormals, "normals", 0}};
        sub.material.colors.push_back({kDspIdSpecular, 0.8f, 0.7f, 0.6f});
        sub.material.AddScalar(kDspIdSpecular, 24.0f);
        sub.material.enumValues = flags ? std::vector<uint32_t>{4, 8, 2, 1} : std::vector<uint32_t>{4};
        sub.material.flags = flags;
        flags = flags == 0 ? 0x80000007u : 0;
        family.subMeshes.push_back(sub);
    }
    family.slots = {tool::SSlotRecord::Named(0, 20, "family")};
    seeds.Add("material_family", Container(family));
    // Ghostly records: depth range 0, below 0 and none, layer B on and
    // off while naming its texture, Solid and a kind beyond the four, the
    // two scales alone and together, every colour and strength.
    tool::SMeshFile ghostly;
    for (uint32_t i = 0; i < 6; ++i) {
        tool::SMeshFile::SubMesh sub = Sub(3, 1, MtlTypeCode('g', 'h'));
        sub.material.textures = {{kDspIdDiffuse, "layer_a", 0}, {kDspIdSpecular, "layer_b", 1},
                                 {DspCustomId(1), "depth", 0}, {DspCustomId(2), "velvet", 2}};
        sub.material.colors = {{kDspIdDiffuse, 0.9f, 0.5f, 0.3f}, {kDspIdSpecular, 0.4f, 0.8f, 0.9f},
                               {DspCustomId(1), 0.3f, 0.6f, 1.0f}};
        if (i < 3) {
            sub.material.AddScalar(DspCustomId(2), i == 0 ? 0.0f : i == 1 ? -2.0f : 4.0f);
        }
        sub.material.AddScalar(DspCustomId(3), 0.6f).AddScalar(DspCustomId(4), 0.3f);
        if (i % 2 == 0) {
            sub.material.AddScalar(DspCustomId(5), 3.0f);
        }
        if (i % 3 == 0) {
            sub.material.AddScalar(DspCustomId(6), 1.5f);
        }
        sub.material.enumValues = {i < 4 ? i : 7u};
        sub.material.flags = i % 2 == 0 ? 0x7u : 0x8u;
        ghostly.subMeshes.push_back(sub);
    }
    ghostly.slots = {tool::SSlotRecord::Named(0, 6, "ghosts")};
    seeds.Add("ghostly", Container(ghostly));
    // Closed shadow meshes with their edges and face blocks.
    tool::SMeshFile box = tool::ShadowMeshFile(tool::BoxGeometry({-1, -1, -1}, {1, 2, 3}));
    box.subMeshes = {Sub(3, 1, kDspStdMaterialCode)};
    seeds.Add("shadow_box", Container(box));
    tool::SMeshFile arm = tool::ShadowMeshFile(tool::SShadowGeometry{});
    arm.shadow = tool::ArmShadowMesh();
    tool::ArmShadowData(arm);
    seeds.Add("shadow_arm", Container(arm));
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("container signature and version");
    dictionary.AddUInt32(CDspChunkFile::kSignature);
    dictionary.Comment("chunk names as hashed");
    for (const char* name : kDspMeshFileChunks) {
        CBaseChecksum32 crc;
        crc.Write(name, uint32_t(std::strlen(name)));
        dictionary.AddUInt32(crc.GetValue());
    }
    dictionary.Comment("material type codes");
    for (uint16_t code : kDspRecordMaterialCodes) {
        dictionary.AddUInt16(code);
    }
    dictionary.Comment("stream format codes");
    for (uint32_t format : kDspMeshFileFormats) {
        dictionary.AddUInt32(format);
    }
    dictionary.Comment("parameter ids");
    for (uint32_t id : {kDspIdDiffuse, kDspIdSpecular, kDspIdNormals, DspCustomId(1), DspCustomId(2), DspCustomId(3),
                        DspCustomId(4), DspCustomId(5), DspCustomId(6)}) {
        dictionary.AddUInt32(id);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Display();
    CDspChunkFile container;
    if (!container.Open(data, uint32_t(size))) {
        return 0;
    }
    const std::vector<SDspChunkEntry>& directory = container.Directory();
    const uint8_t* chunk = nullptr;
    uint32_t bytes = 0;
    const uint32_t mesh = DspChooseChunk(DspFindChunk("meshfile", directory), 2, directory);
    if (mesh && container.GetChunk(mesh, chunk, bytes)) {
        ReadMeshFile(chunk, bytes);
    }
    const uint32_t joints = DspChooseChunk(DspFindChunk("jointmap", directory), 2, directory);
    if (joints && container.GetChunk(joints, chunk, bytes)) {
        CBaseMemoryStreamIn in(chunk, bytes, false, false);
        SDspJointMap map;
        FuzzCheck(DspReadJointMap(in, map) || map.lists.empty());
    }
    const uint32_t skin = DspFindChunk("skininfo", directory);
    if (skin && container.GetChunk(skin, chunk, bytes)) {
        CBaseMemoryStreamIn in(chunk, bytes, false, false);
        SDspSkinInfo info;
        FuzzCheck(DspReadSkinInfo(in, info) || info.records.empty());
    }
    const uint32_t geo = DspFindChunk("geomesh", directory);
    for (uint32_t i = geo; geo && i < directory.size() && i < geo + 8; ++i) {
        if (container.GetChunk(i, chunk, bytes)) {
            CBaseMemoryStreamIn in(chunk, bytes, false, false);
            SDspGeoMesh geometry;
            if (DspReadGeoMesh(in, geometry)) {
                for (uint16_t index : geometry.indices) {
                    FuzzCheck(index < geometry.vertices.size());
                }
            }
        }
    }
    return 0;
}
