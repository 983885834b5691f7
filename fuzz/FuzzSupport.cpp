#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

void FuzzCheck(bool condition)
{
    if (!condition)
        std::abort();
}

void CFuzzSeeds::Add(const std::string& name, const std::vector<uint8_t>& bytes)
{
    seeds.push_back(SSeed{name, bytes});
}

void CFuzzSeeds::Add(const std::string& name, const std::string& text)
{
    seeds.push_back(SSeed{name, std::vector<uint8_t>(text.begin(), text.end())});
}

void CFuzzSeeds::Add(const std::string& name, uint8_t first, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> withFirst;
    withFirst.reserve(bytes.size() + 1);
    withFirst.push_back(first);
    withFirst.insert(withFirst.end(), bytes.begin(), bytes.end());
    seeds.push_back(SSeed{name, std::move(withFirst)});
}

namespace {

int WriteSeeds(const std::string& folder)
{
    CFuzzSeeds seeds;
    FuzzWriteSeeds(seeds);
    for (const CFuzzSeeds::SSeed& seed : seeds.Get()) {
        const std::string path = folder + "/" + seed.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return 1;
        const bool written = seed.bytes.empty() || std::fwrite(seed.bytes.data(), seed.bytes.size(), 1, file) == 1;
        if (std::fclose(file) != 0 || !written)
            return 1;
    }
    std::printf("%zu seeds written to %s\n", seeds.Get().size(), folder.c_str());
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* const flag = "-write_seeds=";
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], flag, std::strlen(flag)) == 0) {
            std::fflush(stdout);
            // Without the exit handlers: the seed writers' statics are not
            // what the leak check is for.
            const int result = WriteSeeds((*argv)[i] + std::strlen(flag));
            std::fflush(stdout);
            _exit(result);
        }
    }
    return 0;
}
