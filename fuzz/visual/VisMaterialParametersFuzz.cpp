// fuzz max_len: 4096
//
// A placed entity's material parameters (a byte, then the resource's block)
// read through a static entity whose resource instance is of the skinned arm
// (two arms in "default", two in "damaged").
// The reader never passes the end of the input and leaves every node with its
// binding count.
#include "fuzz/FuzzSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/dx9/DspMainDX9.h"
#include "materials/DspStdMaterials.h"
#include "scene/ScnMeshNode.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolSkinnedArm.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolMaterialParameters.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisEntity.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Feeds each input to a fresh static entity that stands on one shared, already loaded resource
// template. SWorld does the costly work once: it writes the arm file, reads a template naming it
// four times and loads it through the asset cache. An input then only activates an entity, reads
// the parameters into its four nodes, checks their bindings and releases the entity. The template
// is read under kTemplateId and looked up by it again, so both uses must agree.
constexpr uint32_t kTemplateId = 1;

struct SWorld {
    SWorld()
    {
        display = ToolMakeWindowedDisplay();
        folder = FuzzMakeTemporaryFolder("material-parameters");
        tool::SMaterialRecord material;
        material.code = kDspStdMaterialCode;
        const std::vector<uint8_t> arm = tool::MeshDescriptorBytes(tool::ArmDescriptor(material));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the asset cache loads it.
        std::ofstream(folder + "arm.crf", std::ios::binary)
            .write(reinterpret_cast<const char*>(arm.data()), std::streamsize(arm.size()));
        templates = std::make_unique<Visual::CTemplateManager>(true);
        assets = std::make_unique<Visual::CAssetManager>(folder);
        Tools::STemplateFile file;
        file.blocks = {{Visual::kTemplateResource,
                        {Tools::MaterialParameterTemplate(kTemplateId, {"arm.crf", "arm.crf"}, {"arm.crf", "arm.crf"})}}};
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        FuzzCheck(templates->ReadTemplateFile(stream, progress));
        resource = templates->FindResourceTemplate(kTemplateId);
        // The order matters: the template is marked as used, its requests go to the cache, the
        // cache loads them, and a second UpdateRequests follows the load before IsLoaded is
        // checked.
        templates->OnTemplateUsed(resource);
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
        FuzzCheck(resource->IsLoaded());
    }

    CDspMainDX9* display = nullptr;
    std::string folder;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    Visual::CResourceTemplate* resource = nullptr;
};

SWorld& World()
{
    // Built on the first input that gets here; a failed check in the constructor therefore shows
    // up before any parameters are read.
    static SWorld world;
    return world;
}

}  // namespace

// The block behind the byte that says it is there.
std::vector<uint8_t> Present(const Tools::SMaterialParameterBlock& block)
{
    std::vector<uint8_t> bytes = {1};
    const std::vector<uint8_t> written = Tools::WriteMaterialParameters(block);
    bytes.insert(bytes.end(), written.begin(), written.end());
    return bytes;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    using namespace Tools;
    // Two nodes for an instance that has four, so the block ends before the nodes do.
    SMaterialParameterBlock both;
    both.nodes.resize(2);
    both.nodes[0].bindings = {MaterialParameterRecord(1)};
    both.nodes[1].bindings = {MaterialParameterRecord(2)};
    seeds.Add("two-nodes", Present(both));
    SMaterialParameterBlock surplus;
    surplus.nodes.resize(3);
    // Node 0 carries three bindings, the last without a record, node 1 has none and node 2 has
    // one.
    surplus.nodes[0].bindings = {MaterialParameterRecord(3), MaterialParameterRecord(4), std::nullopt};
    surplus.nodes[2].bindings = {MaterialParameterRecord(5)};
    seeds.Add("surplus", Present(surplus));
    SMaterialParameterRecord unused = MaterialParameterRecord(6);
    unused.textureIds[0] = -1;
    SMaterialParameterBlock skipped;
    skipped.nodes.resize(1);
    skipped.nodes[0].bindings = {unused};
    seeds.Add("unused", Present(skipped));
    SMaterialParameterBlock overstated = both;
    // The counts claim 200 nodes and 90 bindings, while the block holds two nodes with one binding
    // each.
    overstated.nodeCount = 200;
    overstated.nodes[1].bindingCount = 90;
    seeds.Add("overstated", Present(overstated));
    seeds.Add("empty", Present(SMaterialParameterBlock{}));
    // The leading 0 says that no block follows, although a complete one does.
    std::vector<uint8_t> absent = {0};
    const std::vector<uint8_t> ignored = WriteMaterialParameters(both);
    absent.insert(absent.end(), ignored.begin(), ignored.end());
    seeds.Add("absent", absent);
}

// An empty input is let through on purpose: the reader has to cope with a stream that lacks even
// the leading byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    SWorld& world = World();
    const Visual::CEntityTemplateSet set(*world.templates, kTemplateId, Visual::kNoTemplateId,
                                         Visual::kNoTemplateId, Visual::kNoTemplateId, Visual::kNoTemplateId);
    auto* entity = new Visual::CStaticEntity(set, CMatMatrix43(), 1, 0, true);
    // Activation must succeed at once because the template is already loaded, and it has to come
    // before GetResource is dereferenced.
    FuzzCheck(entity->TryActivate());
    const Visual::CResource& instance = *entity->GetResource();
    FuzzCheck(instance.GetAllNodes().size() == 4);
    CBaseMemoryStreamIn stream(data, uint32_t(size), false, false);
    // Either result is acceptable for arbitrary bytes; the checks below hold whether the block was
    // taken or refused.
    const bool read = entity->ReadMaterialParameters(stream);
    FuzzCheck(stream.Available() <= size);
    // At least the leading byte must be consumed whenever there is one.
    FuzzCheck(size == 0 || stream.Available() < size);
    for (CScnMeshNode* node : instance.GetAllNodes()) {
        // The count follows the mesh, not the input: a block claiming 90 bindings must not change
        // it.
        FuzzCheck(node->Bindings().count == node->SubMeshCount());
        if (node->Bindings().Created()) {
            for (uint32_t i = 0; i < node->Bindings().count; ++i)
                (void)node->Bindings().DrawBinding(i);
        }
    }
    (void)read;
    // Gives up the reference from new, so that entities do not pile up on the shared template.
    entity->Release();
    return 0;
}
