// What the game desktop's tests share: the demo data set's start-up and
// interface files with its post-effect files, written loose once per
// program; a headless device; scripted input; a desktop that records the
// interface sounds it plays; and test modules and overlays, each with a
// button whose command a click sends up through the desktop's input path.
#pragma once

#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "base/BaseSystemInfo.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/OverlayWindow.h"
#include "tests/display/DspTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tools/ToolPostEffectFiles.h"
#include "tools/demodata/DemoDataContent.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace dtest {

using Client::Interface::CDesktop;

// A click in the middle of the rectangle, one step a frame: the pointer
// moves there, the button goes down in the next frame and up in the one
// after; then the pointer rests at the point given.
template <typename Frame>
void ScriptClick(testinput::CScriptedInput& input, const SUIRect& at, SUIPoint rest, Frame frame)
{
    const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
    input.Pointer(x, y);
    frame();
    input.Pointer(x, y, true);
    frame();
    input.Pointer(x, y);
    frame();
    input.Pointer(rest.x, rest.y);
}

// Where each test button lies: module buttons on the left, overlay buttons
// on the right, so that an overlay never hides a module's button.
inline SUIRect ModuleButtonRect()
{
    return SUIRect{20, 20, 120, 60};
}
inline SUIRect OverlayButtonRect()
{
    return SUIRect{1000, 20, 1100, 60};
}

class CTestDesktop : public CDesktop {
public:
    using CDesktop::CDesktop;
    void PlaySound(int32_t sound) override { sounds.push_back(sound); }
    std::vector<int32_t> sounds;
};

class CTestModule : public Client::Interface::CModule,
                    public Client::Interface::CMainMenuRole,
                    public Client::Interface::CStrategicMapRole,
                    public Client::Interface::CCombatHUDRole,
                    public Client::Interface::CGameStartRole {
public:
    CTestModule(CDesktop& desktop, const SUIRect& rect, uint32_t command) : CModule(rect, 0)
    {
        button = new CUIWindowTextButton(ModuleButtonRect(), desktop.GetFontOutput("ButtonPlayerStatus"), command,
                                         u"Go");
        AddChild(button);
    }
    void UpdateModule(float dt) override { updates.push_back(dt); }
    void OnOverlayClosed(uint32_t overlay) override { closedOverlays.push_back(overlay); }
    void SetBuildLabel(float version, const std::u16string& text) override
    {
        labelVersion = version;
        labelText = text;
    }
    void UpdateMapStatus() override { ++mapUpdates; }
    void SetMinimap(const std::string& picture, const CMatRect& /*mapRect*/) override { minimap = picture; }
    void AddEventLogEntry(int32_t /*type*/, const std::u16string& /*text*/) override {}
    void RefreshStatus(Logic::Kv::CWorld& /*world*/) override { ++statusRefreshes; }

    CUIWindowTextButton* button;
    std::vector<float> updates;
    std::vector<uint32_t> closedOverlays;
    float labelVersion = 0.0f;
    std::u16string labelText;
    int mapUpdates = 0;
    int statusRefreshes = 0;
    std::string minimap;
};

class CTestOverlay : public Client::Interface::COverlayWindow, public Client::Interface::CDialogRole {
public:
    CTestOverlay(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, uint32_t command)
        : COverlayWindow(&desktop, rect, game)
    {
        button = new CUIWindowTextButton(OverlayButtonRect(), desktop.GetFontOutput("ButtonPlayerStatus"), command,
                                         u"Do");
        AddChild(button);
    }
    void UpdateOverlay(float dt) override { updates.push_back(dt); }
    bool HandlesCancel() override { return handlesCancel; }
    void OnClose() override { ++closes; }
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override
    {
        received.push_back(command);
        if (onCommand && onCommand(command))
            return true;
        return COverlayWindow::HandleCommand(secondary, command, parameter);
    }
    int32_t GetDialogKind() const override { return dialogKind; }

    CUIWindowTextButton* button;
    std::vector<float> updates;
    std::vector<uint32_t> received;
    std::function<bool(uint32_t)> onCommand;
    bool handlesCancel = false;
    int closes = 0;
    int32_t dialogKind = 2;
};

class CTestTutorialPanel : public Client::Interface::CTutorialPanelRole {
public:
    float Start() override
    {
        log.push_back("start");
        return 2.5f;
    }
    void Update(float /*dt*/) override { log.push_back("update"); }
    void Reset() override { log.push_back("reset"); }
    std::vector<std::string>& log;
    explicit CTestTutorialPanel(std::vector<std::string>& log) : log(log) {}
};

class CRecordingCallbacks : public Client::Interface::CDesktopCallbacks {
public:
    void EnterMap(const std::string& mapName, int32_t flag) override
    {
        Log("enter " + mapName + " " + std::to_string(flag));
    }
    void LoadGame(int32_t slot) override { Log("load " + std::to_string(slot)); }
    void SaveGame(int32_t key, int32_t slot) override { Log("save " + std::to_string(key) + " " + std::to_string(slot)); }
    // With the desktop set, each call notes the overlay open at its time.
    void Log(const std::string& call)
    {
        log.push_back(desktop == nullptr ? call
                                         : call + " (overlay " + std::to_string(desktop->GetOpenOverlayIndex()) + ")");
    }
    std::vector<std::string> log;
    const CDesktop* desktop = nullptr;
};

// The demo set's start-up and interface parts and its post-effect files
// under a fresh folder's "bin_win32/", for the whole program.
class CDemoFolder {
public:
    // Changes a file's bytes before they are written (path as the set names it).
    using Patch = std::function<void(const std::string& path, std::vector<uint8_t>& bytes)>;

    explicit CDemoFolder(const Patch& patch = {})
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/desktop.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern;
        owner = getpid();
        Tools::Demo::CDemoSet set;
        Tools::Demo::AddStartupFiles(set);
        Tools::Demo::AddInterfaceFiles(set);
        for (const Tools::Demo::SDemoFile& file : set.Files()) {
            std::vector<uint8_t> bytes = file.bytes;
            if (patch)
                patch(file.path, bytes);
            Write(file.path, bytes);
        }
        Write("postfx\\fadein.pfx", tool::PfxFadeInFile());
        Write("postfx\\combat_hud.pfx", tool::PfxCombatHudFile());
    }
    // A forked child that exits normally must not take the parent's folder.
    ~CDemoFolder()
    {
        std::error_code error;
        if (!root.empty() && getpid() == owner)
            std::filesystem::remove_all(root, error);
    }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) const
    {
        std::string relative = path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        TestWriteDiskFile(DataFolder() + relative, bytes);
    }
    std::string DataFolder() const { return root + "/bin_win32/"; }

    std::string root;
    pid_t owner = 0;
};

// Removed as the test process ends: every suite makes one, and a leaked
// copy of the set per run soon fills the temporary folder.
inline CDemoFolder& DemoFolder()
{
    static CDemoFolder folder;
    return folder;
}

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void RecordLog(const std::string& line)
{
    LogLines().push_back(line);
}

class DesktopTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        dataFolder = DemoFolder().DataFolder();
        std::filesystem::remove(dataFolder + "interface.dat");
        if (CDspTextures* textures = DspEngine().textures)
            textures->SetSearchPath(dataFolder + "textures\\interface\\", 15);
        language = CBaseSystemInfo::GetInstance().GetLanguageIndex();
        CBaseSystemInfo::GetInstance().SetLanguageIndex(0);
        input = new uitest::CScriptedInput;
        LogLines().clear();
        previousSink = BaseSetLogSink(&RecordLog);
    }
    void TearDown() override
    {
        // The game's textures go before the display.
        desktop.reset();
        game.reset();
        BaseSetLogSink(previousSink);
        input->Release();
        CBaseSystemInfo::GetInstance().SetLanguageIndex(language);
        std::filesystem::remove(dataFolder + "interface.dat");
        DisplayTest::TearDown();
    }

    // The desktop over the screen (1280 x 1024 unless told) on the demo
    // data; windows built from the creators given.
    void MakeDesktop(const Client::Interface::SDesktopCreators& creators = {},
                     const SUIRect& screen = SUIRect{0, 0, 1280, 1024})
    {
        desktop = std::make_unique<CTestDesktop>(game.get(), &callbacks, dataFolder, screen);
        desktop->creators = creators;
        CBaseProgress progress;
        desktop->BuildWindows(progress);
    }

    // Module i gets a button sending moduleCommands[i]; overlay i one
    // sending overlayCommands[i]; the tutorial panel records into tutorial.
    Client::Interface::SDesktopCreators Creators(std::vector<uint32_t> moduleCommands,
                                                 std::vector<uint32_t> overlayCommands)
    {
        Client::Interface::SDesktopCreators creators;
        moduleCommands.resize(CDesktop::kModuleCount, 1);
        overlayCommands.resize(CDesktop::kOverlayCount, 1);
        for (uint32_t i = 0; i < CDesktop::kModuleCount; ++i) {
            const uint32_t command = moduleCommands[i];
            creators.modules[i] = [this, i, command](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem*) {
                auto* module = new CTestModule(d, rect, command);
                modules[i] = module;
                return module;
            };
        }
        for (uint32_t i = 0; i < CDesktop::kOverlayCount; ++i) {
            const uint32_t command = overlayCommands[i];
            creators.overlays[i] = [this, i, command](CDesktop& d, const SUIRect& rect, Game::Kv::CSystem* g) {
                auto* overlay = new CTestOverlay(d, rect, g, command);
                overlays[i] = overlay;
                buildOrder.push_back(i);
                return overlay;
            };
        }
        creators.tutorialPanel = [this](CDesktop&, const SUIRect&, Game::Kv::CSystem*) {
            return new CTestTutorialPanel(tutorial);
        };
        return creators;
    }

    // One frame: a poll of the scripted input and the desktop's input pass.
    void Frame(float dt = 0.05f)
    {
        input->Update();
        desktop->Update(dt);
    }
    // A click in the middle of the rectangle: the pointer moves there, the
    // button goes down in the next frame and up in the one after.
    void Click(const SUIRect& at)
    {
        ScriptClick(*input, at, SUIPoint{640, 1000}, [this] { Frame(); });
    }
    // A click of the secondary button in the middle of the rectangle, the
    // pointer taken away after it.
    void RightClick(const SUIRect& at)
    {
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        input->Pointer(x, y);
        Frame();
        input->Pointer(x, y, false, true);
        Frame();
        input->Pointer(x, y);
        Frame();
        input->Pointer(640, 1000);
        Frame();
    }
    // A drag with the primary button: pressed in the middle of from, moved
    // in four steps to the middle of to and let go there.
    void Drag(const SUIRect& from, const SUIRect& to)
    {
        const int32_t x0 = (from.left + from.right) / 2, y0 = (from.top + from.bottom) / 2;
        const int32_t x1 = (to.left + to.right) / 2, y1 = (to.top + to.bottom) / 2;
        input->Pointer(x0, y0);
        Frame();
        input->Pointer(x0, y0, true);
        Frame();
        for (int step = 1; step <= 4; ++step) {
            input->Pointer(x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4, true);
            Frame();
        }
        input->Pointer(x1, y1);
        Frame();
        input->Pointer(640, 1000);
        Frame();
    }
    // Frames until the open overlay's fade-in is over.
    void SettleOverlay()
    {
        for (int i = 0; i < 10; ++i)
            Frame();
    }

    std::string dataFolder;
    int32_t language = 0;
    uitest::CScriptedInput* input = nullptr;
    BaseLogSink previousSink = nullptr;
    std::unique_ptr<Game::Kv::CSystem> game = std::make_unique<Game::Kv::CSystem>();
    CRecordingCallbacks callbacks;
    std::unique_ptr<CTestDesktop> desktop;
    CTestModule* modules[CDesktop::kModuleCount] = {};
    CTestOverlay* overlays[CDesktop::kOverlayCount] = {};
    std::vector<uint32_t> buildOrder;
    std::vector<std::string> tutorial;
};

// The game desktop over a game at the screen's size, built from the demo
// set and switched to the combat HUD; the game's own HUD unless the
// creators name another.
inline std::unique_ptr<CTestDesktop> StartHudDesktop(Game::Kv::CSystem* game,
                                                     Client::Interface::SDesktopCreators creators,
                                                     const SUIRect& screen)
{
    if (!creators.modules[CDesktop::kCombatHUD])
        creators.modules[CDesktop::kCombatHUD] = Client::Interface::GameWindowCreators().modules[CDesktop::kCombatHUD];
    auto desktop = std::make_unique<CTestDesktop>(game, nullptr, DemoFolder().DataFolder(), screen);
    desktop->creators = std::move(creators);
    CBaseProgress progress;
    desktop->BuildWindows(progress);
    desktop->SwitchModule(CDesktop::kCombatHUD, true);
    return desktop;
}

}  // namespace dtest
