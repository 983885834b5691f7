// The combat HUD's minimap: a satellite map that follows and turns with
// the tactical camera, rendered off screen, with a frame picture over it.
// Behind the level it shows the world map's tiles around the level's place
// (world mode) or the level's overview picture (level mode). Main thread
// only.
#pragma once

#include "math/MatRect.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <string>

namespace Game::Kv {
class CSystem;
}

namespace Client::Interface {

class CDesktop;
class CStrategicMapSatellite;

class CMiniMap : public CUIWindow {
public:
    static constexpr uint32_t kViewBits = 0xC7C;
    static constexpr uint32_t kFrameImage = 180;

    CMiniMap(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem);

    // The level's rectangle on the world map.
    void SetWorldMode(const CMatRect& levelRect);
    // False, with a log line and the mode kept, for a rectangle of no width
    // or height.
    bool SetLevelMode(const CMatRect& levelRect, const std::string& overviewTexture);

    CStrategicMapSatellite& GetView() const { return *view; }

private:
    CDesktop& desktop;
    Game::Kv::CSystem* gameSystem;
    CStrategicMapSatellite* view;  // a child
};

}  // namespace Client::Interface
