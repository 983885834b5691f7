// The data install step: stores the key of the data set's enciphered
// containers in the registry, where the game reads it at start-up. The key
// comes on standard input so that it shows in no process list, and it is
// never printed.
#include "client/ClientApplication.h"
#include "filesystem/FsDecipher.h"

#include <cstdio>
#include <iostream>
#include <string>

int main()
{
    std::string key;
    std::getline(std::cin, key);
    while (!key.empty() && (key.back() == '\r' || key.back() == ' '))
        key.pop_back();
    if (key.size() != kFsContainerKeyLength) {
        std::fprintf(stderr, "DunmarchDataKey: the key must be 16 characters\n");
        return 2;
    }
    CRegistryKey data;
    data.Open(std::string(Client::CApplication::kProductKey) + "\\data");
    const LSTATUS result =
        data.key != nullptr
            ? RegSetValueExA(data.key, "container_key", 0, REG_SZ, reinterpret_cast<const BYTE*>(key.c_str()),
                             DWORD(key.size() + 1))
            : ERROR_ACCESS_DENIED;
    key.assign(key.size(), '\0');
    const LSTATUS closed = data.key != nullptr ? RegCloseKey(data.key) : ERROR_ACCESS_DENIED;
    data.key = nullptr;
    if (result != ERROR_SUCCESS || closed != ERROR_SUCCESS) {
        std::fprintf(stderr, "DunmarchDataKey: the registry could not be written\n");
        return 1;
    }
    std::fprintf(stderr, "DunmarchDataKey: container key stored\n");
    return 0;
}
