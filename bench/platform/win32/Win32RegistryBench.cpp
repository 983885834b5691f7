// The settings file written the way the game does it: one key opened, a run
// of 32-bit values set, the key closed. Each write is a synced file and
// folder, so the figure depends on the disk under TMPDIR.
// goal: 20ms for SetValuesAndClose/8/real_time
// goal: 20ms for SetValuesAndClose/100/real_time
#include "platform/win32/Win32Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void SetValuesAndClose(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-registry-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Win32SetRegistryFile(pattern + "/registry.txt");
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("value" + std::to_string(i));
    DWORD round = 0;
    for (auto _ : state) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tovarin\\Bench\\gamesettings", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        for (const std::string& name : names) {
            const BYTE data[4] = {BYTE(round), BYTE(round >> 8), 0, 0};
            RegSetValueExA(key, name.c_str(), 0, REG_DWORD, data, 4);
        }
        RegCloseKey(key);
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * count);
    Win32SetRegistryFile("");
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}
BENCHMARK(SetValuesAndClose)->Arg(8)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
