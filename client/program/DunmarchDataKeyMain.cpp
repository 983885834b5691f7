// The data install step: stores the key of the data set's enciphered
// containers in the registry, where the game reads it at start-up. The key
// comes on standard input so that it shows in no process list, and it is
// never printed.
//   DunmarchDataKey             stores the key, replacing one stored before
//   DunmarchDataKey --if-none   stores it only when the registry holds no key
//                               the game could use; a stored one is kept
// The run command uses --if-none, so that it never overwrites a key the user
// installed and never has to read one back to ask.
#include "client/ClientApplication.h"
#include "filesystem/FsDecipher.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The value the game reads the key from.
const char* const kValueName = Client::CApplication::kContainerKeyValue;

std::string DataKeyPath()
{
    return std::string(Client::CApplication::kProductKey) + Client::CApplication::kDataKey;
}

// Whether the registry holds a key of the length the game takes. The value is
// wiped as soon as its length is known.
bool HasUsableKey()
{
    CRegistryKey data;
    if (!data.OpenExisting(DataKeyPath()))
        return false;
    std::string stored;
    const bool found = data.ReadString(kValueName, stored) && stored.size() == kFsContainerKeyLength;
    stored.assign(stored.size(), '\0');
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    bool ifNone = false;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--if-none") == 0) {
            ifNone = true;
        } else {
            std::fprintf(stderr, "DunmarchDataKey: unknown argument %s\nusage: DunmarchDataKey [--if-none] < key\n",
                         argv[index]);
            return 2;
        }
    }

    std::string key;
    std::getline(std::cin, key);
    while (!key.empty() && (key.back() == '\r' || key.back() == ' '))
        key.pop_back();
    if (key.size() != kFsContainerKeyLength) {
        key.assign(key.size(), '\0');
        std::fprintf(stderr, "DunmarchDataKey: the key must be 16 characters\n");
        return 2;
    }
    if (ifNone && HasUsableKey()) {
        key.assign(key.size(), '\0');
        std::fprintf(stderr, "DunmarchDataKey: a container key is stored already, kept\n");
        return 0;
    }
    CRegistryKey data;
    data.Open(DataKeyPath());
    const LSTATUS result =
        data.key != nullptr
            ? RegSetValueExA(data.key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(key.c_str()),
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
