/*
 * Zips a file into the archive the user typed or, for the floppy, into the program folder's
 * "ziptemp". DiskToFloppy then copies that file to drive a:, and it is removed afterwards.
 */
#include "ZipOperation.h"

#include "Backup.h"
#include "OperationError.h"
#include "Platform.h"

void ZipOperation(const std::string &fileToZip, const std::string &zipFileName, bool toFloppy,
                  const std::string &programFolder)
{
    const std::string archive = toFloppy ? programFolder + "ziptemp" : zipFileName;

    // Without a folder of its own for the temporary archive nothing is written.
    if (toFloppy && programFolder.empty())
        throw OperationError("Impossible de dézipper le fichier");
    if (Zip(fileToZip.c_str(), archive.c_str()) != 0)
        throw OperationError("Impossible de dézipper le fichier");
    if (!toFloppy)
        return;

    if (DiskToFloppy(archive.c_str(), "a:") != 0)
        throw OperationError("Impossible de copier le fichier Zipper " + archive + " sur la disquette");
    // Reached only after the copy succeeded; a failed copy throws and leaves ziptemp in place.
    platform::RemoveFile(archive);
}
