// D3DX 9: the helper library's types and constants over our Direct3D 9 subset.
#pragma once

#include "platform/d3d9/d3d9.h"

// D3DXERR_INVALIDDATA and the shader assembler come with the shader header.
#include "platform/d3d9/d3dx/D3DXShader.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
