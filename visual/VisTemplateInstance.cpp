/*
 * Turns one placement of a template into scene nodes and feeds them to the scene list. The base
 * moves the template's use count, which is what gets its assets requested. ActivatePart builds
 * hidden nodes from the assets loaded at that moment and shows one state; positions, materials,
 * poses and shadow volumes are then applied to the nodes that exist, so those calls come after it.
 * Several lists run in pairs by index and must grow together: all nodes with their volumes, and
 * animated or static nodes with their material records.
 */
#include "visual/VisTemplateInstance.h"

#include <algorithm>

#include "animation/AniPose.h"
#include "base/BasePrefetch.h"
#include "base/BaseStream.h"
#include "display/DspLight.h"
#include "display/DspMeshMaterials.h"
#include "materials/DspMeshFile.h"
#include "materials/MtlMaterialModifier.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "scene/ScnShadowJob.h"
#include "scene/ScnShadowVolumeMesh.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"

namespace Visual {

// The template is borrowed and has to outlive the instance, as the destructor still counts through
// it. Going from 0 to 1 offers the template to its manager's request list; a second instance only
// raises the count.
CTemplateInstance::CTemplateInstance(CTemplate& usedTemplate) : template_(&usedTemplate)
{
    const int32_t count = template_->GetUseCount();
    template_->SetUseCount(count + 1);
    if (count == 0 && template_->GetManager()) {
        template_->GetManager()->OnTemplateUsed(template_);
    }
}

CTemplateInstance::~CTemplateInstance()
{
    // The lowered count is stored before the manager hears of it. A template still waiting for
    // assets then leaves the request list, while a loaded one stays until the manager releases
    // what is unused.
    const int32_t count = template_->GetUseCount() - 1;
    template_->SetUseCount(count);
    if (count <= 0 && template_->GetManager()) {
        template_->GetManager()->OnTemplateUnused(template_);
    }
}

void CTemplateInstance::Update(float) {}
void CTemplateInstance::ActivatePart(const std::string&) {}
void CTemplateInstance::SetPosition(const CMatMatrix43&) {}
void CTemplateInstance::AddToSceneList(CScnList&, bool, const SViewContext&) {}
void CTemplateInstance::AddToSceneList(CScnList&, bool) {}
void CTemplateInstance::Hook(uint32_t) {}

namespace {

// The records of "default" are copied to these states when their node
// counts match.
const char* const kCopiedStates[] = {"damaged"};

void SetHidden(CScnNode& node, bool hidden)
{
    node.flags = hidden ? node.flags | kScnNodeHidden : node.flags & ~kScnNodeHidden;
}

bool ReadBinding(CBaseStreamIn& stream, SScnMaterialBinding& binding)
{
    // The 40 bytes are two 4-byte texture identifiers and 32 bytes of transform values. Space is
    // checked once for all of them, so the single reads below need no check.
    if (!BaseReadCheckedSpace(stream, 8 + 32)) {
        return false;
    }
    stream.ReadUInt32(binding.textureIds[0]).ReadUInt32(binding.textureIds[1]);
    for (auto& transform : binding.uvTransforms) {
        for (float& value : transform) {
            stream.ReadUInt32(value);
        }
    }
    return true;
}

}  // namespace

CResource::CResource(CResourceTemplate& resourceTemplate, uint32_t selector)
    : CTemplateInstance(resourceTemplate), selector_(selector), resourceTemplate_(&resourceTemplate)
{
}

CResource::~CResource()
{
    // The nodes point into the material sets, so they let go first. With the records cleared
    // before DeleteModifiers, it has no entries to restore and only deletes. The state records own
    // the nodes; the flat lists just point at them.
    for (CScnMeshNode* node : allNodes_) {
        node->SetMaterialSet(nullptr);
    }
    animatedMaterials_.clear();
    staticMaterials_.clear();
    DeleteModifiers();
    for (auto& [state, records] : nodesByState_) {
        for (SNodeRecord& record : records) {
            delete record.node;
        }
    }
    nodesByState_.clear();
    shadowVolumes_.clear();
}

void CResource::SetStateVisible(uint16_t stateIndex, bool visible)
{
    const auto it = nodesByState_.find(stateIndex);
    if (it == nodesByState_.end()) {
        return;
    }
    for (SNodeRecord& record : it->second) {
        SetHidden(*record.node, !visible);
    }
}

void CResource::SetPartVisible(const std::string& state, bool visible)
{
    const uint16_t index = resourceTemplate_->FindState(state);
    if (index != kNoTemplateState) {
        SetStateVisible(index, visible);
    }
}

void CResource::ShowOnlyPart(const std::string& state)
{
    // An unknown name gives an index that no built state has, so all nodes end up hidden.
    // SetPartVisible changes nothing for such a name.
    const uint16_t shown = resourceTemplate_->FindState(state);
    for (auto& [index, records] : nodesByState_) {
        SetStateVisible(index, index == shown);
    }
}

void CResource::ActivatePart(const std::string& state)
{
    // With all states built up front, a later switch only flips hidden bits. States already shown
    // stay shown: hiding the others is ShowOnlyPart's work.
    for (const auto& [index, templateState] : resourceTemplate_->GetStates()) {
        BuildState(index);
    }
    SetPartVisible(state, true);
}

void CResource::BuildState(uint16_t stateIndex)
{
    // A state that got no nodes keeps an empty list and is tried again at the next ActivatePart.
    // One node is enough to count as built, which keeps nodes from being made twice.
    std::vector<SNodeRecord>& records = nodesByState_[stateIndex];
    if (!records.empty()) {
        return;
    }
    std::vector<CScnResource*> models;
    // The state's own transform places its nodes inside the instance.
    CMatMatrix43 local;
    // With a choosing mode the selector picks a single model, otherwise all loaded ones come back.
    // The picked one may still be null, hence the check in the loop.
    resourceTemplate_->CollectAssets(stateIndex, models, selector_, &local);
    for (CScnResource* model : models) {
        if (!model) {
            continue;
        }
        CScnMeshNode* node = nullptr;
        if (model->GetSkeleton()) {
            CScnAnimatedMeshNode* animated = CreateAnimatedMeshNode(*model);
            if (animated) {
                animatedNodes_.push_back(animated);
                // The record goes in together with its node because ReapplyMaterials pairs the two
                // lists by position. Its sets stay null until a material call needs them.
                animatedMaterials_.push_back(SMaterialRecord{model, nullptr, nullptr, nullptr});
            }
            node = animated;
        } else {
            CScnStaticMeshNode* still = CreateStaticMeshNode(*model);
            if (still) {
                staticNodes_.push_back(still);
                staticMaterials_.push_back(SMaterialRecord{model, nullptr, nullptr, nullptr});
            }
            node = still;
        }
        if (!node) {
            continue;
        }
        SetHidden(*node, true);
        records.push_back(SNodeRecord{node, local});
        allNodes_.push_back(node);
        // An empty slot keeps shadowVolumes_ as long as allNodes_; AddNodes walks both with one
        // counter.
        shadowVolumes_.push_back(nullptr);
    }
    NoteOfferedNodes();
}

// Recomputed from scratch after nodes are built, flagged or given volumes. Hidden nodes count as
// well, so showing or hiding a state needs no update. A single animated node, flagged node or
// volume makes the answer false.
void CResource::NoteOfferedNodes()
{
    // Nodes with these flags are taken out of view too.
    constexpr uint32_t kTakenOutOfView = kScnNodeUnculled | kScnNodeShadowCaster | kScnNodeShadowCaster2;
    const auto takenOutOfView = [](const CScnMeshNode* node) { return (node->flags & kTakenOutOfView) != 0; };
    const auto built = [](const std::unique_ptr<SResourceShadowVolume>& volume) { return volume != nullptr; };
    onlyCulledNodes_ = animatedNodes_.empty() && std::none_of(allNodes_.begin(), allNodes_.end(), takenOutOfView) &&
                       std::none_of(shadowVolumes_.begin(), shadowVolumes_.end(), built);
}

CScnStaticMeshNode* CResource::CreateStaticMeshNode(CScnResource& resource)
{
    return new CScnStaticMeshNode(resource, CMatMatrix43());
}

CScnAnimatedMeshNode* CResource::CreateAnimatedMeshNode(CScnResource& resource)
{
    return new CScnAnimatedMeshNode(resource, CMatMatrix43());
}

void CResource::SetPosition(const CMatMatrix43& transform)
{
    // The world transform is computed anew from the record's local one, so repeated calls do not
    // add up. Nodes built later wait for the next call to be placed.
    for (auto& [index, records] : nodesByState_) {
        for (SNodeRecord& record : records) {
            CMatMatrix43 world;
            transform.Multiply(world, record.local);
            record.node->SetTransform(world, true);
        }
    }
}

// Submits a node's volume in its place, or passes the node to add. A hidden node, or one with a
// pose, goes through add even when it has a volume. The two AddToSceneList overloads differ only
// in the context their add supplies.
template <class Add>
void CResource::AddNodes(CScnList& list, Add add)
{
    for (size_t i = 0; i < allNodes_.size(); ++i) {
        CScnMeshNode& node = *allNodes_[i];
        const SResourceShadowVolume* volume = shadowVolumes_[i].get();
        if (volume && !(node.flags & kScnNodeHidden) && !node.GetPose()) {
            SScnShadowVolumeItem item;
            item.lightIndex = int32_t(volume->unused);
            item.mesh = volume->mesh.get();
            item.clipNear = volume->unused2;
            item.technique = volume->value;
            list.AddShadowVolume(item);
            continue;
        }
        add(node);
    }
}

void CResource::AddToSceneList(CScnList& list, bool, const SViewContext& view)
{
    CDspContext* context = const_cast<CDspContext*>(&view.contexts[0]);
    AddNodes(list, [&](CScnMeshNode& node) { list.AddMeshNode(node, context); });
}

void CResource::AddToSceneList(CScnList& list, bool)
{
    AddNodes(list, [&](CScnMeshNode& node) { list.AddMeshNode(node, nullptr); });
}

void CResource::PrefetchForSceneList() const
{
    // The instance's own table pointer, everything of a mesh node the list
    // reads (from its table pointer to its draw data), and the volumes.
    __builtin_prefetch(this);
    for (const CScnMeshNode* node : allNodes_)
        BasePrefetchSpan<sizeof(CScnStaticMeshNode)>(node);
    __builtin_prefetch(shadowVolumes_.data());
}

void CResource::SetNodeFlags(uint32_t bits, bool set)
{
    for (auto& [index, records] : nodesByState_) {
        for (SNodeRecord& record : records) {
            record.node->flags = set ? record.node->flags | bits : record.node->flags & ~bits;
        }
    }
    // The bits may include the shadow and unculled flags that the summary depends on, so it is
    // refreshed here.
    NoteOfferedNodes();
}

// Makes the three sets together, so a filled normal set shows that the others exist too. A model
// without a mesh file gets none, and callers have to test for that.
void CResource::CreateSets(SMaterialRecord& record)
{
    const CDspMeshFile* mesh = record.resource->GetMeshFile();
    if (!mesh || record.normal) {
        return;
    }
    record.normal = std::make_unique<CDspMeshMaterials>(*mesh);
    record.modified = std::make_unique<CDspMeshMaterials>(*mesh);
    record.override = std::make_unique<CDspMeshMaterials>(*mesh);
}

void CResource::ReapplyMaterials()
{
    // The override wins over the modified set: flags 0x3 pick the override, and once that bit is
    // cleared 0x1 picks the modified set again. A record without sets gives its node null.
    auto pick = [this](const SMaterialRecord& record) -> CDspMaterial* const* {
        const CDspMeshMaterials* set = nullptr;
        if (materialFlags_ & kOverrideMaterial) {
            set = record.override.get();
        } else if (materialFlags_ & kModifiedMaterials) {
            set = record.modified.get();
        } else {
            set = record.normal.get();
        }
        return set ? set->Data() : nullptr;
    };
    for (size_t i = 0; i < animatedNodes_.size(); ++i) {
        animatedNodes_[i]->SetMaterialSet(pick(animatedMaterials_[i]));
    }
    for (size_t i = 0; i < staticNodes_.size(); ++i) {
        staticNodes_[i]->SetMaterialSet(pick(staticMaterials_[i]));
    }
}

void CResource::SetAlternateMaterials(bool on)
{
    // Switching off what is already off is skipped; switching on hands the sets out again each
    // time. No sets are made here, so ApplyMaterialModifier comes first; that call fills the sets
    // but leaves the flag and the nodes alone.
    if (!on && !(materialFlags_ & kModifiedMaterials)) {
        return;
    }
    materialFlags_ = on ? materialFlags_ | kModifiedMaterials : materialFlags_ & ~kModifiedMaterials;
    ReapplyMaterials();
}

void CResource::SetOverrideMaterial(CDspMaterial* material)
{
    // Null ends the override: the old material stays in the override sets, but they are no longer
    // picked.
    if (!material) {
        if (materialFlags_ & kOverrideMaterial) {
            materialFlags_ &= ~kOverrideMaterial;
            ReapplyMaterials();
        }
        return;
    }
    materialFlags_ |= kOverrideMaterial;
    for (std::vector<SMaterialRecord>* records : {&animatedMaterials_, &staticMaterials_}) {
        for (SMaterialRecord& record : *records) {
            CreateSets(record);
            if (record.override) {
                record.override->SetAll(material);
            }
        }
    }
    ReapplyMaterials();
}

void CResource::DeleteModifiers()
{
    // A modified set must not keep pointing at a modifier that goes: its
    // entries return to the normal materials first.
    for (std::vector<SMaterialRecord>* records : {&animatedMaterials_, &staticMaterials_}) {
        for (SMaterialRecord& record : *records) {
            if (record.modified && record.normal) {
                for (uint32_t i = 0; i < record.modified->Count(); ++i) {
                    record.modified->Set(i, record.normal->Get(i));
                }
            }
        }
    }
    for (CMtlMaterialModifier* modifier : modifiers_) {
        delete modifier;
    }
    modifiers_.clear();
}

void CResource::ApplyMaterialModifier(const SMtlModifierParameters* parameters)
{
    // The old modifiers go first and the new ones wrap the normal material, not the modified
    // entry, so repeated calls replace the effect instead of stacking it. modifiers_ owns one
    // modifier for each drawn sub-mesh.
    DeleteModifiers();
    if (!parameters) {
        return;
    }
    for (std::vector<SMaterialRecord>* records : {&animatedMaterials_, &staticMaterials_}) {
        for (SMaterialRecord& record : *records) {
            CreateSets(record);
            if (!record.normal) {
                continue;
            }
            for (uint32_t i = 0; i < record.normal->Count(); ++i) {
                CDspMaterial* wrapped = record.normal->Get(i);
                if (!wrapped) {
                    continue;  // a sub-mesh that is not drawn
                }
                auto* modifier = new CMtlMaterialModifier(wrapped, *parameters);
                record.modified->Set(i, modifier);
                modifiers_.push_back(modifier);
            }
        }
    }
}

CMatBox CResource::GetBounds() const
{
    CInstanceBounds bounds;
    // Nodes of hidden states count as well, so the box does not depend on which state is shown.
    for (const auto& [index, records] : nodesByState_) {
        for (const SNodeRecord& record : records) {
            bounds.Add(record.node->worldBounds);
        }
    }
    return bounds.Get();
}

uint32_t CResource::GetStateNodeCount(const std::string& state) const
{
    // Counts built nodes: a known state gives 0 until ActivatePart has run, as an unknown one
    // does.
    const uint16_t index = resourceTemplate_->FindState(state);
    const auto it = nodesByState_.find(index);
    return it == nodesByState_.end() ? 0 : uint32_t(it->second.size());
}

void CResource::ApplyPose(const SAniBlendNode* blendTree)
{
    // A hidden node keeps its last pose, so a state shown later needs the pose applied again.
    // Evaluate works from the blend tree just set and Skin from the evaluated pose, which fixes
    // their order.
    for (CScnAnimatedMeshNode* node : animatedNodes_) {
        if (node->flags & kScnNodeHidden) {
            continue;
        }
        CAniPose& pose = node->Pose();
        pose.SetBlendTree(blendTree);
        pose.Evaluate();
        pose.Skin();
    }
}

void CResource::BuildShadowVolumes(bool enable, uint8_t value, const SDspLight& light, float extrusion, float bias)
{
    // Dropping the old volumes first serves both disabling and rebuilding, and a node skipped
    // below ends without one. A volume holds for the node transform and light given here; after
    // either moves it has to be built again.
    for (std::unique_ptr<SResourceShadowVolume>& volume : shadowVolumes_) {
        volume.reset();
    }
    if (!enable) {
        NoteOfferedNodes();
        return;
    }
    static const SDspShadowFaces kNoFaces;
    for (size_t i = 0; i < allNodes_.size(); ++i) {
        CScnMeshNode& node = *allNodes_[i];
        CScnResource& model = node.Resource();
        const SScnGeometryMesh* geometry = nullptr;
        const SScnSkinInfo* skin = nullptr;
        if (!model.GetShadowGeometry(geometry, skin) || !geometry || geometry->indices.empty() ||
            geometry->vertices.size() > 0xFFFF) {
            continue;
        }
        const CDspMeshFile* file = model.GetMeshFile();
        if (!file || !file->connectivity || file->connectivity->empty()) {
            continue;  // without edges a volume has no sides
        }
        SDspShadowFaces computed;
        const SDspShadowFaces* faces = file->faces;
        const uint32_t indexCount = uint32_t(geometry->indices.size());
        // Stored faces are used only if they match the triangles: 36 indices need 12 faces.
        // Otherwise they are computed into a local that lives until Build has returned.
        if (!faces || faces->count != indexCount / 3) {
            computed.Compute(geometry->indices.data(), geometry->vertices.data(), indexCount);
            faces = &computed;
        }
        // The vertices are in the node's space, so the light's position is brought there. Working
        // on a copy leaves the caller's light unchanged for the next node.
        SDspLight local = light;
        local.position = node.transform.InverseTransformPoint(light.position);
        auto volume = std::make_unique<SResourceShadowVolume>();
        volume->mesh = std::make_unique<CDspShadowVolumeMesh>(false);
        volume->value = value;
        volume->mesh->Build(local, node.transform, geometry->vertices.data(), uint32_t(geometry->vertices.size()),
                            geometry->indices.data(), indexCount, file->connectivity->data(),
                            uint32_t(file->connectivity->size()), faces ? *faces : kNoFaces, extrusion, bias, true);
        shadowVolumes_[i] = std::move(volume);
    }
    NoteOfferedNodes();
}

bool CResource::ReadMaterialParameters(CBaseStreamIn& stream)
{
    uint8_t nodeCount = 0;
    if (!BaseReadChecked(stream, nodeCount)) {
        return false;
    }
    // Before ActivatePart has built the default nodes this list is empty, and the whole block is
    // read and dropped.
    const uint16_t defaultIndex = resourceTemplate_->FindState("default");
    const auto defaultIt = nodesByState_.find(defaultIndex);
    static const std::vector<SNodeRecord> kNone;
    const std::vector<SNodeRecord>& defaults = defaultIt == nodesByState_.end() ? kNone : defaultIt->second;
    // Every entry of the block is read, so that a count that does not match
    // the instance never shifts the rest: surplus nodes and bindings are
    // dropped.
    for (uint32_t n = 0; n < nodeCount; ++n) {
        uint8_t bindingCount = 0;
        if (!BaseReadChecked(stream, bindingCount)) {
            return false;
        }
        SScnMaterialBindings* bindings =
            n < defaults.size() ? static_cast<SScnMaterialBindings*>(defaults[n].node->GetMaterialBindings())
                                : nullptr;
        for (uint32_t b = 0; b < bindingCount; ++b) {
            uint8_t present = 0;
            if (!BaseReadChecked(stream, present)) {
                return false;
            }
            if (!present) {
                continue;
            }
            SScnMaterialBinding binding;
            if (!ReadBinding(stream, binding)) {
                return false;
            }
            if (bindings && b < bindings->count) {
                bindings->SetBinding(b, binding);
            }
        }
    }
    for (const char* name : kCopiedStates) {
        const auto it = nodesByState_.find(resourceTemplate_->FindState(name));
        // Nodes are matched by position, which only makes sense with equal counts. A state that is
        // unknown, unbuilt or the default itself is passed over.
        if (it == nodesByState_.end() || it->first == defaultIndex || it->second.size() != defaults.size()) {
            continue;
        }
        for (size_t n = 0; n < defaults.size(); ++n) {
            const auto* from = static_cast<const SScnMaterialBindings*>(defaults[n].node->GetMaterialBindings());
            auto* to = static_cast<SScnMaterialBindings*>(it->second[n].node->GetMaterialBindings());
            if (!from || !to || !from->Created()) {
                continue;
            }
            const uint32_t shared = std::min<uint32_t>(from->count, to->count);
            for (uint32_t b = 0; b < shared; ++b) {
                // Where the first texture identifier is -1, the target keeps the binding it has.
                if (from->bindings[b].textureIds[0] != -1) {
                    to->SetBinding(b, from->bindings[b]);
                }
            }
        }
    }
    return true;
}

}  // namespace Visual
