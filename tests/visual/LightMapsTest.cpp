/*
 * Checks how a light map block is read into entries, decoded by worker threads and turned into
 * textures. A test builds block records in memory, reads them into a CLightMaps and asks for
 * entries by id or by a sphere. It then collects until the wanted ones are settled, or takes raw
 * results straight from the workers. Workers start while a block is read, so the processor count
 * has to be set first. The fixture compares thread counts before and after, so a set that leaves a
 * worker running fails its test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "display/DspTexture.h"
#include "platform/d3d9/core/D3D9Codec.h"
#include "scene/ScnRenderEnvironment.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/ThreadCount.h"
#include "tools/visual/ToolLightMapImages.h"
#include "tools/visual/ToolLightScene.h"
#include "visual/ICmCreateDXT.h"
#include "visual/LightMapImageCodec.h"
#include "visual/LightMaps.h"

namespace {

using Tools::SLightMapBlockRecord;
using Tools::SLightMapRecord;
using Visual::CLightMaps;

std::mutex logMutex;
std::vector<std::string> logLines;

void KeepLog(const std::string& line)
{
    std::lock_guard<std::mutex> guard(logMutex);
    logLines.push_back(line);
}

// A plain substring search, so "light map 2" also finds lines about maps 20 to 23, which one test
// relies on. The lines are copied so that they can be counted after the lock is released.
std::vector<std::string> LinesWith(const std::string& text)
{
    std::lock_guard<std::mutex> guard(logMutex);
    std::vector<std::string> found;
    for (const std::string& line : logLines) {
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// Read by the lambda that SetUp installs at the moment it is called, so a test has to change it
// before ReadBlock. SetUp puts it back to 1 so that no value carries over.
int32_t processors = 1;

// The box is a cube with edges of 10 that starts at the same coordinate on each axis: 0 to 10 by
// default, 100 to 110 for at = 100.
SLightMapRecord Entry(uint32_t id, const std::vector<uint8_t>& image, float at = 0.0f)
{
    SLightMapRecord entry;
    entry.id = id;
    for (int k = 0; k < 3; ++k) {
        entry.minimum[k] = at;
        entry.maximum[k] = at + 10.0f;
    }
    entry.image = image;
    return entry;
}

// The bytes and the stream end with this call, so the returned set must hold its own image data.
// The writer and the stream get the same swap flag, or multi-byte fields would be misread.
std::unique_ptr<CLightMaps> ReadBlock(const SLightMapBlockRecord& block, bool swap = false)
{
    const std::vector<uint8_t> bytes = Tools::LightMapBlockBytes(block, swap);
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swap);
    return std::make_unique<CLightMaps>(stream);
}

std::vector<uint8_t> UniformImage(uint32_t width, uint32_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return Tools::WriteLightMapImage(Tools::UniformLightMapPixels(width, height, b, g, r, a), width, height, 4, 0);
}

class LightMapsTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        DspTextures()->quietOutOfVideoMemory = true;
        processors = 1;
        CLightMaps::SetProcessorCountSource([] { return processors; });
        {
            std::lock_guard<std::mutex> guard(logMutex);
            logLines.clear();
        }
        previousSink_ = BaseSetLogSink(&KeepLog);
        // Taken after MakeDevice, so threads started by the device count as part of the baseline
        // and are not mistaken for workers.
        threadsBefore_ = testsupport::BaselineThreadCount();
    }
    void TearDown() override
    {
        EXPECT_TRUE(testsupport::WaitForThreadCount(threadsBefore_)) << "every worker's thread ends";
        BaseSetLogSink(previousSink_);
        CLightMaps::SetProcessorCountSource(nullptr);
        DisplayTest::TearDown();
    }

    // Collects until the wanted entries are in, or gives up after a while
    // (a slow sanitizer run included).
    bool CollectUntilLoaded(CLightMaps& maps, const CMatVector3& centre, float radius)
    {
        // True means that nothing wanted is outstanding, not that textures exist: an entry whose
        // texture could not be made also counts as settled. A steady clock keeps the limit
        // independent of system time changes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            maps.CollectResults(centre, radius, environment_);
            if (maps.AreRequestedLoaded())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    CScnRenderEnvironment environment_;
    BaseLogSink previousSink_ = nullptr;
    size_t threadsBefore_ = 0;
};

// Versions 2 and 3 come out with their colour bytes halved, rounding down, and alpha untouched:
// 255, 100, 3, 77 becomes 127, 50, 1, 77. Version 4 keeps the image byte for byte. The flag reads
// as 0 for version 2, and version 3 is read byte-swapped to cover that path.
TEST_F(LightMapsTest, OldBlocksHalveTheirColoursAndNewOnesKeepTheirImages)
{
    const std::vector<uint8_t> pixels = Tools::UniformLightMapPixels(8, 4, 255, 100, 3, 77);
    const std::vector<uint8_t> image = Tools::WriteLightMapImage(pixels, 8, 4, 4, 0);
    for (uint8_t version : {2, 3, 4}) {
        SLightMapBlockRecord block;
        block.version = version;
        block.entries = {Entry(5, image)};
        block.entries[0].flag = 0x9C;
        block.entries[0].extra = {1, 2, 3, 4, 5};
        auto maps = ReadBlock(block, version == 3);
        ASSERT_FALSE(maps->Failed()) << int(version);
        ASSERT_EQ(maps->Entries().size(), 1u);
        const Visual::SLightMapEntry& entry = maps->Entries().at(5);
        EXPECT_EQ(entry.flag, version >= 3 ? 0x9C : 0) << int(version);
        EXPECT_FLOAT_EQ(entry.maximum.y, 10.0f);
        if (version == 4) {
            EXPECT_EQ(entry.image, image);
            continue;
        }
        // The halved image is stored encoded again, not as raw pixels, so it must go through the
        // codec before its bytes can be compared.
        Visual::CLightMapImageCodec codec;
        ASSERT_TRUE(codec.Decode(entry.image.data(), uint32_t(entry.image.size()), false)) << int(version);
        ASSERT_EQ(codec.Width(), 8u);
        ASSERT_EQ(codec.Channels(), 4u);
        const uint8_t* p = codec.Buffer();
        EXPECT_EQ(p[0], 127) << int(version);
        EXPECT_EQ(p[1], 50);
        EXPECT_EQ(p[2], 1);
        EXPECT_EQ(p[3], 77) << "byte 3 kept";
    }
}

// The second record with id 9 replaces the first, box and image together, so minimum.x is 50.
// GetEntryCount still gives 3 because it counts records, not map entries. Id 0xFFFFFFFE becomes -2
// as a signed key and therefore sorts before 9.
TEST_F(LightMapsTest, ARepeatedIdReplacesTheEntryAndIdsAreSigned)
{
    SLightMapBlockRecord block;
    block.entries = {Entry(9, UniformImage(4, 4, 1, 1, 1, 1)), Entry(0xFFFFFFFEu, UniformImage(4, 4, 2, 2, 2, 2)),
                     Entry(9, UniformImage(8, 8, 3, 3, 3, 3), 50.0f)};
    auto maps = ReadBlock(block);
    ASSERT_EQ(maps->Entries().size(), 2u);
    EXPECT_EQ(maps->GetEntryCount(), 3u);
    EXPECT_EQ(maps->Entries().begin()->first, -2);
    EXPECT_FLOAT_EQ(maps->Entries().at(9).minimum.x, 50.0f);
    EXPECT_EQ(maps->Entries().at(9).image, block.entries[2].image);
}

// A reported count of 0 still gives one worker, since without one no request would be decoded. An
// empty but intact block starts its workers too, unlike a block that fails to read.
TEST_F(LightMapsTest, WorkersOnePerProcessorAndAtLeastOne)
{
    struct Case {
        int32_t processors;
        size_t workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        processors = c.processors;
        auto maps = ReadBlock(SLightMapBlockRecord());
        EXPECT_TRUE(maps->Entries().empty());
        ASSERT_EQ(maps->Workers().size(), c.workers) << c.processors;
        for (size_t i = 0; i < c.workers; ++i) {
            EXPECT_TRUE(maps->Workers()[i]->IsRunning());
            EXPECT_EQ(maps->Workers()[i]->GetName(), "CustomThread");
            EXPECT_EQ(maps->Workers()[i]->GetIdealProcessor(), int32_t(i));
        }
    }
}

TEST_F(LightMapsTest, TwoRequestsWhileIdleGoToWorkersZeroAndOne)
{
    processors = 2;
    SLightMapBlockRecord block;
    // The first is large, so that worker 0 still counts it when the second
    // comes.
    block.entries = {Entry(1, Tools::LightMapRecordImage(1024, 1024)), Entry(2, Tools::LightMapRecordImage(8, 8))};
    auto maps = ReadBlock(block);
    ASSERT_EQ(maps->Workers().size(), 2u);
    maps->RequestLightMap(1);
    maps->RequestLightMap(2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A request has to stay counted until its result is stored; if the count dropped earlier,
    // TakeResults could find nothing. After the deadline the loop just ends and the size checks
    // report it.
    while (std::chrono::steady_clock::now() < until &&
           maps->Workers()[0]->GetPendingCount() + maps->Workers()[1]->GetPendingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<Visual::SLightMapResult> first, second;
    maps->Workers()[0]->TakeResults(first);
    maps->Workers()[1]->TakeResults(second);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].id, 1);
    EXPECT_EQ(second[0].id, 2);
    EXPECT_EQ(first[0].width, 1024u);
    // TakeResults hands the texel arrays to the caller, so a test that bypasses CollectResults
    // frees them itself.
    for (auto& result : first)
        delete[] result.texels;
    for (auto& result : second)
        delete[] result.texels;
}

// Worker 0 starts with ids 1 to 4 and worker 1 with id 5. While worker 0 decodes the large image,
// worker 1 finishes its small one and takes from the other queue, so it ends with at least two
// results.
TEST_F(LightMapsTest, AnIdleWorkerTakesRequestsQueuedBehindABusyWorkersNextOne)
{
    processors = 2;
    SLightMapBlockRecord block;
    block.entries = {Entry(1, Tools::LightMapRecordImage(1024, 1024))};
    for (uint32_t id = 2; id <= 5; ++id)
        block.entries.push_back(Entry(id, Tools::LightMapRecordImage(8, 8, id)));
    auto maps = ReadBlock(block);
    ASSERT_EQ(maps->Workers().size(), 2u);
    const auto& entries = maps->Entries();
    // Calls AddRequest directly because RequestLightMap would choose the worker itself. The image
    // goes in as a pointer into the entry, so the set is kept alive until the requests are done.
    auto queue = [&](Visual::CLightMapWorker& worker, int32_t id) {
        const Visual::SLightMapEntry& entry = entries.at(id);
        worker.AddRequest(id, entry.image.data(), uint32_t(entry.image.size()), 0);
    };
    // Worker 0 gets the large map and three more behind it; worker 1 one.
    for (int32_t id = 1; id <= 4; ++id)
        queue(*maps->Workers()[0], id);
    queue(*maps->Workers()[1], 5);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until &&
           maps->Workers()[0]->GetPendingCount() + maps->Workers()[1]->GetPendingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(maps->Workers()[0]->GetPendingCount(), 0);
    EXPECT_EQ(maps->Workers()[1]->GetPendingCount(), 0);
    std::vector<Visual::SLightMapResult> first, second;
    maps->Workers()[0]->TakeResults(first);
    maps->Workers()[1]->TakeResults(second);
    std::vector<int32_t> ids;
    for (const auto& result : first)
        ids.push_back(result.id);
    for (const auto& result : second)
        ids.push_back(result.id);
    // Which worker takes which small map depends on timing, so both lists are merged and sorted. A
    // request lost or done twice would change the outcome.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5})) << "each request done once";
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].id, 1) << "a worker's next request stays its own";
    EXPECT_GE(second.size(), 2u) << "worker 1 helped worker 0";
    for (auto& result : first)
        delete[] result.texels;
    for (auto& result : second)
        delete[] result.texels;
}

// The box is compared axis by axis. The centre is 1 away from the corner on each axis, which is
// within 1.5, while the straight distance is the square root of 3, about 1.73. An exact sphere
// test would leave entry 1 unrequested.
TEST_F(LightMapsTest, ASphereNearACornerAlongEveryAxisRequestsTheEntry)
{
    SLightMapBlockRecord block;
    block.entries = {Entry(1, UniformImage(4, 4, 9, 9, 9, 9)), Entry(2, UniformImage(4, 4, 9, 9, 9, 9), 100.0f)};
    auto maps = ReadBlock(block);
    // Farther than 1.5 from the corner (10, 10, 10), within it along each axis.
    maps->RequestVisible(CMatVector3(11.0f, 11.0f, 11.0f), 1.5f);
    EXPECT_TRUE(maps->Entries().at(1).requested);
    EXPECT_TRUE(maps->Entries().at(1).wanted);
    EXPECT_FALSE(maps->Entries().at(2).requested);
    EXPECT_FALSE(maps->AreRequestedLoaded());
    ASSERT_TRUE(CollectUntilLoaded(*maps, CMatVector3(11.0f, 11.0f, 11.0f), 1.5f));
    EXPECT_FALSE(maps->Entries().at(2).requested);
}

// The pixel (10, 20, 40, x) becomes (63, 127, 255, 40) before compression, so
// the uniform block's endpoints are its colour and intensity; black stays
// black with no intensity.
TEST_F(LightMapsTest, WorkersNormaliseTheColourAndCarryItsBrightnessInAlpha)
{
    // The largest channel, 40, sets the scale 255 / 40 = 6.375, so 10 gives 63.75 and 20 gives
    // 127.5, cut to 63 and 127. The same 40 goes into alpha and the stored 200 is dropped. In the
    // black image the largest channel is 0, which cannot serve as a divisor.
    SLightMapBlockRecord block;
    block.entries = {Entry(1, UniformImage(4, 4, 10, 20, 40, 200)), Entry(2, UniformImage(4, 4, 0, 0, 0, 200))};
    auto maps = ReadBlock(block);
    maps->RequestVisible(CMatVector3(5, 5, 5), 1.0f);
    ASSERT_TRUE(CollectUntilLoaded(*maps, CMatVector3(5, 5, 5), 1.0f));
    struct Case {
        int32_t id;
        uint8_t rgba[4];
    } cases[] = {{1, {255, 127, 63, 40}}, {2, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        CDspTexture* texture = maps->Entries().at(c.id).texture.get();
        ASSERT_NE(texture, nullptr);
        SDspTextureLock lock;
        ASSERT_TRUE(texture->Lock(lock, true));
        uint8_t rgba[16][4];
        platform::d3d9::DecodeDxtBlock(D3DFMT_DXT5, static_cast<const uint8_t*>(lock.bits), rgba);
        texture->Unlock();
        EXPECT_EQ(rgba[0][3], c.rgba[3]) << c.id;
        // 5:6:5 keeps the top bits of each channel.
        EXPECT_EQ(rgba[5][0] >> 3, c.rgba[0] >> 3) << c.id;
        EXPECT_EQ(rgba[5][1] >> 2, c.rgba[1] >> 2) << c.id;
        EXPECT_EQ(rgba[5][2] >> 3, c.rgba[2] >> 3) << c.id;
    }
}

TEST_F(LightMapsTest, ASetIsLoadedOnceEveryWantedEntryHasItsTexture)
{
    auto empty = std::make_unique<CLightMaps>();
    EXPECT_TRUE(empty->AreRequestedLoaded());
    processors = 2;
    SLightMapBlockRecord block;
    // Widths of 32, 40 and 48 tell the textures apart, so a result filed under the wrong id shows
    // up even if the workers finish out of order.
    for (uint32_t id : {4u, 5u, 6u})
        block.entries.push_back(Entry(id, Tools::LightMapRecordImage(8 * id, 4, id)));
    auto maps = ReadBlock(block);
    EXPECT_TRUE(maps->AreRequestedLoaded()) << "nothing wanted yet";
    maps->RequestVisible(CMatVector3(0, 0, 0), 1.0f);
    EXPECT_FALSE(maps->AreRequestedLoaded());
    ASSERT_TRUE(CollectUntilLoaded(*maps, CMatVector3(0, 0, 0), 1.0f));
    for (uint32_t id : {4u, 5u, 6u}) {
        CDspTexture* texture = maps->Entries().at(int32_t(id)).texture.get();
        ASSERT_NE(texture, nullptr) << id;
        EXPECT_EQ(environment_.GetTexture(id), texture);
        EXPECT_EQ(texture->GetWidth(), 8 * id);
        EXPECT_EQ(texture->GetInfo().format, 8u);
    }
}

TEST_F(LightMapsTest, RequestingAnEntryWithItsTextureQueuesNothing)
{
    SLightMapBlockRecord block;
    block.entries = {Entry(3, Tools::LightMapRecordImage(8, 8))};
    auto maps = ReadBlock(block);
    maps->RequestVisible(CMatVector3(0, 0, 0), 1.0f);
    ASSERT_TRUE(CollectUntilLoaded(*maps, CMatVector3(0, 0, 0), 1.0f));
    CDspTexture* texture = maps->Entries().at(3).texture.get();
    maps->RequestLightMap(3);
    EXPECT_EQ(maps->Workers()[0]->GetPendingCount(), 0);
    // A request queued by mistake could already be finished when the count is read, so the test
    // waits a little and then looks for a result as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<Visual::SLightMapResult> results;
    maps->Workers()[0]->TakeResults(results);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(maps->Entries().at(3).texture.get(), texture);
}

TEST_F(LightMapsTest, ADamagedImageGivesABlackTextureUnderItsId)
{
    std::vector<uint8_t> image = Tools::LightMapRecordImage(16, 16);
    // Four unusable images: a broken magic, a width of 6 that is not a multiple of the 4-pixel DXT
    // block, three channels in place of four, and no bytes at all.
    const std::vector<std::vector<uint8_t>> damaged = {
        Tools::DamageLightMapImage(image, Tools::ELightMapDamage::BadMagic),
        Tools::WriteLightMapImage(Tools::LightMapPixels(Tools::ELightMapPattern::Noise, 6, 8, 4), 6, 8, 4, 0),
        Tools::WriteLightMapImage(Tools::LightMapPixels(Tools::ELightMapPattern::Noise, 8, 8, 3), 8, 8, 3, 0),
        {},
    };
    SLightMapBlockRecord block;
    // Ids 20 to 23 share the prefix that the log search at the end looks for, so one search covers
    // the four entries.
    for (uint32_t i = 0; i < damaged.size(); ++i)
        block.entries.push_back(Entry(20 + i, damaged[i]));
    auto maps = ReadBlock(block);
    maps->RequestVisible(CMatVector3(0, 0, 0), 1.0f);
    ASSERT_TRUE(CollectUntilLoaded(*maps, CMatVector3(0, 0, 0), 1.0f));
    for (uint32_t i = 0; i < damaged.size(); ++i) {
        CDspTexture* texture = maps->Entries().at(int32_t(20 + i)).texture.get();
        ASSERT_NE(texture, nullptr) << i;
        EXPECT_EQ(environment_.GetTexture(20 + i), texture);
        EXPECT_EQ(texture->GetWidth(), 4u);
        EXPECT_EQ(texture->GetHeight(), 4u);
        SDspTextureLock lock;
        ASSERT_TRUE(texture->Lock(lock, true));
        uint8_t rgba[16][4];
        platform::d3d9::DecodeDxtBlock(D3DFMT_DXT5, static_cast<const uint8_t*>(lock.bits), rgba);
        texture->Unlock();
        for (const auto& pixel : rgba)
            EXPECT_EQ(pixel[0] | pixel[1] | pixel[2] | pixel[3], 0) << i;
    }
    // Those with bytes are logged; the empty one is black by rule.
    EXPECT_EQ(LinesWith("light map 2").size(), 3u);
}

TEST_F(LightMapsTest, ATextureThatCannotBeMadeEndsTheWaitAndIsLoggedOnce)
{
    SLightMapBlockRecord block;
    block.entries = {Entry(7, Tools::LightMapRecordImage(4, 4)), Entry(8, Tools::LightMapRecordImage(1024, 1024))};
    auto maps = ReadBlock(block);
    // Video memory taken until not even 256 KiB are left, then 256 KiB
    // given back: a 4 x 4 DXT5 fits, a 1024 x 1024 one (1 MiB) does not.
    std::vector<std::unique_ptr<CDspRendertargetTexture>> ballast;
    // Large textures fill the memory quickly, then small ones use up the remainder. A 256 x 256
    // target at 4 bytes a pixel takes 256 KiB, so less than that is left once one no longer fits.
    for (uint32_t side : {1024u, 256u}) {
        while (ballast.size() < 4096) {
            ballast.push_back(std::make_unique<CDspRendertargetTexture>(side, side, 1, false, false));
            // A texture that could not be created is still an object in the list. It is removed
            // here, or the pop_back after the loops would release no memory.
            if (!ballast.back()->IsUsable()) {
                ballast.pop_back();
                break;
            }
        }
    }
    ballast.pop_back();
    maps->RequestVisible(CMatVector3(0, 0, 0), 1.0f);
    ASSERT_TRUE(CollectUntilLoaded(*maps, CMatVector3(0, 0, 0), 1.0f));
    EXPECT_NE(maps->Entries().at(7).texture, nullptr);
    EXPECT_EQ(maps->Entries().at(8).texture, nullptr);
    EXPECT_TRUE(maps->Entries().at(8).failed);
    EXPECT_EQ(LinesWith("no texture could be made for light map 8").size(), 1u);
    // Later passes must leave a failed entry alone; another attempt would add a second log line
    // for map 8.
    for (int i = 0; i < 3; ++i)
        maps->CollectResults(CMatVector3(0, 0, 0), 1.0f, environment_);
    EXPECT_EQ(LinesWith("light map 8").size(), 1u);
}

TEST_F(LightMapsTest, ASetDestroyedWithManyRequestsQueuedReturns)
{
    processors = 2;
    SLightMapBlockRecord block;
    for (uint32_t id = 0; id < 50; ++id)
        block.entries.push_back(Entry(id, Tools::LightMapRecordImage(64, 64, id)));
    auto maps = ReadBlock(block);
    for (int32_t id = 0; id < 50; ++id)
        maps->RequestLightMap(id);
    const auto start = std::chrono::steady_clock::now();
    // The clock starts after the requests, so just the destructor is timed. It has to end both
    // workers although nobody collects their results.
    maps.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// The request is queued but no thread serves it, so the destructor must not wait for the queue to
// empty. The null image does not matter because nothing decodes it. Reaching SUCCEED is the whole
// check.
TEST_F(LightMapsTest, ADeletedWorkerThatNeverStartedReturns)
{
    auto worker = std::make_unique<Visual::CLightMapWorker>();
    worker->AddRequest(1, nullptr, 0, 0);
    worker.reset();
    SUCCEED();
}

// Cuts fall at 0, 5, 10 and so on, below the full length. Where the cut lies in the second entry,
// the first was already read whole, yet the set must end up empty, so a failure discards what came
// before it.
TEST_F(LightMapsTest, ABlockCutShortFailsAndStartsNoWorker)
{
    SLightMapBlockRecord block;
    block.version = 2;
    block.entries = {Entry(1, Tools::LightMapRecordImage(8, 8)), Entry(2, Tools::LightMapRecordImage(8, 8))};
    block.entries[1].extra = {7, 7, 7};
    const std::vector<uint8_t> bytes = Tools::LightMapBlockBytes(block);
    for (size_t cut = 0; cut < bytes.size(); cut += 5) {
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(cut), false, false);
        CLightMaps maps(stream);
        EXPECT_TRUE(maps.Failed()) << cut;
        EXPECT_TRUE(maps.Workers().empty());
        EXPECT_TRUE(maps.Entries().empty());
    }
}

}  // namespace
