// Test support: a temporary data root for the file readers, with the log,
// the file system's error reports and exit requests recorded while it
// lives. The hooks are plain functions, so what they record is shared by
// the whole program; each test starts with it empty.
#pragma once

#include "base/BaseExit.h"
#include "base/BaseLog.h"
#include "filesystem/FsFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class CRecordedDataRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-data-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        logMessages.clear();
        fileErrors.clear();
        exits.clear();
        previousLog = BaseSetLogSink(&RecordLog);
        previousExit = BaseSetExitHook(&RecordExit);
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &RecordError);
    }
    void TearDown() override
    {
        CFsFileSystem::GetInstance()->SetErrorCallback(nullptr, nullptr);
        BaseSetExitHook(previousExit);
        BaseSetLogSink(previousLog);
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    static inline std::vector<std::string> logMessages;
    // "code:path" for each error report.
    static inline std::vector<std::string> fileErrors;
    static inline std::vector<int32_t> exits;
    std::string root;

private:
    static void RecordLog(const std::string& message) { logMessages.push_back(message); }
    static void RecordError(void*, int32_t code, bool, const std::string& path)
    {
        fileErrors.push_back(std::to_string(code) + ":" + path);
    }
    static void RecordExit(int32_t code) { exits.push_back(code); }

    BaseLogSink previousLog = nullptr;
    BaseExitHook previousExit = nullptr;
};
