/*
 * Runs the physics world on the NVIDIA PhysX SDK: it starts the engine, steps its scene and wraps
 * engine objects in the program's own material, actor, joint, mesh and controller classes. Engine
 * objects point back to their wrappers through user data, which is how a ray hit or a controller
 * in the list leads to a program object. The manager keeps lists of its wrappers, and the On...
 * methods take entries out of them or cut engine links when something is released. These lists let
 * ResetScene and the destructor detach wrappers before the scene goes. Entry points test for a
 * missing SDK or scene, so a failed start yields null, a miss or no action.
 */
#include "physics/PskMainNX.h"

#include "base/BaseFormat.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "base/BaseSystemInfo.h"
#include "base/BaseText.h"
#include "physics/PskActorLayoutNX.h"
#include "physics/PskActorNX.h"
#include "physics/PskCharacterControllerNX.h"
#include "physics/PskJointNX.h"
#include "physics/PskMaterialNX.h"
#include "physics/PskTriangleMeshNX.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// What the ray casts ask the engine to fill in.
constexpr NxU32 kHintsFull = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE |
                             NX_RAYCAST_MATERIAL;  // 151
// Leaves out the impact point, which the brief hit does not carry, but keeps the material, because
// CPskNxRayCallback needs the material index of each hit for its test.
constexpr NxU32 kHintsAllBrief = NX_RAYCAST_SHAPE | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE |
                                 NX_RAYCAST_MATERIAL;  // 149
// Needs no material either: RaycastClosestBrief takes the engine's nearest shape without a
// material test.
constexpr NxU32 kHintsClosestBrief = NX_RAYCAST_SHAPE | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE;  // 21

// The start-up texts, one block per language: caption, then message.
struct SStartupTexts {
    const char* language;
    const char16_t* caption;
    const char16_t* message;
};

// A further language needs only a new row here, since the table builder takes its count from this
// array. Within a row, the caption becomes text 0 and the message text 1, the ids the constructor
// asks for.
const SStartupTexts startupTexts[] = {
    {"eng", u"Error",
     u"Failed to initialize NVIDIA PhysX SDK. Please ensure that you've installed the latest NVIDIA PhysX driver."},
    {"ger", u"Fehler",
     u"NVIDIA PhysX SDK konnte nicht initialisiert werden. Bitte stellen Sie sicher, dass der neueste NVIDIA "
     u"PhysX-Treiber installiert ist."},
    {"fra", u"Erreur",
     u"Impossible d'initialiser le SDK NVIDIA PhysX. Veuillez vérifier que le dernier pilote NVIDIA PhysX est "
     u"installé."},
    {"spa", u"Error",
     u"No se pudo inicializar el SDK de NVIDIA PhysX. Asegúrese de haber instalado el controlador NVIDIA PhysX más "
     u"reciente."},
    {"ita", u"Errore",
     u"Impossibile inizializzare l'SDK NVIDIA PhysX. Assicurarsi di aver installato il driver NVIDIA PhysX più "
     u"recente."},
    {"rus", u"Ошибка",
     u"Не удалось инициализировать NVIDIA PhysX SDK. Убедитесь, что установлен последний драйвер NVIDIA PhysX."},
    {"cze", u"Chyba",
     u"Nepodařilo se inicializovat NVIDIA PhysX SDK. Ujistěte se, že máte nainstalován nejnovější ovladač NVIDIA "
     u"PhysX."},
};

// The start-up texts as a text table (the ".ctx" layout that CBaseText
// reads), built once and kept for the run.
const std::vector<uint8_t>& GetStartupTextTable()
{
    static const std::vector<uint8_t> table = [] {
        const uint32_t languageCount = uint32_t(std::size(startupTexts));
        // The blocks are built before the header, because the header holds each block's offset and
        // so needs the sizes of those in front of it.
        std::vector<std::vector<uint8_t>> blocks;
        for (const SStartupTexts& texts : startupTexts) {
            CBaseMemoryStreamOut block;
            const std::u16string entries[2] = {texts.caption, texts.message};
            for (uint32_t id = 0; id < 2; ++id) {
                // Each entry is its id, its length in 16-bit units rather than bytes, then the
                // units without a terminator. The caption "Error" thus takes 4 + 4 + 5 * 2 = 18
                // bytes.
                block.WriteUInt32(id).WriteUInt32(uint32_t(entries[id].size()));
                for (char16_t unit : entries[id])
                    block.WriteUInt16(uint16_t(unit));
            }
            blocks.emplace_back(block.GetBuffer(), block.GetBuffer() + block.Tell());
        }
        CBaseMemoryStreamOut out;
        out.WriteUInt32(2).WriteUInt32(1).WriteUInt32(languageCount);
        // Offset of a language's block, counted from the start of the first block. The first
        // language gets 0, the second the size of the first block, the third the sum of the first
        // two.
        uint32_t skip = 0;
        for (uint32_t i = 0; i < languageCount; ++i) {
            const std::string code = startupTexts[i].language;
            out.WriteUInt32(uint32_t(code.size()));
            out.Write(code.data(), uint32_t(code.size()));
            out.WriteUInt32(skip);
            skip += uint32_t(blocks[i].size());
        }
        // Must follow the same order as the header loop, or the offsets would lead to another
        // language's texts.
        for (const auto& block : blocks)
            out.Write(block.data(), uint32_t(block.size()));
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
    }();
    return table;
}

// Gives null for a missing controller and for one without a wrapper, so that callers need a single
// test.
CPskCharacterControllerNX* ControllerOf(const NxController* controller)
{
    return controller != nullptr ? static_cast<CPskCharacterControllerNX*>(controller->getUserData()) : nullptr;
}

CPskActor* ActorOf(const NxActor& actor)
{
    // User data is an untyped pointer, so it is cast to the class that was stored and only then
    // converted to the base class. A direct cast to the base could give a wrong address if the
    // base does not lie at the start of the object.
    return static_cast<CPskActorNX*>(actor.userData);
}

CPskMaterialNX* MaterialOf(NxScene& scene, NxMaterialIndex index)
{
    // The index is valid only within the given scene. The result is null both for an unknown index
    // and for an engine material that has no wrapper.
    NxMaterial* material = scene.getMaterialFromIndex(index);
    return material != nullptr ? static_cast<CPskMaterialNX*>(material->userData) : nullptr;
}

// A description the engine can take again: the setters let through values
// that its creation refuses (a non-unit anisotropy direction, a negative
// friction), which would otherwise lose the material at a scene reset.
NxMaterialDesc MakeCreatable(NxMaterialDesc desc)
{
    // Written as "value >= 0" so that NaN, which fails every comparison, becomes 0 just like a
    // negative value.
    const auto nonNegative = [](NxReal value) { return value >= 0.0f ? value : 0.0f; };
    desc.dynamicFriction = nonNegative(desc.dynamicFriction);
    desc.staticFriction = nonNegative(desc.staticFriction);
    desc.dynamicFrictionV = nonNegative(desc.dynamicFrictionV);
    desc.staticFrictionV = nonNegative(desc.staticFrictionV);
    // Clamps to the range 0 to 1: 1.5 becomes 1, while -0.2 and NaN become 0.
    desc.restitution = desc.restitution >= 0.0f ? std::min(desc.restitution, 1.0f) : 0.0f;
    // The call to normalize also does the repair: it scales the direction to unit length in place
    // and returns the former length. Only a zero or non-finite direction reaches the branch, which
    // puts in a valid axis and turns anisotropy off, as no direction is left to apply it to.
    if (!desc.dirOfAnisotropy.isFinite() || desc.dirOfAnisotropy.normalize() == 0.0f) {
        desc.dirOfAnisotropy.set(1.0f, 0.0f, 0.0f);
        desc.flags &= ~NxU32(NX_MF_ANISOTROPIC);
    }
    return desc;
}

NxRay MakeRay(const CMatVector3& origin, const CMatVector3& direction)
{
    return NxRay(PskToNx(origin), PskToNx(direction));
}

// Keeps the nearest hit that passes the material test and the filter.
class CPskNxRayCallback : public NxUserRaycastReport {
public:
    CPskNxRayCallback(NxScene& physicsScene, float length, uint32_t value, uint32_t mask, bool expectedOutcome,
                      CPskRayFilter* hitFilter)
        : expected(expectedOutcome), scene(physicsScene), materialValue(value & mask), materialMask(mask),
          filter(hitFilter)
    {
        // The ray length serves as the first distance to beat, so a hit at exactly this length is
        // not taken.
        best.distance = length;
    }

    // Each path returns true, which tells the engine to go on. Stopping at the first accepted hit
    // could miss a nearer one reported later.
    bool onHit(const NxRaycastHit& hit) override
    {
        const CPskMaterialNX* material = MaterialOf(scene, hit.materialIndex);
        // Hits on a material without a wrapper are passed over, since there are no flags to test.
        // RaycastClosest differs here: it keeps such a hit and gives it material id 0.
        if (material == nullptr || hit.shape == nullptr)
            return true;
        if (((material->flags & materialMask) == materialValue) != expected)
            return true;
        // Of two hits at the same distance the first one reported stays. The negated form also
        // turns away a NaN distance.
        if (!(hit.distance < best.distance))
            return true;
        // The filter comes last, so it is asked only about hits that would become the new best. It
        // may therefore be asked about several hits in one cast, and an accepted one can still be
        // replaced by a nearer one.
        if (filter != nullptr) {
            const NxActor& actor = hit.shape->getActor();
            const CPskActor* owner = ActorOf(actor);
            // An actor without a wrapper is judged by its group alone, with owner id 0, and skips
            // the second question.
            if (!filter->IsHitAccepted(actor.getGroup(), owner != nullptr ? owner->ownerId : 0))
                return true;
            if (owner != nullptr && !filter->IsActorAccepted(*owner))
                return true;
        }
        best = hit;
        bestMaterialId = material->id;
        return true;
    }

    bool expected;
    NxScene& scene;
    NxRaycastHit best;
    uint32_t materialValue;
    uint32_t materialMask;
    uint32_t bestMaterialId = 0;
    CPskRayFilter* filter;
};

// Position, normal and distance where the engine filled them in.
void TakeGeometry(const NxRaycastHit& from, CPskRaycastHit& to)
{
    if ((from.flags & NX_RAYCAST_IMPACT) != 0)
        to.position = PskFromNx(from.worldImpact);
    if ((from.flags & NX_RAYCAST_NORMAL) != 0)
        to.normal = PskFromNx(from.worldNormal);
    if ((from.flags & NX_RAYCAST_DISTANCE) != 0)
        to.distance = from.distance;
}

// A full hit on shape (the one the engine reported), or a miss without one.
CPskRaycastHit MakeHit(const NxShape* shape, const NxRaycastHit& hit, uint32_t materialId)
{
    CPskRaycastHit result(shape != nullptr);
    if (shape == nullptr)
        return result;
    TakeGeometry(hit, result);
    result.materialId = materialId;
    // This is the group of the shape, whereas the ray filter is given the group of the actor. The
    // entity is null when the actor has no wrapper.
    result.group = shape->getGroup();
    result.entity = ActorOf(shape->getActor());
    return result;
}

NxShapesType RayShapes(bool staticOnly)
{
    return staticOnly ? NX_STATIC_SHAPES : NX_ALL_SHAPES;
}

}  // namespace

// The controller manager takes its memory through this class, so the allocator has to live until
// that manager has been released; the destructor keeps to this order.
void* CPskAllocatorNX::malloc(size_t size)
{
    return std::malloc(size);
}

void* CPskAllocatorNX::realloc(void* memory, size_t size)
{
    return std::realloc(memory, size);
}

void CPskAllocatorNX::free(void* memory)
{
    std::free(memory);
}

// Loads the texts before starting the engine, so that a failed start can be reported in the user's
// language. On failure it leaves early with errorMessage set, and without creating a scene or a
// controller manager.
CPskMainNX::CPskMainNX(const CMatVector3& gravityVector, uint32_t sdkVersion) : gravity(gravityVector)
{
    const std::vector<uint8_t>& table = GetStartupTextTable();
    CBaseMemoryStreamIn stream(table.data(), uint32_t(table.size()), false, false);
    startupText = std::make_unique<CBaseText>(stream, CBaseSystemInfo::GetInstance().GetLanguageCode(false));
    if (startupText->GetCount() >= 1)
        errorCaption = startupText->GetText(0);

    NxPhysicsSDKDesc desc;
    desc.hwPageSize = 65536;
    desc.hwPageMax = 256;
    desc.hwConvexMax = 2048;
    desc.cookerThreadMask = 0;
    desc.flags = 3;
    desc.gpuHeapSize = 32;
    desc.meshCacheSize = 0xFFFFFFFF;
    NxSDKCreateError error = NXCE_NO_ERROR;
    sdk = NxCreatePhysicsSDK(sdkVersion, nullptr, nullptr, desc, &error, kApplicationId);
    if (sdk == nullptr) {
        // The engine's own error number is appended on a new line below the translated message.
        errorMessage = startupText->GetText(1) + BaseFormat(u"\r\nCode: %i", int32_t(error));
        return;
    }
    started = true;
    sdk->setParameter(NX_SKIN_WIDTH, 0.1f);
    sdk->setParameter(NX_DEFAULT_SLEEP_ENERGY, 0.2f);
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -3.0f);
    scene = CreateScene();

    allocator = std::make_unique<CPskAllocatorNX>();
    controllerManager = NxCreateControllerManager(allocator.get());
}

// Takes things down from the users to the used: controllers, joints, actors, materials, scene, and
// the SDK last. Wrappers that callers may still hold are detached first, because they would
// otherwise reach back into a manager that no longer exists.
CPskMainNX::~CPskMainNX()
{
    startupText.reset();
    // Wrappers left over keep nothing of the manager, the scene or this.
    if (controllerManager != nullptr) {
        for (NxU32 i = 0; i < controllerManager->getNbControllers(); ++i) {
            NxController* controller = controllerManager->getController(i);
            if (controller != nullptr && controller->getUserData() != nullptr)
                static_cast<CPskCharacterControllerNX*>(controller->getUserData())->DetachOwner();
        }
        NxReleaseControllerManager(controllerManager);
    }
    for (CPskJointNX* joint : joints) {
        // The joint wrappers are not deleted here. They only lose their links, as their engine
        // joints disappear together with the scene.
        joint->ForgetEngineJoint();
        joint->DetachOwner();
    }
    joints.clear();
    controllerManager = nullptr;
    allocator.reset();
    // Goes by index because OnActorReleased empties slots without removing them, so positions and
    // size stay the same throughout the loop.
    for (size_t i = 0; i < actors.size(); ++i) {
        if (actors[i] != nullptr)
            actors[i]->Release();
    }
    // Their engine materials go with the scene.
    for (auto& [name, material] : materials) {
        // The material is detached before it is deleted, since OnMaterialReleased would erase from
        // the map this loop is walking through. The delete does not look at references, so no
        // material pointer may be used after the manager is gone.
        material->DetachOwner();
        delete material;
    }
    materials.clear();
    if (scene != nullptr)
        sdk->releaseScene(*scene);
    scene = nullptr;
    if (sdk != nullptr)
        sdk->release();
    sdk = nullptr;
}

NxScene* CPskMainNX::CreateScene()
{
    NxSceneDesc desc;
    desc.setToDefault();
    desc.gravity = PskToNx(gravity);
    NxScene* created = sdk->createScene(desc);
    // Fixed timing with one substep of kStep per call makes a simulate(kStep) in Update advance
    // the scene by exactly one step.
    if (created != nullptr)
        created->setTiming(kStep, 1, NX_TIMESTEP_FIXED);
    return created;
}

// Moves the controllers by the whole frame time, then advances the bodies in fixed steps, and only
// then copies the results into the wrappers. The wrappers thus show the state after the last step,
// and the controllers' filtered positions are read once updateControllers has run.
void CPskMainNX::Update(float dt)
{
    // A broken time step would poison the accumulator for good.
    if (!std::isfinite(dt))
        dt = 0.0f;
    totalTime += dt;
    if (scene == nullptr)
        return;
    // Time that does not fill a step is carried over. With 0.4 of a step left and a frame of 1.3
    // steps, the sum of 1.7 runs one step and leaves 0.7; a frame that does not reach a full step
    // runs none.
    stepAccumulator += dt;
    const auto step = [this](float length) {
        scene->simulate(length);
        scene->flushStream();
        // Waits until the step is finished, so the next step and the transform refresh work on
        // complete results.
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    };
    if (controllerManager != nullptr) {
        for (NxU32 i = 0; i < controllerManager->getNbControllers(); ++i) {
            if (CPskCharacterControllerNX* controller = ControllerOf(controllerManager->getController(i)))
                controller->Move(dt);
        }
    }
    // A frame of practically no length, or a negative one, still goes through the engine once with
    // zero time and leaves the carried-over time unspent.
    if (dt <= 1e-6f) {
        step(0.0f);
    } else {
        while (stepAccumulator >= kStep) {
            step(kStep);
            stepAccumulator -= kStep;
        }
    }
    // Slots of released actors are null until CreateActor fills them again.
    for (CPskActor* actor : dynamicActors) {
        if (actor != nullptr)
            static_cast<CPskActorNX*>(actor)->RefreshTransform();
    }
    if (controllerManager != nullptr) {
        controllerManager->updateControllers();
        for (NxU32 i = 0; i < controllerManager->getNbControllers(); ++i) {
            if (CPskCharacterControllerNX* controller = ControllerOf(controllerManager->getController(i)))
                controller->TakeFilteredPosition();
        }
    }
}

void CPskMainNX::SetBounceThreshold(float value)
{
    // The threshold belongs to the SDK and not to the scene, so it stays in force after
    // ResetScene.
    if (sdk != nullptr)
        sdk->setParameter(NX_BOUNCE_THRESHOLD, value);
}

// Replaces the scene with an empty one, while the material wrappers, and so the pointers callers
// hold, stay valid and get new engine materials. Actors and joints are not rebuilt: wrappers still
// there merely lose their engine objects.
void CPskMainNX::ResetScene()
{
    if (sdk == nullptr)
        return;
    for (auto& [name, material] : materials) {
        // Fetched before the detach, after which the wrapper no longer hands out the engine
        // material that has to be released.
        NxMaterial* engineMaterial = material->GetEngineMaterial();
        material->SaveAndDetachEngineMaterial();
        if (engineMaterial != nullptr && scene != nullptr)
            scene->releaseMaterial(*engineMaterial);
    }
    stepAccumulator = 0.0f;
    // Callers release their joints first; any left lose their engine joints
    // with the old scene.
    for (CPskJointNX* joint : joints)
        joint->ForgetEngineJoint();
    // Callers release their actors first; any left must not keep bodies of
    // the released scene.
    for (CPskActor* actor : actors) {
        if (actor != nullptr)
            static_cast<CPskActorNX*>(actor)->DetachEngineActor();
    }
    if (scene != nullptr)
        sdk->releaseScene(*scene);
    scene = CreateScene();
    // Without a new scene the materials stay detached, and the methods that need a scene do
    // nothing.
    if (scene == nullptr)
        return;

    // Made again in the order of their old indices, so that they get the
    // same indices when none was released in between.
    std::vector<CPskMaterialNX*> ordered;
    ordered.reserve(materials.size());
    for (auto& [name, material] : materials)
        ordered.push_back(material);
    // Sorts by the index from the old scene, as the map itself is ordered by name. Materials with
    // the old indices 3, 1 and 2 are created in the order 1, 2, 3.
    std::stable_sort(ordered.begin(), ordered.end(), [](const CPskMaterialNX* a, const CPskMaterialNX* b) {
        return a->GetEngineIndex() < b->GetEngineIndex();
    });
    for (CPskMaterialNX* material : ordered) {
        // The stored description is tried unchanged first, so a corrected one is used only when
        // the engine refuses the original.
        NxMaterial* engineMaterial = scene->createMaterial(material->GetStoredDescription());
        if (engineMaterial == nullptr)
            engineMaterial = scene->createMaterial(MakeCreatable(material->GetStoredDescription()));
        material->AttachEngineMaterial(engineMaterial);
    }
}

// Names are compared in lower case, so "Metal" and "METAL" are one material. Asking for an
// existing name adds a reference, which the caller has to release again.
CPskMaterial* CPskMainNX::CreateMaterial(const std::string& name)
{
    if (scene == nullptr)
        return nullptr;
    std::string key = name;
    BaseStringToLower(key);
    const auto found = materials.find(key);
    if (found != materials.end()) {
        found->second->AddReference();
        return found->second;
    }
    NxMaterialDesc desc;
    desc.setToDefault();
    NxMaterial* engineMaterial = scene->createMaterial(desc);
    if (engineMaterial == nullptr)
        return nullptr;
    CPskMaterialNX* material = new (std::nothrow) CPskMaterialNX(this, key, engineMaterial);
    // The engine material has no owner yet, so it must be given back here or it would stay in the
    // scene unused.
    if (material == nullptr) {
        scene->releaseMaterial(*engineMaterial);
        return nullptr;
    }
    materials.emplace(key, material);
    return material;
}

// Adds no reference, and neither does FindMaterial; the pointer holds only as long as someone else
// keeps the material.
CPskMaterial* CPskMainNX::FindMaterialByIndex(uint16_t engineIndex)
{
    for (auto& [name, material] : materials) {
        if (material->GetEngineIndex() == engineIndex)
            return material;
    }
    return nullptr;
}

CPskMaterial* CPskMainNX::FindMaterial(const std::string& name)
{
    std::string key = name;
    BaseStringToLower(key);
    const auto found = materials.find(key);
    return found != materials.end() ? found->second : nullptr;
}

void CPskMainNX::OnMaterialReleased(CPskMaterialNX& material)
{
    const auto found = materials.find(material.GetName());
    // The entry is removed only if it is this very object, so a different material under the same
    // name would stay registered.
    if (found != materials.end() && found->second == &material)
        materials.erase(found);
    NxMaterial* engineMaterial = material.GetEngineMaterial();
    if (engineMaterial != nullptr && scene != nullptr) {
        material.SaveAndDetachEngineMaterial();
        scene->releaseMaterial(*engineMaterial);
    }
}

CPskActorLayout* CPskMainNX::CreateActorLayout(const std::string& name, bool isStatic, bool kinematic,
                                               int32_t groupCode)
{
    if (sdk == nullptr)
        return nullptr;
    // The default code chooses the group by kind, scenery for static layouts and dynamic for the
    // others. Any other code is used directly as the group number.
    const NxCollisionGroup group =
        groupCode == PSK_GROUP_CODE_DEFAULT ? (isStatic ? PSK_GROUP_SCENERY : PSK_GROUP_DYNAMIC)
                                            : NxCollisionGroup(groupCode);
    return new (std::nothrow) CPskActorLayoutNX(sdk, name, isStatic, kinematic, group);
}

CPskActor* CPskMainNX::CreateActor(CPskActorLayout* layout, const CMatMatrix43& transform)
{
    if (scene == nullptr || layout == nullptr)
        return nullptr;
    auto* layoutNX = static_cast<CPskActorLayoutNX*>(layout);
    NxActor* engineActor = layoutNX->CreateEngineActor(*scene, transform);
    if (engineActor == nullptr)
        return nullptr;
    const bool isStatic = layout->IsStatic();
    // The index passed in is the slot that push_back fills further down. Nothing may be added to
    // actors in between, or OnActorReleased would look in the wrong slot.
    CPskActorNX* actor =
        new (std::nothrow) CPskActorNX(engineActor, this, uint32_t(actors.size()), isStatic, layoutNX->IsKinematic());
    if (actor == nullptr) {
        scene->releaseActor(*engineActor);
        return nullptr;
    }
    actor->SetPosition(transform.row3);
    actor->SetOrientation(transform.GetRotation());
    if (isStatic) {
        // Controllers cache the geometry around them, so they must be told about new static
        // geometry to take it into account.
        NotifySceneChanged();
    } else {
        // Reuses a slot emptied by OnActorReleased, which keeps the list from growing as actors
        // come and go. The actors list does not do this, because there the position is the actor's
        // index.
        const auto free = std::find(dynamicActors.begin(), dynamicActors.end(), nullptr);
        if (free != dynamicActors.end())
            *free = actor;
        else
            dynamicActors.push_back(actor);
    }
    actors.push_back(actor);
    if (isStatic)
        ++staticActorCount;
    else
        ++dynamicActorCount;
    return actor;
}

// Empties the slots instead of erasing them, so the other actors keep their indices. If actor 1 of
// 0, 1 and 2 goes, actor 2 stays at 2 and the next one gets 3.
void CPskMainNX::OnActorReleased(CPskActorNX& actor)
{
    if (actor.index < actors.size() && actors[actor.index] == &actor)
        actors[actor.index] = nullptr;
    if (!actor.IsStatic()) {
        const auto found = std::find(dynamicActors.begin(), dynamicActors.end(), &actor);
        if (found != dynamicActors.end())
            *found = nullptr;
    }
}

void CPskMainNX::NotifySceneChanged()
{
    if (controllerManager == nullptr)
        return;
    for (NxU32 i = 0; i < controllerManager->getNbControllers(); ++i) {
        NxController* controller = controllerManager->getController(i);
        if (controller != nullptr)
            controller->reportSceneChanged();
    }
}

CPskTriangleMesh* CPskMainNX::CreateTriangleMesh(const void* data, uint32_t size)
{
    if (sdk == nullptr || data == nullptr)
        return nullptr;
    // Bounded by the size: the engine checks every count against what is left.
    const NxMemoryReadBuffer stream(data, size);
    NxTriangleMesh* engineMesh = sdk->createTriangleMesh(stream);
    if (engineMesh == nullptr)
        return nullptr;
    CPskTriangleMeshNX* mesh = new (std::nothrow) CPskTriangleMeshNX(sdk, engineMesh, true);
    if (mesh == nullptr)
        sdk->releaseTriangleMesh(*engineMesh);
    return mesh;
}

// The plane holds the points whose dot product with the normal equals d: normal (0, 1, 0) and d =
// 2 give the ground at height 2. The actor gets no wrapper and is in no list, so it is gone after
// ResetScene and has to be created again.
void CPskMainNX::CreatePlane(float nx, float ny, float nz, float d, CPskMaterial* material)
{
    if (scene == nullptr)
        return;
    NxPlaneShapeDesc plane;
    plane.normal.set(nx, ny, nz);
    plane.d = d;
    plane.group = PSK_GROUP_SCENERY;
    // Index 0 is the engine's default material.
    plane.materialIndex = material != nullptr ? static_cast<CPskMaterialNX*>(material)->GetEngineIndex() : 0;
    // The description has no body, which makes the actor static. It only points to the plane,
    // which must therefore live until createActor returns.
    NxActorDesc desc;
    desc.shapes.pushBack(&plane);
    desc.group = PSK_GROUP_SCENERY;
    scene->createActor(desc);
}

CPskSphericalJoint* CPskMainNX::CreateSphericalJoint()
{
    // Unlike CreateActor, the joint methods need only the SDK and not a scene. The wrapper starts
    // out with a default description.
    return sdk != nullptr ? new (std::nothrow) CPskSphericalJointNX(this, NxSphericalJointDesc()) : nullptr;
}

CPskRevoluteJoint* CPskMainNX::CreateRevoluteJoint()
{
    return sdk != nullptr ? new (std::nothrow) CPskRevoluteJointNX(this, NxRevoluteJointDesc()) : nullptr;
}

CPskPrismaticJoint* CPskMainNX::CreatePrismaticJoint()
{
    return sdk != nullptr ? new (std::nothrow) CPskPrismaticJointNX(this, NxPrismaticJointDesc()) : nullptr;
}

CPskPointOnLineJoint* CPskMainNX::CreatePointOnLineJoint()
{
    return sdk != nullptr ? new (std::nothrow) CPskPointOnLineJointNX(this, NxPointOnLineJointDesc()) : nullptr;
}

CPskCharacterController* CPskMainNX::CreateCharacterController(const SPskCapsuleParameters& parameters,
                                                               const CMatVector3& position, int32_t heightIndex)
{
    return CPskCharacterControllerNX::Create(*this, parameters, position, heightIndex);
}

void CPskMainNX::OnJointCreated(CPskJointNX& joint)
{
    joints.push_back(&joint);
}

void CPskMainNX::OnJointReleased(CPskJointNX& joint)
{
    const auto found = std::find(joints.begin(), joints.end(), &joint);
    if (found != joints.end())
        joints.erase(found);
}

// Has to be called while the engine actor still exists, so that joints holding on to it are
// released first. The wrappers stay in the list without an engine joint.
void CPskMainNX::OnEngineActorReleasing(const NxActor* engineActor)
{
    for (CPskJointNX* joint : joints) {
        if (joint->UsesEngineActor(engineActor)) {
            if (scene != nullptr && joint->GetEngineJoint() != nullptr)
                scene->releaseJoint(*joint->GetEngineJoint());
            joint->ForgetEngineJoint();
        }
    }
}

CPskRaycastHit CPskMainNX::RaycastAll(const CMatVector3& origin, const CMatVector3& direction, uint32_t groupMask,
                                      float length, bool staticOnly, uint32_t materialValue, uint32_t materialMask,
                                      bool expected, CPskRayFilter* filter)
{
    if (scene == nullptr)
        return CPskRaycastHit(false);
    CPskNxRayCallback callback(*scene, length, materialValue, materialMask, expected, filter);
    // Each bit of groupMask stands for one collision group of the shapes: mask 5 lets the ray hit
    // groups 0 and 2.
    scene->raycastAllShapes(MakeRay(origin, direction), callback, RayShapes(staticOnly), groupMask,
                            length, kHintsFull);
    return MakeHit(callback.best.shape, callback.best, callback.bestMaterialId);
}

CPskRaycastHit CPskMainNX::RaycastClosest(const CMatVector3& origin, const CMatVector3& direction,
                                          uint32_t groupMask, float length, bool staticOnly)
{
    if (scene == nullptr)
        return CPskRaycastHit(false);
    NxRaycastHit hit;
    const NxShape* shape = scene->raycastClosestShape(MakeRay(origin, direction), RayShapes(staticOnly), hit,
                                                      groupMask, length, kHintsFull);
    const CPskMaterialNX* material = shape != nullptr ? MaterialOf(*scene, hit.materialIndex) : nullptr;
    // Material id 0 stands for a miss as well as for a material without a wrapper, so callers have
    // to look at the hit itself to tell these apart.
    return MakeHit(shape, hit, material != nullptr ? material->id : 0);
}

CPskRaycastBriefHit CPskMainNX::RaycastAllBrief(const CMatVector3& origin, const CMatVector3& direction,
                                                uint32_t groupMask, float length, bool staticOnly,
                                                uint32_t materialValue, uint32_t materialMask, bool expected)
{
    if (scene == nullptr)
        return CPskRaycastBriefHit(false);
    CPskNxRayCallback callback(*scene, length, materialValue, materialMask, expected, nullptr);
    scene->raycastAllShapes(MakeRay(origin, direction), callback, RayShapes(staticOnly), groupMask,
                            length, kHintsAllBrief);
    const NxRaycastHit& best = callback.best;
    CPskRaycastBriefHit result(best.shape != nullptr);
    if (best.shape == nullptr)
        return result;
    // Should the engine leave a value out, the hit reports distance 0 and a normal pointing
    // straight up.
    result.distance = (best.flags & NX_RAYCAST_DISTANCE) != 0 ? best.distance : 0.0f;
    result.normal = (best.flags & NX_RAYCAST_NORMAL) != 0 ? PskFromNx(best.worldNormal) : CMatVector3(0, 1, 0);
    result.group = best.shape->getGroup();
    return result;
}

CPskRaycastBriefHit CPskMainNX::RaycastClosestBrief(const CMatVector3& origin, const CMatVector3& direction,
                                                    uint32_t groupMask, float length, bool staticOnly)
{
    if (scene == nullptr)
        return CPskRaycastBriefHit(false);
    NxRaycastHit hit;
    const NxShape* shape = scene->raycastClosestShape(MakeRay(origin, direction), RayShapes(staticOnly), hit,
                                                      groupMask, length, kHintsClosestBrief);
    CPskRaycastBriefHit result(shape != nullptr);
    if (shape == nullptr)
        return result;
    result.distance = hit.distance;
    result.normal = PskFromNx(hit.worldNormal);
    result.group = shape->getGroup();
    return result;
}

bool CPskMainNX::OverlapSphere(const CMatVector3& centre, float radius, int32_t shapeKinds)
{
    if (scene == nullptr)
        return false;
    // The kinds are cut down to the static and dynamic bits: 7 becomes 3, and 4 becomes 0, which
    // selects no shapes. The full mask admits all 32 groups.
    return scene->checkOverlapSphere(NxSphere(PskToNx(centre), radius), NxShapesType(shapeKinds & NX_ALL_SHAPES),
                                     0xFFFFFFFF);
}

void CPskMainNX::SetGroupCollision(uint16_t groupA, uint16_t groupB, bool enable)
{
    // The setting is kept by the current scene, and ResetScene does not carry it over to the new
    // one.
    if (scene != nullptr)
        scene->setGroupCollisionFlag(groupA, groupB, enable);
}

bool CPskMainNX::GetGroupCollision(uint16_t groupA, uint16_t groupB)
{
    // Without a scene the answer is false, the same as for a pair whose collision is turned off.
    return scene != nullptr && scene->getGroupCollisionFlag(groupA, groupB);
}

void CPskMainNX::ConnectDebugger(const std::string& host)
{
    if (sdk == nullptr)
        return;
    // The layer's debugger never opens a connection; the host goes nowhere.
    NxRemoteDebugger* debugger = sdk->getFoundationSDK().getRemoteDebugger();
    if (debugger != nullptr && !debugger->isConnected())
        debugger->connect(host.c_str(), NX_DBG_DEFAULT_PORT, NX_DBG_EVENTMASK_EVERYTHING);
}
