/*
 * Derives proposed archive and restored names by swapping the extension after the last separator
 * of either family.
 */
#include "PathRules.h"

namespace paths {

namespace {
constexpr const char *kSeparators = "\\:/";
}

std::string PortableFolderOf(const std::string &path)
{
    const auto last = path.find_last_of(kSeparators);
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ChangeExtension(const std::string &path, const std::string &extension)
{
    const auto dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder name: "d.x\data" has no extension, so it
    // becomes "d.x\data.nolvzip".
    const bool hasExtension = dot != std::string::npos && dot >= PortableFolderOf(path).size();
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

std::string ArchiveName(const std::string &path)
{
    return ChangeExtension(path, ".nolvzip");
}

std::string RestoredName(const std::string &path)
{
    return ChangeExtension(path, "");
}

} // namespace paths
