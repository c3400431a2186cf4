/* The archive library's interface: four functions, each taking two
 * zero-terminated 8-bit strings and returning 0 on success.
 * Callers rely only on zero meaning success; the other values name the
 * cause for diagnostics and tests. */
#ifndef NOLVZIP_ARCHIVE_BACKUP_H
#define NOLVZIP_ARCHIVE_BACKUP_H

#include <stdint.h>

/* On Windows the program imports the four functions from Backup.dll by name;
 * a DLL that stands in for it is built the same way and exports the same four. */
#if defined(_WIN32)
#  if defined(BACKUP_BUILDING_LIBRARY)
#    define BACKUP_API __declspec(dllexport)
#  else
#    define BACKUP_API __declspec(dllimport)
#  endif
#elif defined(BACKUP_BUILDING_LIBRARY)
#  define BACKUP_API __attribute__((visibility("default")))
#else
#  define BACKUP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum BackupResult {
    BACKUP_OK = 0,
    BACKUP_BAD_ARGUMENT = 1,      /* null or empty path, or a malformed drive */
    BACKUP_SOURCE_UNREADABLE = 2, /* the input file cannot be opened or read */
    BACKUP_WRITE_FAILED = 3,      /* the output could not be written: no space, I/O error */
    BACKUP_DAMAGED_ARCHIVE = 4,   /* not a complete, intact archive */
    BACKUP_SAME_FILE = 5,         /* input and output are the same file */
    BACKUP_DRIVE_UNAVAILABLE = 6, /* the drive's folder is missing or no medium is mounted */
    BACKUP_VERIFY_MISMATCH = 7,   /* what was read back from the drive differs from the file */
    BACKUP_INTERNAL_ERROR = 8,    /* out of memory, or an unexpected failure inside the library */
    BACKUP_SOURCE_CHANGED = 9,    /* the file kept changing while it was read; no archive was made */
    BACKUP_SOURCE_LOCKED = 10,    /* another program holds the file open for writing */
    BACKUP_NO_ROOM = 11,          /* the output's file system has no room for it */
    BACKUP_ARCHIVE_MISMATCH = 12  /* the archive, read back from the disk, does not give back the file */
};

/* An archive is one standard zstd stream with a content checksum: `zstd -t`
 * checks it and `zstd -d` restores it. It is made of independent frames of
 * 8 MiB of content each, so a restore decodes them on several cores. Every
 * output is written under a temporary name, flushed to the disk and renamed
 * into place, so on any failure what stood at the output path is left as it
 * was. */

/* Paths are in the caller's ANSI code page on Windows (UTF-8 under the
 * program's manifest), and bytes as they are on Linux. */

/* Compresses `file` into the archive `archive`, created with the file's owner
 * permission bits only. Success means the archive, read back from the disk,
 * decodes to the file as it was at one moment: the file read a second time
 * (unless it was cloned, or no other program could write it meanwhile) gave
 * the same content, and so did the archive. */
BACKUP_API int32_t Zip(const char *file, const char *archive);
/* Restores the file that `archive` (any valid zstd stream) holds into
 * `target`, created owner-only (0600). When the sizes its frames declare add
 * up to more than the disk can take, nothing is written (BACKUP_NO_ROOM). */
BACKUP_API int32_t UnZip(const char *archive, const char *target);
/* Puts the local file `file` onto the drive `drive` ("a:" or "A:") as
 * NOLVZIP.ZST, and checks what the medium then holds before replacing the
 * previous copy. Drive X is the folder in the environment variable
 * BACKUP_DRIVE_X; without it, on Windows the root of that drive, which must
 * hold a medium; on Linux A is the medium mounted at /media/floppy0, else the
 * one writable removable medium mounted, and B the one at /media/floppy1. */
BACKUP_API int32_t DiskToFloppy(const char *file, const char *drive);
/* Fetches the file that DiskToFloppy last put on `drive` into the local file `file`. */
BACKUP_API int32_t FloppyToDisk(const char *file, const char *drive);

#ifdef __cplusplus
}
#endif

#endif
