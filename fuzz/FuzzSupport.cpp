#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

void FuzzCheck(bool condition)
{
    if (!condition)
        std::abort();
}

namespace {

std::vector<std::string>& TemporaryFolders()
{
    // Never destroyed: the exit handler that empties it runs after statics.
    static auto* folders = new std::vector<std::string>;
    return *folders;
}

void RemoveTemporaryFolders()
{
    std::error_code error;
    for (const std::string& folder : TemporaryFolders())
        std::filesystem::remove_all(folder, error);
    TemporaryFolders().clear();
}

}  // namespace

std::string FuzzMakeTemporaryFolder(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror(pattern.c_str());
        std::abort();
    }
    if (TemporaryFolders().empty())
        std::atexit(&RemoveTemporaryFolders);
    TemporaryFolders().push_back(pattern);
    return pattern + "/";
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

void CFuzzDictionary::Comment(const std::string& text)
{
    lines.push_back("# " + text);
}

void CFuzzDictionary::Add(const std::string& bytes)
{
    if (bytes.empty())
        return;
    const std::string entry = bytes.substr(0, kMaxEntry);
    if (!entries.insert(entry).second)
        return;
    std::string line = "\"";
    for (const char c : entry) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            line += hex;
        } else {
            line += c;
        }
    }
    lines.push_back(line + "\"");
}

void CFuzzDictionary::Add(const std::vector<uint8_t>& bytes)
{
    Add(std::string(bytes.begin(), bytes.end()));
}

void CFuzzDictionary::AddKeywords(const SBaseKeyword* table)
{
    for (; table->code != -1; ++table)
        Add(std::string(table->name));
}

void CFuzzDictionary::AddUInt16(uint16_t value)
{
    Add(std::string{char(value & 0xFF), char(value >> 8)});
    Add(std::string{char(value >> 8), char(value & 0xFF)});
}

void CFuzzDictionary::AddUInt32(uint32_t value)
{
    std::string little;
    for (int shift = 0; shift < 32; shift += 8)
        little += char((value >> shift) & 0xFF);
    Add(little);
    Add(std::string(little.rbegin(), little.rend()));
}

void CFuzzDictionary::AddChunkHeader(uint32_t tag, uint16_t version)
{
    std::string little;
    std::string big;
    for (int shift = 0; shift < 32; shift += 8) {
        little += char((tag >> shift) & 0xFF);
        big += char((tag >> (24 - shift)) & 0xFF);
    }
    little += char(version & 0xFF);
    little += char(version >> 8);
    big += char(version >> 8);
    big += char(version & 0xFF);
    Add(little);
    Add(big);
}

std::string CFuzzDictionary::Text() const
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Targets whose readers know no words leave this out.
__attribute__((weak)) void FuzzWriteDictionary(CFuzzDictionary&)
{
}

namespace {

bool WriteFile(const std::string& path, const void* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(bytes, size, 1, file) == 1;
    return std::fclose(file) == 0 && written;
}

int WriteSeeds(const std::string& folder)
{
    CFuzzSeeds seeds;
    FuzzWriteSeeds(seeds);
    for (const CFuzzSeeds::SSeed& seed : seeds.Get()) {
#ifdef FUZZ_MAX_LEN
        // libFuzzer would cut it.
        if (seed.bytes.size() > FUZZ_MAX_LEN) {
            std::fprintf(stderr, "seed %s is longer than the target's max_len %d\n", seed.name.c_str(),
                         int(FUZZ_MAX_LEN));
            return 1;
        }
#endif
        if (!WriteFile(folder + "/" + seed.name, seed.bytes.data(), seed.bytes.size()))
            return 1;
    }
    std::printf("%zu seeds written to %s\n", seeds.Get().size(), folder.c_str());
    return 0;
}

// Nothing is written for a target without a dictionary.
int WriteDictionary(const std::string& path)
{
    CFuzzDictionary dictionary;
    FuzzWriteDictionary(dictionary);
    if (dictionary.IsEmpty())
        return 0;
    const std::string text = dictionary.Text();
    return WriteFile(path, text.data(), text.size()) ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char* const seedsFlag = "-write_seeds=";
    const char* const dictFlag = "-write_dict=";
    for (int i = 1; i < *argc; ++i) {
        const char* argument = (*argv)[i];
        const bool seeds = std::strncmp(argument, seedsFlag, std::strlen(seedsFlag)) == 0;
        const bool dict = std::strncmp(argument, dictFlag, std::strlen(dictFlag)) == 0;
        if (seeds || dict) {
            std::fflush(stdout);
            // Without the exit handlers: the seed writers' statics are not
            // what the leak check is for.
            const int result = seeds ? WriteSeeds(argument + std::strlen(seedsFlag))
                                     : WriteDictionary(argument + std::strlen(dictFlag));
            std::fflush(stdout);
            RemoveTemporaryFolders();
            _exit(result);
        }
    }
    return 0;
}
