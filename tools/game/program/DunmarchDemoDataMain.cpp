// Writes the demo data set into the folder named on the command line (made
// when missing), then opens every file again through the game's file system
// to check it: exit 0 when the folder holds the set, 1 when not. The game
// reads its files from "bin_win32/" in the folder it runs in, so the set is
// written there and the game started on the folder above it.
#include "tools/game/ToolDataSet.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2 || argv[1][0] == '\0') {
        std::cerr << "usage: DunmarchDemoData <folder>\n";
        return 2;
    }
    std::string root = argv[1];
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error || !std::filesystem::is_directory(root)) {
        std::cerr << "DunmarchDemoData: cannot make the folder " << root << "\n";
        return 1;
    }
    if (root.back() != '/')
        root += '/';
    if (!Tools::WriteDataSet(root)) {
        std::cerr << "DunmarchDemoData: cannot write the data set into " << root << "\n";
        return 1;
    }
    const std::vector<std::string> bad = Tools::CheckDataSet(root);
    for (const std::string& path : bad)
        std::cerr << "DunmarchDemoData: " << path << " missing or different\n";
    if (!bad.empty())
        return 1;
    const std::filesystem::path written = std::filesystem::absolute(root, error).lexically_normal().parent_path();
    if (written.filename() == "bin_win32")
        std::cout << "data set written to " << root << "; start the game on it with scripts/run.sh "
                  << written.parent_path().string() << "\n";
    else
        std::cout << "data set written to " << root << "; the game reads it as bin_win32/ of the folder it runs in\n";
    return 0;
}
