// backup_tool FUNCTION FIRST SECOND: calls one of Backup.dll's four functions
// and exits with its result.
#include "Backup.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: backup_tool Zip|UnZip|DiskToFloppy|FloppyToDisk FIRST SECOND\n");
        return 100;
    }
    const char *f = argv[1];
    const int rc = std::strcmp(f, "Zip") == 0            ? Zip(argv[2], argv[3])
                   : std::strcmp(f, "UnZip") == 0        ? UnZip(argv[2], argv[3])
                   : std::strcmp(f, "DiskToFloppy") == 0 ? DiskToFloppy(argv[2], argv[3])
                   : std::strcmp(f, "FloppyToDisk") == 0 ? FloppyToDisk(argv[2], argv[3])
                                                          : 100;
    return rc;
}
