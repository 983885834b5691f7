/*
 * Redirects the file system's error callback and the process exit hook into lists a test can
 * compare, and gives each test its own working folder. Constructors install these and destructors
 * undo them, so both belong in a test's scope or fixture. The lists are locked because reports may
 * come from several threads.
 */
#include "FsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include <unistd.h>

namespace FsTest {

namespace {

// The exit hook receives only a code and no context, so it finds its recorder here. One recorder
// can be active at a time.
CRecorder* activeRecorder = nullptr;

}  // namespace

std::ostream& operator<<(std::ostream& stream, const SReport& report)
{
    return stream << "{code " << report.code << ", optional " << report.optional << ", \"" << report.path << "\"}";
}

CRecorder::CRecorder()
{
    activeRecorder = this;
    CFsFileSystem::GetInstance()->SetErrorCallback(this, &CRecorder::OnError);
    previousHook = BaseSetExitHook(&CRecorder::OnExit);
}

CRecorder::~CRecorder()
{
    // The hook goes before the pointer is cleared.
    BaseSetExitHook(previousHook);
    CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
    activeRecorder = nullptr;
}

std::vector<SReport> CRecorder::Reports() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return reports;
}

std::vector<int32_t> CRecorder::Exits() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return exits;
}

void CRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(mutex);
    reports.clear();
    exits.clear();
}

void CRecorder::OnError(void* context, int32_t code, bool optional, const std::string& path)
{
    CRecorder* recorder = static_cast<CRecorder*>(context);
    std::lock_guard<std::mutex> guard(recorder->mutex);
    recorder->reports.push_back({code, optional, path});
}

void CRecorder::OnExit(int32_t code)
{
    if (activeRecorder == nullptr)
        return;
    std::lock_guard<std::mutex> guard(activeRecorder->mutex);
    activeRecorder->exits.push_back(code);
}

CTemporaryFolder::CTemporaryFolder()
{
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-fs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path = pattern;
    previousWorkingFolder = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

CTemporaryFolder::~CTemporaryFolder()
{
    // Runs while the folder still exists. The working folder is then left before it is deleted.
    CFsFileSystem::GetInstance()->DestroyInstance();
    std::filesystem::current_path(previousWorkingFolder);
    // The overload with an error code does not throw, which matters in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Seed 1 starts 29, 160, 40 and seed 2 starts with 58. The i >> 8 term shifts the sequence every
// 256 bytes.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 131u + (i >> 8) * 7u + seed * 29u) % 251u);
    return bytes;
}

}  // namespace FsTest
