// The check of a written set: the folder's five archives mounted in the file
// system the way the program's start-up mounts them, then every file of the
// table opened through the reader the game uses for it.
#pragma once

#include "tools/demodata/DemoDataSet.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tools::Demo {

struct SDemoCheckResult {
    bool passed = false;
    // The first failure: an archive that cannot be mounted, or a required
    // file that is missing or refused, named as "\bin_win32\<path>" with its
    // archive and reader. Empty when passed.
    std::string failure;
    // Optional files missing or refused, one line each; they do not fail.
    std::vector<std::string> optionalRefusals;
    // Files their readers took.
    size_t opened = 0;
};

// Checks the archives in the folder against the expected table, the
// containers deciphered under the key. For the check the working folder is
// the set's folder (restored after), a fatal report of the file system is
// caught and counted as the reader's refusal instead of ending the process,
// and the archives are unmounted again at the end. Stops at the first
// failure. Prints the optional refusals and a closing line.
SDemoCheckResult CheckDemoSet(const CDemoSet& expected, const std::string& folder, const std::string& key,
                              std::ostream& log);

}  // namespace Tools::Demo
