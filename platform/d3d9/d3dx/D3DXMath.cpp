// Half floats over the codec's conversion, and planes.
#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/d3dx9.h"

D3DXFLOAT16* WINAPI D3DXFloat32To16Array(D3DXFLOAT16* out, const float* in, UINT n)
{
    for (UINT i = 0; i < n; ++i) {
        out[i] = platform::d3d9::FloatToHalf(in[i]);
    }
    return out;
}

float* WINAPI D3DXFloat16To32Array(float* out, const D3DXFLOAT16* in, UINT n)
{
    for (UINT i = 0; i < n; ++i) {
        out[i] = platform::d3d9::HalfToFloat(in[i]);
    }
    return out;
}

D3DXPLANE* WINAPI D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    out->a = normal->x;
    out->b = normal->y;
    out->c = normal->z;
    out->d = -(point->x * normal->x + point->y * normal->y + point->z * normal->z);
    return out;
}
