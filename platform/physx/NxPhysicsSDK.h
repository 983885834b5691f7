// The physics SDK object: creation with its version, SDK-wide parameters,
// and the factory of scenes, triangle meshes and height fields.
#pragma once

#include "platform/physx/NxFoundation.h"

class NxScene;
class NxSceneDesc;
class NxTriangleMesh;
class NxHeightField;
class NxHeightFieldDesc;

// The one SDK version this layer answers to (2.8.4).
const NxU32 NX_PHYSICS_SDK_VERSION = 0x02080400;

enum NxSDKCreateError {
    NXCE_NO_ERROR = 0,
    NXCE_PHYSX_NOT_FOUND = 1,
    NXCE_WRONG_VERSION = 2,
    NXCE_DESCRIPTOR_INVALID = 3,
    NXCE_CONNECTION_ERROR = 4,
    NXCE_RESET_ERROR = 5,
    NXCE_IN_USE_ERROR = 6,
    NXCE_BUNDLE_ERROR = 7
};

// SDK parameters; the numbers are the SDK's own. The skin width is kept and
// read back; Bullet's contact margins stay its own.
enum NxParameter {
    NX_SKIN_WIDTH = 1,
    NX_BOUNCE_THRESHOLD = 4,
    NX_DEFAULT_SLEEP_ENERGY = 77
};

// Creation description. The hardware-page and cooker values are kept for
// the caller's sake; there is no hardware behind this layer.
class NxPhysicsSDKDesc {
public:
    NxU32 hwPageSize = 65536;
    NxU32 hwPageMax = 256;
    NxU32 hwConvexMax = 2048;
    NxU32 cookerThreadMask = 0;
    NxU32 flags = 0;
    NxU32 gpuHeapSize = 32;
    NxU32 meshCacheSize = 0xFFFFFFFF;

    // Page size a power of two, page maximum and convex maximum not 0.
    bool isValid() const;
};

class NxPhysicsSDK {
public:
    virtual ~NxPhysicsSDK() = default;

    virtual void release() = 0;

    // False for a parameter this layer does not know.
    virtual bool setParameter(NxParameter parameter, NxReal value) = 0;
    virtual NxReal getParameter(NxParameter parameter) const = 0;

    virtual NxScene* createScene(const NxSceneDesc& desc) = 0;
    virtual void releaseScene(NxScene& scene) = 0;
    virtual NxU32 getNbScenes() const = 0;

    // Reads the project's collision-mesh format (NxTriangleMesh.h); null
    // when the stream does not hold a valid mesh.
    virtual NxTriangleMesh* createTriangleMesh(const NxStream& stream) = 0;
    virtual void releaseTriangleMesh(NxTriangleMesh& mesh) = 0;

    virtual NxHeightField* createHeightField(const NxHeightFieldDesc& desc) = 0;
    virtual void releaseHeightField(NxHeightField& heightField) = 0;

    virtual NxFoundationSDK& getFoundationSDK() = 0;
};

// Null with the reason in errorCode (when given) on a wrong version or an
// invalid description. The allocator, output stream and application id are
// accepted and not used.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator, NxUserOutputStream* outputStream,
                                 const NxPhysicsSDKDesc& desc, NxSDKCreateError* errorCode,
                                 const char* applicationId = nullptr);
