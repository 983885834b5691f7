// D3DX 9: the helper library's types and constants over our Direct3D 9 subset.
#pragma once

#include "platform/d3d9/d3d9.h"

constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DError(2905);

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;

#if __has_include("platform/d3d9/d3dx/D3DXShader.h")
#include "platform/d3d9/d3dx/D3DXShader.h"
#endif
