// The interface's video window: a named video from the data folder, drawn
// letter-boxed into the middle of the display.
#pragma once

#include <string>

#include "ui/UIDisplay.h"

class CUIVideo;
class CUIDisplayVideoElement;

namespace Client::Interface {

// The application's data folder (with its trailing separator), handed over
// once at start.
void SetDataFolder(const std::string& folder);
const std::string& GetDataFolder();

class CVideo {
public:
    explicit CVideo(const std::string& name);
    virtual ~CVideo();
    CVideo(const CVideo&) = delete;
    CVideo& operator=(const CVideo&) = delete;

    // Data folder + "videos\" + name + ".wmv" into a new player; a video
    // that fails to open is logged with its path and never plays.
    void Open(const std::string& name);
    // The current frame fitted to the rectangle's aspect ratio, centred, as
    // wide or as high as the display; nothing without a frame size.
    void Draw(CUIDisplayVideoElement* element, const SUIRect& rect);

    CUIVideo* player = nullptr;
};

}  // namespace Client::Interface
