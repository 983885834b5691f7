/*
 * Turns stored light map images into DXT5 textures for the boxes near a viewer. Construction reads
 * every entry into a map keyed by id and then starts the worker threads. RequestVisible finds
 * entries whose box a sphere reaches, and RequestLightMap queues each on the least loaded worker.
 * Workers decode and compress in Run, and CollectResults later takes the blocks, makes textures of
 * them and asks for newly reached entries. Requests point into the entries' image bytes, so
 * entries must stay unchanged while workers live; each worker's queue, results and counts are
 * shared under its own lock.
 */
#include "visual/LightMaps.h"

#include "base/BaseLog.h"
#include "base/BaseSectionReader.h"
#include "display/DspTexture.h"
#include "math/MatColor.h"
#include "math/MatVolume.h"
#include "platform/win32/Win32Types.h"
#include "scene/ScnRenderEnvironment.h"
#include "visual/ICmCreateDXT.h"
#include "visual/LightMapImageCodec.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Visual {

namespace {

// The longest an idle worker sleeps before it looks at the stop flag again.
constexpr uint32_t kWaitMilliseconds = 100;
// Only starting room for the results; the vector grows past it when more wait to be collected.
constexpr uint32_t kResultsReserved = 10;
constexpr int32_t kWorkerPriority = 3;  // below normal
constexpr uint32_t kFormatDXT5 = 8;
// id, two corners and an image size: the least an entry can take.
constexpr uint32_t kLeastEntryBytes = 4 + 6 * 4 + 4;

CLightMaps::ProcessorCountSource processorCountSource = nullptr;

// Gives at least one worker whatever the source returns: 0 and 1 both give 1, 8 gives 8.
int32_t WorkerCount()
{
    const int32_t n = processorCountSource ? processorCountSource() : BaseGetProcessorCount();
    return n < 2 ? 1 : n;
}

CBaseSectionReader& ReadVector(CBaseSectionReader& in, CMatVector3& v)
{
    return in.Value(v.x).Value(v.y).Value(v.z);
}

}  // namespace

// These are defined here and not in the header because the header only forward-declares the
// texture class, and the unique_ptr needs the complete type to delete it.
SLightMapEntry::SLightMapEntry() = default;
SLightMapEntry::SLightMapEntry(SLightMapEntry&&) noexcept = default;
SLightMapEntry& SLightMapEntry::operator=(SLightMapEntry&&) noexcept = default;
SLightMapEntry::~SLightMapEntry() = default;

// Decodes, scales each pixel by a half and encodes again at the same size and quality. The image
// is assigned only after both codec steps succeed, so a false return leaves it as it was.
bool ConvertOldLightMapImage(std::vector<uint8_t>& image, CLightMapImageCodec& codec)
{
    if (!codec.Decode(image.data(), uint32_t(image.size()), false) || codec.Channels() != 4)
        return false;
    const uint32_t count = codec.Width() * codec.Height();
    // The scaled pixels get their own storage, since the codec's buffer holds the source now and
    // the encoded result after Encode.
    std::vector<uint8_t> pixels(size_t(count) * 4);
    const uint8_t* source = codec.Buffer();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = source + size_t(i) * 4;
        // Packs the first byte lowest, whatever the machine's byte order: bytes 10, 20, 30, 40
        // become 0x281E140A. The loop below unpacks in the same order.
        const uint32_t pixel = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        const uint32_t scaled = ScaleColourBytes(pixel, 0.5f);
        for (uint32_t b = 0; b < 4; ++b)
            pixels[size_t(i) * 4 + b] = uint8_t(scaled >> (8 * b));
    }
    const uint32_t width = codec.Width(), height = codec.Height(), quality = codec.Quality();
    if (!codec.Encode(pixels.data(), uint32_t(pixels.size()), width, height, 4, quality, false))
        return false;
    image.assign(codec.Buffer(), codec.Buffer() + codec.ResultBytes());
    return true;
}

// ---- worker ----

CLightMapWorker::CLightMapWorker()
    : CBaseThread(false),
      compressor(CreateDXTCompressor(true, true)),
      codec(std::make_unique<CLightMapImageCodec>(false)),
      done(false, false),
      wake(true, false, "LM_WEV")
{
    results.reserve(kResultsReserved);
}

// Results that were never collected still own their texels. They are freed after Join, when the
// thread can add no more.
CLightMapWorker::~CLightMapWorker()
{
    Stop();
    // A worker whose thread never started would wait on its done event for
    // ever.
    if (IsRunning())
        done.Wait(INFINITE);
    Join();
    for (SLightMapResult& result : results)
        delete[] result.texels;
}

// Queueing, counting and waking happen under one lock, which lets Run decide under the same lock
// that the queue is empty and reset the event without losing a request.
void CLightMapWorker::AddRequest(int32_t id, const uint8_t* image, uint32_t imageSize, uint32_t flag)
{
    CBaseLockGuard guard(lock);
    queue.push_back(SLightMapRequest{id, image, imageSize, flag});
    ++pending;
    wake.Set();
}

// Copies the records out and clears the list, so the duty to free the texels passes to the caller.
void CLightMapWorker::TakeResults(std::vector<SLightMapResult>& out)
{
    CBaseLockGuard guard(lock);
    out.insert(out.end(), results.begin(), results.end());
    results.clear();
}

int32_t CLightMapWorker::GetPendingCount()
{
    CBaseLockGuard guard(lock);
    return pending;
}

// Requests still queued are dropped. The thread sees the flag at the end of its current pass, so
// it finishes a request in hand or waits out at most one timeout first.
void CLightMapWorker::Stop()
{
    CBaseLockGuard guard(lock);
    stop = true;
    wake.Reset();
}

// Leaves the pending count alone: a request counts until its result is stored, so a worker busy on
// its last one doesn't look idle to RequestLightMap.
bool CLightMapWorker::TakeRequest(SLightMapRequest& request)
{
    CBaseLockGuard guard(lock);
    if (queue.empty())
        return false;
    request = queue.front();
    queue.pop_front();
    return true;
}

// Moves one request, and its share of the pending count, from another worker to this one. With
// three queued there, the last is taken and two stay; with one queued, nothing is taken.
bool CLightMapWorker::TakeSiblingRequest(SLightMapRequest& request)
{
    if (siblings == nullptr)
        return false;
    for (CLightMapWorker* other : *siblings) {
        if (other == this)
            continue;
        bool taken = false;
        {
            // One lock at a time: two idle workers may look at each other.
            CBaseLockGuard guard(other->lock);
            // The owner's next request is left to it, so a request made to
            // a worker that is awake is still done by that worker.
            if (other->queue.size() >= 2) {
                request = other->queue.back();
                other->queue.pop_back();
                --other->pending;
                taken = true;
            }
        }
        if (taken) {
            CBaseLockGuard guard(lock);
            ++pending;
            return true;
        }
    }
    return false;
}

// Each pass handles at most one request and then checks the stop flag. The event is left set after
// a request, so the next pass looks at the queue again without sleeping.
void CLightMapWorker::Run()
{
    for (;;) {
        if (wake.Wait(kWaitMilliseconds)) {
            SLightMapRequest request;
            bool have = TakeRequest(request) || TakeSiblingRequest(request);
            if (!have) {
                CBaseLockGuard guard(lock);
                // A request may have come since the queue was looked at.
                if (queue.empty())
                    wake.Reset();
            }
            if (have) {
                // Processing runs without the lock, so the main thread can add requests and take
                // results while a large image is decoded. The result is stored and the count
                // lowered together.
                SLightMapResult result = Process(request, *codec, *compressor);
                CBaseLockGuard guard(lock);
                results.push_back(result);
                --pending;
            }
        }
        CBaseLockGuard guard(lock);
        if (stop)
            break;
    }
    done.Set();
}

SLightMapResult CLightMapWorker::BlackResult(int32_t id, CICmCreateDXT& dxt)
{
    // One 4 x 4 block: 16 pixels of 4 bytes go in, and 16 bytes of DXT5 come out.
    const uint8_t black[64] = {};
    SLightMapResult result{id, new uint8_t[16](), 4, 4};
    dxt.Compress(black, result.texels, 4, 4, false);
    return result;
}

// The caller owns the returned texels. The codec and compressor are passed in so that each worker
// uses its own pair and needs no lock here.
SLightMapResult CLightMapWorker::Process(const SLightMapRequest& request, CLightMapImageCodec& codec,
                                         CICmCreateDXT& dxt)
{
    if (request.image == nullptr)
        return BlackResult(request.id, dxt);
    if (!codec.Decode(request.image, request.imageSize, false) || codec.Channels() != 4 || codec.Width() == 0 ||
        codec.Height() == 0 || codec.Width() % 4 != 0 || codec.Height() % 4 != 0) {
        BaseLog("light maps: light map " + std::to_string(request.id) +
                " is not a four-channel image of whole 4 x 4 blocks; it is drawn black");
        return BlackResult(request.id, dxt);
    }
    const uint32_t width = codec.Width(), height = codec.Height();
    // DXT5 takes 16 bytes for 16 pixels, so one byte a pixel: 64 x 32 gives 2048 bytes. This holds
    // only because both sides were checked to be multiples of 4.
    const size_t bytes = size_t(width) * height;
    SLightMapResult result{request.id, new uint8_t[bytes], width, height};
    std::vector<uint8_t> pixels(codec.Buffer(), codec.Buffer() + bytes * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i + 3] = MatNormalizeColorBytes(&pixels[i], false);
    dxt.Compress(pixels.data(), result.texels, int32_t(width), int32_t(height), true);
    return result;
}

// ---- the set ----

CLightMaps::CLightMaps() = default;

CLightMaps::CLightMaps(CBaseStreamIn& stream)
{
    // Entries read before a failure are thrown away too, so a failed set looks like an empty one
    // to every later call.
    if (!Read(stream)) {
        failed = true;
        entries.clear();
        entryCount = 0;
        return;
    }
    StartWorkers();
}

// All workers are told to stop before any is waited for, so their last waits overlap instead of
// adding up.
CLightMaps::~CLightMaps()
{
    for (CLightMapWorker* worker : workers)
        worker->Stop();
    // Every thread has ended before any worker goes, since a worker looks
    // into the others' queues; the requests' bytes are the entries', which
    // outlive this.
    for (CLightMapWorker* worker : workers)
        worker->WaitUntilEnded();
    for (CLightMapWorker* worker : workers)
        delete worker;
}

// The count is read once, when a set starts its workers, so a new source affects only sets built
// afterwards.
void CLightMaps::SetProcessorCountSource(ProcessorCountSource source)
{
    processorCountSource = source;
}

bool CLightMaps::Read(CBaseStreamIn& stream)
{
    CBaseSectionReader in(stream);
    uint8_t version = 0;
    in.Value(version).Count(entryCount, kLeastEntryBytes);
    CLightMapImageCodec codec(false);
    for (uint32_t i = 0; i < entryCount && in.ok; ++i) {
        int32_t id = 0;
        SLightMapEntry entry;
        in.Value(id);
        ReadVector(in, entry.minimum);
        ReadVector(in, entry.maximum);
        // The layout depends on the version. Version 1 has no flag and one image; version 2 has
        // two sizes followed by two images, the second read only to get past it; version 3 adds
        // the flag; from 4 on the images need no conversion.
        if (version >= 3)
            in.Value(entry.flag);
        uint32_t imageSize = 0;
        if (version == 2) {
            uint32_t extraSize = 0;
            std::vector<uint8_t> extra;
            in.Value(imageSize).Value(extraSize);
            in.Bytes(entry.image, imageSize).Bytes(extra, extraSize);
        } else {
            in.Value(imageSize);
            in.Bytes(entry.image, imageSize);
        }
        if (!in.ok)
            break;
        if (version <= 3 && !ConvertOldLightMapImage(entry.image, codec))
            BaseLog("light maps: the old image of light map " + std::to_string(id) + " does not decode; kept as read");
        // A repeated id replaces the entry and its bytes.
        entries.insert_or_assign(id, std::move(entry));
    }
    return in.ok;
}

void CLightMaps::StartWorkers()
{
    const int32_t n = WorkerCount();
    // Every worker exists and knows the list before the first thread starts, because running
    // threads walk this vector without a lock. It must not change until they have all ended.
    for (int32_t i = 0; i < n; ++i)
        workers.push_back(new CLightMapWorker());
    for (CLightMapWorker* worker : workers)
        worker->SetSiblings(&workers);
    for (int32_t i = 0; i < n; ++i)
        workers[size_t(i)]->Start(kWorkerPriority, i, "CustomThread");
}

// Entries already requested are passed over, including those whose texture failed, so each is
// asked for here once. Only entries requested here are marked as wanted, which is what
// AreRequestedLoaded waits for.
void CLightMaps::RequestVisible(const CMatVector3& centre, float radius)
{
    const CMatSphere sphere(centre, radius);
    for (auto& [id, entry] : entries) {
        if (entry.requested)
            continue;
        if (MatClassifySphereAgainstBox(sphere, CMatBox(entry.minimum, entry.maximum)) == MatOutside)
            continue;
        RequestLightMap(id);
        entry.wanted = true;
    }
}

void CLightMaps::RequestLightMap(int32_t id)
{
    auto found = entries.find(id);
    if (found == entries.end() || workers.empty())
        return;
    SLightMapEntry& entry = found->second;
    if (entry.texture)
        return;
    // Ties go to the earlier worker: pending counts of 2, 1, 1 choose the second.
    CLightMapWorker* chosen = workers.front();
    int32_t least = chosen->GetPendingCount();
    for (size_t i = 1; i < workers.size(); ++i) {
        const int32_t count = workers[i]->GetPendingCount();
        if (count < least) {
            least = count;
            chosen = workers[i];
        }
    }
    chosen->AddRequest(id, entry.image.empty() ? nullptr : entry.image.data(), uint32_t(entry.image.size()),
                       entry.flag);
    entry.requested = true;
}

// Belongs on the thread that owns the textures. New requests are made last, so their results come
// with a later call.
void CLightMaps::CollectResults(const CMatVector3& centre, float radius, CScnRenderEnvironment& environment)
{
    std::vector<SLightMapResult> results;
    for (CLightMapWorker* worker : workers)
        worker->TakeResults(results);
    for (SLightMapResult& result : results) {
        // Takes ownership at once, so the early exits below free the texels as well.
        std::unique_ptr<uint8_t[]> texels(result.texels);
        auto found = entries.find(result.id);
        if (found == entries.end())
            continue;
        SLightMapEntry& entry = found->second;
        auto texture = std::make_unique<CDspStdTexture>(result.width, result.height, kFormatDXT5, 0);
        if (!texture->IsUsable()) {
            entry.failed = true;
            BaseLog("light maps: no texture could be made for light map " + std::to_string(result.id));
            continue;
        }
        SDspTextureLock locked;
        if (texture->Lock(locked, false)) {
            // Block row by block row: the pitch may be wider than the row.
            const size_t rowBytes = size_t(result.width) * 4;
            uint8_t* target = static_cast<uint8_t*>(locked.bits);
            for (uint32_t row = 0; row < result.height / 4; ++row)
                std::memcpy(target + size_t(row) * size_t(locked.pitch), texels.get() + row * rowBytes, rowBytes);
            texture->Unlock();
        }
        entry.texture = std::move(texture);
        environment.SetTexture(uint32_t(result.id), entry.texture.get());
    }
    RequestVisible(centre, radius);
}

// True also when nothing was wanted. An image that did not decode still counts as loaded, as it
// gets the black texture.
bool CLightMaps::AreRequestedLoaded() const
{
    for (const auto& [id, entry] : entries) {
        if (entry.wanted && !entry.texture && !entry.failed)
            return false;
    }
    return true;
}

}  // namespace Visual
