#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "D3D9TestDevice.h"
#include "platform/d3d9/d3dx9.h"

namespace {

TEST(D3DXHalf, FloatsRoundToNearestEvenWithOverflowAndNaN)
{
    struct Case {
        float value;
        uint16_t half;
    };
    const Case cases[] = {{1.0f, 0x3C00}, {65504.0f, 0x7BFF}, {65520.0f, 0x7C00}, {6e-8f, 0x0001},
                          {1e-8f, 0x0000}, {-0.0f, 0x8000},  {-2.5f, 0xC100}};
    for (const Case& c : cases) {
        D3DXFLOAT16 h = 0;
        D3DXFloat32To16Array(&h, &c.value, 1);
        EXPECT_EQ(h, c.half) << c.value;
    }
    const float nan = std::nanf("");
    D3DXFLOAT16 h = 0;
    D3DXFloat32To16Array(&h, &nan, 1);
    EXPECT_EQ(h & 0x7C00, 0x7C00);
    EXPECT_NE(h & 0x03FF, 0);
}

TEST(D3DXHalf, EveryHalfSurvivesTheRoundTrip)
{
    std::vector<D3DXFLOAT16> halves(65536), back(65536);
    std::vector<float> floats(65536);
    for (uint32_t i = 0; i < 65536; ++i) halves[i] = uint16_t(i);
    D3DXFloat16To32Array(floats.data(), halves.data(), 65536);
    D3DXFloat32To16Array(back.data(), floats.data(), 65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        const bool nan = (i & 0x7C00) == 0x7C00 && (i & 0x3FF);
        if (nan) {
            EXPECT_TRUE(std::isnan(floats[i]));
            EXPECT_TRUE((back[i] & 0x7C00) == 0x7C00 && (back[i] & 0x3FF)) << i;
        } else {
            ASSERT_EQ(back[i], halves[i]) << i;
        }
    }
}

TEST(D3DXPlane, FromPointNormalIsNormalAndNegatedDot)
{
    const D3DXVECTOR3 p{1, 2, 3}, n{0, 1, 0};
    D3DXPLANE plane{};
    D3DXPlaneFromPointNormal(&plane, &p, &n);
    EXPECT_FLOAT_EQ(plane.a, 0);
    EXPECT_FLOAT_EQ(plane.b, 1);
    EXPECT_FLOAT_EQ(plane.c, 0);
    EXPECT_FLOAT_EQ(plane.d, -2);
    const D3DXVECTOR3 n2{0.6f, 0, 0.8f};
    D3DXPlaneFromPointNormal(&plane, &p, &n2);
    EXPECT_FLOAT_EQ(plane.d, -(0.6f + 2.4f));
}

class D3DXMeshTest : public d3d9test::DeviceTest {};

const D3DVERTEXELEMENT9 kPositionNormal[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    D3DDECL_END()};

TEST_F(D3DXMeshTest, AdjacencyPairsInnerEdgesOfAQuadGridWithDuplicatedCorners)
{
    // 2 x 2 quads, each with its own four corners (16 vertices), two
    // triangles per quad: (0, 1, 2) and (0, 2, 3) of corners
    // (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1).
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMesh(8, 16, D3DXMESH_MANAGED, kPositionNormal, device, &mesh), S_OK);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 24u);
    float* v = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), S_OK);
    uint16_t* idx = nullptr;
    const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int q = 0; q < 4; ++q) {
        const int qx = q % 2, qy = q / 2;
        for (int c = 0; c < 4; ++c) {
            float* vertex = v + (q * 4 + c) * 6;
            vertex[0] = 9;  // the normal must not be taken for the position
            vertex[1] = float(q);
            vertex[2] = 0;
            // Positions differ by less than epsilon between duplicates.
            vertex[3] = float(qx + corners[c][0]) + (q % 2 ? 1e-8f : 0.0f);
            vertex[4] = float(qy + corners[c][1]);
            vertex[5] = 0;
        }
    }
    ASSERT_EQ(mesh->UnlockVertexBuffer(), S_OK);
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&idx)), S_OK);
    for (int q = 0; q < 4; ++q) {
        const uint16_t b = uint16_t(q * 4);
        const uint16_t tri[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        std::memcpy(idx + q * 6, tri, sizeof tri);
    }
    ASSERT_EQ(mesh->UnlockIndexBuffer(), S_OK);
    std::vector<DWORD> adj(24, 0x12345678u);
    ASSERT_EQ(mesh->GenerateAdjacency(1.1920929e-7f, adj.data()), S_OK);
    const DWORD o = 0xFFFFFFFFu;
    // Face 2q is (c0, c1, c2): bottom, right, diagonal; face 2q + 1 is
    // (c0, c2, c3): diagonal, top, left. Quads 0 (0, 0), 1 (1, 0), 2 (0, 1), 3 (1, 1).
    const std::vector<DWORD> expected = {
        o, 3, 1,  0, 4, o,  // quad 0: right meets quad 1's left, top meets quad 2's bottom
        o, o, 3,  2, 6, 0,  // quad 1: top meets quad 3's bottom, left meets quad 0
        1, 7, 5,  4, o, o,  // quad 2: bottom meets quad 0, right meets quad 3's left
        3, o, 7,  6, o, 4,  // quad 3
    };
    EXPECT_EQ(adj, expected);
    mesh->Release();
}

TEST_F(D3DXMeshTest, SixteenBitMeshesRefuseMoreThan65535Vertices)
{
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMesh(1, 65536, D3DXMESH_MANAGED, kPositionNormal, device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    ASSERT_EQ(D3DXCreateMesh(1, 65536, D3DXMESH_MANAGED | D3DXMESH_32BIT, kPositionNormal, device, &mesh), S_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&ib), S_OK);
    D3DINDEXBUFFER_DESC desc{};
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    ib->Release();
    mesh->Release();
}

TEST_F(D3DXMeshTest, SimplifyIsNotOfferedButKeepsTheMinimum)
{
    ID3DXMesh* out = reinterpret_cast<ID3DXMesh*>(this);
    EXPECT_EQ(D3DXSimplifyMesh(nullptr, nullptr, nullptr, nullptr, 321, D3DXMESHSIMP_FACE, &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(platform::d3dx::LastSimplifyMinimum(), 321u);
}

}  // namespace
