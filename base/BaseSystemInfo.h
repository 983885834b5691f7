// The processor's features and the user's language, read once at start-up.
// The language index picks text-table blocks, language files and the
// thousands separator; the feature bits pick the SIMD variant of the math.
#pragma once

#include <cstdint>

// Bits of CBaseSystemInfo::GetFeatures.
constexpr uint8_t BASE_CPU_FPU = 0x01;
constexpr uint8_t BASE_CPU_TSC = 0x02;
constexpr uint8_t BASE_CPU_MMX = 0x04;
constexpr uint8_t BASE_CPU_CMOV = 0x08;
constexpr uint8_t BASE_CPU_3DNOW = 0x10;
constexpr uint8_t BASE_CPU_SSE = 0x20;
constexpr uint8_t BASE_CPU_SSE_OR_MMXEXT = 0x40;
constexpr uint8_t BASE_CPU_3DNOWEXT = 0x80;
// Bits of CBaseSystemInfo::GetFeatures2.
constexpr uint8_t BASE_CPU2_STANDARD_BIT19 = 0x01;
constexpr uint8_t BASE_CPU2_SSE2 = 0x02;
constexpr uint8_t BASE_CPU2_SSE3 = 0x04;

constexpr int32_t BASE_LANGUAGE_COUNT = 13;

// Registers and instructions beyond the build's baseline, asked of the
// processor once: the paths that use them choose by these at run time.
#if defined(__x86_64__) || defined(__i386__)
inline bool BaseCpuHasAvx()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
    return has;
}
inline bool BaseCpuHasAvx2()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
    return has;
}
inline bool BaseCpuHasAvx512F()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f") != 0);
    return has;
}
inline bool BaseCpuHasCarrylessMultiply()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") != 0);
    return has;
}
#else
inline bool BaseCpuHasAvx() { return false; }
inline bool BaseCpuHasAvx2() { return false; }
inline bool BaseCpuHasAvx512F() { return false; }
inline bool BaseCpuHasCarrylessMultiply() { return false; }
#endif

// The three-letter code of a language index ("eng" / "ENG"); an index
// outside 0..12 gives English.
const char* BaseGetLanguageCode(int32_t languageIndex, bool upperCase);

class CBaseSystemInfo {
public:
    // Queries the processor and the user-interface language.
    CBaseSystemInfo();

    // The process's object, created on first use.
    static CBaseSystemInfo& GetInstance();

    // The first language index whose primary identifier equals the low byte
    // of the identifier, else 0 (English).
    static int32_t LanguageIndexFromIdentifier(uint16_t languageIdentifier);

    int32_t GetLanguageIndex() const { return languageIndex; }
    // For tests and for a language chosen by other means than the system's.
    void SetLanguageIndex(int32_t index) { languageIndex = index; }
    const char* GetLanguageCode(bool upperCase) const { return BaseGetLanguageCode(languageIndex, upperCase); }

    // The 12-character vendor text, zero-terminated.
    const char* GetVendor() const { return vendor; }
    uint8_t GetFeatures() const { return features; }
    uint8_t GetFeatures2() const { return features2; }

private:
    int32_t languageIndex = 0;
    char vendor[16] = {};
    uint8_t features = 0;
    uint8_t features2 = 0;
};
