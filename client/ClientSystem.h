// Stand-in for the client system, until it comes with the desktop, the
// loading screen and the savegames (which will delete this file). It starts
// the game straight into the tutorial map: the sound search folder, physics,
// the game system with its settings from the registry, the music, the "main"
// definitions, then a new tutorial game at noon and the map entry without
// loading screen or fade. Once a frame it updates the audio, ticks the game
// and draws it; at the end it writes the settings back.
#pragma once

#include "base/BaseProgress.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace Game::Kv {
class CCursor;
class CSystem;
}  // namespace Game::Kv

namespace Client {

// Logs every stage a loader begins and ends with the seconds since the
// progress was made, indented by its depth.
class CLoadLog : public CBaseProgress {
public:
    CLoadLog();
    void OnProgress() override;

private:
    double Seconds() const;

    std::chrono::steady_clock::time_point start;
    // The open stages as logged: name and when it began.
    std::vector<std::pair<std::string, double>> open;
};

class CSystem {
public:
    // The level the start enters, under the data folder's "levels\".
    static constexpr const char* kTutorialLevel = "tutorial.lvl";
    static constexpr const char* kSettingsKey = "\\gamesettings";
    static constexpr float kGravity = -92.0f;
    static constexpr float kLightMapRadius = 100000.0f;
    static constexpr uint32_t kTutorialTime = 43200;
    static constexpr int32_t kTutorialMode = 1;
    static constexpr int32_t kFirstFrame = 100;

    // Whether the data folder holds the tutorial level.
    static bool HasTutorial(const std::string& dataFolder);

    // Folders end with their separator. The cursor is the application's.
    CSystem(const std::string& userFolder, const std::string& dataFolder, Game::Kv::CCursor* cursor,
            const std::string& productKey);
    ~CSystem();
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    // Physics, the game system and its settings, the definitions and the
    // tutorial map. False when physics did not start: its message box has
    // been shown and there is no game.
    bool Start();
    // One frame: false when the game must end.
    bool Update(float dt);
    void Render();
    // The eight settings into the registry, whether or not they changed.
    void WriteSettings();

    Game::Kv::CSystem* GetGame() const { return game; }
    // Whether a level was entered, so that the game draws the frame.
    bool IsRunning() const;
    int32_t GetFrame() const { return frame; }

private:
    void ReadSettings();
    // A new game in tutorial mode at noon, then the map, as the main menu's
    // tutorial entry does it.
    void EnterTutorial();

    std::string userFolder;
    std::string dataFolder;
    Game::Kv::CCursor* cursor;
    std::string productKey;
    Game::Kv::CSystem* game = nullptr;
    int32_t frame = kFirstFrame;
    CLoadLog progress;
};

}  // namespace Client
