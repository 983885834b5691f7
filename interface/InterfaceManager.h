// Owns the game's desktop for the client: makes it over the back buffer,
// advances it every frame and keeps the two full-screen post-effect
// sequences, "fadein" and "combat_hud", the second playing while the game
// shows its combat look. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDspPostEffect;
class CDspPostEffectSequence;

namespace Client {
class CFadeQuad;
}

namespace Game::Kv {
class CCursor;
class CSystem;
}  // namespace Game::Kv

namespace Client::Interface {

class CDesktop;
class CDesktopCallbacks;

class CInterfaceManager {
public:
    static constexpr uint32_t kTextureSearchSlot = 15;
    static constexpr uint32_t kFadeIn = 0;
    static constexpr uint32_t kCombatHud = 1;
    static constexpr const char* kSequenceNames[2] = {"fadein", "combat_hud"};

    // Folders end with their separator.
    CInterfaceManager(const std::string& dataFolder, const std::string& userFolder, Client::CFadeQuad* fade,
                      Game::Kv::CCursor* cursor, CDesktopCallbacks* callbacks, Game::Kv::CSystem* gameSystem);
    ~CInterfaceManager();
    CInterfaceManager(const CInterfaceManager&) = delete;
    CInterfaceManager& operator=(const CInterfaceManager&) = delete;

    // "postfx\" + name + ".pfx" under the folder for both names, in order.
    // A missing file, and one the sequence reader refuses, take the file
    // system's fatal read-error path naming it.
    static void LoadPostEffectSets(const std::string& dataFolder,
                                   std::array<std::unique_ptr<CDspPostEffectSequence>, 2>& out);

    // False once the desktop asked to quit.
    bool Update(float dt);
    // Both sequences' active effects while the combat HUD is shown.
    void AddPostEffects(std::vector<CDspPostEffect*>& list) const;

    CDesktop* GetDesktop() const { return desktop.get(); }
    CDspPostEffectSequence* GetSequence(uint32_t index) const { return sequences[index].get(); }
    bool IsDeviceLost() const { return deviceLost != 0; }

    // Set by the client while the desktop must not be drawn.
    uint8_t hideDesktop = 0;

private:
    std::string dataFolder;
    Game::Kv::CSystem* gameSystem;
    std::array<std::unique_ptr<CDspPostEffectSequence>, 2> sequences;
    std::unique_ptr<CDesktop> desktop;
    uint8_t lastHudEffect = 0;
    uint8_t deviceLost = 0;
};

}  // namespace Client::Interface
