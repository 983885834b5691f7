// DemoData <folder>: writes the demo data set's five archives into the
// folder (made when missing). DemoData --check <folder>: mounts the folder's
// archives and opens every file of the set through the game's reader for
// it. Exit 0 on success, 1 on a failure, 2 on a wrong command line.
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataCheck.h"
#include "tools/demodata/DemoDataContent.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace {

int Usage()
{
    std::cerr << "usage: DemoData <folder>          write the demo data set's archives into the folder\n"
                 "       DemoData --check <folder>  check the archives in the folder\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace Tools::Demo;
    bool check = false;
    std::string folder;
    if (argc == 2 && argv[1][0] != '-')
        folder = argv[1];
    else if (argc == 3 && std::string(argv[1]) == "--check") {
        check = true;
        folder = argv[2];
    }
    if (folder.empty())
        return Usage();

    const CDemoSet set = BuildDemoSet();
    if (set.Failed()) {
        std::cerr << "DemoData: the set cannot be made: " << set.Error() << "\n";
        return 1;
    }
    if (check) {
        const SDemoCheckResult result = CheckDemoSet(set, folder, kDemoContainerKey, std::cout);
        if (!result.passed) {
            std::cerr << "DemoData: check failed: " << result.failure << "\n";
            return 1;
        }
        return 0;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::cerr << "DemoData: cannot make the folder " << folder << "\n";
        return 1;
    }
    std::string why;
    if (!WriteDemoArchives(set, folder, kDemoContainerKey, std::cout, why)) {
        std::cerr << "DemoData: " << why << "\n";
        return 1;
    }
    std::cout << set.Files().size() << " files written into " << folder << "\n";
    return 0;
}
