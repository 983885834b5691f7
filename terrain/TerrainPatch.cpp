#include "terrain/TerrainPatch.h"

#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "terrain/TerrainPattern.h"
#include "terrain/TerrainRead.h"
#include "terrain/TerrainWorld.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The clones' resolver runs while the program is relocated, before
// ThreadSanitizer's runtime is up, and its instrumented code crashes there.
#if defined(__SANITIZE_THREAD__)
#define TERRAIN_NO_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TERRAIN_NO_CLONES
#endif
#endif

#if defined(__x86_64__) && defined(__has_attribute) && !defined(TERRAIN_NO_CLONES)
#if __has_attribute(target_clones)
#define TERRAIN_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TERRAIN_CLONES
#define TERRAIN_CLONES
#endif

namespace PatchGround {

namespace {

constexpr int32_t kStartLowest = 30000;
constexpr float kFloorMargin = 0.1f;
constexpr uint8_t kNewOwnerKind = 255;
// Height, material twice, a zero and one byte the engine ignores.
constexpr uint32_t kSampleBytes = 6;
// The smallest change of the floor depth that counts: 2^-23.
constexpr float kFloorEpsilon = 1.1920929e-7f;

// Whether every cell slot is 0 to 3: eight at a time, no byte may have a
// bit above the second, whatever order the bytes take in the word.
bool SlotsInRange(const std::vector<uint8_t>& slots)
{
    size_t i = 0;
    for (; i + 8 <= slots.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, &slots[i], sizeof word);
        if ((word & 0xFCFCFCFCFCFCFCFCull) != 0)
            return false;
    }
    for (; i < slots.size(); ++i) {
        if (slots[i] > 3)
            return false;
    }
    return true;
}

#if defined(__SSE2__)
// The material byte of each of sixteen cell slots (each 0 to 3), bytes[s]
// holding slot s's material in every lane.
__m128i SlotMaterials(__m128i slots, const __m128i (&bytes)[4])
{
    auto chosen = [&](int slot) {
        return _mm_and_si128(_mm_cmpeq_epi8(slots, _mm_set1_epi8(char(slot))), bytes[slot]);
    };
    return _mm_or_si128(_mm_or_si128(chosen(0), chosen(1)), _mm_or_si128(chosen(2), chosen(3)));
}

// Eight samples in a row from the eight heights and their material pairs:
// each height's two bytes, the material twice, two zero bytes. The
// processor's lanes are little-endian. Each sample goes as eight bytes, the
// last two of which are the next sample's first two: the caller writes that
// sample afterwards (there always is one, the row's last vertex).
void PutEightSamples(uint8_t* to, __m128i values, __m128i materialPairs)
{
    const __m128i low = _mm_unpacklo_epi16(values, materialPairs);
    const __m128i high = _mm_unpackhi_epi16(values, materialPairs);
    const __m128i zero = _mm_setzero_si128();
    auto put = [&](size_t index, __m128i two) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + index * kSampleBytes), two);
        _mm_storeh_pi(reinterpret_cast<__m64*>(to + (index + 1) * kSampleBytes), _mm_castsi128_ps(two));
    };
    put(0, _mm_unpacklo_epi32(low, zero));
    put(2, _mm_unpackhi_epi32(low, zero));
    put(4, _mm_unpacklo_epi32(high, zero));
    put(6, _mm_unpackhi_epi32(high, zero));
}
#endif

// The lowest height and the largest differences of a patch's heights, a row
// at a time: for each vertex a of a row, |a - b| to the right and
// |a - c| down (straight) and |a - d| across, b, c and d the row's
// neighbours at the same index (c may be absent). Eight vertices go at once
// where the processor allows; every difference is an exact integer either way.
struct SSlopeScan {
    int32_t lowest = kStartLowest;
    int32_t straight = 0;
    int32_t across = 0;
#if defined(__SSE2__)
    __m128i lowestLanes = _mm_set1_epi16(INT16_MAX);
    __m128i straightLanes = _mm_setzero_si128();
    __m128i acrossLanes = _mm_setzero_si128();

    // Heights biased by 0x8000 compare as unsigned: their distance is
    // the saturating difference one way or the other.
    static __m128i Distance(__m128i a, __m128i b)
    {
        return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
    }
    static __m128i Larger(__m128i a, __m128i b) { return _mm_add_epi16(_mm_subs_epu16(a, b), b); }
    static __m128i Load(const int16_t* at)
    {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi16(INT16_MIN));
    }

    // Eight vertices whose heights are already loaded; c may be absent.
    void Eight(__m128i heights, const int16_t* b, const int16_t* c, const int16_t* d)
    {
        lowestLanes = _mm_min_epi16(lowestLanes, heights);
        const __m128i va = _mm_xor_si128(heights, _mm_set1_epi16(INT16_MIN));
        straightLanes = Larger(straightLanes, Distance(va, Load(b)));
        if (c != nullptr)
            straightLanes = Larger(straightLanes, Distance(va, Load(c)));
        acrossLanes = Larger(acrossLanes, Distance(va, Load(d)));
    }
#endif

    void Note(int32_t a) { lowest = std::min(lowest, a); }

    // Vertices x to count - 1 one by one.
    void Row(const int16_t* a, const int16_t* b, const int16_t* c, const int16_t* d, uint32_t x, uint32_t count)
    {
        for (; x < count; ++x) {
            const int32_t v = a[x];
            lowest = std::min(lowest, v);
            straight = std::max(straight, std::abs(v - b[x]));
            if (c != nullptr)
                straight = std::max(straight, std::abs(v - c[x]));
            across = std::max(across, std::abs(v - d[x]));
        }
    }

    void Finish(int32_t& lowestOut, int32_t& straightOut, int32_t& diagonalOut)
    {
#if defined(__SSE2__)
        alignas(16) int16_t low[8];
        alignas(16) uint16_t st[8], ac[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(low), lowestLanes);
        _mm_store_si128(reinterpret_cast<__m128i*>(st), straightLanes);
        _mm_store_si128(reinterpret_cast<__m128i*>(ac), acrossLanes);
        for (int i = 0; i < 8; ++i) {
            lowest = std::min<int32_t>(lowest, low[i]);
            straight = std::max<int32_t>(straight, st[i]);
            across = std::max<int32_t>(across, ac[i]);
        }
#endif
        lowestOut = lowest;
        straightOut = straight;
        diagonalOut = across;
    }
};

// Steps 2 and 3 for a patch of w x h cells: the samples, the lowest height
// and the largest differences along the grid and across. Also compiled for
// AVX2 where the compiler can, taken when the processor has it: the same
// lanes, without the register copies of the two-operand forms.
TERRAIN_CLONES void SamplesAndSlopes(const int16_t* heights, const uint8_t* cellSlots, uint32_t w, uint32_t h,
                                     const uint8_t (&slotMaterial)[4], uint8_t* samples, int32_t& lowest,
                                     int32_t& straight, int32_t& diagonal)
{
    const uint32_t columns = w + 1;
    // Bytes 2 and 3 of a sample, the slot's material twice.
    uint32_t materialBytes[4];
    for (uint32_t slot = 0; slot < 4; ++slot)
        materialBytes[slot] = (uint32_t(slotMaterial[slot]) << 16) | (uint32_t(slotMaterial[slot]) << 24);
#if defined(__SSE2__)
    __m128i slotBytes[4];
    for (uint32_t slot = 0; slot < 4; ++slot)
        slotBytes[slot] = _mm_set1_epi8(char(slotMaterial[slot]));
#endif
    SSlopeScan scan;
    for (uint32_t y = 0; y <= h; ++y) {
        const int16_t* r0 = heights + size_t(y) * columns;
        const uint8_t* slots = cellSlots + size_t(std::min(y, h - 1)) * w;
        uint8_t* sample = samples + size_t(y) * columns * kSampleBytes;
        // Bytes 0 to 3 of a sample as one word, byte i at bits 8i to 8i + 7.
        // The last vertex of the row takes the material of the row's last cell.
        auto put = [&](uint32_t x, uint32_t materialBytes) {
            const uint32_t word = uint32_t(uint16_t(r0[x])) | materialBytes;
            const uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
            std::memcpy(sample + size_t(x) * kSampleBytes, bytes, sizeof bytes);
        };
        // Eight vertices at a time: their samples and their differences
        // from the same loaded heights; the rest one by one. The last row
        // compares within its clamped cell: the vertex up and right counts
        // as straight, the next one as across.
        const bool lastRow = y == h;
        const int16_t* r1 = lastRow ? nullptr : r0 + columns;
        const int16_t* right = lastRow ? r0 - columns + 1 : r0 + 1;
        const int16_t* across = lastRow ? r0 + 1 : r1 + 1;
        uint32_t x = 0;
#if defined(__SSE2__)
        auto eight = [&](uint32_t at, __m128i materialPairs) {
            const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + at));
            PutEightSamples(sample + size_t(at) * kSampleBytes, values, materialPairs);
            scan.Eight(values, right + at, lastRow ? nullptr : r1 + at, across + at);
        };
        // Materials sixteen slots at a time, then eight.
        for (; x + 16 <= w; x += 16) {
            const __m128i m =
                SlotMaterials(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + x)), slotBytes);
            eight(x, _mm_unpacklo_epi8(m, m));
            eight(x + 8, _mm_unpackhi_epi8(m, m));
        }
        if (x + 8 <= w) {
            const __m128i m =
                SlotMaterials(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(slots + x)), slotBytes);
            eight(x, _mm_unpacklo_epi8(m, m));
            x += 8;
        }
#endif
        for (uint32_t tail = x; tail < w; ++tail)
            put(tail, materialBytes[slots[tail]]);
        // After the eight-byte writes, which reach into it.
        put(w, materialBytes[slots[w - 1]]);
        scan.Row(r0, right, r1, across, x, w);
        scan.Note(r0[w]);
        if (!lastRow) {
            scan.across = std::max(scan.across, std::abs(r0[w] - r1[w]));
            scan.straight = std::max(scan.straight, std::abs(r0[w] - r1[w - 1]));
        } else {
            const int16_t* above = r0 - columns;
            scan.straight = std::max({scan.straight, std::abs(r0[w] - above[w]), std::abs(r0[w] - r0[w - 1])});
        }
    }
    scan.Finish(lowest, straight, diagonal);
}

}  // namespace

CPatch::CPatch(CWorld* world, CBaseStreamIn& stream, CPskMaterial* groundMaterial, float cellSize,
               float heightScale)
    : world(world)
{
    loaded = Read(stream);
    if (loaded)
        BuildPhysics(groundMaterial, cellSize, heightScale);
}

CPatch::~CPatch()
{
    if (actor != nullptr)
        actor->Release();
    if (layout != nullptr)
        layout->Release();
}

bool CPatch::Read(CBaseStreamIn& stream)
{
    CSectionReader in(stream);
    in.Value(flags).Value(width).Value(height);
    if (!in.ok)
        return false;
    const uint32_t vertexCount = (uint32_t(width) + 1) * (uint32_t(height) + 1);
    if (width == 0 || height == 0 || vertexCount > kMaxVertices) {
        in.Refuse();
        return false;
    }
    // The fixed fields in blocks (one check, one read each) around the
    // light-map entries.
    CFieldBlock fields;
    uint8_t lightMapCount = 0;
    if (!fields.Read(stream, 3 * sizeof(float) + sizeof(layerMaskEntry) + sizeof(lightMapCount)))
        return false;
    fields.Take(origin.x).Take(origin.y).Take(origin.z).Take(layerMaskEntry).Take(lightMapCount);
    for (uint32_t i = 0; i < lightMapCount; ++i) {
        int32_t entry = -1;
        if (!BaseReadChecked(stream, entry))
            return false;
        if (i == 0)
            lightMapEntry = entry;
    }
    CMatBox box;
    uint32_t count = 0;
    if (!fields.Read(stream, 3 * sizeof(uint16_t) + 6 * sizeof(float) + sizeof(bakeLevel) + sizeof(id) + sizeof(count)))
        return false;
    fields.Take(heightBase).Take(value2).Take(value3);
    fields.Take(box.minimum.x).Take(box.minimum.y).Take(box.minimum.z);
    fields.Take(box.maximum.x).Take(box.maximum.y).Take(box.maximum.z);
    fields.Take(bakeLevel).Take(id).Take(count);
    if (!BaseReadCheckedSpace(stream, uint64_t(count) * 4))
        return false;
    neighbourIds.resize(count);
    for (uint32_t& neighbour : neighbourIds)
        stream.ReadScalar(neighbour);
    // Four single bytes a record: one read for the table.
    count = 0;
    in.Count(count, 4);
    if (in.ok) {
        // Read in blocks through buffers on the stack and appended (a
        // vector resized first would be filled twice); the count was
        // checked against what the stream holds.
        borderLinks.clear();
        borderLinks.reserve(count);
        uint8_t block[256];
        SBorderLink links[sizeof block / 4];
        for (uint32_t done = 0; done < count;) {
            const uint32_t now = std::min<uint32_t>(count - done, sizeof block / 4);
            stream.Read(block, now * 4);
            for (uint32_t i = 0; i < now; ++i)
                links[i] = {block[4 * i], block[4 * i + 1], block[4 * i + 2], block[4 * i + 3]};
            borderLinks.insert(borderLinks.end(), links, links + now);
            done += now;
        }
    }
    in.Bytes(cellSlots);
    if (!in.ok)
        return false;
    if (cellSlots.size() != uint32_t(width) * height || !SlotsInRange(cellSlots)) {
        in.Refuse();
        return false;
    }
    if (!fields.Read(stream, sizeof patternIndices))
        return false;
    for (int16_t& index : patternIndices)
        fields.Take(index);
    if (!BaseReadCheckedSpace(stream, uint64_t(vertexCount) * 2))
        return false;
    // Stored little-endian even in a swapped stream: one read through a
    // buffer on the stack (a vector would be zero-filled first), each pair
    // of bytes a value (turned around on a big-endian host).
    int16_t stored[kMaxVertices];
    stream.Read(stored, vertexCount * 2);
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t i = 0; i < vertexCount; ++i) {
            uint8_t bytes[2];
            std::memcpy(bytes, &stored[i], 2);
            stored[i] = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
        }
    }
    heights.assign(stored, stored + vertexCount);
    bounds = box;
    return true;
}

void CPatch::BuildPhysics(CPskMaterial* groundMaterial, float cellSize, float heightScale)
{
    CPskMain* physics = CPskMain::GetInstance();
    if (physics == nullptr || heights.empty())
        return;
    const uint32_t w = width;
    const uint32_t h = height;

    // 1. Materials of the four slots, each once.
    materials.clear();
    materials.reserve(4);
    uint8_t slotMaterial[4] = {};
    const CPatternManager* patterns = world != nullptr ? world->GetPatternManager() : nullptr;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const SPattern* pattern = patterns != nullptr ? patterns->GetPattern(patternIndices[slot]) : nullptr;
        CPskMaterial* material = nullptr;
        if (pattern != nullptr)
            material = world != nullptr ? world->PatternMaterial(patternIndices[slot], *pattern, *physics)
                                        : physics->FindMaterial(pattern->materialName);
        if (material == nullptr)
            material = groundMaterial;
        auto at = std::find(materials.begin(), materials.end(), material);
        if (at == materials.end())
            at = materials.insert(materials.end(), material);
        slotMaterial[slot] = uint8_t(at - materials.begin());
    }

    // 2 and 3. Samples, the lowest height and the steepest slope, in one
    // pass over the rows. Each vertex is compared with the far corners of
    // its cell, (min(x, w - 1), min(y, h - 1)): the largest differences
    // along the grid (right, down) and across the diagonal, scaled once at
    // the end. The last column and row compare within their clamped cell as
    // the rule has it.
    const float unit = heightScale / 32767.0f;
    const float k1 = unit / cellSize;
    const float k2 = unit / (cellSize * std::sqrt(2.0f));
    std::vector<uint8_t> ownSamples;
    std::vector<uint8_t>& samples = world != nullptr ? world->SampleScratch() : ownSamples;
    // Bytes 4 and 5 of a sample are always zero: the buffer only grows
    // with zeros and they are written only as zeros.
    const size_t sampleBytes = heights.size() * kSampleBytes;
    if (samples.size() < sampleBytes)
        samples.resize(sampleBytes, 0);
    int32_t lowest = 0, straight = 0, diagonal = 0;
    SamplesAndSlopes(heights.data(), cellSlots.data(), w, h, slotMaterial, samples.data(), lowest, straight, diagonal);
    const float steepest = std::max(float(straight) * k1, float(diagonal) * k2);
    steepestSlope = std::atan(steepest);

    // 4. The old actor's owner goes to the new one.
    const bool rebuilt = actor != nullptr;
    uint32_t ownerId = 0;
    uint8_t ownerKind = kNewOwnerKind;
    if (actor != nullptr) {
        ownerId = actor->ownerId;
        ownerKind = actor->GetOwnerKind();
        actor->Release();
        actor = nullptr;
    }
    if (layout != nullptr) {
        layout->Release();
        layout = nullptr;
    }

    // 5 to 7. The layout: heightfield rows along x, columns along -z.
    layout = physics->CreateActorLayout("patch", true, false, PSK_GROUP_TERRAIN);
    if (layout == nullptr)
        return;
    layout->AddHeightField(materials, h + 1, w + 1, samples.data(), uint32_t(sampleBytes),
                           CMatVector3(cellSize, unit, -cellSize), -floorDepth);
    if ((flags & kFloorBox) != 0) {
        const float slab = floorDepth + kFloorMargin;
        const float halfX = float(w) * cellSize * 0.5f;
        const float halfZ = float(h) * cellSize * 0.5f;
        const CMatVector3 centre(halfX, float(lowest) * unit - slab + slab * 0.5f, halfZ - float(h) * cellSize);
        layout->AddBox(groundMaterial, CMatVector3(halfX, slab * 0.5f, halfZ),
                       CMatMatrix43(CMatMatrix33::Identity, centre));
    }

    // 8 and 9.
    actor = physics->CreateActor(
        layout, CMatMatrix43(CMatMatrix33::Identity,
                             CMatVector3(origin.x, origin.y, origin.z + float(h) * cellSize)));
    if (actor == nullptr)
        return;
    actor->ownerId = rebuilt ? ownerId : actor->index;
    actor->SetOwnerKind(ownerKind);
}

void CPatch::SetFloor(float depth, bool enabled)
{
    const bool floorOn = (flags & kFloorBox) != 0;
    if (std::fabs(depth - floorDepth) <= kFloorEpsilon && enabled == floorOn)
        return;
    floorDepth = depth;
    SetFlag(kFloorBox, enabled);
    if (world != nullptr)
        BuildPhysics(world->GetGroundMaterial(), world->GetCellSize(), world->GetHeightScale());
}

void CPatch::SetFlag(uint8_t bits, bool on)
{
    flags = on ? uint8_t(flags | bits) : uint8_t(flags & ~bits);
}

int32_t CPatch::GetHeight(int32_t x, int32_t y, const CWorld& lookup) const
{
    return LinkedHeight(x, y, lookup, 0);
}

const CPatch* CPatch::Neighbour(uint8_t slot, const CWorld& lookup) const
{
    if (slot == kNoLink || slot >= neighbourIds.size())
        return nullptr;
    return lookup.FindPatchById(neighbourIds[slot]);
}

int32_t CPatch::LinkedHeight(int32_t x, int32_t y, const CWorld& lookup, uint32_t depth) const
{
    const int32_t w = width;
    const int32_t h = height;
    const bool inX = x >= 0 && x <= w;
    const bool inY = y >= 0 && y <= h;
    if (inX && inY)
        return heights[size_t(y) * size_t(w + 1) + size_t(x)];
    if (inX == inY || depth >= kMaxLinks)
        return ClampedHeight(x, y);

    // Past one edge: the border vertex there names the neighbour and the
    // coordinate that lines up with it.
    const int32_t number = inX ? BorderNumber(x, y < 0 ? 0 : h) : BorderNumber(x < 0 ? 0 : w, y);
    return AcrossEdge(x, y, number, lookup, depth, nullptr);
}

struct CPatch::SNeighbourMemo {
    static constexpr uint32_t kSlots = 8;
    const CPatch* patches[kSlots] = {};
    bool known[kSlots] = {};
};

int32_t CPatch::AcrossEdge(int32_t x, int32_t y, int32_t number, const CWorld& lookup, uint32_t depth,
                           SNeighbourMemo* memo) const
{
    const int32_t w = width;
    const int32_t h = height;
    const bool sideways = x < 0 || x > w;
    const SBorderLink* link = Link(number);
    if (link == nullptr)
        return ClampedHeight(x, y);
    const uint8_t slot = sideways ? link->slotA : link->slotB;
    const CPatch* neighbour = nullptr;
    if (memo != nullptr && slot < SNeighbourMemo::kSlots) {
        if (!memo->known[slot]) {
            memo->patches[slot] = Neighbour(slot, lookup);
            memo->known[slot] = true;
        }
        neighbour = memo->patches[slot];
    } else {
        neighbour = Neighbour(slot, lookup);
    }
    if (neighbour == nullptr || neighbour->heights.empty())
        return ClampedHeight(x, y);
    const int32_t nw = neighbour->width;
    const int32_t nh = neighbour->height;
    int32_t nx = 0, ny = 0;
    if (sideways) {
        nx = x < 0 ? x + nw : x - w;
        ny = link->coordinateA;
    } else {
        nx = link->coordinateB;
        ny = y < 0 ? y + nh : y - h;
    }
    // A point inside the neighbour is read in place.
    const int32_t result = nx >= 0 && nx <= nw && ny >= 0 && ny <= nh
                               ? neighbour->heights[size_t(ny) * size_t(nw + 1) + size_t(nx)]
                               : neighbour->LinkedHeight(nx, ny, lookup, depth + 1);
    return result + int32_t(neighbour->heightBase) - int32_t(heightBase);
}

void CPatch::GetPaddedHeights(const CWorld& lookup, int32_t* out) const
{
    const int32_t w = width;
    const int32_t h = height;
    const size_t stride = size_t(w) + 3;
    for (int32_t y = 0; y <= h; ++y) {
        const int16_t* from = heights.data() + size_t(y) * size_t(w + 1);
        int32_t* row = out + size_t(y + 1) * stride + 1;
        int32_t x = 0;
#if defined(__SSE2__)
        // Eight at a time, each widened with its sign.
        for (; x + 8 <= w + 1; x += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
        }
#endif
        for (; x <= w; ++x)
            row[x] = from[x];
    }
    // Border numbers as BorderNumber gives them, edge by edge: the first
    // row from 0, the last from the last row's first, the columns between
    // in pairs.
    SNeighbourMemo memo;
    const int32_t lastRow = BorderNumber(0, h);
    const int32_t links = int32_t(borderLinks.size());
    // One edge's neighbour: the one its first point's link names. Points
    // whose link names the same slot and a point inside it read it in
    // place as AcrossEdge would, points without a link take the clamped
    // own height, as it would; any other point goes through AcrossEdge.
    struct SEdge {
        int32_t slot = -1;
        const int16_t* heights = nullptr;
        int32_t columns = 0;  // the neighbour's w + 1
        int32_t width = 0;
        int32_t height = 0;
        int32_t baseDifference = 0;
    };
    auto startEdge = [&](int32_t number, bool sideways) {
        SEdge edge;
        if (number < 0 || number >= links)
            return edge;
        const SBorderLink& link = borderLinks[size_t(number)];
        const uint8_t slot = sideways ? link.slotA : link.slotB;
        const CPatch* neighbour = Neighbour(slot, lookup);
        if (neighbour == nullptr || neighbour->heights.empty())
            return edge;
        edge.slot = slot;
        edge.heights = neighbour->heights.data();
        edge.width = neighbour->width;
        edge.height = neighbour->height;
        edge.columns = edge.width + 1;
        edge.baseDifference = int32_t(neighbour->heightBase) - int32_t(heightBase);
        return edge;
    };
    // Past the top or bottom edge: the neighbour's row ny, the link's column.
    auto acrossRow = [&](const SEdge& edge, int32_t x, int32_t y, int32_t number, int32_t ny) {
        if (number >= links)
            return ClampedHeight(x, y);
        const SBorderLink& link = borderLinks[size_t(number)];
        if (link.slotB == edge.slot && link.coordinateB <= edge.width)
            return edge.heights[size_t(ny) * size_t(edge.columns) + link.coordinateB] + edge.baseDifference;
        if (link.slotB == kNoLink)
            return ClampedHeight(x, y);
        return AcrossEdge(x, y, number, lookup, 0, &memo);
    };
    // Past the left or right edge: the neighbour's column nx, the link's row.
    auto acrossColumn = [&](const SEdge& edge, int32_t x, int32_t y, int32_t number, int32_t nx) {
        if (number >= links)
            return ClampedHeight(x, y);
        const SBorderLink& link = borderLinks[size_t(number)];
        if (link.slotA == edge.slot && link.coordinateA <= edge.height)
            return edge.heights[size_t(link.coordinateA) * size_t(edge.columns) + size_t(nx)] + edge.baseDifference;
        if (link.slotA == kNoLink)
            return ClampedHeight(x, y);
        return AcrossEdge(x, y, number, lookup, 0, &memo);
    };
    int32_t* top = out + 1;
    int32_t* bottom = out + size_t(h + 2) * stride + 1;
    const SEdge above = startEdge(0, false);
    for (int32_t x = 0; x <= w; ++x)
        top[x] = acrossRow(above, x, -1, x, above.height - 1);
    const SEdge below = startEdge(lastRow, false);
    for (int32_t x = 0; x <= w; ++x)
        bottom[x] = acrossRow(below, x, h + 1, lastRow + x, 1);
    const SEdge left = startEdge(0, true);
    const SEdge right = startEdge(w, true);
    auto sides = [&](int32_t y, int32_t leftNumber, int32_t rightNumber) __attribute__((always_inline)) {
        int32_t* row = out + size_t(y + 1) * stride;
        row[0] = acrossColumn(left, -1, y, leftNumber, left.width - 1);
        row[w + 2] = acrossColumn(right, w + 1, y, rightNumber, 1);
    };
    sides(0, 0, w);
    for (int32_t y = 1; y < h; ++y)
        sides(y, w + 2 * y - 1, w + 2 * y);
    sides(h, lastRow, lastRow + w);
    // Past two edges at once: the clamped own height.
    top[-1] = ClampedHeight(-1, -1);
    top[w + 1] = ClampedHeight(w + 1, -1);
    bottom[-1] = ClampedHeight(-1, h + 1);
    bottom[w + 1] = ClampedHeight(w + 1, h + 1);
}

CPatchInstance::CPatchInstance(CPatch* patch, CWorld* world)
    : patch(patch),
      world(world),
      vertices(new CHeightVertices((uint32_t(patch->GetWidth()) + 1) * (uint32_t(patch->GetHeightCells()) + 1)))
{
    FillHeights();
}

CPatchInstance::~CPatchInstance()
{
    delete vertices;
}

void CPatchInstance::FillHeights()
{
    bakeRows.values.clear();
    auto* bytes = static_cast<uint8_t*>(vertices->Lock());
    if (bytes == nullptr)
        return;
    const std::vector<int16_t>& heights = patch->GetHeights();
    const uint16_t base = patch->GetHeightBase();
    for (size_t i = 0; i < heights.size(); ++i) {
        const int16_t value = int16_t(uint16_t(uint16_t(heights[i]) + base));
        const int16_t zero = 0;
        std::memcpy(bytes + i * 4, &value, 2);
        std::memcpy(bytes + i * 4 + 2, &zero, 2);
    }
    vertices->Unlock();
}

}  // namespace PatchGround
