#include "tools/demodata/DemoDataCheck.h"

#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFile.h"
#include "filesystem/FsFileSystem.h"
#include "filesystem/FsPak.h"

#include <array>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>

namespace Tools::Demo {

namespace {

// What the file system reported while a reader ran. A report that is not
// optional would end the process; during the check the exit hook returns
// instead, and the callers go on as their failure paths say.
struct SReports {
    bool fatal = false;
    std::string fatalPath;
};
SReports reports;

void RecordReport(void*, int32_t, bool optional, const std::string& path)
{
    if (!optional && !reports.fatal) {
        reports.fatal = true;
        reports.fatalPath = path;
    }
}

void IgnoreExit(int32_t)
{
}

// The working folder, the exit hook and the error callback for the check,
// and the archives it mounted: the caller's are put back when it ends.
class CCheckScope {
public:
    CCheckScope() : previousHook(BaseSetExitHook(&IgnoreExit))
    {
        previousCallback = CFsFileSystem::GetInstance()->GetErrorCallback(previousContext);
        Watch();
    }
    ~CCheckScope()
    {
        CFsFileSystem* files = CFsFileSystem::GetInstance();
        for (std::unique_ptr<CFsPak>& pak : paks) {
            if (pak != nullptr)
                files->UnmountPak(pak.get());
            pak.reset();
        }
        if (entered) {
            std::error_code error;
            std::filesystem::current_path(previousFolder, error);
        }
        files->SetErrorCallback(previousContext, previousCallback);
        BaseSetExitHook(previousHook);
    }
    CCheckScope(const CCheckScope&) = delete;
    CCheckScope& operator=(const CCheckScope&) = delete;

    bool Enter(const std::string& folder, std::string& why)
    {
        std::error_code error;
        previousFolder = std::filesystem::current_path(error);
        if (!error)
            std::filesystem::current_path(folder, error);
        if (error) {
            why = "cannot enter the folder " + folder + ": " + error.message();
            return false;
        }
        entered = true;
        return true;
    }

    // Forgets earlier reports and installs the hook and the callback again:
    // a reader may have put in its own.
    static void Watch()
    {
        reports = SReports();
        BaseSetExitHook(&IgnoreExit);
        CFsFileSystem::GetInstance()->SetErrorCallback(&reports, &RecordReport);
    }

    std::array<std::unique_ptr<CFsPak>, kDemoArchiveCount> paks;

private:
    BaseExitHook previousHook;
    CFsFileSystem::ErrorCallback previousCallback = nullptr;
    void* previousContext = nullptr;
    std::filesystem::path previousFolder;
    bool entered = false;
};

// Opens one archive of the working folder as the program's start-up does:
// a pak over its disk file, a container read whole, deciphered and opened
// over the memory.
std::unique_ptr<CFsPak> OpenArchive(EDemoArchive archive, const std::string& key, std::string& why)
{
    const std::string name = DemoArchiveFileName(archive);
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) {
        why = name + ": missing";
        return nullptr;
    }
    CCheckScope::Watch();
    if (!DemoArchiveIsContainer(archive)) {
        auto pak = std::make_unique<CFsPak>(name);
        if (!pak->IsOpen() || reports.fatal) {
            why = name + ": cannot be read as an archive";
            return nullptr;
        }
        return pak;
    }
    std::vector<uint8_t> enciphered;
    if (!FsReadDiskFile(name, enciphered)) {
        why = name + ": cannot be read";
        return nullptr;
    }
    CBaseMemoryStreamIn input(enciphered.data(), uint32_t(enciphered.size()), false, false);
    CBaseMemoryStreamOut plain(uint32_t(enciphered.size()));
    bool deciphered = key.size() == kFsContainerKeyLength &&
                      FsDecipherContainer(reinterpret_cast<const uint8_t*>(key.data()), input, plain) &&
                      plain.Tell() != 0;
    std::unique_ptr<CFsPak> pak;
    if (deciphered) {
        // Under another key the blocks decipher to noise, which the archive
        // reader refuses as a table.
        pak = std::make_unique<CFsPak>(plain.GetBuffer(), plain.Tell());
        deciphered = pak->IsOpen() && !reports.fatal;
    }
    if (!deciphered) {
        why = name + ": not deciphered under the set's key";
        return nullptr;
    }
    return pak;
}

std::string ReaderName(const SDemoFile& file)
{
    return std::string("the reader \"") + file.reader->name + "\"";
}

}  // namespace

SDemoCheckResult CheckDemoSet(const CDemoSet& expected, const std::string& folder, const std::string& key,
                              std::ostream& log)
{
    SDemoCheckResult result;
    CCheckScope scope;
    if (!scope.Enter(folder, result.failure))
        return result;
    CFsFileSystem* files = CFsFileSystem::GetInstance();
    for (int slot = 0; slot < kDemoArchiveCount; ++slot) {
        scope.paks[slot] = OpenArchive(EDemoArchive(slot), key, result.failure);
        if (scope.paks[slot] == nullptr)
            return result;
    }
    for (const std::unique_ptr<CFsPak>& pak : scope.paks)
        files->MountPak(pak.get());

    // Where a file lies in the archives, or what keeps the reader from it.
    const auto placement = [&](const SDemoFile& file) -> std::string {
        const std::string gamePath = "bin_win32\\" + file.path;
        const EDemoArchive archive = DemoArchiveOf(file.path);
        const std::string named = "\\" + gamePath + " in " + DemoArchiveFileName(archive);
        const std::pair<CFsPak::CFile*, CFsPak*> entry = files->FindPakEntry(gamePath);
        if (entry.first == nullptr)
            return "\\" + gamePath + ": missing from " + DemoArchiveFileName(archive) + " (for " + ReaderName(file) +
                   ")";
        if (entry.second != scope.paks[int(archive)].get())
            return named + ": found in another archive instead (for " + ReaderName(file) + ")";
        // The file system looks on disk first: the reader would read the
        // loose file, not the archive's.
        if (files->FileExists(gamePath, true))
            return named + ": a loose file " + gamePath + " in the folder hides the archive's (for " +
                   ReaderName(file) + ")";
        return std::string();
    };

    for (const SDemoFile& file : expected.Files()) {
        const std::string gamePath = "bin_win32\\" + file.path;
        const std::string named = "\\" + gamePath + " in " + DemoArchiveFileName(DemoArchiveOf(file.path));
        std::string problem = placement(file);
        if (problem.empty()) {
            CCheckScope::Watch();
            std::string why;
            const bool taken = file.reader->open(gamePath, why);
            if (reports.fatal)
                problem = named + ": refused by " + ReaderName(file) + ": the file system reported a fatal read error on " +
                          reports.fatalPath;
            else if (!taken)
                problem = named + ": refused by " + ReaderName(file) + ": " + (why.empty() ? "no reason given" : why);
            // A reader may read other files (the tutorial level reads the
            // character table): a required file out of place is named for
            // itself rather than as this reader's refusal.
            if (!problem.empty() && file.required) {
                for (const SDemoFile& other : expected.Files()) {
                    const std::string misplaced = other.required ? placement(other) : std::string();
                    if (!misplaced.empty()) {
                        problem = misplaced;
                        break;
                    }
                }
            }
        }
        if (problem.empty()) {
            ++result.opened;
            continue;
        }
        if (file.required) {
            result.failure = problem;
            return result;
        }
        result.optionalRefusals.push_back(problem);
        log << "optional file " << problem << "\n";
    }
    result.passed = true;
    log << "checked " << expected.Files().size() << " files: " << result.opened << " opened by their readers";
    if (!result.optionalRefusals.empty())
        log << ", " << result.optionalRefusals.size() << " optional ones not";
    log << "\n";
    return result;
}

}  // namespace Tools::Demo
