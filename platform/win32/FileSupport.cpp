/*
 * Takes a path's last part: what follows FolderOf's prefix, so C:\d\f.db gives f.db.
 */
#include "FileSupport.h"

#include "Platform.h"

namespace platform::win32 {

std::string NamePart(const std::string &path)
{
    return path.substr(FolderOf(path).size());
}

} // namespace platform::win32
