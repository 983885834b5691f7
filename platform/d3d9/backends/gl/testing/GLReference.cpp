#include "platform/d3d9/backends/gl/testing/GLReference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <utility>

#include "platform/d3d9/core/D3D9Codec.h"
#include "platform/d3d9/shader/ShaderSemantics.h"

namespace platform::d3d9::test {

namespace sh = shader;

namespace {

// Direct3D's comparison of a new value against the stored one.
bool Compare(D3DCMPFUNC func, double value, double stored)
{
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < stored;
    case D3DCMP_EQUAL: return value == stored;
    case D3DCMP_LESSEQUAL: return value <= stored;
    case D3DCMP_GREATER: return value > stored;
    case D3DCMP_NOTEQUAL: return value != stored;
    case D3DCMP_GREATEREQUAL: return value >= stored;
    default: return true;
    }
}

// A colour channel as the 8-bit target stores it: nearest, ties to even.
int32_t ToByte(float value)
{
    return int32_t(std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// x * y / 255 of two 8-bit values, rounded to the nearest.
int32_t MulBytes(int32_t x, int32_t y)
{
    const int32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// A blend's factor in 8 bits, per channel (r, g, b, a).
int32_t Factor(D3DBLEND blend, const int32_t* source, const int32_t* dest, const int32_t* constant, int channel)
{
    switch (blend) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCCOLOR: return source[channel];
    case D3DBLEND_INVSRCCOLOR: return 255 - source[channel];
    case D3DBLEND_SRCALPHA: return source[3];
    case D3DBLEND_INVSRCALPHA: return 255 - source[3];
    case D3DBLEND_DESTALPHA: return dest[3];
    case D3DBLEND_INVDESTALPHA: return 255 - dest[3];
    case D3DBLEND_DESTCOLOR: return dest[channel];
    case D3DBLEND_INVDESTCOLOR: return 255 - dest[channel];
    case D3DBLEND_SRCALPHASAT: return channel == 3 ? 255 : std::min(source[3], 255 - dest[3]);
    case D3DBLEND_BLENDFACTOR: return constant[channel];
    case D3DBLEND_INVBLENDFACTOR: return 255 - constant[channel];
    default: return 255;
    }
}

// The blend on an 8-bit target, in the target's precision as fixed-point
// blenders do it: the program's colour stored to 8 bits first, each
// product of a colour and its factor rounded to 8 bits, the sum saturated.
// Blending in float and rounding once differs by a step where both
// products round up, and blends repeated over a pixel add the steps.
// `result` becomes the blended colour (r, g, b, a).
void Blend(D3DBLENDOP op, D3DBLEND sourceBlend, D3DBLEND destBlend, const float* colour, const int32_t* dest,
           const int32_t* constant, int32_t* result)
{
    int32_t source[4];
    for (int i = 0; i < 4; ++i) {
        source[i] = ToByte(colour[i]);
    }
    for (int i = 0; i < 4; ++i) {
        const int32_t s = MulBytes(source[i], Factor(sourceBlend, source, dest, constant, i));
        const int32_t d = MulBytes(dest[i], Factor(destBlend, source, dest, constant, i));
        switch (op) {
        case D3DBLENDOP_SUBTRACT: result[i] = std::max(s - d, 0); break;
        case D3DBLENDOP_REVSUBTRACT: result[i] = std::max(d - s, 0); break;
        case D3DBLENDOP_MIN: result[i] = std::min(source[i], dest[i]); break;
        case D3DBLENDOP_MAX: result[i] = std::max(source[i], dest[i]); break;
        default: result[i] = std::min(s + d, 255); break;
        }
    }
}

}  // namespace

CodecTexture::CodecTexture(D3DFORMAT format, UINT width, UINT height, const uint8_t* bits, size_t pitch)
    : width_(width), height_(height), texels_(size_t(width) * height * 4)
{
    ok_ = SUCCEEDED(DecodeRegion(format, bits, pitch, width, height, texels_.data()));
}

void CodecTexture::LevelSize(unsigned, unsigned& width, unsigned& height, unsigned& depth) const
{
    width = width_;
    height = height_;
    depth = 1;
}

void CodecTexture::Fetch(unsigned, unsigned, unsigned x, unsigned y, unsigned, float rgba[4]) const
{
    std::memcpy(rgba, &texels_[(size_t(y) * width_ + x) * 4], 4 * sizeof(float));
}

CodecCubeTexture::CodecCubeTexture(D3DFORMAT format, UINT size, const uint8_t* const bits[6], size_t pitch)
    : size_(size), texels_(size_t(size) * size * 4 * 6)
{
    ok_ = true;
    for (size_t f = 0; f < 6; ++f) {
        ok_ = ok_ && SUCCEEDED(DecodeRegion(format, bits[f], pitch, size, size, &texels_[f * size * size * 4]));
    }
}

void CodecCubeTexture::LevelSize(unsigned, unsigned& width, unsigned& height, unsigned& depth) const
{
    width = height = size_;
    depth = 1;
}

void CodecCubeTexture::Fetch(unsigned face, unsigned, unsigned x, unsigned y, unsigned, float rgba[4]) const
{
    const size_t at = ((size_t(face) * size_ + y) * size_ + x) * 4;
    std::memcpy(rgba, &texels_[at], 4 * sizeof(float));
}

ReferenceRenderer::ReferenceRenderer(UINT width, UINT height)
    : width_(width),
      height_(height),
      pixels_(size_t(width) * height * 4),
      colors_(size_t(width) * height * 4),
      depth_(size_t(width) * height, 1.0f),
      depthSlopes_(size_t(width) * height, 0.0f),
      edges_(size_t(width) * height),
      stencilValues_(size_t(width) * height)
{
    vertex_.SetSampler(&samplers_);
    pixel_.SetSampler(&samplers_);
}

void ReferenceRenderer::Clear(D3DCOLOR colour, float z)
{
    const float rgba[4] = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                           float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
    for (size_t i = 0; i < size_t(width_) * height_; ++i) {
        std::memcpy(&pixels_[i * 4], &colour, 4);  // little-endian: B, G, R, A
        std::copy_n(rgba, 4, &colors_[i * 4]);
        depth_[i] = z;
        depthSlopes_[i] = 0.0f;
    }
}

void ReferenceRenderer::Load(const std::vector<uint8_t>& bgra, float z)
{
    const size_t count = std::min(bgra.size(), pixels_.size()) / 4;
    const int order[4] = {2, 1, 0, 3};
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            pixels_[i * 4 + size_t(c)] = bgra[i * 4 + size_t(c)];
            colors_[i * 4 + size_t(order[c])] = float(bgra[i * 4 + size_t(c)]) / 255.0f;
        }
        depth_[i] = z;
        depthSlopes_[i] = 0.0f;
    }
}

void ReferenceRenderer::SetDepthFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16: depthStep_ = 1.0 / 65535.0; break;
    case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: depthStep_ = 1.0 / 16777215.0; break;
    case D3DFMT_D32: depthStep_ = 1.0 / 4294967295.0; break;
    default: depthStep_ = 0.0; break;
    }
}

bool ReferenceRenderer::SetShaders(const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& pixel)
{
    sh::ShaderError error;
    if (!vertex_.Load(vertex.data(), vertex.size(), &error) || !pixel_.Load(pixel.data(), pixel.size(), &error)) {
        return false;
    }
    pixelInputs_.clear();
    const sh::Program& p = pixel_.GetProgram();
    for (const sh::Instruction& ins : p.instructions) {
        if (ins.opcode != sh::OpDcl || ins.dest.type == sh::RegSampler) {
            continue;
        }
        if (p.major == 2) {
            const uint8_t usage = ins.dest.type == sh::RegTexture ? sh::UsageTexCoord : sh::UsageColor;
            pixelInputs_.push_back({usage, uint8_t(ins.dest.index), sh::MaskAll});
        } else {
            pixelInputs_.push_back({ins.usage, ins.usageIndex, ins.dest.mask});
        }
    }
    return true;
}

void ReferenceRenderer::SetVertexConstants(unsigned first, const float* values, unsigned registers)
{
    vertex_.SetConstants(first, values, registers);
}

void ReferenceRenderer::SetPixelConstants(unsigned first, const float* values, unsigned registers)
{
    pixel_.SetConstants(first, values, registers);
}

void ReferenceRenderer::SetTexture(unsigned sampler, const sh::TexelSource* texture,
                                   const sh::SamplerSettings& settings)
{
    sh::SamplerSettings watched = settings;
    watched.ties = &ties_;
    samplers_.Bind(sampler, texture, watched);
}

ReferenceRenderer::Vertex ReferenceRenderer::Transform(const std::vector<D3DVERTEXELEMENT9>& declaration,
                                                       const std::vector<Stream>& streams, uint32_t index,
                                                       bool& inside)
{
    sh::ShaderRegisters io;
    const auto given = [&](const D3DVERTEXELEMENT9& e) { return e.Stream < streams.size() && streams[e.Stream].bytes; };
    for (const D3DVERTEXELEMENT9& e : declaration) {
        if (!given(e)) {
            continue;
        }
        const uint8_t* vertex = streams[e.Stream].bytes + size_t(index) * streams[e.Stream].stride;
        float* in = vertex_.Input(io, e.Usage, e.UsageIndex);
        if (!in) {
            continue;
        }
        float v[4] = {0, 0, 0, 1};
        const uint8_t* p = vertex + e.Offset;
        switch (e.Type) {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_FLOAT3:
        case D3DDECLTYPE_FLOAT4:
            std::memcpy(v, p, size_t(e.Type - D3DDECLTYPE_FLOAT1 + 1) * sizeof(float));
            break;
        case D3DDECLTYPE_SHORT2N:
            for (int i = 0; i < 2; ++i) {
                const int16_t value = int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
                v[i] = std::max(float(value) / 32767.0f, -1.0f);
            }
            break;
        case D3DDECLTYPE_D3DCOLOR:
            v[0] = float(p[2]) / 255.0f;
            v[1] = float(p[1]) / 255.0f;
            v[2] = float(p[0]) / 255.0f;
            v[3] = float(p[3]) / 255.0f;
            break;
        default:
            break;
        }
        std::memcpy(in, v, sizeof v);
    }
    // Inputs without an element read (0, 0, 0, 1) as well.
    for (const sh::Instruction& ins : vertex_.GetProgram().instructions) {
        if (ins.opcode != sh::OpDcl || ins.dest.type != sh::RegInput) {
            continue;
        }
        bool fed = false;
        for (const D3DVERTEXELEMENT9& e : declaration) {
            fed = fed || (given(e) && e.Usage == ins.usage && e.UsageIndex == ins.usageIndex);
        }
        if (!fed) {
            io.inputs[ins.dest.index][3] = 1.0f;
        }
    }
    vertex_.Run(io);
    Vertex out{};
    const float* position = vertex_.Output(io, sh::UsagePosition, 0);
    if (position) {
        std::copy_n(position, 4, out.position);
    }
    const float w = out.position[3];
    inside = position && w > 0.0f && out.position[2] >= 0.0f && out.position[2] <= w;
    if (inside) {
        Project(out);
    }
    for (const Input& input : pixelInputs_) {
        uint8_t mask = sh::MaskAll;
        const float* value = vertex_.Output(io, input.usage, input.index, &mask);
        for (int i = 0; i < 4; ++i) {
            out.inputs.push_back(value ? value[i] : 0.0f);
        }
    }
    return out;
}

void ReferenceRenderer::Project(Vertex& v) const
{
    const float* p = v.position;
    const float w = p[3];
    // Pixel centres at integer coordinates: clip -1 is the centre of pixel 0.
    v.x = (p[0] / w + 1.0f) * 0.5f * float(width_);
    v.y = (1.0f - p[1] / w) * 0.5f * float(height_);
    v.z = p[2] / w;
    v.w = w;
    v.clip = 0.0f;
    if (clipping_) {
        v.clip = (clipPlane_[0] * p[0] + clipPlane_[1] * p[1] + clipPlane_[2] * p[2] + clipPlane_[3] * p[3]) / w;
    }
}

std::vector<ReferenceRenderer::Vertex> ReferenceRenderer::CutToDepthRange(const Vertex& a, const Vertex& b,
                                                                          const Vertex& c)
{
    using Distance = double (*)(const Vertex&);
    const Distance toNear = [](const Vertex& v) { return double(v.position[2]); };
    const Distance toFar = [](const Vertex& v) { return double(v.position[3]) - double(v.position[2]); };
    std::vector<Vertex> polygon{a, b, c};
    for (const Distance distance : {toNear, toFar}) {
        std::vector<Vertex> kept;
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            const Vertex& p = polygon[i];
            const Vertex& q = polygon[(i + 1) % n];
            const double dp = distance(p), dq = distance(q);
            if (dp >= 0.0) {
                kept.push_back(p);
            }
            // A corner on the plane is kept as it is; only an edge running
            // from one side to the other is cut.
            if (!((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0))) {
                continue;
            }
            // Always from the kept end: two triangles sharing the edge make
            // the same corner, and their meeting stays inside the surface.
            const Vertex& in = dp > 0.0 ? p : q;
            const Vertex& out = dp > 0.0 ? q : p;
            const double dIn = dp > 0.0 ? dp : dq, dOut = dp > 0.0 ? dq : dp;
            const double t = dIn / (dIn - dOut);
            Vertex cut{};
            for (int k = 0; k < 4; ++k) {
                cut.position[k] = float(in.position[k] + t * (double(out.position[k]) - in.position[k]));
            }
            // On the plane exactly, whatever the rounding.
            if (distance == toNear) {
                cut.position[2] = 0.0f;
            } else {
                cut.position[2] = cut.position[3];
            }
            cut.inputs.resize(in.inputs.size());
            for (size_t k = 0; k < in.inputs.size(); ++k) {
                cut.inputs[k] = float(in.inputs[k] + t * (double(out.inputs[k]) - in.inputs[k]));
            }
            kept.push_back(std::move(cut));
        }
        polygon = std::move(kept);
        if (polygon.size() < 3) {
            polygon.clear();
            break;
        }
    }
    return polygon;
}

void ReferenceRenderer::DrawTriangles(const std::vector<D3DVERTEXELEMENT9>& declaration, const uint8_t* vertices,
                                      UINT stride, const std::vector<uint32_t>& indices)
{
    DrawTriangles(declaration, std::vector<Stream>{Stream{vertices, stride}}, indices);
}

void ReferenceRenderer::DrawTriangles(const std::vector<D3DVERTEXELEMENT9>& declaration,
                                      const std::vector<Stream>& streams, const std::vector<uint32_t>& indices)
{
    // Each index transformed once.
    struct Transformed {
        Vertex vertex;
        bool inside = false;
        uint32_t id = 0;
    };
    std::map<uint32_t, Transformed> byIndex;
    for (uint32_t index : indices) {
        if (byIndex.count(index)) {
            continue;
        }
        Transformed& t = byIndex[index];
        t.vertex = Transform(declaration, streams, index, t.inside);
    }
    // Vertices equal in every output share an id, so that two triangles
    // meeting along an edge are found whether or not their mesh shares the
    // indices, and whether or not the edge was cut.
    std::map<std::vector<float>, uint32_t> ids;
    const auto idOf = [&ids](const Vertex& v) {
        std::vector<float> key{v.x, v.y, v.z, v.w};
        key.insert(key.end(), v.inputs.begin(), v.inputs.end());
        return ids.emplace(std::move(key), uint32_t(ids.size())).first->second;
    };
    for (auto& [index, t] : byIndex) {
        if (t.inside) {
            t.id = idOf(t.vertex);
        }
    }
    // What is drawn: each triangle wholly within the depth range as it is;
    // of one reaching out of it, the part within, as a fan over the cut
    // polygon's corners (the fan's inner edges are shared by its pieces).
    struct Piece {
        const Vertex* v[3];
        uint32_t id[3];
    };
    std::vector<Piece> pieces;
    std::deque<Vertex> cutCorners;
    const size_t triangles = indices.size() / 3;
    for (size_t t = 0; t < triangles; ++t) {
        const Transformed* corner[3];
        bool all = true;
        for (int k = 0; k < 3; ++k) {
            corner[k] = &byIndex[indices[t * 3 + size_t(k)]];
            all = all && corner[k]->inside;
        }
        if (all) {
            Piece piece{};
            for (int k = 0; k < 3; ++k) {
                piece.v[k] = &corner[k]->vertex;
                piece.id[k] = corner[k]->id;
            }
            pieces.push_back(piece);
            continue;
        }
        std::vector<Vertex> polygon = CutToDepthRange(corner[0]->vertex, corner[1]->vertex, corner[2]->vertex);
        if (std::any_of(polygon.begin(), polygon.end(), [](const Vertex& v) { return !(v.position[3] > 0.0f); })) {
            ++skipped_;
            continue;
        }
        const size_t first = cutCorners.size();
        for (Vertex& v : polygon) {
            Project(v);
            cutCorners.push_back(std::move(v));
        }
        for (size_t k = 1; k + 1 < polygon.size(); ++k) {
            Piece piece{};
            const size_t at[3] = {first, first + k, first + k + 1};
            for (int i = 0; i < 3; ++i) {
                piece.v[i] = &cutCorners[at[i]];
                piece.id[i] = idOf(cutCorners[at[i]]);
            }
            pieces.push_back(piece);
        }
    }
    // Directed edges of the drawn pieces with their winding on screen.
    // An edge that one piece runs a to b and exactly one other of the
    // same winding runs b to a lies inside a surface: the two cover either
    // side of it, their inputs agree along it, and whichever a rasteriser
    // gives a pixel there the value is the same. Only outlines are edges.
    std::vector<int> winding(pieces.size(), 0);
    std::map<std::pair<uint32_t, uint32_t>, std::pair<int, int>> directed;  // counts of either winding
    for (size_t t = 0; t < pieces.size(); ++t) {
        const Piece& piece = pieces[t];
        const Vertex &a = *piece.v[0], &b = *piece.v[1], &c = *piece.v[2];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        winding[t] = area > 0.0f ? 1 : area < 0.0f ? -1 : 0;
        for (int k = 0; k < 3 && winding[t] != 0; ++k) {
            auto& counts = directed[{piece.id[k], piece.id[(k + 1) % 3]}];
            (winding[t] > 0 ? counts.first : counts.second) += 1;
        }
    }
    auto count = [&](uint32_t from, uint32_t to, int wound) {
        const auto found = directed.find({from, to});
        return found == directed.end() ? 0 : wound > 0 ? found->second.first : found->second.second;
    };
    for (size_t t = 0; t < pieces.size(); ++t) {
        const Piece& piece = pieces[t];
        unsigned inner = 0;
        for (int k = 0; k < 3 && winding[t] != 0; ++k) {
            const uint32_t from = piece.id[k], to = piece.id[(k + 1) % 3];
            const int other = winding[t] > 0 ? -1 : 1;
            if (count(from, to, winding[t]) == 1 && count(to, from, winding[t]) == 1 && count(from, to, other) == 0 &&
                count(to, from, other) == 0) {
                inner |= 1u << k;
            }
        }
        Rasterise(*piece.v[0], *piece.v[1], *piece.v[2], inner);
    }
}

// How many more of the format's steps than Direct3D's one a back end may
// take as the unit of its depth bias.
constexpr double kBiasSteps = 3.0;

// How far from a triangle's outline, in pixels, a pixel's sample may lie and
// still be decided either way: rasterisers place vertices on a grid of
// 256ths of a pixel and round positions a little differently, which moves
// an edge by far less than this.
constexpr double kEdgeBand = 0.5;
// An outline along a pixel boundary (a row or column of it half way between
// centres) passes every centre by nearly half a pixel, which no rasteriser
// decides differently; only pixels much nearer than that stay undecided.
constexpr double kBoundaryEdgeBand = 0.25;

// Whether the edge from (x0, y0) along (dx, dy) runs along a pixel boundary:
// horizontal or vertical, half way between pixel centres.
static bool OnPixelBoundary(double x0, double y0, double dx, double dy)
{
    const auto halfWay = [](double c) { return std::fabs(c - std::floor(c) - 0.5) < 1.0 / 256; };
    return (dy == 0.0 && halfWay(y0)) || (dx == 0.0 && halfWay(x0));
}

ReferenceRenderer::PixelState ReferenceRenderer::Save(size_t at) const
{
    PixelState state;
    std::memcpy(state.bytes, &pixels_[at * 4], 4);
    std::memcpy(state.colour, &colors_[at * 4], sizeof(state.colour));
    state.depth = depth_[at];
    state.slope = depthSlopes_[at];
    state.stencil = stencilValues_[at];
    state.edge = edges_[at];
    return state;
}

void ReferenceRenderer::Restore(size_t at, const PixelState& state)
{
    std::memcpy(&pixels_[at * 4], state.bytes, 4);
    std::memcpy(&colors_[at * 4], state.colour, sizeof(state.colour));
    depth_[at] = state.depth;
    depthSlopes_[at] = state.slope;
    stencilValues_[at] = state.stencil;
    edges_[at] = state.edge;
}

void ReferenceRenderer::Rasterise(const Vertex& a0, const Vertex& b0, const Vertex& c0, unsigned inner)
{
    const float area = (b0.x - a0.x) * (c0.y - a0.y) - (b0.y - a0.y) * (c0.x - a0.x);
    if (area == 0.0f) {
        return;
    }
    // On a screen whose y grows downwards a positive area is clockwise.
    const bool clockwise = area > 0.0f;
    counterClockwise_ = !clockwise;
    if ((cull_ == D3DCULL_CCW && !clockwise) || (cull_ == D3DCULL_CW && clockwise)) {
        return;
    }
    const Vertex* v[3] = {&a0, clockwise ? &b0 : &c0, clockwise ? &c0 : &b0};
    // The inner edges in this order: counterclockwise, a to c is the
    // caller's edge 2, c to b its edge 1 and b to a its edge 0.
    const unsigned innerEdges =
        clockwise ? inner : ((inner >> 2) & 1u) | (inner & 2u) | ((inner & 1u) << 2);
    const double area2 = std::fabs(double(area));
    // Edge i runs from v[i] to v[i + 1]; inside is where every edge function is >= 0.
    struct Edge {
        double x0, y0, dx, dy;
        bool topLeft;
        double length;
        double band;
    } edges[3];
    for (int i = 0; i < 3; ++i) {
        const Vertex& p = *v[i];
        const Vertex& q = *v[(i + 1) % 3];
        Edge& e = edges[i];
        e.x0 = p.x;
        e.y0 = p.y;
        e.dx = double(q.x) - p.x;
        e.dy = double(q.y) - p.y;
        // Clockwise with y down: a top edge runs right, a left edge runs up.
        e.topLeft = (e.dy == 0.0 && e.dx > 0.0) || e.dy < 0.0;
        e.length = std::sqrt(e.dx * e.dx + e.dy * e.dy);
        e.band = OnPixelBoundary(e.x0, e.y0, e.dx, e.dy) ? kBoundaryEdgeBand : kEdgeBand;
    }
    const float minX = std::min({a0.x, b0.x, c0.x}), maxX = std::max({a0.x, b0.x, c0.x});
    const float minY = std::min({a0.y, b0.y, c0.y}), maxY = std::max({a0.y, b0.y, c0.y});
    const int x0 = std::max(0, int(std::floor(minX)) - 1), x1 = std::min(int(width_) - 1, int(std::ceil(maxX)) + 1);
    const int y0 = std::max(0, int(std::floor(minY)) - 1), y1 = std::min(int(height_) - 1, int(std::ceil(maxY)) + 1);
    // The depth's run across a pixel: its change along x and along y.
    const double signedArea = double(area);
    const double zx = (double(b0.z) - a0.z) * (double(c0.y) - a0.y) - (double(c0.z) - a0.z) * (double(b0.y) - a0.y);
    const double zy = (double(c0.z) - a0.z) * (double(b0.x) - a0.x) - (double(b0.z) - a0.z) * (double(c0.x) - a0.x);
    const float slope = float((std::fabs(zx) + std::fabs(zy)) / std::fabs(signedArea));
    const double steepest = std::max(std::fabs(zx), std::fabs(zy)) / std::fabs(signedArea);
    const float biasOffset = float(double(depthBias_) + double(slopeScaleDepthBias_) * steepest);
    // A back end offsets by its own measure of the slope, from Direct3D's
    // larger change up to the length of the depth's gradient, and by its
    // own smallest step, up to a few of the format's: the depth may lie
    // that much further.
    const double gradient = std::hypot(zx, zy) / std::fabs(signedArea);
    const double otherSlope = double(slopeScaleDepthBias_) * (gradient - steepest);
    const double otherStep = kBiasSteps * double(depthBias_);
    offsetLow_ = float(std::min(0.0, otherSlope) + std::min(0.0, otherStep));
    offsetHigh_ = float(std::max(0.0, otherSlope) + std::max(0.0, otherStep));
    // The clip plane's distance runs straight across the screen; where it
    // crosses zero it cuts like an outline.
    const double cx = (double(b0.clip) - a0.clip) * (double(c0.y) - a0.y) - (double(c0.clip) - a0.clip) * (double(b0.y) - a0.y);
    const double cy = (double(c0.clip) - a0.clip) * (double(b0.x) - a0.x) - (double(b0.clip) - a0.clip) * (double(c0.x) - a0.x);
    const double clipRun = std::sqrt(cx * cx + cy * cy) / std::fabs(signedArea);
    const size_t inputCount = a0.inputs.size();
    std::vector<float> values(inputCount);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            double f[3];
            bool in = true;
            bool nearOutline = false;
            for (int i = 0; i < 3; ++i) {
                const Edge& e = edges[i];
                const double px = double(x) + offset_ - e.x0, py = double(y) + offset_ - e.y0;
                f[i] = e.dx * py - e.dy * px;
                // How far the sample lies from the edge itself: past either
                // end, from that end, not from the line running on.
                const double along = (e.dx * px + e.dy * py) / (e.length * e.length);
                const double apart = along < 0.0   ? std::hypot(px, py)
                                     : along > 1.0 ? std::hypot(px - e.dx, py - e.dy)
                                                   : std::fabs(f[i]) / e.length;
                nearOutline = nearOutline || (!(innerEdges & (1u << i)) && apart < e.band);
                in = in && (f[i] > 0.0 || (f[i] == 0.0 && e.topLeft));
            }
            // f[i] weighs the vertex opposite edge i.
            const double l[3] = {f[1] / area2, f[2] / area2, f[0] / area2};
            if (clipping_) {
                const double distance = l[0] * v[0]->clip + l[1] * v[1]->clip + l[2] * v[2]->clip;
                nearOutline = nearOutline || std::fabs(distance) < kEdgeBand * clipRun;
                in = in && distance >= 0.0;
            }
            if (!in && !nearOutline) {
                continue;
            }
            const size_t at = size_t(y) * width_ + size_t(x);
            const double z = l[0] * v[0]->z + l[1] * v[1]->z + l[2] * v[2]->z + biasOffset;
            // The pixel program's inputs are taken at Direct3D's centre
            // whatever the offset: perspective-correct weights there.
            double g[3];
            for (int i = 0; i < 3; ++i) {
                const Edge& e = edges[i];
                g[i] = e.dx * (double(y) - e.y0) - e.dy * (double(x) - e.x0);
            }
            const double c[3] = {g[1] / area2, g[2] / area2, g[0] / area2};
            const double p0 = c[0] / v[0]->w, p1 = c[1] / v[1]->w, p2 = c[2] / v[2]->w;
            const double sum = p0 + p1 + p2;
            if (!(sum > 0.0) || !std::isfinite(sum)) {
                // Outside beyond where the inputs can be carried on.
                edges_[at] = nearOutline ? 1 : edges_[at];
                continue;
            }
            for (size_t k = 0; k < inputCount; ++k) {
                values[k] = float((p0 * v[0]->inputs[k] + p1 * v[1]->inputs[k] + p2 * v[2]->inputs[k]) / sum);
            }
            if (!nearOutline) {
                Shade(x, y, float(z), slope, values);
                continue;
            }
            // A rasteriser may decide a pixel near the outline either way;
            // it stays undecided only where covering it changes what the
            // targets hold (a glyph's clear border changes nothing). Outside
            // the triangle it is shaded to see, then put back.
            const PixelState before = Save(at);
            Shade(x, y, float(z), slope, values);
            const PixelState after = Save(at);
            if (!in) {
                Restore(at, before);
            }
            // Depths that nearly meet stay undecided too (see Shade).
            edges_[at] = !(after == before) || after.edge ? 1 : 0;
        }
    }
}

// The band every depth format shares.
constexpr float kWideMeetingBand = 2e-4f;
// Rasterisers place vertices on a grid of 256ths of a pixel and round depths
// to the buffer's step: a sixteenth of a pixel's run and 64 steps cover both
// many times over.
constexpr double kMeetingSteps = 64.0;
constexpr double kMeetingRun = 1.0 / 16;

float ReferenceRenderer::MeetingBand(float slope, float storedSlope) const
{
    if (depthStep_ <= 0.0 || slope < 0.0f || storedSlope < 0.0f) {
        return kWideMeetingBand;
    }
    return float(kMeetingSteps * depthStep_ + kMeetingRun * (double(slope) + double(storedSlope)));
}

void ReferenceRenderer::Shade(int x, int y, float depth, float slope, const std::vector<float>& values)
{
    const size_t at = size_t(y) * width_ + size_t(x);
    bool depthPass = true;
    if (depthTest_) {
        const float d = depth_[at];
        // Where two surfaces meet, depth rounding decides: an edge too. A
        // pass that redraws a surface at its own depth (EQUAL) meets
        // itself, which every rasteriser decides alike.
        const float band = MeetingBand(slope, depthSlopes_[at]);
        if (depthFunc_ != D3DCMP_EQUAL && depth + offsetLow_ - d < band && depth + offsetHigh_ - d > -band) {
            edges_[at] = 1;
        }
        depthPass = Compare(depthFunc_, depth, d);
        // A failed depth test still counts for the stencil.
        if (!depthPass && !stencil_) {
            return;
        }
    }
    sh::ShaderRegisters io;
    for (size_t n = 0; n < pixelInputs_.size(); ++n) {
        uint8_t mask = sh::MaskAll;
        float* reg = pixel_.Input(io, pixelInputs_[n].usage, pixelInputs_[n].index, &mask);
        if (!reg) {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            if (mask & (1u << i)) {
                reg[i] = values[n * 4 + size_t(i)];
            }
        }
    }
    const sh::ShaderRegisters inputs = io;
    ties_.count = 0;
    pixel_.Run(io);
    if (ties_.count > 0) {
        // A filtered position on a rounding tie (within the band): a float's
        // last bits decide it, as they decide an outline. Where rounding it
        // the other way changes the colour stored, the pixel is undecided.
        sh::ShaderRegisters flipped = inputs;
        ties_.flip = true;
        pixel_.Run(flipped);
        ties_.flip = false;
        for (int i = 0; i < 4; ++i) {
            if (flipped.killed != io.killed ||
                ToByte(sh::semantics::Saturate(flipped.color[i])) != ToByte(sh::semantics::Saturate(io.color[i]))) {
                edges_[at] = 1;
            }
        }
    }
    if (io.killed) {
        return;
    }
    float source[4];
    for (int i = 0; i < 4; ++i) {
        source[i] = sh::semantics::Saturate(io.color[i]);
    }
    if (alphaTest_ && !Compare(alphaFunc_, DWORD(std::lround(source[3] * 255.0f)), alphaReference_)) {
        return;
    }
    if (stencil_) {
        const bool ccw = twoSided_ && counterClockwise_;
        if (!Compare(ccw ? ccwFunc_ : stencilFunc_, stencilReference_ & stencilReadMask_,
                     stencilValues_[at] & stencilReadMask_)) {
            ApplyStencil(at, ccw ? ccwFail_ : stencilFail_);
            return;
        }
        if (!depthPass) {
            ApplyStencil(at, ccw ? ccwDepthFail_ : stencilDepthFail_);
            return;
        }
        ApplyStencil(at, ccw ? ccwPass_ : stencilPass_);
    }
    if (depthTest_ && depthWrite_) {
        depth_[at] = depth;
        depthSlopes_[at] = slope;
    }
    uint8_t* out = &pixels_[at * 4];
    const int order[4] = {2, 1, 0, 3};
    // The colour as the target stores it (r, g, b, a).
    int32_t stored[4];
    if (blend_) {
        int32_t dest[4], constant[4];
        for (int i = 0; i < 4; ++i) {
            dest[order[i]] = out[i];
            constant[i] = ToByte(blendFactor_[i]);
        }
        Blend(blendOp_, sourceBlend_, destBlend_, source, dest, constant, stored);
    } else {
        for (int i = 0; i < 4; ++i) {
            stored[i] = ToByte(source[i]);
        }
    }
    // Direct3D's write-enable bits of blue, green, red and alpha, in the
    // order of the bytes.
    const DWORD writes[4] = {0x4, 0x2, 0x1, 0x8};
    for (int i = 0; i < 4; ++i) {
        if (colorWrite_ & writes[i]) {
            out[i] = uint8_t(stored[order[i]]);
            colors_[at * 4 + size_t(order[i])] = io.color[order[i]];
        }
    }
}

void ReferenceRenderer::ApplyStencil(size_t at, D3DSTENCILOP op)
{
    const uint8_t stored = stencilValues_[at];
    uint8_t value = stored;
    switch (op) {
    case D3DSTENCILOP_ZERO: value = 0; break;
    case D3DSTENCILOP_REPLACE: value = uint8_t(stencilReference_); break;
    case D3DSTENCILOP_INCRSAT: value = stored == 0xFF ? stored : uint8_t(stored + 1); break;
    case D3DSTENCILOP_DECRSAT: value = stored == 0 ? stored : uint8_t(stored - 1); break;
    case D3DSTENCILOP_INVERT: value = uint8_t(~stored); break;
    case D3DSTENCILOP_INCR: value = uint8_t(stored + 1); break;
    case D3DSTENCILOP_DECR: value = uint8_t(stored - 1); break;
    default: break;
    }
    stencilValues_[at] = uint8_t((stored & ~stencilWriteMask_) | (value & stencilWriteMask_));
}

void ReferenceRenderer::DrawLines(const std::vector<D3DVERTEXELEMENT9>& declaration, const uint8_t* vertices,
                                  UINT stride, UINT first, UINT count)
{
    const std::vector<Stream> streams{Stream{vertices, stride}};
    for (UINT n = 0; n < count; ++n) {
        bool insideA = false, insideB = false;
        const Vertex a = Transform(declaration, streams, first + 2 * n, insideA);
        const Vertex b = Transform(declaration, streams, first + 2 * n + 1, insideB);
        if (!insideA || !insideB) {
            ++skipped_;
            continue;
        }
        RasteriseLine(a, b);
    }
}

void ReferenceRenderer::RasteriseLine(const Vertex& a, const Vertex& b)
{
    counterClockwise_ = false;  // lines have no back
    offsetLow_ = offsetHigh_ = 0.0f;  // their depths meet others in the wide band
    // The diamond-exit rule along the major axis: the pixel centres from
    // the start up to, not including, the end; on the minor axis the
    // nearest centre. A centre half way between two pixels, and the pixels
    // about both ends, are edges: rasterisers may decide those either way.
    const bool xMajor = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
    const float start = xMajor ? a.x : a.y, end = xMajor ? b.x : b.y;
    const float length = end - start;
    if (length == 0.0f) {
        return;
    }
    const int step = length > 0.0f ? 1 : -1;
    const int first = step > 0 ? int(std::ceil(start)) : int(std::floor(start));
    // About each end a rasteriser may start or stop a pixel early or late.
    for (const Vertex* end : {&a, &b}) {
        const int ex = int(std::floor(end->x + 0.5f)), ey = int(std::floor(end->y + 0.5f));
        for (int d = -1; d <= 1; ++d) {
            const int x = xMajor ? ex + d : ex, y = xMajor ? ey : ey + d;
            if (x >= 0 && y >= 0 && x < int(width_) && y < int(height_)) {
                edges_[size_t(y) * width_ + size_t(x)] = 1;
            }
        }
    }
    std::vector<float> values(a.inputs.size());
    for (int major = first; step > 0 ? float(major) < end : float(major) > end; major += step) {
        const float t = (float(major) - start) / length;
        const float minor = xMajor ? a.y + t * (b.y - a.y) : a.x + t * (b.x - a.x);
        const int x = xMajor ? major : int(std::floor(minor + 0.5f));
        const int y = xMajor ? int(std::floor(minor + 0.5f)) : major;
        if (x < 0 || y < 0 || x >= int(width_) || y >= int(height_)) {
            continue;
        }
        const float fraction = minor - std::floor(minor);
        if (std::fabs(fraction - 0.5f) < 0.05f) {
            edges_[size_t(y) * width_ + size_t(x)] = 1;
        }
        if (clipping_ && a.clip + t * (b.clip - a.clip) < 0.0f) {
            continue;
        }
        // Perspective-correct along the segment.
        const double pa = (1.0 - t) / a.w, pb = double(t) / b.w;
        for (size_t k = 0; k < values.size(); ++k) {
            values[k] = float((pa * a.inputs[k] + pb * b.inputs[k]) / (pa + pb));
        }
        Shade(x, y, a.z + t * (b.z - a.z) + depthBias_, -1.0f, values);
    }
}

}  // namespace platform::d3d9::test
