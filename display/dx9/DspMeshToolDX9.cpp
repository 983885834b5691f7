/*
 * Simplifies an indexed triangle mesh by moving it through a D3DX mesh and reading the result back
 * into engine lists. The constructor copies the source lists and has BuildMesh fill the D3DX mesh
 * from the sources; Simplify then replaces both the mesh and the copies. The result keeps the
 * source's vertex class and index width, whatever width D3DX uses inside. The sources are read
 * again during Simplify, so they must outlive the tool's last use.
 */
#include "display/dx9/DspMeshToolDX9.h"

#include <cstring>
#include <vector>

#include "display/DspIndices.h"
#include "display/DspTypes.h"
#include "display/DspVertices.h"
#include "display/dx9/DspMainDX9.h"

namespace {

// Returns null when the source is not a T. A class derived from T passes the cast too and would be
// copied as a plain T. A class used here needs a copy constructor and one that takes a count and a
// second argument.
template <typename T>
CDspVertices* CopyAs(const CDspVertices& source, uint32_t count)
{
    const T* typed = dynamic_cast<const T*>(&source);
    if (!typed) {
        return nullptr;
    }
    return count == ~0u ? new T(*typed) : new T(count, 0);
}

// The fold tries the classes from left to right and keeps the first copy made; later classes are
// then skipped. A derived class therefore has to stand before its base in the list.
template <typename... T>
CDspVertices* CopyAny(const CDspVertices& source, uint32_t count)
{
    CDspVertices* copy = nullptr;
    ((copy = copy ? copy : CopyAs<T>(source, count)), ...);
    return copy;
}

// Weights of position, boundary, normal, diffuse, specular, eight texture
// coordinates, tangent and binormal.
struct SAttributeWeights {
    // Passed by address to D3DXSimplifyMesh as its attribute weights, so the order and the 15
    // consecutive floats must match the D3DX structure.
    float position = 1.0f;
    float boundary = 1.0f;
    float normal = 0.0f;
    float diffuse = 0.0f;
    float specular = 0.0f;
    // The first texture coordinate set counts as much as position; the zeros make the simplifier
    // ignore errors in the other seven.
    float texcoord[8] = {1.0f, 0, 0, 0, 0, 0, 0, 0};
    float tangent = 0.0f;
    float binormal = 0.0f;
};

}  // namespace

// A vertex class absent from this list yields null, which leaves the tool without a mesh, so a new
// class has to be added here to be simplified.
CDspVertices* CDspMeshToolDX9::CopyVertices(const CDspVertices& source, uint32_t count)
{
    return CopyAny<CDspSimpleVertices, CDspRigidSkinnedVertices, CDspSkinnedVertices, CDspTangentVertices,
                   CDspColorVertices, CDspScreenVertices, CDspUVVertices, CDspStdVertices, CDspStdColoredVertices,
                   CDsp2ndUVVertices, CDspSingleScalarVertices, CDspCompressed16ByteVertices,
                   CDspCompressed32ByteVertices>(source, count);
}

CDspMeshToolDX9::CDspMeshToolDX9(CDspIndices* indices, CDspVertices* vertices, IDirect3DDevice9* device)
    : sourceIndices_(indices), sourceVertices_(vertices), device_(device)
{
    // Stopping here leaves the lists and the mesh null: HasD3DXMesh is then false and Simplify
    // returns false.
    if (!indices || !vertices || indices->IsLocked() || vertices->IsLocked()) {
        return;
    }
    vertices_ = CopyVertices(*vertices);
    if (!vertices_) {
        return;
    }
    // An index list of another class leaves indices_ null, and BuildMesh then makes no mesh.
    if (auto* big = dynamic_cast<CDspBigIndices*>(indices)) {
        indices_ = new CDspBigIndices(*big);
    } else if (auto* small = dynamic_cast<CDspStdIndices*>(indices)) {
        indices_ = new CDspStdIndices(*small);
    }
    BuildMesh();
}

CDspMeshToolDX9::~CDspMeshToolDX9()
{
    if (mesh_) {
        mesh_->Release();
    }
    delete vertices_;
    delete indices_;
}

void CDspMeshToolDX9::BuildMesh()
{
    if (mesh_) {
        mesh_->Release();
        mesh_ = nullptr;
    }
    // The copies exist only when the source pointers were not null, so this test also covers the
    // uses of the sources below.
    if (!device_ || !vertices_ || !indices_) {
        return;
    }
    const uint32_t format = sourceVertices_->GetFormat();
    const std::vector<D3DVERTEXELEMENT9> elements = DspBuildElementList(&format, &format, 1);
    const uint32_t vertexCount = sourceVertices_->Count();
    DWORD options = D3DXMESH_MANAGED;
    // With 65535 vertices the highest index is 65534, which fits 16 bits; 65536 vertices already
    // take the 32-bit form.
    if (vertexCount > 65535) {
        options |= D3DXMESH_32BIT;
    }
    // The division drops an incomplete last triangle: 100 indices make 33 faces, and 99 indices
    // are copied below.
    if (FAILED(D3DXCreateMesh(sourceIndices_->Count() / 3, vertexCount, options, elements.data(), device_, &mesh_))) {
        mesh_ = nullptr;
        return;
    }
    const uint32_t indexBytes = sourceIndices_->IndexBytes();
    void* target = nullptr;
    if (void* source = sourceIndices_->Lock()) {
        if (SUCCEEDED(mesh_->LockIndexBuffer(0, &target))) {
            const uint32_t faceIndices = sourceIndices_->Count() / 3 * 3;
            // D3DX's index width follows the vertex count and the source's follows its class, so
            // the two can differ either way and a plain copy would misread the indices.
            if ((options & D3DXMESH_32BIT) && indexBytes == 2) {
                // A 16-bit list of a mesh D3DX holds in 32 bits.
                const uint16_t* in = static_cast<const uint16_t*>(source);
                uint32_t* out = static_cast<uint32_t*>(target);
                for (uint32_t i = 0; i < faceIndices; ++i) {
                    out[i] = in[i];
                }
            } else if (!(options & D3DXMESH_32BIT) && indexBytes == 4) {
                const uint32_t* in = static_cast<const uint32_t*>(source);
                uint16_t* out = static_cast<uint16_t*>(target);
                for (uint32_t i = 0; i < faceIndices; ++i) {
                    // Without the 32-bit option there are at most 65535 vertices, so an index that
                    // names an existing vertex loses nothing here.
                    out[i] = uint16_t(in[i]);
                }
            } else {
                std::memcpy(target, source, size_t(faceIndices) * indexBytes);
            }
            mesh_->UnlockIndexBuffer();
        }
        sourceIndices_->Unlock();
    }
    if (void* source = sourceVertices_->Lock()) {
        if (SUCCEEDED(mesh_->LockVertexBuffer(0, &target))) {
            // Copies whole vertices at the source's stride, so the element list built above must
            // describe a vertex of that same size.
            std::memcpy(target, source, size_t(vertexCount) * sourceVertices_->Stride());
            mesh_->UnlockVertexBuffer();
        }
        sourceVertices_->Unlock();
    }
}

bool CDspMeshToolDX9::Simplify(float fraction)
{
    if (!mesh_) {
        return false;
    }
    std::vector<DWORD> adjacency(size_t(mesh_->GetNumFaces()) * 3);
    // Three neighbours are written for each face. Vertices closer together than this tiny distance
    // count as one point, so faces that meet at duplicated vertices still become neighbours.
    if (FAILED(mesh_->GenerateAdjacency(1.1920929e-7f, adjacency.data()))) {
        return false;
    }
    const SAttributeWeights weights;
    // A target for vertices, not faces, and measured from the source: 1000 vertices and 0.25 give
    // 250. A second call starts from the simplified mesh but still takes its fraction of the 1000.
    const DWORD minimum = DWORD(float(sourceVertices_->Count()) * fraction);
    ID3DXMesh* simplified = nullptr;
    if (FAILED(D3DXSimplifyMesh(mesh_, adjacency.data(), &weights, nullptr, minimum, D3DXMESHSIMP_VERTEX,
                                &simplified)) ||
        !simplified) {
        return false;
    }
    // The old mesh goes only once the new one exists, so the failures above leave the mesh and
    // lists as they were.
    mesh_->Release();
    mesh_ = simplified;
    const uint32_t faces = mesh_->GetNumFaces();
    const bool wide = sourceIndices_->IndexBytes() == 4;
    const bool meshWide = (mesh_->GetOptions() & D3DXMESH_32BIT) != 0;
    CDspIndices* indices = wide ? static_cast<CDspIndices*>(new CDspBigIndices(faces * 3))
                                : static_cast<CDspIndices*>(new CDspStdIndices(faces * 3, 0));
    CDspVertices* vertices = CopyVertices(*sourceVertices_, mesh_->GetNumVertices());
    void* source = nullptr;
    if (void* target = indices->Lock()) {
        if (SUCCEEDED(mesh_->LockIndexBuffer(D3DLOCK_READONLY, &source))) {
            for (uint32_t i = 0; i < faces * 3; ++i) {
                // Read at the mesh's width and written at the list's, since the two are chosen
                // separately.
                const uint32_t index = meshWide ? static_cast<const uint32_t*>(source)[i]
                                                : static_cast<const uint16_t*>(source)[i];
                if (wide) {
                    static_cast<uint32_t*>(target)[i] = index;
                } else {
                    static_cast<uint16_t*>(target)[i] = uint16_t(index);
                }
            }
            mesh_->UnlockIndexBuffer();
        }
        indices->Unlock();
    }
    if (vertices) {
        if (void* target = vertices->Lock()) {
            if (SUCCEEDED(mesh_->LockVertexBuffer(D3DLOCK_READONLY, &source))) {
                std::memcpy(target, source, size_t(mesh_->GetNumVertices()) * vertices->Stride());
                mesh_->UnlockVertexBuffer();
            }
            vertices->Unlock();
        }
    }
    // Pointers obtained earlier from GetIndices or GetVertices dangle from here on; callers must
    // fetch them again after a successful call.
    delete indices_;
    delete vertices_;
    indices_ = indices;
    vertices_ = vertices;
    return true;
}

// The caller owns the returned tool. Without a device it still holds copies of the lists, but
// Simplify returns false.
CDspMeshToolDX9* CDspMainDX9::CreateMeshTool(CDspIndices* indices, CDspVertices* vertices)
{
    return new CDspMeshToolDX9(indices, vertices, device_);
}
