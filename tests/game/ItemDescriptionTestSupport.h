// What the item reader tests share: a log recorder, and a temporary data
// root with the file-system error callback and the exit hook recording
// instead of ending the test program.
#pragma once

#include "base/BaseExit.h"
#include "base/BaseLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GameTest {

// Collects log messages while it lives.
class CLogRecorder {
public:
    CLogRecorder();
    ~CLogRecorder();
    CLogRecorder(const CLogRecorder&) = delete;
    CLogRecorder& operator=(const CLogRecorder&) = delete;

    const std::vector<std::string>& Messages() const;

private:
    BaseLogSink previous;
};

// A fresh folder under the system's temporary folder, removed with its
// content afterwards; file-system errors and exits are recorded meanwhile.
class CDataRoot {
public:
    CDataRoot();
    ~CDataRoot();
    CDataRoot(const CDataRoot&) = delete;
    CDataRoot& operator=(const CDataRoot&) = delete;

    // The folder with a trailing '/', as a root path is given.
    const std::string& Path() const { return path; }
    void WriteFile(const std::string& relativePath, const std::string& text) const;

    // "code:path" of each error reported to the file system's callback.
    const std::vector<std::string>& Errors() const;
    const std::vector<int32_t>& Exits() const;

private:
    std::string path;
    BaseExitHook previousHook;
};

}  // namespace GameTest
