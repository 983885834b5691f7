// A level's light maps: boxes of the world with a compressed image each,
// decoded and turned into intensity-in-alpha DXT5 on worker threads (one per
// processor) and uploaded by the main thread once per frame, each texture
// registered with the render environment under the light map's id.
#pragma once

#include "base/BaseEvent.h"
#include "base/BaseThread.h"
#include "math/MatVector.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class CBaseStreamIn;
class CDspStdTexture;
class CScnRenderEnvironment;

namespace Visual {

class CICmCreateDXT;
class CLightMapImageCodec;

struct SLightMapEntry {
    CMatVector3 minimum;
    CMatVector3 maximum;
    std::vector<uint8_t> image;
    uint8_t flag = 0;
    std::unique_ptr<CDspStdTexture> texture;
    bool requested = false;
    bool wanted = false;
    // Its texture could not be made: it no longer holds the load's wait.
    bool failed = false;

    SLightMapEntry();
    SLightMapEntry(SLightMapEntry&&) noexcept;
    SLightMapEntry& operator=(SLightMapEntry&&) noexcept;
    ~SLightMapEntry();
};

struct SLightMapRequest {
    int32_t id = 0;
    const uint8_t* image = nullptr;  // the entry's; it outlives every worker
    uint32_t imageSize = 0;
    uint32_t flag = 0;
};

struct SLightMapResult {
    int32_t id = 0;
    uint8_t* texels = nullptr;  // new[]; freed by whoever holds the result last
    uint32_t width = 0;
    uint32_t height = 0;
};

class CLightMapWorker : public CBaseThread {
public:
    CLightMapWorker();
    ~CLightMapWorker() override;

    void Run() override;

    void AddRequest(int32_t id, const uint8_t* image, uint32_t imageSize, uint32_t flag);
    void TakeResults(std::vector<SLightMapResult>& out);
    int32_t GetPendingCount();
    void Stop();
    // Waits until the thread has ended (at once for one never started).
    void WaitUntilEnded() { Join(); }

    // The set's workers, which an idle worker helps by taking the last of
    // the requests queued behind another's next one: requests are handed
    // out when made, and a worker slowed by other work would otherwise hold
    // up a whole set. Set before the thread starts; every worker it names
    // must outlive this one's thread.
    void SetSiblings(const std::vector<CLightMapWorker*>* workers) { siblings = workers; }

    // The light map of a request: DXT5 of the decoded pixels, each with its
    // colour at full brightness and the brightness in byte 3; the black
    // zero-intensity 4 x 4 for a request without bytes or one that does not
    // decode to four channels and sides of whole blocks.
    static SLightMapResult Process(const SLightMapRequest& request, CLightMapImageCodec& codec,
                                   CICmCreateDXT& compressor);
    static SLightMapResult BlackResult(int32_t id, CICmCreateDXT& compressor);

private:
    bool TakeRequest(SLightMapRequest& request);
    bool TakeSiblingRequest(SLightMapRequest& request);

    const std::vector<CLightMapWorker*>* siblings = nullptr;
    bool stop = false;
    int32_t pending = 0;
    std::deque<SLightMapRequest> queue;
    std::vector<SLightMapResult> results;
    std::unique_ptr<CICmCreateDXT> compressor;
    std::unique_ptr<CLightMapImageCodec> codec;
    CBaseEvent done;
    CBaseEvent wake;
};

class CLightMaps {
public:
    using ProcessorCountSource = int32_t (*)();

    // An empty set: no entries, no workers.
    CLightMaps();
    // Reads the light-map block, converts images of versions up to 3 and
    // starts the workers. A block that cannot be read whole takes the
    // stream's short-read path and leaves the set empty and without workers.
    explicit CLightMaps(CBaseStreamIn& stream);
    virtual ~CLightMaps();
    CLightMaps(const CLightMaps&) = delete;
    CLightMaps& operator=(const CLightMaps&) = delete;

    void RequestVisible(const CMatVector3& centre, float radius);
    void RequestLightMap(int32_t id);
    void CollectResults(const CMatVector3& centre, float radius, CScnRenderEnvironment& environment);
    bool AreRequestedLoaded() const;

    bool Failed() const { return failed; }
    uint32_t GetEntryCount() const { return entryCount; }
    const std::map<int32_t, SLightMapEntry>& Entries() const { return entries; }
    const std::vector<CLightMapWorker*>& Workers() const { return workers; }

    // Where the worker count comes from (the processors of the affinity mask
    // unless a test says otherwise); null restores it.
    static void SetProcessorCountSource(ProcessorCountSource source);

private:
    bool Read(CBaseStreamIn& stream);
    void StartWorkers();

    uint32_t entryCount = 0;
    std::map<int32_t, SLightMapEntry> entries;
    std::vector<CLightMapWorker*> workers;
    bool failed = false;
};

// Halves the colour bytes of an image of versions up to 3, so that every
// image reaches the workers alike; the bytes stay as they were when they do
// not decode to four channels.
bool ConvertOldLightMapImage(std::vector<uint8_t>& image, CLightMapImageCodec& codec);

}  // namespace Visual
