// D3DXCreateMesh with its buffers and adjacency; simplification is not offered.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3dx9.h"

namespace {

std::atomic<DWORD> lastSimplifyMinimum{0};

UINT ElementBytes(BYTE type)
{
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2: return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 0;
    }
}

class CD3DXMesh final : public ID3DXMesh {
public:
    CD3DXMesh(IDirect3DDevice9* device, DWORD faces, DWORD vertices, DWORD options,
              std::vector<D3DVERTEXELEMENT9> declaration, UINT stride, int positionOffset)
        : device(device), faces(faces), vertices(vertices), options(options), declaration(std::move(declaration)),
          stride(stride), positionOffset(positionOffset)
    {
        device->AddRef();
    }
    ~CD3DXMesh()
    {
        if (vertexBuffer) vertexBuffer->Release();
        if (indexBuffer) indexBuffer->Release();
        device->Release();
    }

    HRESULT Create()
    {
        const bool wide = options & D3DXMESH_32BIT;
        HRESULT hr = device->CreateVertexBuffer(vertices * stride, 0, 0, D3DPOOL_MANAGED, &vertexBuffer, nullptr);
        if (SUCCEEDED(hr)) {
            hr = device->CreateIndexBuffer(faces * 3 * (wide ? 4 : 2), 0, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           D3DPOOL_MANAGED, &indexBuffer, nullptr);
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOwnInterface(static_cast<ID3DXMesh*>(this), IID_ID3DXMesh, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    DWORD STDMETHODCALLTYPE GetNumFaces() override { return faces; }
    DWORD STDMETHODCALLTYPE GetNumVertices() override { return vertices; }
    DWORD STDMETHODCALLTYPE GetNumBytesPerVertex() override { return stride; }
    DWORD STDMETHODCALLTYPE GetOptions() override { return options; }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** out) override
    {
        if (!out) return D3DERR_INVALIDCALL;
        device->AddRef();
        *out = device;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9* elements) override
    {
        if (!elements) return D3DERR_INVALIDCALL;
        std::copy(declaration.begin(), declaration.end(), elements);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVertexBuffer(IDirect3DVertexBuffer9** out) override
    {
        if (!out) return D3DERR_INVALIDCALL;
        vertexBuffer->AddRef();
        *out = vertexBuffer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIndexBuffer(IDirect3DIndexBuffer9** out) override
    {
        if (!out) return D3DERR_INVALIDCALL;
        indexBuffer->AddRef();
        *out = indexBuffer;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockVertexBuffer(DWORD flags, LPVOID* data) override
    {
        return vertexBuffer->Lock(0, 0, data, flags);
    }
    HRESULT STDMETHODCALLTYPE UnlockVertexBuffer() override { return vertexBuffer->Unlock(); }
    HRESULT STDMETHODCALLTYPE LockIndexBuffer(DWORD flags, LPVOID* data) override
    {
        return indexBuffer->Lock(0, 0, data, flags);
    }
    HRESULT STDMETHODCALLTYPE UnlockIndexBuffer() override { return indexBuffer->Unlock(); }

    HRESULT STDMETHODCALLTYPE GenerateAdjacency(float epsilon, DWORD* adjacency) override
    {
        if (!adjacency || positionOffset < 0) {
            return D3DERR_INVALIDCALL;
        }
        try {
            return Adjacency(epsilon, adjacency);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    HRESULT Adjacency(float epsilon, DWORD* adjacency)
    {
        std::vector<float> positions(size_t(vertices) * 3);
        void* vb = nullptr;
        if (FAILED(vertexBuffer->Lock(0, 0, &vb, D3DLOCK_READONLY))) {
            return D3DERR_INVALIDCALL;
        }
        for (DWORD v = 0; v < vertices; ++v) {
            std::memcpy(&positions[size_t(v) * 3], static_cast<const uint8_t*>(vb) + size_t(v) * stride + positionOffset,
                        12);
        }
        vertexBuffer->Unlock();
        std::vector<DWORD> indices(size_t(faces) * 3);
        void* ib = nullptr;
        if (FAILED(indexBuffer->Lock(0, 0, &ib, D3DLOCK_READONLY))) {
            return D3DERR_INVALIDCALL;
        }
        for (size_t i = 0; i < indices.size(); ++i) {
            indices[i] = (options & D3DXMESH_32BIT) ? static_cast<const uint32_t*>(ib)[i]
                                                    : static_cast<const uint16_t*>(ib)[i];
        }
        indexBuffer->Unlock();
        for (DWORD index : indices) {
            if (index >= vertices) {
                return D3DERR_INVALIDCALL;
            }
        }
        // Each vertex maps to the first vertex within epsilon of it; vertices
        // sorted by x keep the search short.
        std::vector<DWORD> order(vertices), canonical(vertices);
        for (DWORD v = 0; v < vertices; ++v) order[v] = v;
        std::sort(order.begin(), order.end(), [&](DWORD a, DWORD b) {
            return positions[size_t(a) * 3] < positions[size_t(b) * 3] ||
                   (positions[size_t(a) * 3] == positions[size_t(b) * 3] && a < b);
        });
        for (DWORD v = 0; v < vertices; ++v) canonical[v] = v;
        for (size_t i = 0; i < order.size(); ++i) {
            const DWORD a = order[i];
            if (canonical[a] != a) continue;
            for (size_t j = i + 1; j < order.size(); ++j) {
                const DWORD b = order[j];
                const float* pa = &positions[size_t(a) * 3];
                const float* pb = &positions[size_t(b) * 3];
                if (pb[0] - pa[0] > epsilon) break;
                if (canonical[b] == b && std::fabs(pb[1] - pa[1]) <= epsilon && std::fabs(pb[2] - pa[2]) <= epsilon) {
                    canonical[b] = a;
                }
            }
        }
        // Edges keyed by their (from, to) positions; a neighbour shares the
        // edge in the opposite direction (or the same one, for a flipped face).
        std::unordered_map<uint64_t, std::vector<DWORD>> edges;
        auto key = [](DWORD a, DWORD b) { return (uint64_t(std::min(a, b)) << 32) | std::max(a, b); };
        for (DWORD f = 0; f < faces; ++f) {
            for (int e = 0; e < 3; ++e) {
                const DWORD a = canonical[indices[f * 3 + e]], b = canonical[indices[f * 3 + (e + 1) % 3]];
                if (a != b) edges[key(a, b)].push_back(f * 3 + e);
            }
        }
        std::fill(adjacency, adjacency + size_t(faces) * 3, 0xFFFFFFFFu);
        for (auto& [k, list] : edges) {
            (void)k;
            // Pair edges of different faces, first come first paired.
            for (size_t i = 0; i < list.size(); ++i) {
                if (adjacency[list[i]] != 0xFFFFFFFFu) continue;
                for (size_t j = i + 1; j < list.size(); ++j) {
                    if (adjacency[list[j]] == 0xFFFFFFFFu && list[j] / 3 != list[i] / 3) {
                        adjacency[list[i]] = list[j] / 3;
                        adjacency[list[j]] = list[i] / 3;
                        break;
                    }
                }
            }
        }
        return S_OK;
    }

    IDirect3DDevice9* device;
    DWORD faces, vertices, options;
    std::vector<D3DVERTEXELEMENT9> declaration;
    UINT stride;
    int positionOffset;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::atomic<ULONG> references{1};
};

}  // namespace

HRESULT WINAPI D3DXCreateMesh(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* declaration,
                              IDirect3DDevice9* device, LPD3DXMESH* mesh)
{
    if (!mesh || !declaration || !device || numFaces == 0 || numVertices == 0) {
        return D3DERR_INVALIDCALL;
    }
    *mesh = nullptr;
    if (!(options & D3DXMESH_32BIT) && numVertices > 0xFFFFu) {
        return D3DERR_INVALIDCALL;  // 16-bit indices cannot reach them
    }
    if ((options & ~(D3DXMESH_32BIT | D3DXMESH_MANAGED)) != 0 || numFaces > 0x3FFFFFFFu / 4) {
        return D3DERR_INVALIDCALL;
    }
    std::vector<D3DVERTEXELEMENT9> elements;
    UINT stride = 0;
    int position = -1;
    for (size_t i = 0; i < MAXD3DDECLLENGTH; ++i) {
        elements.push_back(declaration[i]);
        if (declaration[i].Stream == 0xFF) break;
        if (declaration[i].Stream != 0 || ElementBytes(declaration[i].Type) == 0) {
            return D3DERR_INVALIDCALL;
        }
        stride = std::max<UINT>(stride, declaration[i].Offset + ElementBytes(declaration[i].Type));
        if (position < 0 && declaration[i].Usage == D3DDECLUSAGE_POSITION && declaration[i].Type == D3DDECLTYPE_FLOAT3) {
            position = declaration[i].Offset;
        }
    }
    if (elements.back().Stream != 0xFF || stride == 0 || uint64_t(stride) * numVertices > 0xFFFFFFFFu) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new (std::nothrow) CD3DXMesh(device, numFaces, numVertices, options | D3DXMESH_MANAGED,
                                                 std::move(elements), stride, position);
    if (!created) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = created->Create();
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *mesh = created;
    return S_OK;
}

HRESULT WINAPI D3DXSimplifyMesh(LPD3DXMESH /*mesh*/, const DWORD* /*adjacency*/, const void* /*attributeWeights*/,
                                const float* /*vertexWeights*/, DWORD minValue, DWORD /*options*/, LPD3DXMESH* out)
{
    lastSimplifyMinimum = minValue;
    if (out) {
        *out = nullptr;
    }
    return E_NOTIMPL;
}

namespace platform::d3dx {
DWORD LastSimplifyMinimum() { return lastSimplifyMinimum; }
}  // namespace platform::d3dx
