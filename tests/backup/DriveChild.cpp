// A program that fetches the drive's copy, for the tests to run as a set-id
// program: FloppyToDisk(argv[1], argv[2]), its result as the exit status.
// It carries the library's code itself: a set-id program runs as another
// user, who may not reach the build folder the shared library is in.
#include "Operations.h"

int main(int argc, char **argv)
{
    return argc == 3 ? backup::FloppyToDiskImpl(argv[1], argv[2]) : 100;
}
