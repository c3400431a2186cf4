/*
 * Picks the temporary-archive folder: the program's own when writable, else the per-user one.
 */
#include "ProgramFolder.h"

#include "Platform.h"

std::string ProgramFolder()
{
    return ProgramFolderOf(platform::ModuleFileName());
}

std::string ProgramFolderOf(const std::string &moduleFileName)
{
    const std::string folder = platform::FolderOf(moduleFileName);
    if (platform::IsWritableFolder(folder))
        return folder;
    return platform::PerUserFolder();
}
