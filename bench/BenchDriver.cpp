// nolvzip-bench-driver zip|unzip IN OUT [WORKERS]: one library call, its
// result as the exit status. With WORKERS, the call goes through the
// library's internal interface on that many threads.
#include "Backup.h"
#include "Operations.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s zip|unzip IN OUT [WORKERS]\n", argv[0]);
        return 2;
    }
    backup::Tuning tuning;
    if (argc == 5)
        tuning.workers = std::atoi(argv[4]);
    int32_t rc;
    if (std::strcmp(argv[1], "zip") == 0)
        rc = argc == 5 ? backup::ZipImpl(argv[2], argv[3], tuning) : Zip(argv[2], argv[3]);
    else if (std::strcmp(argv[1], "unzip") == 0)
        rc = argc == 5 ? backup::UnZipImpl(argv[2], argv[3], tuning) : UnZip(argv[2], argv[3]);
    else
        rc = -1;
    if (rc != 0)
        std::fprintf(stderr, "%s failed: %d\n", argv[1], static_cast<int>(rc));
    return rc == 0 ? 0 : 1;
}
