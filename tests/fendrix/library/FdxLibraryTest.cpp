// The effect library as the game loads it: its dynamic symbol table, the
// manager made through the exported factory on the recording host, and the
// shared buffers the host then holds.
#include "fendrix/include/FdxManager.h"

#include "tests/fendrix/support/FdxRecordingHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Same-named stand-ins for the library's raw generator. The program exports
// them; a library whose own calls could be taken over would draw only zeros.
int32_t MatRand()
{
    // If the library's calls landed here, all particles would get the same offset, and the count
    // of differing offsets in the corner test would be 0 instead of 1999.
    return 0;
}

void MatRandSeed(uint32_t)
{
}

namespace {

using ECall = CFdxRecordingHost::ECall;

// A manager is given back through Release, not delete. A unique_ptr skips its deleter when it
// holds null, so a failed Create needs no extra check.
struct SManagerRelease {
    void operator()(FdxManager* manager) const { manager->Release(); }
};
using ManagerPtr = std::unique_ptr<FdxManager, SManagerRelease>;

// The compact flag decides the corner layout. The tests that read 16-byte corners depend on it.
constexpr uint32_t kHostFlags = FdxFlagCompactVertices | FdxFlagVertexShader11 | FdxFlagPixelShader11;

float FloatAt(const std::vector<uint8_t>& data, size_t offset)
{
    float value;
    // Copied byte by byte because the data is a plain byte array with no promise of float
    // alignment. The caller keeps offset + 4 within the data.
    std::memcpy(&value, data.data() + offset, sizeof value);
    return value;
}

std::vector<std::string> ExportedSymbols()
{
    // Lists the dynamic table (-D) without the symbols the library merely imports
    // (--defined-only), with C++ names written out (-C) so that they can be compared as text.
    const std::string command = std::string("'") + FENDRIX_NM + "' -D --defined-only -C '" + FENDRIX_LIBRARY_FILE + "'";
    std::vector<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty list stands for failure, and the test asserts that the list is not empty before it
    // looks at any name.
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        // "address type name"
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t first = text.find(' ');
        // The cut is made at the second space and no later, since a written-out name can hold
        // spaces itself: "0000 V vtable for FdxManager" gives "vtable for FdxManager". Without the
        // npos test, first + 1 would wrap to 0 and the search would start over.
        const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        if (second != std::string::npos)
            names.push_back(text.substr(second + 1));
    }
    pclose(pipe);
    return names;
}

TEST(FdxLibrary, ExportsOnlyFdxManager)
{
    const std::vector<std::string> names = ExportedSymbols();
    ASSERT_FALSE(names.empty()) << "nm read nothing from " << FENDRIX_LIBRARY_FILE;
    bool hasCreate = false;
    for (const std::string& name : names) {
        // rfind with position 0 can match at the start alone, so it serves as a "begins with"
        // test.
        const bool member = name.rfind("FdxManager::", 0) == 0;
        const bool classData =
            name == "vtable for FdxManager" || name == "typeinfo for FdxManager" || name == "typeinfo name for FdxManager";
        EXPECT_TRUE(member || classData) << "exported: " << name;
        // The open bracket belongs to the prefix; without it, CreateEffectTemplate would pass for
        // Create.
        hasCreate = hasCreate || name.rfind("FdxManager::Create(", 0) == 0;
    }
    EXPECT_TRUE(hasCreate);
}

class FdxLibraryManager : public testing::Test {
protected:
    ManagerPtr Create(uint32_t flags = kHostFlags)
    {
        return ManagerPtr(FdxManager::Create(host, flags, 1.0f));
    }

    // The host belongs to the fixture and so outlives the manager held in a test's body, whose
    // release still calls into it.
    CFdxRecordingHost host;
};

TEST_F(FdxLibraryManager, HoldsFourVertexBuffersAndTwoIndexBuffersInTheHost)
{
    {
        // The manager lives in this inner block so that its release has happened by the time the
        // host's buffers are counted below.
        ManagerPtr manager = Create();
        ASSERT_NE(nullptr, manager);
        ASSERT_EQ(4u, host.vertexBuffers.size());
        ASSERT_EQ(2u, host.indexBuffers.size());

        struct SLayout {
            uint32_t vertexCount;
            uint32_t stride;
            std::vector<uint32_t> elements;  // offset, size, type, usage, index per element
        };
        // Five numbers describe one element. The first layout has four elements of 4 bytes at
        // offsets 0, 4, 8 and 12, which fill its stride of 16.
        const SLayout layouts[] = {
            {8000, 16, {0, 4, 4, 4, 0, 4, 4, 4, 4, 1, 8, 4, 4, 6, 0, 12, 4, 0, 5, 0}},
            {8000, 16, {0, 16, 3, 0, 0}},
            {8000, 12, {0, 12, 2, 1, 0}},
            {2000, 4, {0, 4, 4, 4, 0}},
        };
        for (uint32_t j = 0; j < 4; ++j) {
            const CFdxRecordingHost::SVertexBuffer& buffer = host.vertexBuffers[j];
            EXPECT_EQ(layouts[j].vertexCount, buffer.vertexCount) << "layout " << j;
            EXPECT_EQ(layouts[j].stride, buffer.stride) << "layout " << j;
            // The elements are flattened into one list in the same order of five, so that a
            // missing or extra element fails the comparison as well as a wrong value.
            std::vector<uint32_t> elements;
            for (const SFdxVertexElement& e : buffer.layout)
                elements.insert(elements.end(), {e.offset, e.size, e.type, e.usage, e.usageIndex});
            EXPECT_EQ(layouts[j].elements, elements) << "layout " << j;
            EXPECT_FALSE(buffer.dynamic);
            EXPECT_EQ(1u, buffer.fills);
        }
        for (const CFdxRecordingHost::SIndexBuffer& buffer : host.indexBuffers) {
            EXPECT_EQ(12000u, buffer.indexCount);
            EXPECT_FALSE(buffer.dynamic);
            EXPECT_EQ(1u, buffer.fills);
        }

        SFdxStatistics statistics;
        manager->GetStatistics(&statistics);
        const uint32_t counters[] = {statistics.textures,         statistics.vertexBuffers,
                                     statistics.vertexBuffersCreated, statistics.vertexBufferBytes,
                                     statistics.indexBuffers,     statistics.indexBuffersCreated,
                                     statistics.indexBufferBytes, statistics.pixelShaders,
                                     statistics.vertexShaders};
        // The order matches the counters above. Vertex bytes: 8000 * 16 + 8000 * 16 + 8000 * 12 +
        // 2000 * 4 = 360000. Index bytes: 2 buffers * 12000 indices * 2 bytes = 48000.
        const uint32_t expected[] = {0, 4, 4, 360000, 2, 2, 48000, 0, 0};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(expected[i], counters[i]) << "counter " << i;

        // Per-frame and per-level settings reach the manager through the
        // exported interface.
        manager->SetCamera(CMatVector3(1, 2, 3), CMatMatrix33::Identity, CMatMatrix44::Identity);
        manager->SetDistanceRange(2500.0f, 6000.0f, 1.0f);
        manager->SetFadeRange(10.0f, 20.0f);
        manager->SetFog(10000.0f, 11000.0f, CMatColor(1.0f, 1.0f, 1.0f));
        // A null pointer is accepted here. None of these calls has a result to check; they have to
        // run without the host noting an error.
        manager->GetStatistics(nullptr);
    }
    EXPECT_EQ(0u, host.LiveVertexBuffers());
    EXPECT_EQ(0u, host.LiveIndexBuffers());
    EXPECT_EQ(4u, host.CountCalls(ECall::ReleaseVertexBuffer));
    EXPECT_EQ(2u, host.CountCalls(ECall::ReleaseIndexBuffer));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(FdxLibraryManager, CompactCornersCarryColoursCornerCodesAndParticleNumbers)
{
    ManagerPtr manager = Create();
    ASSERT_EQ(4u, host.vertexBuffers.size());
    const std::vector<uint8_t>& corners = host.vertexBuffers[0].data;
    const std::vector<uint8_t>& offsets = host.vertexBuffers[1].data;
    const std::vector<uint8_t>& directions = host.vertexBuffers[2].data;
    // One code for each corner, in vertex order. Byte 1 is 255 for the upper corners and byte 2
    // for the right ones, in step with the positions of the full layout: vertex 0 is upper left,
    // vertex 3 lower right.
    const uint8_t codes[4][4] = {{0, 255, 0, 0}, {0, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 255, 0}};
    uint32_t differentOffsets = 0;
    for (uint32_t i = 0; i < 2000; ++i) {
        float alphaSquares = 0.0f;
        for (uint32_t k = 0; k < 4; ++k) {
            const size_t vertex = size_t(4 * i + k);
            const uint8_t* corner = corners.data() + vertex * 16;
            // The corner colour is scaled so that its largest channel is 255.
            const uint8_t largest = std::max({corner[0], corner[1], corner[2]});
            // Three zero channels pass too, as black has no largest channel to scale up.
            ASSERT_TRUE(largest == 255 || (corner[0] | corner[1] | corner[2]) == 0) << vertex;
            // Turns the byte back into a number from about -1 to 1, taking the middle of the
            // byte's step: 127 gives 127.5 / 127.5 - 1 = 0. What the byte lost is covered by the
            // tolerance of 0.05 on the sum of squares.
            const float x = (float(corner[3]) + 0.5f) / 127.5f - 1.0f;
            alphaSquares += x * x;
            // The particle's colour bytes, the same on its four corners.
            for (int c = 0; c < 4; ++c) {
                ASSERT_GE(corner[4 + c], 1);
                ASSERT_LE(corner[4 + c], 254);
                ASSERT_EQ(corners[size_t(4 * i) * 16 + 4 + c], corner[4 + c]);
            }
            ASSERT_EQ(0, std::memcmp(codes[k], corner + 8, 4)) << "corner code of vertex " << vertex;
            // Exact comparison is fine here, since a float holds whole numbers up to 1999 without
            // loss.
            ASSERT_EQ(float(i), FloatAt(corners, vertex * 16 + 12)) << "particle number of vertex " << vertex;

            // Four identical offset and direction vertices per particle.
            ASSERT_EQ(0, std::memcmp(offsets.data() + size_t(4 * i) * 16, offsets.data() + vertex * 16, 16));
            ASSERT_EQ(0, std::memcmp(directions.data() + size_t(4 * i) * 12, directions.data() + vertex * 12, 12));
        }
        // The four alphas come from one unit four-vector.
        ASSERT_NEAR(1.0f, alphaSquares, 0.05f) << "particle " << i;

        for (int c = 0; c < 3; ++c) {
            const float component = FloatAt(offsets, size_t(4 * i) * 16 + 4 * c);
            // The range is half open: -0.5 may occur and 0.5 may not. The phase below follows the
            // same rule from 0 to 1.
            ASSERT_GE(component, -0.5f);
            ASSERT_LT(component, 0.5f);
        }
        const float phase = FloatAt(offsets, size_t(4 * i) * 16 + 12);
        ASSERT_GE(phase, 0.0f);
        ASSERT_LT(phase, 1.0f);
        const float dx = FloatAt(directions, size_t(4 * i) * 12);
        const float dy = FloatAt(directions, size_t(4 * i) * 12 + 4);
        const float dz = FloatAt(directions, size_t(4 * i) * 12 + 8);
        ASSERT_NEAR(1.0f, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-5f) << "particle " << i;
        // Compares the three offsets with those of particle 0 and leaves out the phase at byte 12.
        // Particle 0 is not compared with itself, so 1999 is the most the count can reach.
        if (i > 0 && std::memcmp(offsets.data() + size_t(4 * i) * 16, offsets.data(), 12) != 0)
            ++differentOffsets;
    }
    EXPECT_EQ(1999u, differentOffsets) << "the library draws from its own generator";
}

TEST_F(FdxLibraryManager, RampClimbsByTenthsAndCountsItsWraps)
{
    ManagerPtr manager = Create();
    ASSERT_EQ(4u, host.vertexBuffers.size());
    const std::vector<uint8_t>& ramp = host.vertexBuffers[3].data;
    // Tenths of 255 with the fraction dropped: step 3 is 76.5 and is stored as 76, step 9 is 229.5
    // and is stored as 229.
    const uint8_t levels[10] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
    for (uint32_t s = 0; s < 500; ++s) {
        // A step is two vertices of 4 bytes, one for each side. Step 57 has level 178 and wrap
        // count 5 and starts at byte 456; the last step, 499, has wrap count 49.
        const uint8_t even[4] = {levels[s % 10], uint8_t(s / 10), 0, 0};
        const uint8_t odd[4] = {levels[s % 10], uint8_t(s / 10), 255, 0};
        ASSERT_EQ(0, std::memcmp(even, ramp.data() + 8 * s, 4)) << "step " << s;
        ASSERT_EQ(0, std::memcmp(odd, ramp.data() + 8 * s + 4, 4)) << "step " << s;
    }
    // The 500 steps end at byte 500 * 8 = 4000, halfway through the buffer's 8000 bytes.
    for (size_t byte = 4000; byte < ramp.size(); ++byte)
        ASSERT_EQ(0, ramp[byte]) << "vertices 1000 to 1999 are not set";
}

TEST_F(FdxLibraryManager, IndexBuffersHoldSeparateQuadsAndAStrip)
{
    ManagerPtr manager = Create();
    ASSERT_EQ(2u, host.indexBuffers.size());
    const std::vector<uint16_t>& quads = host.indexBuffers[0].data;
    const std::vector<uint16_t>& strip = host.indexBuffers[1].data;
    for (uint32_t q = 0; q < 2000; ++q) {
        const uint16_t a = uint16_t(4 * q);
        const uint16_t b = uint16_t(2 * q);
        const std::vector<uint16_t> quad = {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3),
                                            uint16_t(a + 2)};
        // Neighbouring steps share two vertices: step 0 is 2 1 0, 2 3 1 and step 1 is 4 3 2, 4 5
        // 3, so 2 and 3 occur in both. The quads share none: quad 1 starts afresh at 4.
        const std::vector<uint16_t> step = {uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 2), uint16_t(b + 3),
                                            uint16_t(b + 1)};
        ASSERT_EQ(quad, std::vector<uint16_t>(quads.begin() + 6 * q, quads.begin() + 6 * q + 6)) << "quad " << q;
        ASSERT_EQ(step, std::vector<uint16_t>(strip.begin() + 6 * q, strip.begin() + 6 * q + 6)) << "quad " << q;
    }
    // The last quad ends at 4 * 1999 + 3 = 7999 and the last strip step at 2 * 1999 + 3 = 4001;
    // both fit 16 bits.
    EXPECT_EQ(7999, *std::max_element(quads.begin(), quads.end()));
    EXPECT_EQ(4001, *std::max_element(strip.begin(), strip.end()));
}

TEST_F(FdxLibraryManager, FullCornersHoldPositionsAndTheSameParticles)
{
    // A second host keeps the two sets of buffers apart. The comparison works only if a new
    // manager starts its random draws from the same point as the one before it.
    CFdxRecordingHost compactHost;
    ManagerPtr compact(FdxManager::Create(compactHost, kHostFlags, 1.0f));
    ManagerPtr full = Create(kHostFlags | FdxFlagNvVertexProgram);
    ASSERT_EQ(4u, host.vertexBuffers.size());
    ASSERT_EQ(4u, compactHost.vertexBuffers.size());
    // Colour 4 bytes, position 8, particle colour as four floats 16, particle number 4: 32 in all,
    // at offsets 0, 4, 12 and 28.
    EXPECT_EQ(32u, host.vertexBuffers[0].stride);
    SFdxStatistics statistics;
    full->GetStatistics(&statistics);
    EXPECT_EQ(32u * 8000 + 16 * 8000 + 12 * 8000 + 4 * 2000, statistics.vertexBufferBytes);

    const std::vector<uint8_t>& fullCorners = host.vertexBuffers[0].data;
    const std::vector<uint8_t>& compactCorners = compactHost.vertexBuffers[0].data;
    const float positions[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    for (uint32_t vertex = 0; vertex < 8000; ++vertex) {
        const size_t at = size_t(vertex) * 32;
        const size_t compactAt = size_t(vertex) * 16;
        // The same draws in the same order: equal corner colours.
        ASSERT_EQ(0, std::memcmp(fullCorners.data() + at, compactCorners.data() + compactAt, 4)) << vertex;
        ASSERT_EQ(positions[vertex % 4][0], FloatAt(fullCorners, at + 4));
        ASSERT_EQ(positions[vertex % 4][1], FloatAt(fullCorners, at + 8));
        // The full layout holds as floats what the compact one holds as bytes, so byte 51 must
        // read 0.2. The match is exact, with no tolerance.
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(float(compactCorners[compactAt + 4 + c]) / 255.0f, FloatAt(fullCorners, at + 12 + 4 * c));
        // Whole-number division: vertices 4 to 7 all belong to particle 1.
        ASSERT_EQ(float(vertex / 4), FloatAt(fullCorners, at + 28));
    }
    // The corner buffer alone depends on the layout flag; the other three must match byte for
    // byte.
    for (uint32_t j = 1; j < 4; ++j)
        EXPECT_EQ(compactHost.vertexBuffers[j].data, host.vertexBuffers[j].data) << "buffer " << j;
}

TEST_F(FdxLibraryManager, HostThatRefusesEveryBufferYieldsAManagerWithZeroCounters)
{
    // Both refusals are set before Create, because the manager asks for its buffers while it is
    // being made.
    host.failVertexBuffers = true;
    host.failIndexBuffers = true;
    ManagerPtr manager = Create();
    ASSERT_NE(nullptr, manager);
    SFdxStatistics statistics;
    // Filled with a non-zero pattern first, so a counter that GetStatistics left unwritten would
    // not pass for a zero.
    std::memset(&statistics, 0xCD, sizeof statistics);
    manager->GetStatistics(&statistics);
    const uint32_t counters[] = {statistics.textures,         statistics.vertexBuffers,
                                 statistics.vertexBuffersCreated, statistics.vertexBufferBytes,
                                 statistics.indexBuffers,     statistics.indexBuffersCreated,
                                 statistics.indexBufferBytes, statistics.pixelShaders,
                                 statistics.vertexShaders};
    for (uint32_t counter : counters)
        EXPECT_EQ(0u, counter);
    EXPECT_EQ(0u, host.CountCalls(ECall::FillVertexBuffer));
    EXPECT_EQ(0u, host.CountCalls(ECall::FillIndexBuffer));
    // Released by hand, since at the end of the scope it would be too late to count the calls.
    // Buffers the host never gave must not be handed back.
    manager.reset();
    EXPECT_EQ(0u, host.CountCalls(ECall::ReleaseVertexBuffer));
    EXPECT_EQ(0u, host.CountCalls(ECall::ReleaseIndexBuffer));
}

}  // namespace
