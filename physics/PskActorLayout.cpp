#include "physics/PskActorLayoutNX.h"

#include "physics/PskActorNX.h"
#include "physics/PskMaterialNX.h"
#include "physics/PskTriangleMeshNX.h"

#include <cmath>

static_assert(sizeof(NxHeightFieldSample) == 4, "height-field samples are 4 bytes apart");

namespace {

NxMaterialIndex EngineIndexOf(const CPskMaterial* material)
{
    return material != nullptr ? static_cast<const CPskMaterialNX*>(material)->GetEngineIndex() : 0;
}

NxMat34 LocalPoseAsStored(const CMatMatrix43& pose)
{
    return NxMat34(PskToNxAsStored(pose.GetRotation()), PskToNx(pose.row3));
}

}  // namespace

CPskLayoutNX::CPskLayoutNX(NxPhysicsSDK* physicsSdk, NxCollisionGroup collisionGroup)
    : sdk(physicsSdk), group(collisionGroup)
{
}

CPskLayoutNX::~CPskLayoutNX()
{
    // A height field still used by an actor's shape is kept by the engine.
    for (NxHeightField* field : heightFields)
        sdk->releaseHeightField(*field);
}

CPskActorLayoutNX::CPskActorLayoutNX(NxPhysicsSDK* sdk, const std::string& layoutName, bool isStatic,
                                     bool kinematic, NxCollisionGroup group)
    : CPskActorLayout(layoutName, isStatic), builder(sdk, group)
{
    actorDescription.globalPose.id();
    actorDescription.density = 0.0f;
    actorDescription.group = group;
    if (!isStatic) {
        body = std::make_unique<NxBodyDesc>();
        body->solverIterationCount = 5;
        if (kinematic) {
            body->flags |= NX_BF_KINEMATIC;
            body->mass = 10.0f;
        } else {
            body->flags |= NX_BF_ENERGY_SLEEP_TEST;
        }
    }
    actorDescription.body = body.get();
}

void CPskActorLayoutNX::AddShape(std::unique_ptr<NxShapeDesc> shape, CPskMaterial* material,
                                 const CMatMatrix43& localPose)
{
    shape->localPose = LocalPoseAsStored(localPose);
    shape->materialIndex = EngineIndexOf(material);
    shape->group = builder.group;
    builder.shapes.push_back(std::move(shape));
    RebuildShapeList();
}

void CPskActorLayoutNX::AddBox(CPskMaterial* material, const CMatVector3& extents, const CMatMatrix43& localPose)
{
    auto box = std::make_unique<NxBoxShapeDesc>();
    box->dimensions.set(std::fabs(extents.x), std::fabs(extents.y), std::fabs(extents.z));
    AddShape(std::move(box), material, localPose);
}

void CPskActorLayoutNX::AddSphere(CPskMaterial* material, float radius, const CMatMatrix43& localPose)
{
    auto sphere = std::make_unique<NxSphereShapeDesc>();
    sphere->radius = std::fabs(radius);
    AddShape(std::move(sphere), material, localPose);
}

void CPskActorLayoutNX::AddCapsule(CPskMaterial* material, float radius, float height,
                                   const CMatMatrix43& localPose)
{
    auto capsule = std::make_unique<NxCapsuleShapeDesc>();
    capsule->radius = std::fabs(radius);
    capsule->height = std::fabs(height);
    AddShape(std::move(capsule), material, localPose);
}

void CPskActorLayoutNX::AddTriangleMesh(CPskTriangleMesh* mesh)
{
    NxTriangleMesh* engineMesh = mesh != nullptr ? static_cast<CPskTriangleMeshNX*>(mesh)->GetEngineMesh() : nullptr;
    if (engineMesh == nullptr)
        return;
    auto shape = std::make_unique<NxTriangleMeshShapeDesc>();
    shape->meshData = engineMesh;
    shape->shapeFlags |= NX_SF_FEATURE_INDICES;
    shape->group = builder.group;
    builder.meshShapes.push_back(std::move(shape));
    RebuildShapeList();
}

void CPskActorLayoutNX::RemoveTriangleMesh(CPskTriangleMesh* mesh)
{
    NxTriangleMesh* engineMesh = mesh != nullptr ? static_cast<CPskTriangleMeshNX*>(mesh)->GetEngineMesh() : nullptr;
    for (auto it = builder.meshShapes.begin(); it != builder.meshShapes.end(); ++it) {
        if ((*it)->meshData == engineMesh) {
            builder.meshShapes.erase(it);
            RebuildShapeList();
            return;
        }
    }
}

bool CPskActorLayoutNX::AddHeightField(const std::vector<CPskMaterial*>& materials, uint32_t columns, uint32_t rows,
                                       const void* samples, uint32_t sampleBytes, const CMatVector3& scale,
                                       float thickness)
{
    // The engine's limits, checked before anything is allocated.
    if (samples == nullptr || rows < 2 || columns < 2 || rows > 65536 || columns > 65536)
        return false;
    const uint64_t count = uint64_t(rows) * columns;
    if (count * PSK_HEIGHT_FIELD_RECORD_SIZE > sampleBytes)
        return false;

    std::vector<NxMaterialIndex> slotIndex(materials.size());
    for (size_t slot = 0; slot < materials.size(); ++slot) {
        const NxMaterialIndex index = EngineIndexOf(materials[slot]);
        // Samples hold 7 bits; a larger index would name another material.
        slotIndex[slot] = index < PSK_HEIGHT_FIELD_HOLE_MATERIAL ? index : 0;
    }

    std::vector<NxHeightFieldSample> engineSamples(count);
    const auto* records = static_cast<const uint8_t*>(samples);
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t j = 0; j < columns; ++j) {
            const uint8_t* record = records + (uint64_t(j) * rows + i) * PSK_HEIGHT_FIELD_RECORD_SIZE;
            const uint8_t slot = record[2];
            const NxMaterialIndex material = slot < slotIndex.size() ? slotIndex[slot] : 0;
            NxHeightFieldSample& sample = engineSamples[uint64_t(i) * columns + j];
            sample.height = NxI16(uint16_t(record[0] | (record[1] << 8)));
            sample.materialIndex0 = NxU8(material);
            sample.materialIndex1 = NxU8(material);
            sample.tessFlag = NxU8((i + j) & 1);
            sample.unused = 0;
        }
    }

    NxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.format = NX_HF_S16_TEM;
    desc.sampleStride = sizeof(NxHeightFieldSample);
    desc.samples = engineSamples.data();
    desc.verticalExtent = 0.0f;
    desc.thickness = thickness;
    desc.convexEdgeThreshold = 0.0f;
    desc.flags = 0;
    NxHeightField* field = builder.sdk->createHeightField(desc);
    if (field == nullptr)
        return false;
    builder.heightFields.push_back(field);

    auto shape = std::make_unique<NxHeightFieldShapeDesc>();
    shape->heightField = field;
    shape->shapeFlags = 0;
    shape->heightScale = scale.y;
    shape->rowScale = scale.x;
    shape->columnScale = scale.z;
    shape->materialIndexHighBits = 0;
    shape->holeMaterial = PSK_HEIGHT_FIELD_HOLE_MATERIAL;
    shape->group = builder.group;
    builder.shapes.push_back(std::move(shape));
    RebuildShapeList();
    return true;
}

void CPskActorLayoutNX::RebuildShapeList()
{
    actorDescription.shapes.clear();
    for (const auto& shape : builder.shapes)
        actorDescription.shapes.pushBack(shape.get());
    for (const auto& shape : builder.meshShapes)
        actorDescription.shapes.pushBack(shape.get());
}

void CPskActorLayoutNX::SetMass(float mass)
{
    if (body != nullptr)
        body->mass = mass;
}

void CPskActorLayoutNX::SetCenterOfMass(const CMatVector3& position)
{
    if (body != nullptr)
        body->massLocalPose.t = PskToNx(position);
}

void CPskActorLayoutNX::SetDensity(float density)
{
    actorDescription.density = density;
}

void CPskActorLayoutNX::SetAngularDamping(float damping)
{
    if (body != nullptr)
        body->angularDamping = damping;
}

void CPskActorLayoutNX::SetLinearDamping(float damping)
{
    if (body != nullptr)
        body->linearDamping = damping;
}

void CPskActorLayoutNX::FreezeRotation(int32_t axis)
{
    static const NxU32 frozen[3] = {NX_BF_FROZEN_ROT_X, NX_BF_FROZEN_ROT_Y, NX_BF_FROZEN_ROT_Z};
    if (body != nullptr && axis >= 0 && axis < 3)
        body->flags |= frozen[axis];
}

void CPskActorLayoutNX::SetKinematic(bool kinematic)
{
    if (body == nullptr)
        return;
    if (kinematic)
        body->flags |= NX_BF_KINEMATIC;
    else
        body->flags &= ~NxU32(NX_BF_KINEMATIC);
}

void CPskActorLayoutNX::EnumerateShapes(CPskShapeVisitor& visitor) const
{
    for (const NxShapeDesc* shape : actorDescription.shapes) {
        const CMatMatrix43 pose(PskFromNxAsStored(shape->localPose.M.getTransposed()), PskFromNx(shape->localPose.t));
        const uint16_t material = shape->materialIndex;
        switch (shape->getType()) {
        case NX_SHAPE_SPHERE:
            visitor.VisitSphere(material, pose, static_cast<const NxSphereShapeDesc*>(shape)->radius);
            break;
        case NX_SHAPE_BOX:
            visitor.VisitBox(material, pose, PskFromNx(static_cast<const NxBoxShapeDesc*>(shape)->dimensions));
            break;
        case NX_SHAPE_CAPSULE: {
            const auto* capsule = static_cast<const NxCapsuleShapeDesc*>(shape);
            visitor.VisitCapsule(material, pose, capsule->radius, capsule->height);
            break;
        }
        case NX_SHAPE_MESH: {
            const CPskTriangleMeshNX reader(builder.sdk, static_cast<const NxTriangleMeshShapeDesc*>(shape)->meshData,
                                            false);
            std::vector<uint32_t> indices;
            std::vector<CMatVector3> vertices;
            reader.GetIndices(indices);
            reader.GetVertices(vertices);
            visitor.VisitTriangleMesh(material, pose, indices, vertices);
            break;
        }
        case NX_SHAPE_HEIGHTFIELD: {
            const auto* desc = static_cast<const NxHeightFieldShapeDesc*>(shape);
            const NxHeightField& field = *desc->heightField;
            const uint32_t rows = field.getNbRows();
            const uint32_t columns = field.getNbColumns();
            std::vector<float> heights;
            heights.reserve(size_t(rows) * columns);
            for (uint32_t i = 0; i < rows; ++i) {
                for (uint32_t j = 0; j < columns; ++j)
                    heights.push_back(float(field.getSample(i, j).height));
            }
            const CMatVector3 extents(desc->rowScale * float(rows - 1), desc->heightScale,
                                      desc->columnScale * float(columns - 1));
            visitor.VisitHeightField(material, pose, extents, rows, columns, heights);
            break;
        }
        default:
            break;
        }
    }
}

bool CPskActorLayoutNX::IsValid() const
{
    return actorDescription.isValid();
}

NxActor* CPskActorLayoutNX::CreateEngineActor(NxScene& scene, const CMatMatrix43& transform)
{
    actorDescription.globalPose =
        NxMat34(PskToNxAsStored(transform.GetRotation().GetTransposed()), PskToNx(transform.row3));
    NxActor* actor = scene.createActor(actorDescription);
    if (actor == nullptr)
        return nullptr;
    actor->setGroup(builder.group);
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 i = 0; i < actor->getNbShapes(); ++i)
        shapes[i]->setGroup(builder.group);
    return actor;
}
