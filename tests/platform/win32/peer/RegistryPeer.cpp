// A second process for the registry tests: reads one 32-bit value through
// the registry functions and prints it.
//   win32_registry_peer <registry file> <key below HKEY_CURRENT_USER> <value>
// Exit code 0 with the value on standard output, 2 when the key or the value
// is missing, 1 for bad arguments.
#include "platform/win32/Win32Registry.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 1;
    Win32SetRegistryFile(argv[1]);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 2;
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof(data);
    const LSTATUS status = RegQueryValueExA(key, argv[3], nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != 4)
        return 2;
    const DWORD value = DWORD(data[0]) | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) | (DWORD(data[3]) << 24);
    std::printf("%u\n", value);
    return 0;
}
