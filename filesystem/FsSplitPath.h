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

    std::string GetFullPath() const { return fullPath; }
    std::string GetDrive() const { return drive; }
    std::string GetDirectory() const { return directory; }
    std::string GetDriveAndDirectory() const { return drive + directory; }
    std::string GetFileName() const { return fileName; }
    std::string GetFileNameWithExtension() const { return fileName + extension; }
    std::string GetExtension() const { return extension; }
    // Each setter rebuilds the full path.
    void SetDrive(const std::string& value);
    void SetFileName(const std::string& value);
    void SetExtension(const std::string& value);
    // fullPath = drive + directory + fileName + extension.
    void Rebuild();
    // Moves the directory one level up, keeping the parent's trailing
    // backslash ("\data\fx\" becomes "\data\"), and rebuilds; false
    // when there is no level left to remove.
    bool ToParentDirectory();

    std::string fullPath;   // the input with every '/' turned into '\'
    std::string drive;      // "C:" or empty
    std::string directory;  // with its trailing backslash
    std::string fileName;
    std::string extension;  // with its dot
};

// Whether a name joined onto a data folder stays inside it: not absolute (no
// leading separator, no drive letter) and no ".." component, with either
// separator. An empty name stays inside.
bool FsStaysInsideFolder(const std::string& name);
