// Whether a mounted file system keeps long names, from the mount table.
#include "Kernel.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform::posix {

bool KeepsLongNames(int fd)
{
    struct stat st {};
    // Fails only on a medium gone: no long names are then counted on.
    if (::fstat(fd, &st) != 0)
        return false;
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // "id parent major:minor root mount-point options [optional...] - type source super-options"
    // Without /proc nothing tells msdos apart: long names are taken as kept,
    // as on every other file system.
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, field;
        if (!(fields >> id >> parent >> numbers) || numbers != device)
            continue;
        while (fields >> field && field != "-") {
        }
        std::string type;
        // FAT mounted as msdos cuts names to 8.3.
        if (fields >> type && (type == "msdos" || type == "umsdos"))
            return false;
    }
    return true;
}

} // namespace platform::posix
