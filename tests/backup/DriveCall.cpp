// Calls DiskToFloppy ("to") or FloppyToDisk ("from") once and exits with its
// result: a process of its own, for tests that run it under another clock.
#include "Backup.h"

#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 100;
    if (std::strcmp(argv[1], "to") == 0)
        return DiskToFloppy(argv[2], argv[3]);
    if (std::strcmp(argv[1], "from") == 0)
        return FloppyToDisk(argv[2], argv[3]);
    return 100;
}
