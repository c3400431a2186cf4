// Reading a file safely, and writing one so that a failure or a crash never
// leaves a half-written file where a complete one stood.
#pragma once

#include "Failure.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class MediumFolder;

enum class OpenResult {
    Ok,
    Unreadable, // no such file, or one this process may not read
    NotRegular, // a folder, FIFO, device or socket; or a link where links are refused
    Locked,     // another program holds it open for writing and denies us a stable read
    Untrusted,  // reached through a link a privileged process must not follow
};

// When a file last changed, as far as a reader can tell without reading it.
struct FileStamp {
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds since the epoch
    int64_t changed = 0;  // status change (POSIX ctime); 0 where the system has none
    bool operator==(const FileStamp &) const = default;
};

// Whether another program holds `path` open, where the system can tell:
// replacing a file a server is writing would lose its writes. Links are not
// followed.
[[nodiscard]] bool InUse(const std::string &path);

// The bytes free for a new file beside `path`, where the file system tells
// (some FUSE ones do not).
[[nodiscard]] bool FreeSpace(const std::string &path, uint64_t *bytes);
// The space the regular file at `path` takes on its medium; 0 when there is
// none, or something else, there. Links are not followed.
[[nodiscard]] uint64_t SpaceTaken(const std::string &path);

enum class PathKind { Missing, Regular, Other };
// What `path` names, following links: nothing, a regular file, or anything else.
[[nodiscard]] PathKind KindOf(const std::string &path);

// What opening an input does with a symbolic link at its path.
enum class Links { Follow, Refuse };
// Whether other programs may write an input while it is open.
enum class Writers { Allowed, Denied };
// Where a written file's owner, group and permissions come from: those
// given, or the existing target's.
enum class Attributes { Given, KeptFromTarget };
// What a commit does with a target that exists.
enum class IfTargetExists { Replace, Fail };

// A regular file open for reading.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile &&other) noexcept;
    InputFile &operator=(InputFile &&other) noexcept;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Opens `path` without ever blocking: a FIFO or a device is refused, not
    // waited on. With Links::Refuse a symbolic link is refused too; a
    // privileged process follows only links owned by root or by the owner
    // of what they point to. With Writers::Denied, no other program may
    // write the file while it is open, where the system can promise that.
    [[nodiscard]] OpenResult Open(const std::string &path, Links links = Links::Follow, Writers writers = Writers::Allowed);
    // Opens the file `name` in the top of an open medium folder the same
    // way, a link refused.
    [[nodiscard]] OpenResult Open(const MediumFolder &folder, const std::string &name);
    bool IsOpen() const { return handle_ != kNone; }
    void Close();

    // Reads up to `size` bytes; short only at the end of the file. -1 on error.
    [[nodiscard]] int64_t Read(void *data, size_t size);
    // The same at `offset`, wherever the position is.
    [[nodiscard]] int64_t ReadAt(void *data, size_t size, uint64_t offset);
    FileStamp Stamp() const;
    // Permission bits to give a copy (POSIX mode bits; 0600 where there are none).
    unsigned Permissions() const;
    // Whether `path` names this very file.
    [[nodiscard]] bool IsSameFile(const std::string &path) const;
    // Whether no other program can write the file while it is open here.
    bool WritersDenied() const { return writersDenied_; }
    // Why the last step that failed did.
    Failure LastFailure() const { return failure_; }

    // A frozen copy of the file as it is at this instant, made by the file
    // system without copying data (a copy-on-write clone), that vanishes when
    // closed. Not open where the file system cannot clone.
    InputFile Clone() const;

private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
    std::string path_;
    bool writersDenied_ = false;
    Failure failure_;
};

// A file written under a temporary name (or none) beside its target and put
// in the target's place only when it is complete and on the disk. Until
// Commit() succeeds the target is untouched; what is not committed is
// removed, and what a crash leaves behind is removed by the next writer of
// the same target.
class AtomicFile {
public:
    // A new target gets `permissions`, without set-id bits. With
    // Attributes::KeptFromTarget, an existing regular file keeps its
    // permissions (set-id bits aside), owner, group and access list, and
    // where one of them cannot be given back on a file system that holds it,
    // Ok() is false before anything is written; any other entry there, a
    // link included, gives way to an owner-only file. On failure, Ok() is
    // false.
    AtomicFile(const std::string &target, unsigned permissions, Attributes attributes = Attributes::Given);
    // The same for the target `name` in the top of an open medium folder,
    // whatever its path comes to name meanwhile.
    AtomicFile(const MediumFolder &folder, const std::string &name, unsigned permissions);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool Ok() const { return handle_ != kNone; }

    enum class ReserveResult { Ok, NoRoom, Failed };
    // Makes room for `size` bytes before they are written, so a full disk
    // shows at the start rather than at the end.
    [[nodiscard]] ReserveResult Reserve(uint64_t size);

    // Writes all of `size` bytes.
    [[nodiscard]] bool Write(const void *data, size_t size);
    // Why the last step that failed did: for a write, Cause::NoRoom where
    // the medium is full.
    Failure LastFailure() const { return failure_; }
    // The bytes written so far.
    uint64_t Size() const;

    enum class CopyResult { Done, ReadFailed, WriteFailed };
    // Writes everything `from` has left to read.
    [[nodiscard]] CopyResult CopyFrom(InputFile &from);

    // Puts what was written on the medium and reads it back from there, past
    // any cache: `size` bytes at `offset`, short only at the end. -1 on error.
    [[nodiscard]] int64_t ReadBack(void *data, size_t size, uint64_t offset);

    // Flushes the complete file to the disk and gives it its waiting name
    // beside the target, so that the target may be moved away meanwhile:
    // where a crash then leaves the target missing, the next writer's
    // clean-up puts the waiting file in its place, and a reader may take it.
    // Commit() then puts it in the target's place.
    [[nodiscard]] bool TakeWaitingName();

    // Flushes the data to the disk and puts the file in the target's place,
    // then flushes the new name (the folder on POSIX, the renamed file on
    // Windows). With IfTargetExists::Fail an existing target is kept and the
    // commit fails. False also when that last flush fails: the target is
    // then the new file, which the medium may not keep.
    [[nodiscard]] bool Commit(IfTargetExists ifExists = IfTargetExists::Replace);
    // Makes Commit refuse to replace a target another program holds open,
    // however late it opened it, where the system can tell; TargetHeld()
    // then says why the commit failed. Where it cannot tell (no leases on
    // the file system, a target the process may not lease), the commit
    // goes on.
    void RefuseIfTargetHeld() { refuseIfHeld_ = true; }
    bool TargetHeld() const { return targetHeld_; }
    // Removes what was written; the target stays as it was.
    void Discard();

private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
    std::string target_;
    std::string temporary_; // empty while the file has no name
    // The steps after the target's folder is open.
    void Start(unsigned permissions, bool keepAttributes);
    // Where the system names files relative to an open folder: the target's
    // folder, opened once, and the target's name in it; the temporary's
    // name is then in the same folder.
    intptr_t folder_ = kNone;
    std::string name_;
    bool refuseIfHeld_ = false;
    bool targetHeld_ = false;
    bool waiting_ = false;  // the temporary is complete, under its waiting name
    bool synced_ = false;
    Failure failure_;
    // Bytes written, and how many of them the disk was asked to take early.
    uint64_t written_ = 0;
    uint64_t writebackStarted_ = 0;
};

} // namespace platform
