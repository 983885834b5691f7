// What the file-system tests share: a temporary working folder, a recorder
// of error reports and process exits, and small file helpers.
#pragma once

#include "base/BaseExit.h"
#include "filesystem/FsFileSystem.h"
#include "tests/support/DiskFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace FsTest {

struct SReport {
    int32_t code;
    bool optional;
    std::string path;

    bool operator==(const SReport& other) const
    {
        return code == other.code && optional == other.optional && path == other.path;
    }
};

std::ostream& operator<<(std::ostream& stream, const SReport& report);

// Installs an error callback and an exit hook that record instead of ending
// the process; the test program goes on, as the file system does when an
// exit hook returns. Both are taken down again at destruction.
class CRecorder {
public:
    CRecorder();
    ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    std::vector<SReport> Reports() const;
    std::vector<int32_t> Exits() const;
    void Clear();

private:
    static void OnError(void* context, int32_t code, bool optional, const std::string& path);
    static void OnExit(int32_t code);

    mutable std::mutex mutex;
    std::vector<SReport> reports;
    std::vector<int32_t> exits;
    BaseExitHook previousHook;
};

// A fresh folder under the system's temporary folder, made the working
// folder while the object lives; removed with its content afterwards. The
// file system singleton is destroyed at the end, so no archive stays mounted.
class CTemporaryFolder {
public:
    CTemporaryFolder();
    ~CTemporaryFolder();
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;

    const std::string& Path() const { return path; }

private:
    std::string path;
    std::string previousWorkingFolder;
};

std::vector<uint8_t> Bytes(const std::string& text);
// Bytes 0..size-1 with a pattern that differs at every offset of a read.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed = 0);

}  // namespace FsTest
