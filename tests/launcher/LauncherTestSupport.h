// A launcher run per case: its own registry file, its own folder with a
// stand-in game program that records how it was started, adapters and modes
// of the headless Direct3D 9 layer, and the headless dialog driven by the
// case.
#pragma once

#include <gtest/gtest.h>

#include "launcher/LauncherApp.h"
#include "launcher/LauncherDialog.h"

#include "base/BaseSystemInfo.h"
#include "base/BaseUtf.h"
#include "display/DspEngine.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Registry.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace LauncherTest {

namespace d3d = platform::d3d9;

// Language indexes of the base library's table.
enum Language : int32_t { English = 0, German = 2, French = 3, Portuguese = 5, Polish = 7, Russian = 8, Chinese = 9 };

// mkdtemp writes the final name over the six X characters in place, so the pattern has to be a
// modifiable string, and the result is copied out before that string goes away. An empty string
// means that no folder was made.
inline std::string MakeTempFolder(const std::string& tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("launcher-" + tag + "-XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

// A file that can't be opened gives an empty string, not an error. WaitForStarts relies on this
// while the game hasn't yet written its first line.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts from the default adapter, so fields not set here keep its values. The same mode list
// serves both colour formats.
inline d3d::AdapterConfig Adapter(const char* name, D3DCAPS9 caps, bool vertexTexture,
                                  std::vector<d3d::ModeConfig> modes)
{
    d3d::AdapterConfig adapter = d3d::DefaultAdapter();
    adapter.description = name;
    adapter.caps = caps;
    adapter.vertexTextureRGBA32F = vertexTexture;
    adapter.modesX8R8G8B8 = modes;
    adapter.modesR5G6B5 = modes;
    return adapter;
}

inline std::u16string U(const char* text)
{
    return BaseUtf8ToUtf16(text);
}

// What the driver saw of the dialog once it was up.
struct SDialogView {
    std::vector<std::u16string> adapters;
    // CB_ERR, which is -1, stands for no selection, and is also what remains if Look was never
    // run.
    int adapterSelection = CB_ERR;
    std::vector<std::u16string> resolutions;
    int resolutionSelection = CB_ERR;
    std::vector<std::u16string> anisotropy;
    int anisotropySelection = CB_ERR;
    std::vector<std::u16string> multisampling;
    int multisamplingSelection = CB_ERR;
    bool fullScreen = false;
    bool verticalSync = false;
    std::u16string refreshRate;
    std::u16string SelectedResolution() const
    {
        // The index is valid because Look takes the list and the selection from the same combo
        // box; a negative one gives an empty text.
        return resolutionSelection >= 0 ? resolutions[size_t(resolutionSelection)] : u"";
    }
};

// The id must name a combo box of this dialog, since the result of the cast is dereferenced
// directly. Button and Edit ask the same for their own classes.
inline CComboBox& Combo(CDialog& dialog, int id)
{
    return *dynamic_cast<CComboBox*>(dialog.GetDlgItem(id));
}

inline CButton& Button(CDialog& dialog, int id)
{
    return *dynamic_cast<CButton*>(dialog.GetDlgItem(id));
}

inline CEdit& Edit(CDialog& dialog, int id)
{
    return *dynamic_cast<CEdit*>(dialog.GetDlgItem(id));
}

// Keeps the combo box's order, so an index from GetCurSel also fits the returned list.
inline std::vector<std::u16string> Items(CComboBox& combo)
{
    std::vector<std::u16string> items;
    for (int i = 0; i < combo.GetCount(); ++i) {
        items.push_back(combo.GetItemText(i));
    }
    return items;
}

// Copies everything out by value, so the view can still be examined after the dialog has closed.
inline SDialogView Look(CDialog& dialog)
{
    SDialogView view;
    CComboBox& adapters = Combo(dialog, CWinSetupDlg::IdAdapter);
    view.adapters = Items(adapters);
    view.adapterSelection = adapters.GetCurSel();
    CComboBox& resolutions = Combo(dialog, CWinSetupDlg::IdResolution);
    view.resolutions = Items(resolutions);
    view.resolutionSelection = resolutions.GetCurSel();
    CComboBox& anisotropy = Combo(dialog, CWinSetupDlg::IdAnisotropy);
    view.anisotropy = Items(anisotropy);
    view.anisotropySelection = anisotropy.GetCurSel();
    CComboBox& multisampling = Combo(dialog, CWinSetupDlg::IdMultisampling);
    view.multisampling = Items(multisampling);
    view.multisamplingSelection = multisampling.GetCurSel();
    // Only BST_CHECKED counts as on; any other state reads as false.
    view.fullScreen = Button(dialog, CWinSetupDlg::IdFullScreen).GetCheck() == BST_CHECKED;
    view.verticalSync = Button(dialog, CWinSetupDlg::IdVerticalSync).GetCheck() == BST_CHECKED;
    view.refreshRate = Edit(dialog, CWinSetupDlg::IdRefreshRate).GetText();
    return view;
}

// Gives the first entry whose whole text is equal, or CB_ERR when there is none, so a case should
// check the result before selecting with it.
inline int ComboIndexOf(CDialog& dialog, int id, const std::u16string& text)
{
    CComboBox& combo = Combo(dialog, id);
    for (int i = 0; i < combo.GetCount(); ++i) {
        if (combo.GetItemText(i) == text) {
            return i;
        }
    }
    return CB_ERR;
}

// Redirects process-wide state (registry file, module name, screen size, back-end variable,
// Direct3D configuration, language and current folder) in SetUp and puts it back or clears it in
// TearDown. Cases therefore must not run side by side in one process. A case typically prepares
// values with Store or SetAdapters, calls Run or Open, and then checks the view, Stored or
// WaitForStarts.
class CLauncherFixture : public ::testing::Test {
protected:
    // Store and Stored both work on this key; its last part is also the name that Run hands to
    // CWinSetupApp.
    static constexpr const char* kDisplayKey = "Software\\Tovarin\\FerrowindRekindledDemo\\display";

    void SetUp() override
    {
        folder = MakeTempFolder("run");
        work = folder + "/work";
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(folder + "/bin");
        // The registry lives inside the case's own folder, so values stored by one case can't
        // reach the next.
        Win32SetRegistryFile(folder + "/registry.txt");
        Win32SetModuleFileName((folder + "/bin/FerrowindRekindled").c_str());
        Win32SetScreenSize(1600, 900);
        Win32ClearMessageBoxes();
        MfcSetHeadless(true);
        // The cases look at the dialog over the adapters configured here, not
        // at a display's own; the back-end choice has cases of its own.
        setenv(d3d::kBackendVariable, "headless", 1);
        // Saved before the adapters are replaced, since TearDown restores exactly this copy.
        savedConfig = d3d::GetConfig();
        d3d::Config config = savedConfig;
        // 1024 by 768 is listed at 60 and at 75, so these five modes cover four sizes. 1600 by 900
        // equals the screen size set above.
        config.adapters = {Adapter("Adapter A", d3d::CapsShaderModel3(), true,
                                   {{1024, 768, 60}, {1024, 768, 75}, {1280, 720, 60}, {1600, 900, 60}, {800, 600, 60}})};
        d3d::SetConfig(config);
        savedLanguage = CBaseSystemInfo::GetInstance().GetLanguageIndex();
        CBaseSystemInfo::GetInstance().SetLanguageIndex(English);
        char cwd[4096] = {};
        // Left empty when the current folder can't be read; TearDown then skips the change back.
        savedFolder = getcwd(cwd, sizeof(cwd)) != nullptr ? cwd : "";
        // Comes last because a fatal failure ends SetUp at once. GoogleTest then skips the case's
        // body but still calls TearDown, which finds all saved values filled in.
        ASSERT_EQ(chdir(work.c_str()), 0);
    }

    void TearDown() override
    {
        MfcSetHeadlessDriver(nullptr);
        // The process leaves the work folder before the tree that contains it is removed.
        if (!savedFolder.empty()) {
            (void)chdir(savedFolder.c_str());
        }
        CBaseSystemInfo::GetInstance().SetLanguageIndex(savedLanguage);
        d3d::SetConfig(savedConfig);
        unsetenv(d3d::kBackendVariable);
        Win32SetScreenSize(0, 0);
        Win32SetModuleFileName("");
        Win32SetRegistryFile("");
        // With an error code remove_all reports failure without throwing, so a leftover folder
        // doesn't fail the case.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Changes only the adapters and keeps the rest of the current configuration. Call it before
    // Run or Open, so that the dialog is built over the new list.
    void SetAdapters(std::vector<d3d::AdapterConfig> adapters)
    {
        d3d::Config config = d3d::GetConfig();
        config.adapters = std::move(adapters);
        d3d::SetConfig(config);
    }

    // A game program beside the launcher that records its argument count
    // and its current folder, one line per start.
    void PlaceGame()
    {
        const std::string path = folder + "/bin/Dunmarch";
        std::ofstream script(path);
        // Appends, so repeated starts add up. A start without arguments writes 0, a bar and the
        // current folder.
        script << "#!/bin/sh\necho \"$#|$(pwd)\" >> '" << folder << "/started.txt'\n";
        // Closing flushes the script and releases it for writing before it can be run.
        script.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // Polls up to 500 times with pauses of 10 ms, about five seconds, because the game runs as a
    // process of its own. Newlines are counted, so a half-written line isn't taken for a start. On
    // timeout it returns what is there, and the caller has to check it.
    std::string WaitForStarts(size_t lines)
    {
        std::string text;
        for (int i = 0; i < 500; ++i) {
            text = ReadFile(folder + "/started.txt");
            if (size_t(std::count(text.begin(), text.end(), '\n')) >= lines) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

    // A failed assertion here leaves only this helper; the calling case goes on, though it is
    // marked as failed.
    void Store(const char* name, DWORD value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // -1 when the value is missing.
    int64_t Stored(const char* name)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return -1;
        }
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = 4;
        const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        // The wider signed type keeps -1 apart from every DWORD: a stored 0xFFFFFFFF comes back as
        // 4294967295. A value of another type counts as missing too.
        return status == ERROR_SUCCESS && type == REG_DWORD ? int64_t(value) : -1;
    }

    bool AnyStored()
    {
        // Only these names are looked up, so a setting stored under a new name must be added here
        // to be noticed.
        for (const char* name : {"adapter", "resolution_w", "resolution_h", "fullscreen", "vsynch", "anisotropy",
                                 "multisampling", "refreshrate"}) {
            if (Stored(name) != -1) {
                return true;
            }
        }
        return false;
    }

    // Runs the launcher once; the driver acts on the open dialog.
    INT_PTR Run(std::function<void(CDialog&)> driver)
    {
        // Set before InitInstance, because the dialog opens and closes inside that call.
        MfcSetHeadlessDriver(std::move(driver));
        CWinSetupApp app(u"display");
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_TRUE(app.InitInstance());
        // Dropped at once, as a driver may hold references to the caller's locals, as the one in
        // Open does.
        MfcSetHeadlessDriver(nullptr);
        return app.GetDialogResult();
    }

    // Runs the launcher and only looks at the dialog.
    SDialogView Open()
    {
        // Keeps its defaults if the dialog never opens, so selections then read CB_ERR and lists
        // are empty.
        SDialogView view;
        Run([&](CDialog& dialog) { view = Look(dialog); });
        return view;
    }

    std::string folder;
    std::string work;
    std::string savedFolder;
    d3d::Config savedConfig;
    int32_t savedLanguage = 0;
};

}  // namespace LauncherTest
