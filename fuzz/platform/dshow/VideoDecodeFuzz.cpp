// Video files of arbitrary bytes rendered through the DirectShow layer's
// memory input, then up to eight frames decoded and the current frame
// copied out. FFmpeg decodes uninstrumented. A rendered graph must report a
// frame size within the device's largest texture and hand out exactly one
// frame's bytes, or none when no frame decoded.
// fuzz max_len: 262144
// fuzz slow: every input opens a demuxer, a decoder and a scaler of FFmpeg and decodes ahead while it probes
#include "fuzz/FuzzSupport.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_testing.h"
#include "tools/video/ToolVideoWriter.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cstdint>
#include <vector>

namespace {

template <class T>
void ReleaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool clockSet = [] {
        DShowTestSetClock(0.0);
        return true;
    }();
    (void)clockSet;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* filter = nullptr;
    ISampleGrabber* grabber = nullptr;
    FuzzCheck(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(&graph))));
    FuzzCheck(SUCCEEDED(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&filter))));
    FuzzCheck(SUCCEEDED(filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber))));
    FuzzCheck(SUCCEEDED(graph->AddFilter(filter, u"Grabber")));
    if (DShowRenderMemory(graph, data, size) == S_OK) {
        AM_MEDIA_TYPE type{};
        FuzzCheck(grabber->GetConnectedMediaType(&type) == S_OK);
        FuzzCheck(type.pbFormat != nullptr && type.cbFormat >= sizeof(VIDEOINFOHEADER));
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        const LONG width = info->bmiHeader.biWidth, height = info->bmiHeader.biHeight;
        CoTaskMemFree(type.pbFormat);
        FuzzCheck(width >= 1 && width <= 8192 && height >= 1 && height <= 8192);
        FuzzCheck(grabber->SetBufferSamples(TRUE) == S_OK);
        FuzzCheck(DShowDecodeFrames(graph, 8) <= 8);
        LONG needed = 0;
        FuzzCheck(grabber->GetCurrentBuffer(&needed, nullptr) == S_OK);
        FuzzCheck(needed == width * height * 4);
        std::vector<uint8_t> frame(static_cast<size_t>(needed));
        LONG got = needed;
        // A file whose header renders but none of whose frames decode has no
        // sample to hand out, as a grabber before its first sample.
        const HRESULT copied = grabber->GetCurrentBuffer(&got, reinterpret_cast<LONG*>(frame.data()));
        FuzzCheck(copied == VFW_E_WRONG_STATE || (copied == S_OK && got == needed));
    }
    ReleaseAndClear(grabber);
    ReleaseAndClear(filter);
    ReleaseAndClear(graph);
    FuzzCheck(DShowLiveGraphs() == 0);
    return 0;
}

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SToolVideo small;
    small.width = 16;
    small.height = 16;
    small.frames = 3;
    seeds.Add("small.wmv", ToolWriteVideo(small));
    SToolVideo odd;
    odd.width = 40;
    odd.height = 24;
    odd.rate = 25;
    odd.frames = 9;
    seeds.Add("odd.wmv", ToolWriteVideo(odd));
    seeds.Add("default.wmv", ToolWriteVideo(SToolVideo{}));
    seeds.Add("truncated.wmv", ToolVideoTruncated(ToolWriteVideo(SToolVideo{})));
    SToolVideo audio;
    audio.audioOnly = true;
    audio.frames = 2;
    seeds.Add("audio.wmv", ToolWriteVideo(audio));
    // Seeds from the demo data set: its intro video.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddMediaFiles, ".wmv", FUZZ_MAX_LEN))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), file.bytes);
}
