// A program that fetches the drive's copy, for the tests to run as a set-id
// program: FloppyToDisk(argv[1], argv[2]), its result as the exit status.
#include "Backup.h"

int main(int argc, char **argv)
{
    return argc == 3 ? FloppyToDisk(argv[1], argv[2]) : 100;
}
