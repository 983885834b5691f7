#include "launcher/LauncherApp.h"

#include "launcher/LauncherDialog.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseSystemInfo.h"
#include "base/BaseText.h"
#include "base/BaseUtf.h"
#include "client/ClientProductKey.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "platform/win32/Win32Log.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Resource.h"

#include <cstring>

namespace {

constexpr int kTextTableId = 999;
constexpr uint32_t kTextNoAdapter = 8;
constexpr uint32_t kTextError = 14;

const std::u16string& ProductKey()
{
    // The game reads its settings under its product key; the launcher writes
    // under the same name so that the game sees them.
    static const std::u16string key = BaseUtf8ToUtf16(kClientProductKey);
    return key;
}

// The dialog lists the adapters and modes of the back end the game will
// draw with, chosen as the game chooses it.
void ChooseGameBackend()
{
    namespace d3d = platform::d3d9;
    d3d::Config config = d3d::GetConfig();
    std::string why;
    // A wrong value in the environment is refused by the layer itself.
    if (!d3d::ChooseProgramBackend(config.backend, why)) {
        return;
    }
    if (!why.empty()) {
        Win32Log("Launcher: no OpenGL context could be made (" + why + "); listing the headless back end's adapter");
    }
    d3d::SetConfig(config);
}

}  // namespace

CWinSetupApp::CWinSetupApp(const char16_t* sectionName)
    : CWinApp(ProductKey().c_str()), section(sectionName != nullptr ? sectionName : u"")
{
    LauncherRegisterResources();
}

CWinSetupApp::~CWinSetupApp() = default;

bool CWinSetupApp::LoadTexts(const std::string& languageCode)
{
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(kTextTableId), u"BINARY");
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(nullptr, resource);
    if (data == nullptr || size == 0) {
        texts.reset();
        return false;
    }
    CBaseMemoryStreamIn stream(data, size, false, false);
    texts = std::make_unique<CBaseText>(stream, languageCode);
    return texts->IsLoaded();
}

int CWinSetupApp::GetProfileValue(const char* key, int defaultValue)
{
    const std::u16string entry = BaseUtf8ToUtf16(key);
    return int(GetProfileInt(section.c_str(), entry.c_str(), defaultValue));
}

void CWinSetupApp::WriteProfileValue(const char* key, int value)
{
    const std::u16string entry = BaseUtf8ToUtf16(key);
    WriteProfileInt(section.c_str(), entry.c_str(), value);
}

std::string CWinSetupApp::GamePath()
{
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    if (length == 0 || length >= sizeof(path)) {
        return std::string();
    }
    std::string folder(path, length);
    const size_t slash = folder.find_last_of('/');
    folder.erase(slash == std::string::npos ? 0 : slash + 1);
    return folder + "Dunmarch";
}

void CWinSetupApp::StartGame()
{
    const std::string path = GamePath();
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = 68;
    PROCESS_INFORMATION process{};
    // The absolute path of the program beside the launcher, no shell, no
    // arguments: nothing else of that name can be started in its place.
    if (path.empty() || !CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process)) {
        const std::u16string caption = texts ? texts->GetText(kTextError) : std::u16string(u"Error");
        const std::string reason = path.empty() ? std::string("the launcher's own path is unknown")
                                                : Win32ProcessStartFailure();
        const std::u16string message =
            BaseUtf8ToUtf16("the game could not be started: " + path + ": " + reason);
        MessageBoxW(nullptr, message.c_str(), caption.c_str(), MB_ICONWARNING);
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

BOOL CWinSetupApp::InitInstance()
{
    dialogResult = -1;
    const std::string language = CBaseSystemInfo::GetInstance().GetLanguageCode(false);
    LoadTexts(language);
    if (!texts) {
        return FALSE;  // a program built without its text table
    }
    CWinApp::InitInstance();
    SetRegistryKey(u"Tovarin");

    if (DspEngine().display == nullptr) {
        ChooseGameBackend();
    }
    const bool created = DspEngine().display == nullptr && DspCreateMain(nullptr, nullptr, false);
    CDspMainDX9* display = DspEngine().displayDX9;
    if (display == nullptr || display->GetDirect3D() == nullptr) {
        // Without the display layer no adapter can be listed: the same
        // message as when none is suitable, and nothing is written.
        MessageBoxW(nullptr, texts->GetText(kTextNoAdapter).c_str(), texts->GetText(kTextError).c_str(),
                    MB_ICONWARNING);
        if (created && DspEngine().display != nullptr) {
            DspEngine().display->Release();
        }
        return TRUE;
    }

    auto dialog = std::make_unique<CWinSetupDlg>(*this, *texts);
    m_pMainWnd = dialog.get();
    dialogResult = dialog->DoModal();

    if (created && DspEngine().display != nullptr) {
        DspEngine().display->Release();
    }
    if (dialogResult == IDOK) {
        StartGame();
    }
    m_pMainWnd = nullptr;
    dialog.reset();
    return TRUE;
}
