// What the POSIX file code asks of the kernel beyond POSIX. Each system
// supplies these from its own folder (platform/linux/ for Linux); a system
// without one of them gives the answer each names for "not here", and the
// code around it then does without.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform::posix {

// An unnamed file in the open `folder` (or the folder at a path), or -1
// where the file system cannot make one or it could not be named later.
int OpenUnnamed(int folder);
int OpenUnnamed(const std::string &folder);

// A path through which the open file `fd` can be opened again or linked
// under a name (an unnamed file included).
std::string PathOfOpenFile(int fd);

// Makes `to` share `from`'s blocks (a clone); false where the file system
// cannot, with nothing changed.
bool CloneInto(int to, int from);

// Sets aside `size` bytes of blocks for `fd` without changing its size: 0,
// or the errno (EOPNOTSUPP where this cannot be done).
int ReserveBlocks(int fd, uint64_t size);

// Asks the kernel to start putting `size` bytes of `fd` at `offset` on the
// disk now, without waiting. Only a hint: where it is not done, the flush
// at the end writes them all.
void StartWriteback(int fd, uint64_t offset, uint64_t size);

// Takes and gives back at once a write lease on `fd`, which is granted only
// while no other program has the file open: 0, or the errno (EAGAIN or
// EBUSY: someone has it open; anything else tells nothing).
int TryWriteLease(int fd);

// Takes a write lease on `fd` and keeps it: 0, or the errno (EAGAIN or
// EBUSY: someone has it open; anything else: no lease can be had here).
// No signal is ever arranged for its break; HoldsWriteLease tells instead.
int TakeWriteLease(int fd);
// Whether the write lease on `fd` is still whole: false once another
// program's open has begun to break it.
bool HoldsWriteLease(int fd);
void GiveBackLease(int fd);

// Swaps the entries `a` and `b` of the open `folder` in one step: 0, or the
// errno (EINVAL, ENOSYS, EOPNOTSUPP where the file system cannot).
int ExchangeNames(int folder, const std::string &a, const std::string &b);

// Whether this process holds capabilities that read past permissions.
bool ReadsPastPermissions();

// This boot, as eight hex digits, or "" where it cannot be told.
std::string BootMark();

// This machine, as eight hex digits: a hash of /etc/machine-id, or where
// there is none, of this boot; "" where neither can be told.
std::string MachineMark();

// The inode of this process's PID namespace, 0 where it cannot be told.
unsigned long long PidNamespace();

// Whether the file system `fd` is on may be written by other machines at
// once (NFS, SMB, a network FUSE file system), where a lock taken here says
// nothing of their writers. Where it cannot be told, yes.
bool SharedWithOtherMachines(int fd);

// When process `pid` started, in clock ticks since the boot; 0 when there is
// no such process, -1 when that cannot be told.
long long StartOf(long long pid);

// Whether the file system of the open folder `fd` keeps names longer than
// 8.3 as written: not a FAT medium mounted as msdos.
bool KeepsLongNames(int fd);

} // namespace platform::posix
