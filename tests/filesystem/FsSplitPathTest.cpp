// Splitting paths into drive, directory, name and extension, and the
// empty-extension rule; whether a name stays inside its folder.
#include "filesystem/FsSplitPath.h"

#include <gtest/gtest.h>

namespace {

// Feeds literal paths to the splitter and compares its parts, then changes parts and compares the
// path put together from them. Parts written directly take effect in the full path only after
// Rebuild(), while the setters and ToParentDirectory() bring it up to date themselves. The folder
// test at the end works on the name's text alone.
TEST(FsSplitPath, SplitsIntoDriveDirectoryNameAndExtension)
{
    struct Case {
        const char* path;
        const char* fullPath;
        const char* drive;
        const char* directory;
        const char* fileName;
        const char* extension;
        const char* rule;
    };
    // Without an extension the last component moves into the directory behind an added backslash,
    // and the file name is left empty. That gives "levels\" + "\" + "map01", hence the doubled
    // backslash, and "\map01" when there was no directory. The full path keeps its single
    // backslash, so it no longer equals the joined parts.
    const Case cases[] = {
        {"configs\\characters.txt", "configs\\characters.txt", "", "configs\\", "characters", ".txt", "plain"},
        {"data/Sub/a.txt", "data\\Sub\\a.txt", "", "data\\Sub\\", "a", ".txt", "slashes become backslashes"},
        {"C:\\games\\save.dat", "C:\\games\\save.dat", "C:", "\\games\\", "save", ".dat", "drive"},
        {"a.b\\c.d.e", "a.b\\c.d.e", "", "a.b\\", "c.d", ".e", "the last dot after the last separator"},
        {"c.dat", "c.dat", "", "", "c", ".dat", "no directory"},
        {"levels\\.hidden", "levels\\.hidden", "", "levels\\", "", ".hidden", "a leading dot is the extension"},
        {"name.", "name.", "", "", "name", ".", "a lone dot is an extension"},
        {"levels\\map01", "levels\\map01", "", "levels\\\\map01", "", "", "no extension: the name is a directory"},
        {"dir.d\\file", "dir.d\\file", "", "dir.d\\\\file", "", "", "a dot in the directory is no extension"},
        {"map01", "map01", "", "\\map01", "", "", "no extension and no directory"},
        {"levels\\", "levels\\", "", "levels\\\\", "", "", "a trailing separator gets a second one"},
        {"", "", "", "\\", "", "", "empty"},
    };
    for (const Case& c : cases) {
        const CFsSplitPath split(c.path);
        EXPECT_EQ(c.fullPath, split.fullPath) << c.rule;
        EXPECT_EQ(c.drive, split.drive) << c.rule;
        EXPECT_EQ(c.directory, split.directory) << c.rule;
        EXPECT_EQ(c.fileName, split.fileName) << c.rule;
        EXPECT_EQ(c.extension, split.extension) << c.rule;
        EXPECT_EQ(c.extension, split.GetExtension()) << c.rule;
    }
}

TEST(FsSplitPath, RebuildJoinsThePartsAgain)
{
    CFsSplitPath level("levels\\map01");
    level.extension = ".ngrid";
    level.Rebuild();
    // The doubled backslash comes from the split, where "map01" became part of the directory.
    // Rebuild() joins the parts as they stand and does not tidy them.
    EXPECT_EQ("levels\\\\map01.ngrid", level.fullPath);

    CFsSplitPath file("C:/games/save.dat");
    file.fileName = "other";
    file.Rebuild();
    EXPECT_EQ("C:\\games\\other.dat", file.fullPath);
}

TEST(FsSplitPath, ParentStepsKeepTheParentsBackslash)
{
    CFsSplitPath path("c:\\data\\fx\\a.fx");
    // Each step removes the last folder and keeps drive, file name and extension: "\data\fx\"
    // becomes "\data\" and then "\".
    const char* const steps[] = {"c:\\data\\a.fx", "c:\\a.fx"};
    for (const char* expected : steps) {
        EXPECT_TRUE(path.ToParentDirectory());
        EXPECT_EQ(expected, path.GetFullPath());
    }
    // At the root the step is refused and the path stays unchanged, so a caller can loop until
    // false comes back.
    EXPECT_FALSE(path.ToParentDirectory());
    EXPECT_EQ("c:\\a.fx", path.GetFullPath());

    // Trailing backslashes are passed over; a relative top level has no parent.
    CFsSplitPath doubled("levels\\map01");
    EXPECT_TRUE(doubled.ToParentDirectory());
    // Only "map01" is cut off, and both backslashes before it stay. On the next step they are
    // skipped, and "levels" has no separator left to cut at.
    EXPECT_EQ("levels\\\\", doubled.GetDirectory());
    EXPECT_FALSE(doubled.ToParentDirectory());
    EXPECT_FALSE(CFsSplitPath("a.fx").ToParentDirectory());
}

TEST(FsSplitPath, GettersAndSettersRebuildThePath)
{
    CFsSplitPath path("C:/games/save.dat");
    EXPECT_EQ("C:", path.GetDrive());
    EXPECT_EQ("\\games\\", path.GetDirectory());
    EXPECT_EQ("C:\\games\\", path.GetDriveAndDirectory());
    EXPECT_EQ("save", path.GetFileName());
    EXPECT_EQ("save.dat", path.GetFileNameWithExtension());
    path.SetDrive("D:");
    // Each setter is checked through the full path straight away, with no Rebuild() in between,
    // and the changes add up.
    EXPECT_EQ("D:\\games\\save.dat", path.GetFullPath());
    path.SetFileName("other");
    EXPECT_EQ("D:\\games\\other.dat", path.GetFullPath());
    path.SetExtension(".bak");
    EXPECT_EQ("D:\\games\\other.bak", path.GetFullPath());
}

TEST(FsSplitPath, LongComponentsAreKeptWhole)
{
    // 600 characters is longer than a single name may be on common file systems. The path is only
    // split and never opened, so nothing may be cut.
    const std::string longName(600, 'n');
    const CFsSplitPath split("dir\\" + longName + ".txt");
    EXPECT_EQ(longName, split.fileName);
    EXPECT_EQ(".txt", split.extension);
}

TEST(FsSplitPath, ANameStaysInsideItsFolderOnlyWhenRelativeWithoutParentSteps)
{
    struct Case {
        const char* name;
        bool inside;
    };
    // A name is refused if it begins with a separator, has a drive, or has a component that is
    // exactly "..". Dots within a longer component, as in "a..b" or "...", are ordinary
    // characters. "a\..\b" is refused although it would end up inside the folder again, because
    // steps are not resolved.
    const Case cases[] = {
        {"", true},
        {"fonts\\small.jff", true},
        {"a..b\\c..", true},
        {"...\\x", true},
        {"..", false},
        {"..\\x", false},
        {"a/../b", false},
        {"a\\b\\..", false},
        {"a\\..\\b", false},
        {"\\x", false},
        {"/x", false},
        {"c:x", false},
        {"D:\\x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, FsStaysInsideFolder(c.name)) << c.name;
}

}  // namespace
