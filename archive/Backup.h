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
    BACKUP_DRIVE_UNAVAILABLE = 6, /* no medium, several, or a read-only one to write */
    BACKUP_VERIFY_MISMATCH = 7,   /* what was read back from the drive differs from the file */
    BACKUP_INTERNAL_ERROR = 8,    /* out of memory, or an unexpected failure inside the library */
    BACKUP_SOURCE_CHANGED = 9,    /* the file kept changing while it was read; no archive was made */
    BACKUP_SOURCE_LOCKED = 10,    /* another program holds the file open for writing, or holds UnZip's target open */
    BACKUP_NO_ROOM = 11,          /* the output's file system has no room for it */
    BACKUP_ARCHIVE_MISMATCH = 12  /* the archive, read back from the disk, does not give back the file */
};

/* An archive is one standard zstd stream with a content checksum: `zstd -t`
 * checks it and `zstd -d` restores it. It is made of independent frames of
 * 8 MiB of content each, so a restore decodes them on several cores. Every
 * output is written under a temporary name, flushed to the disk and renamed
 * into place, so on any failure what stood at the output path is left as it
 * was, with one exception: when the flush of the output's folder after the
 * rename fails (an I/O error, a full disk), the call fails and the output is
 * then the old or the new complete file, never a mix; a file system that
 * cannot flush a folder at all is no failure. Where the file system will not
 * rename onto an existing name, the old output is removed only once the new
 * one is complete on the disk under a name of its own; a crash or a failed
 * rename between those steps leaves only that file, which the next write of
 * the same output puts in its place. On Windows the new file is renamed
 * through the handle that wrote it and then flushed again in its place,
 * which stands for the folder's flush. */

/* Paths are in the caller's ANSI code page on Windows (UTF-8 under the
 * program's manifest), and bytes as they are on Linux. A privileged caller
 * (root, a set-id program, one that may read past permissions) follows a
 * symbolic link in the file Zip reads, the archive UnZip reads or the file
 * DiskToFloppy copies only where the link belongs to root or to the owner of
 * what it points to, on every link of the path; otherwise the call answers
 * BACKUP_SOURCE_UNREADABLE. On Linux the same rule holds for every folder
 * on the way to any file a call reads or writes, the drive's folder and the
 * folder an output is written in included: a link there it may not follow
 * makes the call fail before anything is written (BACKUP_WRITE_FAILED for
 * an output). Each path is looked up once, one name at a time, and every
 * later step works in the folders that lookup opened. A set-id program, or
 * one with file capabilities, takes no folder from its environment: neither
 * BACKUP_DRIVE_X nor TMPDIR counts there. */

/* Compresses `file` into the archive `archive`, created with the file's owner
 * permission bits only. Success means the archive, read back from the disk,
 * decodes to the file as it was at one moment: the file read a second time
 * (unless it was cloned, or no other program could write it meanwhile) gave
 * the same content, and so did the archive. */
BACKUP_API int32_t Zip(const char *file, const char *archive);
/* Restores the file that `archive` (any valid zstd stream) holds into
 * `target`, created owner-only (0600). A target that exists keeps its owner,
 * group, permissions (set-uid and set-gid bits aside) and POSIX access list;
 * where one of them cannot be given back on a file system that holds it (a
 * caller that is neither root nor the target's owner, a group the caller is
 * not in, an access list refused), the restore answers BACKUP_WRITE_FAILED
 * before anything is written, and the target is left as it was. What the file
 * system cannot hold (FAT's fixed owner, no access lists) refuses nothing.
 * On Windows, of these, only the access list is given back, under the same
 * rule. A link at the target is replaced, never followed, where it leads to a
 * regular file or to nothing; a target that is, or leads to, a folder, a
 * FIFO, a device or a socket is refused (BACKUP_BAD_ARGUMENT). A target
 * another program holds open is refused with BACKUP_SOURCE_LOCKED and left
 * as it was. On Linux this is told by a write lease on the target, held from
 * after the new file is on the disk until its name is in place: where the
 * file system swaps two names in one step, a program that opens the target
 * up to that step makes the restore swap them back and refuse; elsewhere
 * (FAT, FUSE, NFS) the lease is looked at just before the rename, and a
 * program that opens the target between that look and the rename is not
 * seen. Where no lease can be had at all (a file system without leases, a
 * target the caller neither owns nor may lease), the restore goes on without
 * this check. When the sizes its frames declare add up to more than the disk
 * can take, nothing is written (BACKUP_NO_ROOM). */
BACKUP_API int32_t UnZip(const char *archive, const char *target);
/* Puts the local file `file` onto the drive `drive` ("a:" or "A:") as
 * NOLVZIP.ZST, and checks what the medium then holds before replacing the
 * previous copy. Drive X is the folder in the environment variable
 * BACKUP_DRIVE_X; without it, the system's own drive X holding a medium (on
 * Windows X:\, on Linux A: /media/floppy0 and B: /media/floppy1); without
 * that, for A:, the one removable medium there is (a stick, an SD card, a USB
 * disk), never the system's disk. A read-only drive is refused here at once.
 * A medium too small to hold the new copy beside the previous one, but
 * large enough for it alone, has the previous NOLVZIP.ZST removed first; only
 * then may a failure leave the medium without a copy, while `file` stays as
 * it was. Other files on the medium are never touched.
 * The copy a backup replaces is kept in the folder NOLVZIP beside it, as
 * "<6-digit sequence> <yyyy-mm-dd hh.mm.ss>.zst" (the moment it was made, in
 * local time, from NOLVZIP.ZST's modification time, which this call sets),
 * unless the new copy is the same, byte for byte. Counting local calendar
 * days back from the newest backup, the newest copy of each of the 6 days
 * before it and of each of the 4 most recent earlier weeks (Monday to
 * Sunday) holding one stay; the oldest go first while the copies take more
 * than half of the medium or leave less free than NOLVZIP.ZST's size, and
 * before the previous NOLVZIP.ZST is removed for room. A switch is three
 * steps: the checked copy takes a waiting name, the old copy moves into
 * NOLVZIP, the new one takes NOLVZIP.ZST. Where the file system will not move
 * a file between folders, the copies stay beside NOLVZIP.ZST under the same
 * names; where it keeps no long names (msdos), or NOLVZIP is a link or not a
 * folder, none is kept. Files in NOLVZIP of other names are the user's:
 * never removed, counted as used room. */
BACKUP_API int32_t DiskToFloppy(const char *file, const char *drive);
/* Fetches the file that DiskToFloppy last put on `drive` into the local file
 * `file`: NOLVZIP.ZST, or where a backup was cut short after moving the old
 * copy away, its complete copy under the waiting name, read without writing
 * to the medium. Never an older copy: those are reached by picking them. */
BACKUP_API int32_t FloppyToDisk(const char *file, const char *drive);

#ifdef __cplusplus
}
#endif

#endif
