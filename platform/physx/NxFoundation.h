// Foundation of the physics layer: scalar types, vectors and matrices, simple
// geometry, the byte stream and allocator interfaces, in PhysX 2.x's shape.
// Matrices use column vectors: a point maps as M * p + t.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

typedef int8_t NxI8;
typedef int16_t NxI16;
typedef int32_t NxI32;
typedef uint8_t NxU8;
typedef uint16_t NxU16;
typedef uint32_t NxU32;
typedef float NxF32;
typedef double NxF64;
typedef float NxReal;

typedef NxU16 NxMaterialIndex;
typedef NxU16 NxCollisionGroup;
typedef NxU16 NxActorGroup;

const NxReal NX_MAX_F32 = 3.4028234663852886e+38f;
const NxReal NxPi = 3.141592653589793f;

class NxVec3 {
public:
    NxReal x, y, z;

    NxVec3() : x(0), y(0), z(0) {}
    NxVec3(NxReal a, NxReal b, NxReal c) : x(a), y(b), z(c) {}
    explicit NxVec3(NxReal a) : x(a), y(a), z(a) {}

    void set(NxReal a, NxReal b, NxReal c) { x = a; y = b; z = c; }
    void zero() { x = y = z = 0; }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    NxReal& operator[](int i) { return (&x)[i]; }
    NxReal operator[](int i) const { return (&x)[i]; }

    NxVec3 operator-() const { return NxVec3(-x, -y, -z); }
    NxVec3 operator+(const NxVec3& v) const { return NxVec3(x + v.x, y + v.y, z + v.z); }
    NxVec3 operator-(const NxVec3& v) const { return NxVec3(x - v.x, y - v.y, z - v.z); }
    NxVec3 operator*(NxReal s) const { return NxVec3(x * s, y * s, z * s); }
    NxVec3 operator/(NxReal s) const { return NxVec3(x / s, y / s, z / s); }
    NxVec3& operator+=(const NxVec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    NxVec3& operator-=(const NxVec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    NxVec3& operator*=(NxReal s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const NxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const NxVec3& v) const { return !(*this == v); }

    NxReal dot(const NxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    NxVec3 cross(const NxVec3& v) const { return NxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    NxReal magnitudeSquared() const { return dot(*this); }
    NxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    NxReal distance(const NxVec3& v) const { return (*this - v).magnitude(); }
    // Returns the length before normalising; a zero vector stays zero.
    NxReal normalize()
    {
        const NxReal length = magnitude();
        if (length > 0) {
            *this *= 1.0f / length;
        }
        return length;
    }
};

inline NxVec3 operator*(NxReal s, const NxVec3& v) { return v * s; }

// Double-precision position of the character controllers.
class NxExtendedVec3 {
public:
    NxF64 x, y, z;

    NxExtendedVec3() : x(0), y(0), z(0) {}
    NxExtendedVec3(NxF64 a, NxF64 b, NxF64 c) : x(a), y(b), z(c) {}
    void set(NxF64 a, NxF64 b, NxF64 c) { x = a; y = b; z = c; }
};

// 3x3 matrix stored by rows.
class NxMat33 {
public:
    NxReal m[3][3];

    NxMat33() { id(); }

    void id();
    void zero();
    bool isIdentity() const;
    bool isFinite() const;
    void setRow(int row, const NxVec3& v) { m[row][0] = v.x; m[row][1] = v.y; m[row][2] = v.z; }
    NxVec3 getRow(int row) const { return NxVec3(m[row][0], m[row][1], m[row][2]); }
    void setColumn(int column, const NxVec3& v) { m[0][column] = v.x; m[1][column] = v.y; m[2][column] = v.z; }
    NxVec3 getColumn(int column) const { return NxVec3(m[0][column], m[1][column], m[2][column]); }
    NxReal operator()(int row, int column) const { return m[row][column]; }
    NxReal& operator()(int row, int column) { return m[row][column]; }

    NxVec3 operator*(const NxVec3& v) const;
    NxMat33 operator*(const NxMat33& other) const;
    // Transpose times v: the inverse rotation for orthonormal matrices.
    NxVec3 multiplyByTranspose(const NxVec3& v) const;
    NxMat33 getTransposed() const;
    // False (and this unchanged) for a singular matrix.
    bool getInverse(NxMat33& inverse) const;
    NxReal determinant() const;

    // Rotations about one axis by an angle in radians.
    void rotX(NxReal angle);
    void rotY(NxReal angle);
    void rotZ(NxReal angle);
};

// Rigid transform: rotation M and translation t.
class NxMat34 {
public:
    NxMat33 M;
    NxVec3 t;

    NxMat34() {}
    NxMat34(const NxMat33& rotation, const NxVec3& translation) : M(rotation), t(translation) {}

    void id() { M.id(); t.zero(); }
    bool isIdentity() const { return M.isIdentity() && t.isZero(); }
    NxVec3 operator*(const NxVec3& p) const { return M * p + t; }
    NxMat34 operator*(const NxMat34& other) const { return NxMat34(M * other.M, M * other.t + t); }
    // The inverse of a rigid transform.
    bool getInverseRT(NxMat34& inverse) const;
    void multiplyByInverseRT(const NxVec3& p, NxVec3& result) const { result = M.multiplyByTranspose(p - t); }
};

class NxBounds3 {
public:
    NxVec3 min, max;

    NxBounds3() { setEmpty(); }
    void setEmpty() { min = NxVec3(NX_MAX_F32); max = NxVec3(-NX_MAX_F32); }
    bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void include(const NxVec3& p);
    void set(const NxVec3& lower, const NxVec3& upper) { min = lower; max = upper; }
};

struct NxRay {
    NxVec3 orig;
    NxVec3 dir;  // unit length

    NxRay() {}
    NxRay(const NxVec3& origin, const NxVec3& direction) : orig(origin), dir(direction) {}
};

struct NxSphere {
    NxVec3 center;
    NxReal radius = 0;

    NxSphere() {}
    NxSphere(const NxVec3& c, NxReal r) : center(c), radius(r) {}
};

struct NxSegment {
    NxVec3 p0;
    NxVec3 p1;

    NxSegment() {}
    NxSegment(const NxVec3& a, const NxVec3& b) : p0(a), p1(b) {}
};

struct NxCapsule : public NxSegment {
    NxReal radius = 0;

    NxCapsule() {}
    NxCapsule(const NxSegment& segment, NxReal r) : NxSegment(segment), radius(r) {}
};

// Growable array of the descriptions (shape lists of actor descriptions).
template <class T>
class NxArray : public std::vector<T> {
public:
    void pushBack(const T& value) { this->push_back(value); }
    bool isEmpty() const { return this->empty(); }
};

// Byte stream the SDK reads cooked data from. Values are little-endian.
// getRemaining is this layer's addition: a reader checks every count against
// it before it allocates, so a corrupt stream fails instead of over-reading.
class NxStream {
public:
    virtual ~NxStream() = default;

    virtual NxU8 readByte() const = 0;
    virtual NxU16 readWord() const = 0;
    virtual NxU32 readDword() const = 0;
    virtual NxF32 readFloat() const = 0;
    virtual NxF64 readDouble() const = 0;
    virtual void readBuffer(void* buffer, NxU32 size) const = 0;
    // Bytes that can still be read.
    virtual NxU32 getRemaining() const = 0;

    virtual NxStream& storeByte(NxU8 value) = 0;
    virtual NxStream& storeWord(NxU16 value) = 0;
    virtual NxStream& storeDword(NxU32 value) = 0;
    virtual NxStream& storeFloat(NxF32 value) = 0;
    virtual NxStream& storeDouble(NxF64 value) = 0;
    virtual NxStream& storeBuffer(const void* buffer, NxU32 size) = 0;
};

// Memory the character-controller library takes its objects from.
class NxUserAllocator {
public:
    virtual ~NxUserAllocator() = default;
    virtual void* malloc(size_t size) = 0;
    virtual void* realloc(void* memory, size_t size) = 0;
    virtual void free(void* memory) = 0;
};

// Error reports of the SDK; this layer reports nothing through it.
class NxUserOutputStream;

const NxU32 NX_DBG_DEFAULT_PORT = 5425;
const NxU32 NX_DBG_EVENTMASK_EVERYTHING = 0xFFFFFFFF;

// The remote-debugger connection. Never connects: this layer has no debugger
// to talk to and opens no network connection.
class NxRemoteDebugger {
public:
    void connect(const char* host, NxU32 port = NX_DBG_DEFAULT_PORT, NxU32 eventMask = NX_DBG_EVENTMASK_EVERYTHING);
    bool isConnected() const { return false; }
};

class NxFoundationSDK {
public:
    NxRemoteDebugger* getRemoteDebugger() { return &debugger; }

private:
    NxRemoteDebugger debugger;
};
