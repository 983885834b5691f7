/*
 * Drives the engine's capsule controller for one character and keeps a copy of its centre in
 * position. Create builds the wrapper first, because the engine description needs it as hit
 * callback and user data, then attaches the engine controller. Move turns velocity into a
 * displacement and records the contacts; TakeFilteredPosition later brings the centre back. Hits
 * reported by the engine go to the listener, whose answer becomes a push or no action.
 */
#include "physics/PskCharacterControllerNX.h"

#include "physics/PskActorNX.h"
#include "physics/PskMainNX.h"

#include <new>

namespace {

NxHeightFieldAxis UpAxisOf(int32_t code)
{
    // Codes other than 0 and 1, negative ones included, become z; SetHeight must resolve them the
    // same way.
    return code == 0 ? NX_X : code == 1 ? NX_Y : NX_Z;
}

CMatVector3 FromExtended(const NxExtendedVec3& v)
{
    return CMatVector3(float(v.x), float(v.y), float(v.z));
}

float& Component(CMatVector3& v, int32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

CPskCharacterControllerNX* CPskCharacterControllerNX::Create(CPskMainNX& owner,
                                                             const SPskCapsuleParameters& parameters,
                                                             const CMatVector3& position, int32_t heightIndex)
{
    // Only the three heights of the block can be chosen.
    if (owner.GetControllerManager() == nullptr || owner.GetScene() == nullptr || heightIndex < 0 ||
        heightIndex > 2)
        return nullptr;
    CPskCharacterControllerNX* made = new (std::nothrow) CPskCharacterControllerNX(owner);
    if (made == nullptr)
        return nullptr;
    made->position = position;
    made->heightIndex = heightIndex;
    made->parameters = parameters;

    NxCapsuleControllerDesc desc;
    desc.position = NxExtendedVec3(double(position.x), double(position.y), double(position.z));
    desc.upDirection = UpAxisOf(parameters.upAxis);
    desc.slopeLimit = parameters.slopeLimit;
    desc.skinWidth = parameters.skinWidth;
    desc.stepOffset = parameters.radius;
    desc.radius = parameters.radius;
    desc.height = parameters.heights[heightIndex];
    desc.climbingMode = CLIMB_CONSTRAINED;
    desc.callback = made;
    desc.userData = made;
    NxController* engine = owner.GetControllerManager()->createController(owner.GetScene(), desc);
    if (engine == nullptr) {
        // The wrapper has no engine controller yet, so its destructor makes no release call.
        made->owner = nullptr;
        delete made;
        return nullptr;
    }
    made->controller = static_cast<NxCapsuleController*>(engine);
    return made;
}

CPskCharacterControllerNX::~CPskCharacterControllerNX()
{
    // DetachOwner nulls both pointers, so a wrapper that outlives the physics main object is
    // deleted without an engine call.
    if (owner != nullptr && controller != nullptr && owner->GetControllerManager() != nullptr)
        owner->GetControllerManager()->releaseController(*controller);
}

void CPskCharacterControllerNX::SetPosition(const CMatVector3& value)
{
    if (controller != nullptr)
        controller->setPosition(NxExtendedVec3(double(value.x), double(value.y), double(value.z)));
    position = value;
}

void CPskCharacterControllerNX::SetCollision(bool enabled)
{
    if (controller != nullptr)
        controller->setCollision(enabled);
    // Remembered because SetHeight switches collision off for its test and restores this value.
    collisionEnabled = enabled;
}

void CPskCharacterControllerNX::SetStepOffset(float offset)
{
    if (controller != nullptr)
        controller->setStepOffset(offset);
}

void CPskCharacterControllerNX::SetRadius(float radius)
{
    if (controller != nullptr)
        controller->setRadius(radius);
}

float CPskCharacterControllerNX::GetHeight() const
{
    return controller != nullptr ? controller->getHeight() : 0.0f;
}

bool CPskCharacterControllerNX::SetHeight(float height)
{
    if (controller == nullptr || owner == nullptr || owner->GetScene() == nullptr)
        return false;
    // The up-axis code indexes the position; codes past z are taken as z,
    // as the engine controller was made with.
    const int32_t axis = parameters.upAxis >= 0 && parameters.upAxis <= 2 ? parameters.upAxis : 2;
    // Half the difference moves the centre so that the bottom stays put: growing from 1.0 to 1.8
    // raises the centre by 0.4, and the lower end is 0.5 below the old centre and 0.9 below the
    // new.
    const float delta = height - controller->getHeight();
    CMatVector3 centre = FromExtended(controller->getPosition());
    Component(centre, axis) += delta / 2.0f;
    // Shrinking needs no test, as the shorter capsule lies inside the old one.
    if (delta > 0.0f) {
        NxVec3 up(0.0f, 0.0f, 0.0f);
        // Height spans the centres of the two end spheres; the radius comes on top of it.
        up[axis] = height / 2.0f;
        const NxVec3 middle = PskToNx(centre);
        const NxCapsule capsule(NxSegment(middle - up, middle + up), controller->getRadius());
        // With collision left on, the test could find the controller's own capsule and refuse
        // every growth.
        controller->setCollision(false);
        const bool blocked = owner->GetScene()->checkOverlapCapsule(capsule, NX_ALL_SHAPES, 0xFFFFFFFF);
        // Restored before the early return, so a refused growth leaves collision as the game set
        // it.
        controller->setCollision(collisionEnabled);
        if (blocked)
            return false;
    }
    controller->setPosition(NxExtendedVec3(double(centre.x), double(centre.y), double(centre.z)));
    position = centre;
    return controller->setHeight(height);
}

void CPskCharacterControllerNX::Move(float dt)
{
    if (controller == nullptr)
        return;
    const CMatVector3 displacement(velocity.x * dt, velocity.y * dt, velocity.z * dt);
    NxU32 flags = 0;
    // Only shapes in activeGroups are considered; 0.0001 is the minimum travel distance, and a
    // sharpness of 1 asks for no smoothing.
    controller->move(PskToNx(displacement), activeGroups, 0.0001f, flags, 1.0f);
    // Cleared so that contacts of the previous move do not linger; touching floor and wall
    // together gives 0x2 | 0x4 = 0x6.
    contactFlags = 0;
    if ((flags & NXCC_COLLISION_UP) != 0)
        contactFlags |= PSK_CONTACT_ABOVE;
    if ((flags & NXCC_COLLISION_DOWN) != 0)
        contactFlags |= PSK_CONTACT_BELOW;
    if ((flags & NXCC_COLLISION_SIDES) != 0)
        contactFlags |= PSK_CONTACT_SIDES;
}

void CPskCharacterControllerNX::TakeFilteredPosition()
{
    if (controller != nullptr)
        position = FromExtended(controller->getFilteredPosition());
}

NxControllerAction CPskCharacterControllerNX::onShapeHit(const NxControllerShapeHit& hit)
{
    // Without a listener the default is to push, here and in onControllersHit.
    if (listener == nullptr)
        return NX_ACTION_PUSH;
    SPskControllerShapeHit record;
    record.controller = this;
    record.position = FromExtended(hit.worldPos);
    record.normal = PskFromNx(hit.worldNormal);
    record.direction = PskFromNx(hit.dir);
    record.length = hit.length;
    return listener->OnShapeHit(record) ? NX_ACTION_PUSH : NX_ACTION_NONE;
}

NxControllerAction CPskCharacterControllerNX::onControllersHit(const NxControllersHit&)
{
    return listener == nullptr || listener->OnControllerHit() ? NX_ACTION_PUSH : NX_ACTION_NONE;
}
