/*
 * Replaces the program's log sink, file error callback and exit hook with functions that append to
 * lists at file scope. The constructors empty the lists and install the functions, the destructors
 * take them out again. Objects of one class share their lists, so a second one alive at the same
 * time clears the first one's records.
 */
#include "ItemDescriptionTestSupport.h"

#include "filesystem/FsFileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace GameTest {

namespace {

std::vector<std::string> logMessages;
std::vector<std::string> fileErrors;
std::vector<int32_t> exitCodes;

void RecordLog(const std::string& message)
{
    logMessages.push_back(message);
}

void RecordError(void*, int32_t code, bool, const std::string& path)
{
    fileErrors.push_back(std::to_string(code) + ":" + path);
}

// Returns to the caller, so code after a fatal exit runs on in the tests.
void RecordExit(int32_t code)
{
    exitCodes.push_back(code);
}

}  // namespace

CLogRecorder::CLogRecorder()
{
    logMessages.clear();
    previous = BaseSetLogSink(&RecordLog);
}

CLogRecorder::~CLogRecorder()
{
    BaseSetLogSink(previous);
}

const std::vector<std::string>& CLogRecorder::Messages() const
{
    return logMessages;
}

CDataRoot::CDataRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-items-XXXXXX").string();
    // Replaces the X's in place, so the pattern then holds the folder's real name.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path = pattern + "/";
    fileErrors.clear();
    exitCodes.clear();
    // Any non-null context turns the callback on.
    CFsFileSystem::GetInstance()->SetErrorCallback(this, &RecordError);
    previousHook = BaseSetExitHook(&RecordExit);
}

CDataRoot::~CDataRoot()
{
    BaseSetExitHook(previousHook);
    CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
    std::error_code error;
    // With an error code the removal reports failure without throwing out of the destructor.
    std::filesystem::remove_all(path, error);
}

void CDataRoot::WriteFile(const std::string& relativePath, const std::string& text) const
{
    const std::filesystem::path file = path + relativePath;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary);
    stream << text;
}

const std::vector<std::string>& CDataRoot::Errors() const
{
    return fileErrors;
}

const std::vector<int32_t>& CDataRoot::Exits() const
{
    return exitCodes;
}

}  // namespace GameTest
