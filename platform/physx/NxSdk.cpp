#include <algorithm>
#include <new>

#include "platform/physx/NxBulletImpl.h"

namespace NxBullet {

btMatrix3x3 ToBt(const NxMat33& m)
{
    return btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                       m.m[2][2]);
}

NxMat33 ToNx(const btMatrix3x3& m)
{
    NxMat33 result;
    for (int r = 0; r < 3; ++r) {
        result.setRow(r, ToNx(m.getRow(r)));
    }
    return result;
}

namespace {

// The shape a contact side belongs to: the innermost wrapper whose Bullet
// shape carries one of ours (triangles of meshes and height fields do not).
const ShapeCore* ContactShape(const btCollisionObjectWrapper* wrapper)
{
    while (wrapper != nullptr) {
        void* owner = wrapper->getCollisionShape()->getUserPointer();
        if (owner != nullptr) {
            return static_cast<const ShapeCore*>(owner);
        }
        wrapper = wrapper->m_parent;
    }
    return nullptr;
}

NxMaterialIndex ContactMaterial(const ShapeCore& shape, int index)
{
    // Decided by the kind kept on the shape: this runs for every new contact.
    if (shape.type == NX_SHAPE_MESH) {
        const auto* mesh = static_cast<const TriangleMeshShapeImpl*>(&shape);
        if (!mesh->mesh.materials.empty() && index >= 0 && NxU32(index) < mesh->mesh.triangleCount) {
            return mesh->mesh.materials[index];
        }
    } else if (shape.type == NX_SHAPE_HEIGHTFIELD) {
        const auto* field = static_cast<const HeightFieldShapeImpl*>(&shape);
        const NxU32 cell = NxU32(index) / 2;
        const NxU32 columns = field->field.columns;
        if (index >= 0 && cell < field->field.rows * columns) {
            const NxHeightFieldSample& sample = field->field.samples[cell];
            const NxU32 low = (index & 1) != 0 ? sample.materialIndex1 : sample.materialIndex0;
            return NxMaterialIndex((field->highBits << 7) | low);
        }
    }
    return shape.material;
}

float Combine(NxCombineMode mode, float a, float b)
{
    switch (mode) {
    case NX_CM_MIN:
        return std::min(a, b);
    case NX_CM_MULTIPLY:
        return a * b;
    case NX_CM_MAX:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}

// Below this sliding speed at a contact (units per second) the surfaces
// stick: static friction holds them; above it dynamic friction acts.
const float kStickingSpeed = 0.5f;
// Marks a contact point's user data as the material pair written below.
const uintptr_t kMaterialPairTag = uintptr_t(1) << 32;

// Static friction below the dynamic one is raised to it.
float StaticFriction(const NxMaterialDesc& material)
{
    return std::max(material.staticFriction, material.dynamicFriction);
}

// Restitution of every contact from the two materials, combined the way the
// materials ask (the higher combine mode wins). The point keeps the two
// material indices: its friction is chosen before each solve, from how fast
// it slides then.
bool MaterialContactCallback(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int index0,
                             const btCollisionObjectWrapper* wrapper1, int, int index1)
{
    const ShapeCore* shape0 = ContactShape(wrapper0);
    const ShapeCore* shape1 = ContactShape(wrapper1);
    if (shape0 == nullptr || shape1 == nullptr) {
        return false;
    }
    const SceneImpl& scene = shape0->actor.scene;
    const NxMaterialIndex material0 = ContactMaterial(*shape0, index0);
    const NxMaterialIndex material1 = ContactMaterial(*shape1, index1);
    const NxMaterialDesc& a = scene.MaterialOrDefault(material0).desc;
    const NxMaterialDesc& b = scene.MaterialOrDefault(material1).desc;
    const NxCombineMode restitutionMode = std::max(a.restitutionCombineMode, b.restitutionCombineMode);
    point.m_combinedRestitution = Combine(restitutionMode, a.restitution, b.restitution);
    point.m_combinedFriction = scene.ContactFriction(material0, material1, false);
    point.m_userPersistentData =
        reinterpret_cast<void*>(kMaterialPairTag | (uintptr_t(material0) << 16) | uintptr_t(material1));
    return true;
}

}  // namespace

float SceneImpl::ContactFriction(NxMaterialIndex material0, NxMaterialIndex material1, bool sticking) const
{
    const NxMaterialDesc& a = MaterialOrDefault(material0).desc;
    const NxMaterialDesc& b = MaterialOrDefault(material1).desc;
    if (((a.flags | b.flags) & NX_MF_DISABLE_FRICTION) != 0) {
        return 0;
    }
    const NxCombineMode mode = std::max(a.frictionCombineMode, b.frictionCombineMode);
    return sticking ? Combine(mode, StaticFriction(a), StaticFriction(b))
                    : Combine(mode, a.dynamicFriction, b.dynamicFriction);
}

void SceneImpl::ChooseContactFriction()
{
    btDispatcher& contacts = *world->getDispatcher();
    const int manifolds = contacts.getNumManifolds();
    // Most contacts share a few material pairs: the two frictions of the
    // last pair met are kept.
    uintptr_t lastPair = 0;
    float stickingFriction = 0;
    float slidingFriction = 0;
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold& manifold = *contacts.getManifoldByIndexInternal(m);
        const btRigidBody* body0 = btRigidBody::upcast(manifold.getBody0());
        const btRigidBody* body1 = btRigidBody::upcast(manifold.getBody1());
        for (int p = 0; p < manifold.getNumContacts(); ++p) {
            btManifoldPoint& point = manifold.getContactPoint(p);
            const auto pair = reinterpret_cast<uintptr_t>(point.m_userPersistentData);
            if ((pair & kMaterialPairTag) == 0) {
                continue;
            }
            btVector3 relative(0, 0, 0);
            if (body0 != nullptr) {
                relative += body0->getVelocityInLocalPoint(point.getPositionWorldOnA() - body0->getCenterOfMassPosition());
            }
            if (body1 != nullptr) {
                relative -= body1->getVelocityInLocalPoint(point.getPositionWorldOnB() - body1->getCenterOfMassPosition());
            }
            const btVector3& normal = point.m_normalWorldOnB;
            const btVector3 sliding = relative - normal * normal.dot(relative);
            const bool sticking = sliding.length2() < kStickingSpeed * kStickingSpeed;
            if (pair != lastPair) {
                const auto material0 = NxMaterialIndex((pair >> 16) & 0xFFFF);
                const auto material1 = NxMaterialIndex(pair & 0xFFFF);
                stickingFriction = ContactFriction(material0, material1, true);
                slidingFriction = ContactFriction(material0, material1, false);
                lastPair = pair;
            }
            point.m_combinedFriction = sticking ? stickingFriction : slidingFriction;
        }
    }
}

SdkImpl::SdkImpl()
{
    gContactAddedCallback = MaterialContactCallback;
    // Bodies fall asleep after 0.4 s below their sleep thresholds.
    gDeactivationTime = 0.4f;
}

SdkImpl::~SdkImpl()
{
    while (!scenes.empty()) {
        releaseScene(*scenes.back());
    }
    for (TriangleMeshImpl* mesh : meshes) {
        delete mesh;
    }
    for (HeightFieldImpl* field : heightFields) {
        delete field;
    }
}

bool SdkImpl::setParameter(NxParameter parameter, NxReal value)
{
    if (!std::isfinite(value)) {
        return false;
    }
    switch (parameter) {
    case NX_SKIN_WIDTH:
        skinWidth = value;
        return true;
    case NX_BOUNCE_THRESHOLD:
        bounceThreshold = value;
        return true;
    case NX_DEFAULT_SLEEP_ENERGY:
        sleepEnergy = value;
        for (SceneImpl* scene : scenes) {
            for (ActorImpl* actor : scene->actors) {
                actor->ApplySleepThresholds();
            }
        }
        return true;
    }
    return false;
}

NxReal SdkImpl::getParameter(NxParameter parameter) const
{
    switch (parameter) {
    case NX_SKIN_WIDTH:
        return skinWidth;
    case NX_BOUNCE_THRESHOLD:
        return bounceThreshold;
    case NX_DEFAULT_SLEEP_ENERGY:
        return sleepEnergy;
    }
    return 0;
}

NxScene* SdkImpl::createScene(const NxSceneDesc& desc)
{
    if (!desc.isValid()) {
        return nullptr;
    }
    SceneImpl* scene = new (std::nothrow) SceneImpl(*this, desc);
    if (scene != nullptr) {
        scenes.push_back(scene);
    }
    return scene;
}

void SdkImpl::releaseScene(NxScene& scene)
{
    auto found = std::find(scenes.begin(), scenes.end(), &scene);
    if (found != scenes.end()) {
        scenes.erase(found);
        delete static_cast<SceneImpl*>(&scene);
    }
}

NxTriangleMesh* SdkImpl::createTriangleMesh(const NxStream& stream)
{
    TriangleMeshImpl* mesh = TriangleMeshImpl::Read(stream);
    if (mesh != nullptr) {
        meshes.push_back(mesh);
    }
    return mesh;
}

void SdkImpl::releaseTriangleMesh(NxTriangleMesh& mesh)
{
    auto found = std::find(meshes.begin(), meshes.end(), &mesh);
    // A mesh still in use by a shape stays: the shape reads it.
    if (found != meshes.end() && (*found)->references == 0) {
        meshes.erase(found);
        delete static_cast<TriangleMeshImpl*>(&mesh);
    }
}

NxHeightField* SdkImpl::createHeightField(const NxHeightFieldDesc& desc)
{
    if (!desc.isValid()) {
        return nullptr;
    }
    HeightFieldImpl* field = new (std::nothrow) HeightFieldImpl(desc);
    if (field != nullptr) {
        heightFields.push_back(field);
    }
    return field;
}

void SdkImpl::releaseHeightField(NxHeightField& heightField)
{
    auto found = std::find(heightFields.begin(), heightFields.end(), &heightField);
    if (found != heightFields.end() && (*found)->references == 0) {
        heightFields.erase(found);
        delete static_cast<HeightFieldImpl*>(&heightField);
    }
}

}  // namespace NxBullet

NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator*, NxUserOutputStream*, const NxPhysicsSDKDesc& desc,
                                 NxSDKCreateError* errorCode, const char*)
{
    NxSDKCreateError error = NXCE_NO_ERROR;
    NxPhysicsSDK* sdk = nullptr;
    if (sdkVersion != NX_PHYSICS_SDK_VERSION) {
        error = NXCE_WRONG_VERSION;
    } else if (!desc.isValid()) {
        error = NXCE_DESCRIPTOR_INVALID;
    } else {
        sdk = new (std::nothrow) NxBullet::SdkImpl();
        if (sdk == nullptr) {
            error = NXCE_PHYSX_NOT_FOUND;
        }
    }
    if (errorCode != nullptr) {
        *errorCode = error;
    }
    return sdk;
}

NxUtilLib* NxGetUtilLib()
{
    static NxUtilLib library;
    return &library;
}
