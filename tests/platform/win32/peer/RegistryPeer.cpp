// A second process for the registry tests: reads or writes 32-bit values
// through the registry functions.
//   win32_registry_peer [options] <registry file> get <key> <value>
//       prints the value
//   win32_registry_peer [options] <registry file> set <key> <value> <first> <count>
//       writes first, first + 1, ... (count values), each with its own
//       open, set and close of the key
// Options:
//   --unprivileged            runs as the user nobody when started as root
//   --file-size-limit <bytes> the largest file the process may write
//   --keep-open               the last key written is never closed
// Exit code 0 when done, 1 for bad arguments, 2 when the key or the value is
// missing, 3 when a write was refused. Log lines go to standard error.
#include "platform/win32/Win32Registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int Get(const char* path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 2;
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != 4)
        return 2;
    const DWORD value = DWORD(data[0]) | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) | (DWORD(data[3]) << 24);
    std::printf("%u\n", value);
    return 0;
}

int Set(const char* path, const char* name, DWORD first, DWORD count, bool keepOpen)
{
    for (DWORD i = 0; i < count; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return 3;
        const DWORD value = first + i;
        const BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
        if (RegSetValueExA(key, name, 0, REG_DWORD, data, 4) != ERROR_SUCCESS)
            return 3;
        if (keepOpen && i + 1 == count)
            return 0;
        if (RegCloseKey(key) != ERROR_SUCCESS)
            return 3;
    }
    return 0;
}

bool DropPrivileges()
{
    if (geteuid() != 0)
        return true;
    const gid_t nobodyGroup = 65534;
    const uid_t nobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(nobodyGroup) == 0 && setuid(nobody) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int next = 1;
    bool keepOpen = false;
    for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
        const std::string option = argv[next];
        if (option == "--unprivileged") {
            if (!DropPrivileges())
                return 1;
        } else if (option == "--file-size-limit" && next + 1 < argc) {
            const rlimit limit{std::strtoul(argv[next + 1], nullptr, 10), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 1;
            ++next;
        } else if (option == "--keep-open") {
            keepOpen = true;
        } else {
            return 1;
        }
    }
    const int left = argc - next;
    if (left < 2)
        return 1;
    Win32SetRegistryFile(argv[next]);
    const std::string command = argv[next + 1];
    if (command == "get" && left == 4)
        return Get(argv[next + 2], argv[next + 3]);
    if (command == "set" && left == 6)
        return Set(argv[next + 2], argv[next + 3], DWORD(std::strtoul(argv[next + 4], nullptr, 10)),
                   DWORD(std::strtoul(argv[next + 5], nullptr, 10)), keepOpen);
    return 1;
}
