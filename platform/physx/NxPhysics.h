// The whole physics layer: include this for the SDK, scenes, actors,
// shapes, materials, meshes, height fields and joints.
#pragma once

#include "platform/physx/NxActor.h"
#include "platform/physx/NxFoundation.h"
#include "platform/physx/NxHeightField.h"
#include "platform/physx/NxJoint.h"
#include "platform/physx/NxMaterial.h"
#include "platform/physx/NxMemoryStream.h"
#include "platform/physx/NxPhysicsSDK.h"
#include "platform/physx/NxScene.h"
#include "platform/physx/NxShape.h"
#include "platform/physx/NxTriangleMesh.h"
#include "platform/physx/NxUtilLib.h"
