// The copy of an archive kept on a removable drive, and its way back.
#include "Operations.h"

#include "Drive.h"
#include "MediumFolder.h"
#include "OlderCopies.h"
#include "Platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace backup {

namespace {

using platform::AtomicFile;
using platform::InputFile;
using platform::MediumEntry;
using platform::MediumFolder;
using platform::Place;

// The archive's name on the drive: 8.3, so any FAT medium holds it.
constexpr const char *kDriveFileName = "NOLVZIP.ZST";
// The folder beside it that holds the older copies.
constexpr const char *kCopiesFolder = "NOLVZIP";
// Room for a new copy counts a cluster more than its bytes.
constexpr uint64_t kClusterMargin = 64 << 10;

// The older copies on a medium, kept beside the copy in use where the medium
// allows: the copy a backup replaces is moved into the folder of copies
// rather than removed, and the rule of OlderCopies.h thins them out.
class History {
public:
    History(MediumFolder &medium, int64_t now) : medium_(medium), now_(now)
    {
        MediumEntry folder;
        // A medium that cuts names to 8.3 cannot hold them; a folder of copies
        // that is a link or a file is the user's, and left alone.
        keeps_ = medium_.Ok() && medium_.LongNames()
                 && (!medium_.Find(Place::Top, kCopiesFolder, &folder) || medium_.OpenCopies(kCopiesFolder, false));
    }

    // Before a copy of `size` bytes of `local` is written: room for it beside
    // the copy in use, taken from the oldest copies; and whether it is the
    // copy in use over again.
    void BeforeWrite(const std::string &local, uint64_t size)
    {
        if (!keeps_)
            return;
        MediumEntry current;
        InputFile in;
        identical_ = medium_.Find(Place::Top, kDriveFileName, &current) && current.regular && current.size == size
                     && OpenInput(in, local) == BACKUP_OK && medium_.SameContent(Place::Top, kDriveFileName, in);
        Thin(std::nullopt, size + kClusterMargin);
    }

    // Puts the checked copy `out` in use. The copy it replaces is kept where
    // the rule lets it stay: the new copy first takes its waiting name, then
    // the old one moves into the folder of copies, then the new one takes
    // its place; a crash at any step leaves a complete copy in use or waiting.
    BackupResult Switch(AtomicFile &out)
    {
        MediumEntry current;
        uint64_t total = 0, free = 0;
        if (!keeps_ || identical_ || !medium_.Find(Place::Top, kDriveFileName, &current) || !current.regular
            || !medium_.Room(&total, &free))
            return Finish(out);
        Survey found = Look();
        const platform::OlderCopy retired{found.next, platform::LocalMomentOf(current.modified), current.space};
        found.copies.push_back(retired);
        const std::vector<uint64_t> removed = platform::OlderCopiesToRemove(
            found.copies, platform::LocalMomentOf(now_), out.Size(), {total, free, found.others});
        // One that would go at once (on a floppy, always) is not kept at all.
        if (std::find(removed.begin(), removed.end(), retired.sequence) != removed.end()
            || !medium_.OpenCopies(kCopiesFolder, true))
            return Finish(out);
        if (!out.TakeWaitingName())
            return ResultOf(Step::CommitOutput, out.LastFailure());
        const std::string name = platform::OlderCopyName(retired.sequence, retired.made);
        // Where the file system refuses to move a file between folders, the
        // copies stay in the drive's folder under the same names. Where it
        // cannot be kept at all, the new copy replaces it as it would without.
        if (medium_.Move(Place::Top, kDriveFileName, Place::Copies, name))
            // Unflushed, a crash can lose only the older copy's new name; the
            // copy in use is flushed by Finish.
            (void)medium_.Flush(Place::Copies);
        else
            // Not moved, it is replaced by the new copy, as without a history.
            (void)medium_.Move(Place::Top, kDriveFileName, Place::Top, name);
        return Finish(out);
    }

    // Once the copy is in use: its moment, for the name it gets when the next
    // backup retires it, and the copies thinned out from that moment.
    void AfterSwitch()
    {
        MediumEntry current;
        if (!medium_.Ok())
            return;
        // Without it, the copy is named by when the medium wrote it: a moment
        // later, no more.
        (void)medium_.SetModified(Place::Top, kDriveFileName, now_);
        if (keeps_ && medium_.Find(Place::Top, kDriveFileName, &current))
            Thin(platform::LocalMomentOf(now_), current.space);
    }

private:
    struct Survey {
        std::vector<platform::OlderCopy> copies;
        std::vector<std::pair<Place, std::string>> names; // where each copy is
        uint64_t others = 0; // the user's files among the copies
        uint64_t next = 1;   // the next copy's sequence
    };

    Survey Look() const
    {
        Survey found;
        // A folder that cannot be read shows no copies: none is then thinned,
        // and the room the rule sees is the medium's own figure.
        for (const Place place : {Place::Copies, Place::Top}) {
            for (const MediumEntry &e : medium_.List(place)) {
                platform::OlderCopy copy;
                if (e.regular && platform::ParseOlderCopyName(e.name, &copy.sequence, &copy.made)) {
                    copy.size = e.space;
                    found.copies.push_back(copy);
                    found.names.emplace_back(place, e.name);
                    found.next = std::max(found.next, copy.sequence + 1);
                } else if (place == Place::Copies) {
                    found.others += e.space;
                }
            }
        }
        return found;
    }

    // Removes the copies the rule says go. A copy that cannot be removed
    // leaves less room, never a failed backup.
    void Thin(const std::optional<platform::LocalMoment> &newest, uint64_t keepFree)
    {
        uint64_t total = 0, free = 0;
        if (!medium_.Room(&total, &free))
            return;
        const Survey found = Look();
        const std::vector<uint64_t> removed =
            platform::OlderCopiesToRemove(found.copies, newest, keepFree, {total, free, found.others});
        if (removed.empty())
            return;
        for (size_t i = 0; i < found.copies.size(); ++i)
            if (std::find(removed.begin(), removed.end(), found.copies[i].sequence) != removed.end())
                (void)medium_.Remove(found.names[i].first, found.names[i].second);
        // A removal a crash undoes leaves an older copy on the medium, no more.
        (void)medium_.Flush(Place::Copies);
        (void)medium_.Flush(Place::Top);
    }

    MediumFolder &medium_;
    int64_t now_;
    bool keeps_ = false;
    bool identical_ = false;
};

BackupResult DriveFile(const char *drive, platform::DriveUse use, std::string *path)
{
    switch (platform::DriveFolder(drive, use, path)) {
    case platform::DriveResult::Ok:
        *path += kDriveFileName;
        return BACKUP_OK;
    case platform::DriveResult::BadDrive:
        return BACKUP_BAD_ARGUMENT;
    case platform::DriveResult::Unavailable:
        break;
    }
    return BACKUP_DRIVE_UNAVAILABLE;
}

// A regular file in the drive's folder, a link refused.
BackupResult OpenOnMedium(InputFile &in, const MediumFolder &medium, const std::string &name)
{
    return in.Open(medium, name) == platform::OpenResult::Ok ? BACKUP_OK : ResultOf(Step::OpenSource, in.LastFailure());
}

// Copies all of `from` into `to`, whose writes are the step `writing`.
BackupResult CopyAll(InputFile &from, AtomicFile &to, Step writing)
{
    switch (to.CopyFrom(from)) {
    case AtomicFile::CopyResult::Done:
        return BACKUP_OK;
    case AtomicFile::CopyResult::ReadFailed:
        return ResultOf(Step::ReadSource, from.LastFailure());
    case AtomicFile::CopyResult::WriteFailed:
        break;
    }
    return ResultOf(writing, to.LastFailure());
}

// The space the copy in use takes on the medium; 0 where there is none.
uint64_t SpaceOfCopy(const MediumFolder &medium)
{
    MediumEntry current;
    if (!medium.Find(Place::Top, kDriveFileName, &current) || !current.regular)
        return 0;
    // Debian 13's fusefat reports no blocks for any file; FAT keeps no
    // holes, so there a file takes its size.
    return current.space != 0 ? current.space : current.size;
}

// Refuses a copy on the medium that is the local file itself, and an entry
// there that is neither a regular file nor a link: replacing a folder or a
// device is never what the caller wants. A link is replaced, never followed.
BackupResult CheckDriveOutput(const std::string &file, const InputFile &in, const MediumFolder &medium,
                              const std::string &onDrive)
{
    MediumEntry there;
    if (file == onDrive || in.IsSameFile(onDrive))
        return BACKUP_SAME_FILE;
    if (medium.Find(Place::Top, kDriveFileName, &there) && !there.regular && !there.link)
        return BACKUP_BAD_ARGUMENT;
    return BACKUP_OK;
}

// Compares what the medium holds with the local file, read afresh.
BackupResult VerifyOnMedium(const std::string &file, AtomicFile &written)
{
    InputFile local;
    if (const BackupResult rc = OpenInput(local, file); rc != BACKUP_OK)
        return rc;
    std::vector<char> a(kChunk);
    std::vector<char> b(kChunk);
    for (uint64_t at = 0;;) {
        const int64_t na = local.Read(a.data(), a.size());
        const int64_t nb = written.ReadBack(b.data(), b.size(), at);
        if (na < 0)
            return ResultOf(Step::ReadSource, local.LastFailure());
        if (nb < 0)
            return ResultOf(Step::ReadBack, written.LastFailure());
        if (na != nb || std::memcmp(a.data(), b.data(), static_cast<size_t>(na)) != 0)
            return BACKUP_VERIFY_MISMATCH;
        if (na == 0)
            return BACKUP_OK;
        at += static_cast<uint64_t>(na);
    }
}

// One copy of `file` onto the medium as `onDrive`, checked there before it
// replaces the previous copy. Where the medium lacks room, `room` gets the
// bytes it could take beside what it holds, when that is known: from the
// file system, or from what was written before it filled.
BackupResult CopyOnce(const std::string &file, MediumFolder &medium, const std::string &onDrive, History &history,
                      uint64_t *size, std::optional<uint64_t> *room)
{
    InputFile in;
    BackupResult rc;
    if ((rc = OpenInput(in, file)) != BACKUP_OK || (rc = CheckDriveOutput(file, in, medium, onDrive)) != BACKUP_OK)
        return rc;
    *size = in.Stamp().size;
    history.BeforeWrite(file, *size);
    uint64_t total = 0, free = 0;
    const bool known = medium.Room(&total, &free);
    AtomicFile out(medium, kDriveFileName, 0600);
    if ((rc = Created(out)) != BACKUP_OK)
        return rc;
    if ((rc = Reserve(out, *size)) == BACKUP_NO_ROOM) {
        // Only a full medium can make room; a file larger than its file
        // system takes (EFBIG) cannot, and the copy there must stay.
        if (known && out.LastFailure().cause == platform::Cause::NoRoom)
            *room = free;
        return rc;
    }
    if (rc != BACKUP_OK)
        return rc;
    if ((rc = CopyAll(in, out, Step::WriteOnMedium)) == BACKUP_NO_ROOM) {
        *room = out.Size();
        return rc;
    }
    if (rc != BACKUP_OK || (rc = VerifyOnMedium(file, out)) != BACKUP_OK)
        return rc;
    return history.Switch(out);
}

// What both drive functions do around their own work: a local name given,
// the drive's own error messages kept quiet for the whole call, and the
// path of the copy on the drive's medium.
template <typename Work>
BackupResult WithDriveFile(const char *file, const char *drive, platform::DriveUse use, Work work)
{
    if (Empty(file))
        return BACKUP_BAD_ARGUMENT;
    const platform::QuietDriveErrors quiet;
    std::string onDrive;
    if (const BackupResult rc = DriveFile(drive, use, &onDrive); rc != BACKUP_OK)
        return rc;
    return work(std::string(file), onDrive);
}

} // namespace

BackupResult DiskToFloppyImpl(const char *file, const char *drive)
{
    // A read-only medium is refused when the drive is found, before anything is written.
    return WithDriveFile(file, drive, platform::DriveUse::Write, [](const std::string &local, const std::string &onDrive) {
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        // Every step on the medium is taken from its folder, opened once here.
        MediumFolder medium(platform::FolderOf(onDrive));
        History history(medium, now);
        uint64_t size = 0;
        std::optional<uint64_t> room;
        BackupResult rc = CopyOnce(local, medium, onDrive, history, &size, &room);
        if (rc == BACKUP_OK)
            history.AfterSwitch();
        if (rc != BACKUP_NO_ROOM || !room)
            return rc;
        // A small medium never holds two copies: where the new one fits only in
        // the old one's place, the old one goes first. The local file stays, so
        // a good copy is still somewhere if this one then fails.
        const uint64_t old = SpaceOfCopy(medium);
        if (old == 0 || *room + old < size)
            return rc;
        if (!medium.Remove(Place::Top, kDriveFileName))
            return ResultOf(Step::RemoveFromMedium, medium.LastFailure());
        if ((rc = CopyOnce(local, medium, onDrive, history, &size, &room)) == BACKUP_OK)
            history.AfterSwitch();
        return rc;
    });
}

BackupResult FloppyToDiskImpl(const char *file, const char *drive)
{
    return WithDriveFile(file, drive, platform::DriveUse::Read, [](const std::string &local, const std::string &onDrive) {
        // Only a regular file on the medium itself: a link there could lead to
        // any file of the machine.
        const MediumFolder medium(platform::FolderOf(onDrive));
        InputFile in;
        BackupResult rc = OpenOnMedium(in, medium, kDriveFileName);
        // A backup cut short between its last two steps left its complete
        // copy under its waiting name: the newest there is. Never an older copy.
        MediumEntry there;
        if (rc == BACKUP_SOURCE_UNREADABLE && medium.Ok() && !medium.Find(Place::Top, kDriveFileName, &there)) {
            std::optional<MediumEntry> waiting;
            for (const MediumEntry &e : medium.List(Place::Top))
                if (e.regular && platform::IsWaitingFile(e.name, kDriveFileName)
                    && (!waiting || e.modified > waiting->modified))
                    waiting = e;
            if (waiting)
                rc = OpenOnMedium(in, medium, waiting->name);
        }
        if (rc != BACKUP_OK || (rc = CheckOutput(onDrive, in, local)) != BACKUP_OK)
            return rc;
        AtomicFile out(local, 0600);
        if ((rc = Created(out)) != BACKUP_OK)
            return rc;
        if ((rc = Reserve(out, in.Stamp().size)) != BACKUP_OK || (rc = CopyAll(in, out, Step::WriteOutput)) != BACKUP_OK)
            return rc;
        return Finish(out);
    });
}

} // namespace backup
