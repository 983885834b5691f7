// A path split into drive, directory, file name and extension, in the
// system's own form (backslashes). A path without an extension is taken as a
// directory: "levels\map01" has the directory "levels\\map01" and no file
// name, so appending an extension and rebuilding gives "levels\\map01.ngrid",
// which the archive lookup still finds (it folds the double backslash).
#pragma once

#include <string>

class CFsSplitPath {
public:
    // Components are kept whole whatever their length.
    explicit CFsSplitPath(const std::string& path);

    std::string GetExtension() const { return extension; }
    // fullPath = drive + directory + fileName + extension.
    void Rebuild();

    std::string fullPath;   // the input with every '/' turned into '\'
    std::string drive;      // "C:" or empty
    std::string directory;  // with its trailing backslash
    std::string fileName;
    std::string extension;  // with its dot
};
