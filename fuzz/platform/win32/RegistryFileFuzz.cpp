// Drives the registry's file reader over arbitrary text: the settings file is
// outside data (hand-edited, cut short by a crash). Whatever the file holds is
// read through the keys the game opens, written back by a change and must load
// again cleanly, with the value that was set and the one read before.
// fuzz max_len: 65536
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Win32Log.h"
#include "platform/win32/Win32Registry.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kDisplayKey = "Software\\Tovarin\\Dunmarch\\display";

size_t logLines = 0;

void CountLogLine(const std::string&)
{
    ++logLines;
}

// A folder of the process's own, so that runs side by side never share a
// file. Writing a change syncs the file and its folder, as the game's
// settings must survive a crash; the fuzz script puts TMPDIR on a memory
// file system, where a sync costs nothing.
std::filesystem::path Folder()
{
    static const std::filesystem::path folder = FuzzMakeTemporaryFolder("dunmarch-registry-fuzz-");
    return folder;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ReadDword(const char* name, DWORD& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD;
}

bool WriteDword(const char* name, DWORD value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDisplayKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

}  // namespace

// Files written by the layer itself: empty, display settings, mixed kinds.
void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    const std::filesystem::path path = Folder() / "seed.txt";
    std::filesystem::remove(path);
    Win32SetRegistryFile(path.string());
    WriteDword("resolution_w", 1280);
    seeds.Add("one_value", ReadFile(path));
    WriteDword("resolution_h", 720);
    WriteDword("fullscreen", 0);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tovarin\\Dunmarch\\gamesettings", 0, nullptr, 0, KEY_READ,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const char text[] = "name with \"quotes\"\n";
        RegSetValueExA(key, "profile", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
        const BYTE blob[] = {0, 1, 0xFF, 0x7F};
        RegSetValueExA(key, "blob", 0, REG_BINARY, blob, sizeof blob);
        RegCloseKey(key);
    }
    seeds.Add("display_and_settings", ReadFile(path));
}

// The settings file's header, sections, value kinds and escapes, and the
// keys and values the game uses.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    dictionary.Comment("The settings file: header, end, sections, value kinds, escapes.");
    for (const char* word : {"Dunmarch registry 1\n", "end\n", "[", "]\n", "\"=", "=dword:", "dword:", "sz:\"",
                             "hex(", "hex(3):", "):", ",", "\\x", "\\\"", "\\\\", "00000000", "ffffffff"})
        dictionary.Add(std::string(word));
    dictionary.Comment("Keys and values the game opens.");
    for (const char* word : {kDisplayKey, "Software\\Tovarin\\Dunmarch\\gamesettings", "resolution_w",
                             "resolution_h", "fullscreen", "vsynch"})
        dictionary.Add(std::string(word));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    const std::filesystem::path folder = Folder();
    // Damaged files are set aside beside the file; start each run clean.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "registry.txt";
    WriteFile(path, data, size);
    Win32SetLogHook(&CountLogLine);
    Win32SetRegistryFile(path.string());

    DWORD width = 0;
    const bool hadWidth = ReadDword("resolution_w", width);
    // A change is written back whole; the file it leaves must load again
    // without a line it cannot read, and keep what was read before.
    FuzzCheck(WriteDword("vsynch", 0x1234u));
    Win32SetRegistryFile(path.string());
    logLines = 0;
    DWORD vsynch = 0;
    FuzzCheck(ReadDword("vsynch", vsynch) && vsynch == 0x1234u);
    DWORD widthAfter = 0;
    FuzzCheck(ReadDword("resolution_w", widthAfter) == hadWidth && widthAfter == (hadWidth ? width : 0));
    FuzzCheck(logLines == 0);
    return 0;
}
