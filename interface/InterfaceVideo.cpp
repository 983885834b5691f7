/*
 * Plays a named video from the shared data folder, fitted into a rectangle with its proportions
 * kept. The folder has to be set before a CVideo is made, because the constructor opens the file
 * at once.
 */
#include "interface/InterfaceVideo.h"

#include "base/BaseLog.h"
#include "ui/UIVideo.h"

namespace Client::Interface {

namespace {

// A function-local static is built on first use, so the folder is usable whatever the order of
// static initialisation.
std::string& DataFolder()
{
    static std::string folder;
    return folder;
}

constexpr uint32_t kBlendAlpha = 5;

}  // namespace

void SetDataFolder(const std::string& folder)
{
    DataFolder() = folder;
}

const std::string& GetDataFolder()
{
    return DataFolder();
}

CVideo::CVideo(const std::string& name)
{
    Open(name);
}

CVideo::~CVideo()
{
    delete player;
}

void CVideo::Open(const std::string& name)
{
    // No separator is added, so the folder must end with one.
    const std::string path = DataFolder() + "videos\\" + name + ".wmv";
    // The player is owned here; opening another video replaces it.
    delete player;
    player = new CUIVideoAVIWin32(SUIRect{0, 0, 1280, 1024});
    if (!player->Open(path)) {
        BaseLog("Video \"" + path + "\" could not be opened");
    }
}

void CVideo::Draw(CUIDisplayVideoElement* element, const SUIRect& rect)
{
    const int32_t width = int32_t(rect.right) - rect.left;
    const int32_t height = int32_t(rect.bottom) - rect.top;
    // Without a frame (a video that did not open) there is no ratio.
    if (!player || player->frameWidth == 0 || player->frameHeight == 0 || width <= 0 || height <= 0) {
        return;
    }
    // A 1280 by 720 frame has ratio 0.5625: in 800 by 600 it becomes 800 by 450, in 800 by 400 the
    // height limits it to 711 by 400.
    const float r = float(player->frameHeight) / float(player->frameWidth);
    int32_t h = int32_t(float(width) * r);
    int32_t fw = width;
    if (height < h) {
        fw = int32_t(float(height) / r);
        h = height;
    }
    // Half extents around the centre 0.5, as fractions of the rectangle: 450 of 600 gives 0.375,
    // so the picture spans 0.125 to 0.875.
    const float hh = float(h) / float(height) * 0.5f;
    const float hw = float(fw) / float(width) * 0.5f;
    const float positions[4][3] = {{0.5f - hw, 0.5f + hh, 1.0f},
                                   {0.5f + hw, 0.5f + hh, 1.0f},
                                   {0.5f - hw, 0.5f - hh, 1.0f},
                                   {0.5f + hw, 0.5f - hh, 1.0f}};
    player->SetPositions(positions);
    player->layerOffset = 0;
    const float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    player->Render(element, nullptr, offset, scale, kBlendAlpha);
}

}  // namespace Client::Interface
