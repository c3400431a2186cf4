/*
 * Checks the three path functions in paths against one table, where each row gives a path with the
 * folder, the archive name and the restored name expected from it. Both '/' and '\' end a folder,
 * and a dot inside a folder name is never taken for an extension.
 */
#include "PathRules.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char *path;
    const char *folder;
    const char *archiveName;  // extension changed to ".nolvzip"
    const char *restoredName; // extension removed
};

// "data.gdb.nolvzip" has only its last extension replaced, so its archive name is unchanged and
// its restored name drops ".nolvzip". A name that is all extension, such as ".profile", gives
// ".nolvzip" and an empty restored name, and "C:" counts wholly as a folder.
const PathCase kCases[] = {
    {R"(C:\Quarvel\Database\data.gdb)", R"(C:\Quarvel\Database\)", R"(C:\Quarvel\Database\data.nolvzip)",
     R"(C:\Quarvel\Database\data)"},
    {R"(C:\backup\data)", R"(C:\backup\)", R"(C:\backup\data.nolvzip)", R"(C:\backup\data)"},
    {R"(C:\old.dir\data)", R"(C:\old.dir\)", R"(C:\old.dir\data.nolvzip)", R"(C:\old.dir\data)"},
    {R"(C:\x\data.gdb.nolvzip)", R"(C:\x\)", R"(C:\x\data.gdb.nolvzip)", R"(C:\x\data.gdb)"},
    {"", "", ".nolvzip", ""},
    {"C:data.gdb", "C:", "C:data.nolvzip", "C:data"},
    {"C:", "C:", "C:.nolvzip", "C:"},
    {"data", "", "data.nolvzip", "data"},
    {".profile", "", ".nolvzip", ""},
    {"data.", "", "data.nolvzip", "data"},
    {"/home/ana/base.v2/data", "/home/ana/base.v2/", "/home/ana/base.v2/data.nolvzip", "/home/ana/base.v2/data"},
    {"/home/ana/data.gdb", "/home/ana/", "/home/ana/data.nolvzip", "/home/ana/data"},
    {"base.v2/", "base.v2/", "base.v2/.nolvzip", "base.v2/"},
    {R"(mixed/dir.d\file)", R"(mixed/dir.d\)", R"(mixed/dir.d\file.nolvzip)", R"(mixed/dir.d\file)"},
    {"C:\\d\u00e9j\u00e0.vu\\fich\u00e9.gdb", "C:\\d\u00e9j\u00e0.vu\\", "C:\\d\u00e9j\u00e0.vu\\fich\u00e9.nolvzip",
     "C:\\d\u00e9j\u00e0.vu\\fich\u00e9"},
};

TEST(PathRules, FolderAndDerivedNamesOverATableOfPaths)
{
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(paths::PortableFolderOf(c.path), c.folder);
        EXPECT_EQ(paths::ArchiveName(c.path), c.archiveName);
        EXPECT_EQ(paths::RestoredName(c.path), c.restoredName);
    }
}

} // namespace
