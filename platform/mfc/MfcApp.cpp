/*
 * Holds the process's one application object, takes it from start to exit code, and keeps its
 * integer settings in the registry under the current user. The constructor registers the object,
 * so it has to exist before AfxWinMain, which calls InitInstance and then Run or ExitInstance.
 * SetRegistryKey must come before the profile calls: without a key, reads give the default and
 * writes fail.
 */
#include "platform/mfc/afxwin.h"

#include "base/BaseUtf.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Resource.h"

#include <cstring>

namespace {

CWinApp*& AppSlot()
{
    static CWinApp* app = nullptr;
    return app;
}

// The program's file name without folder and extension.
std::u16string ProgramName()
{
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    // A length that fills the buffer means the path was cut, so the name is left empty rather than
    // wrong.
    std::string name(path, length < sizeof(path) ? length : 0);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const size_t dot = name.rfind('.');
    // Only the last extension goes, and a leading dot stays: "game.v2.exe" gives "game.v2",
    // ".game" stays ".game".
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return BaseUtf8ToUtf16(name);
}

std::string Narrow(LPCWSTR text)
{
    return text != nullptr ? BaseUtf16ToUtf8(std::u16string_view(text)) : std::string();
}

}  // namespace

int CWinThread::Run()
{
    // The dialog ran modally inside InitInstance; with the main window gone
    // the message loop has nothing to wait for.
    return ExitInstance();
}

CWinApp::CWinApp(LPCWSTR name)
{
    appName = name != nullptr ? std::u16string(name) : ProgramName();
    profileName = appName;
    // These point into the member strings, so a change to a string must set its pointer again, as
    // SetRegistryKey does.
    m_pszAppName = appName.c_str();
    m_pszProfileName = profileName.c_str();
    AppSlot() = this;
}

CWinApp::~CWinApp()
{
    // A later application object may have taken the slot; only the current holder clears it.
    if (AppSlot() == this) {
        AppSlot() = nullptr;
    }
}

void CWinApp::SetRegistryKey(LPCWSTR key)
{
    registryKey = key != nullptr ? std::u16string(key) : std::u16string();
    m_pszRegistryKey = registryKey.empty() ? nullptr : registryKey.c_str();
}

std::string CWinApp::SectionPath(LPCWSTR section) const
{
    // With key "Studio", profile "Launcher" and section "Video" this is
    // Software\Studio\Launcher\Video.
    return "Software\\" + BaseUtf16ToUtf8(registryKey) + "\\" + BaseUtf16ToUtf8(profileName) + "\\" +
           Narrow(section);
}

UINT CWinApp::GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue)
{
    if (m_pszRegistryKey == nullptr || section == nullptr || entry == nullptr) {
        return UINT(defaultValue);
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return UINT(defaultValue);
    }
    DWORD type = REG_NONE;
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    const LSTATUS status = RegQueryValueExA(key, Narrow(entry).c_str(), nullptr, &type, data, &size);
    RegCloseKey(key);
    // Only a four-byte REG_DWORD counts; a value of another type or size gives the default, just
    // as a missing one does.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data)) {
        return UINT(defaultValue);
    }
    DWORD value = 0;
    std::memcpy(&value, data, sizeof(value));
    return UINT(value);
}

BOOL CWinApp::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value)
{
    if (m_pszRegistryKey == nullptr || section == nullptr || entry == nullptr) {
        return FALSE;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return FALSE;
    }
    const DWORD data = DWORD(value);
    BYTE bytes[4];
    std::memcpy(bytes, &data, sizeof(bytes));
    const LSTATUS set = RegSetValueExA(key, Narrow(entry).c_str(), 0, REG_DWORD, bytes, sizeof(bytes));
    const LSTATUS closed = RegCloseKey(key);
    return set == ERROR_SUCCESS && closed == ERROR_SUCCESS ? TRUE : FALSE;
}

HICON CWinApp::LoadIcon(UINT id) const
{
    // The handle is the resource itself, not a decoded image; the GTK side casts it back and
    // decodes it.
    return reinterpret_cast<HICON>(FindResourceW(nullptr, MAKEINTRESOURCEW(id), u"ICON"));
}

CWinApp* AfxGetApp()
{
    return AppSlot();
}

int AfxWinMain()
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        return -1;
    }
    if (!app->InitInstance()) {
        return app->ExitInstance();
    }
    return app->Run();
}
