// A failing system call's cause reaches the file classes' LastFailure(),
// and the entry point answers as it always has, its target untouched.
#include "Backup.h"
#include "BackupTestSupport.h"
#include "File.h"
#include "MediumFolder.h"
#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

namespace platform {
void PrintTo(const Failure &failure, std::ostream *os)
{
    *os << "{cause " << static_cast<int>(failure.cause) << ", code " << failure.code << "}";
}
} // namespace platform

namespace backup_test {
namespace {

using platform::AtomicFile;
using platform::Cause;
using platform::Failure;
using platform::InputFile;
using platform::MediumFolder;
using system_calls::Call;

// The files each case starts from: a database, an archive of it, a file an
// archive is restored over, and drive A: holding a copy of the archive.
struct Files {
    TempFolder dir;
    TempFolder drive;
    ScopedEnv env{"BACKUP_DRIVE_A", drive.Path().c_str()};
    std::string data = dir / "data.db", archive = dir / "data.zst", restored = dir / "restored.db",
                madeArchive = dir / "made.zst", onDrive = drive / kOnDrive;

    Files()
    {
        WriteFile(data, DatabaseLike(300 << 10));
        EXPECT_EQ(Zip(data.c_str(), archive.c_str()), BACKUP_OK);
        WriteFile(restored, "the file a restore replaces");
        WriteFile(madeArchive, "the archive a backup replaces");
        WriteFile(onDrive, "the copy a backup to the drive replaces");
    }
};

// The steps of the file classes a case takes, up to the first that fails:
// opening and reading a file of the folder at an offset; writing a file in
// place of another; copying one into it; writing the drive's copy and
// reading it back; making the drive's folder of copies.
enum class Step { ReadAt, Write, CopyFrom, DriveWrite, DriveCopies };

Failure FirstFailure(Step step, const std::string &name, const Files &f)
{
    const Bytes bytes = DatabaseLike(64 << 10);
    InputFile in;
    switch (step) {
    case Step::ReadAt: {
        if (in.Open(f.dir / name) != platform::OpenResult::Ok)
            return in.LastFailure();
        Bytes buffer(bytes.size(), '\0');
        return in.ReadAt(buffer.data(), buffer.size(), 0) < 0 ? in.LastFailure() : Failure{};
    }
    case Step::Write: {
        AtomicFile out(f.restored, 0600);
        if (!out.Ok())
            return out.LastFailure();
        if (out.Reserve(bytes.size()) != AtomicFile::ReserveResult::Ok || !out.Write(bytes.data(), bytes.size())
            || !out.Commit())
            return out.LastFailure();
        return {};
    }
    case Step::CopyFrom: {
        if (in.Open(f.data) != platform::OpenResult::Ok)
            return {Cause::Other, -1};
        AtomicFile out(f.restored, 0600);
        return out.CopyFrom(in) == AtomicFile::CopyResult::ReadFailed ? out.LastFailure() : Failure{};
    }
    case Step::DriveWrite: {
        MediumFolder medium(f.drive.Path());
        AtomicFile out(medium, kOnDrive, 0600);
        Bytes back(bytes.size(), '\0');
        if (!out.Write(bytes.data(), bytes.size()) || out.ReadBack(back.data(), back.size(), 0) < 0)
            return out.LastFailure();
        return {};
    }
    case Step::DriveCopies: {
        MediumFolder medium(f.drive.Path());
        return medium.OpenCopies("NOLVZIP", true) ? Failure{} : medium.LastFailure();
    }
    }
    return {};
}

enum class Entry { Zip, UnZip, DiskToFloppy };

struct Case {
    const char *name;
    Call call;
    int error;
    const char *only; // the name the failing call is on, or "" for any
    Step step;
    Cause cause;
    Entry entry;
    int32_t result; // what the entry point answers, as it always has
};

const Case kCases[] = {
    {"SourceNotOpened", Call::Open, EACCES, "data.db", Step::ReadAt, Cause::Denied, Entry::Zip,
     BACKUP_SOURCE_UNREADABLE},
    {"ArchiveNotRead", Call::ReadAt, EIO, "data.zst", Step::ReadAt, Cause::Io, Entry::UnZip,
     BACKUP_SOURCE_UNREADABLE},
    {"OutputNotMade", Call::Create, EDQUOT, "", Step::Write, Cause::NoRoom, Entry::UnZip, BACKUP_WRITE_FAILED},
    {"NoBlocksToReserve", Call::Reserve, ENOSPC, "", Step::Write, Cause::NoRoom, Entry::UnZip, BACKUP_NO_ROOM},
    // More than the drive's file system takes in one file (4 GiB on FAT):
    // removing the copy there makes no room for it.
    {"FileTooLargeForTheDrive", Call::Reserve, EFBIG, "", Step::Write, Cause::Other, Entry::DiskToFloppy,
     BACKUP_NO_ROOM},
    {"WriteOnAFullDisk", Call::Write, ENOSPC, "", Step::Write, Cause::NoRoom, Entry::UnZip, BACKUP_WRITE_FAILED},
    {"WriteFails", Call::Write, EIO, "", Step::Write, Cause::Io, Entry::UnZip, BACKUP_WRITE_FAILED},
    {"FlushFails", Call::Sync, EIO, "", Step::Write, Cause::Io, Entry::UnZip, BACKUP_WRITE_FAILED},
    {"RenameRefused", Call::Rename, EACCES, "restored.db", Step::Write, Cause::Denied, Entry::UnZip,
     BACKUP_WRITE_FAILED},
    {"CopyReadsNothing", Call::Read, EIO, "data.db", Step::CopyFrom, Cause::Io, Entry::DiskToFloppy,
     BACKUP_SOURCE_UNREADABLE},
    {"ReadBackFails", Call::ReadAt, EIO, "", Step::DriveWrite, Cause::Io, Entry::DiskToFloppy, BACKUP_WRITE_FAILED},
    // The copy is then replaced without being kept: no failure of the backup.
    {"FolderOfCopiesNotMade", Call::MakeFolder, EROFS, "NOLVZIP", Step::DriveCopies, Cause::Denied,
     Entry::DiskToFloppy, BACKUP_OK},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class FailureCause : public ::testing::TestWithParam<Case> {};

TEST_P(FailureCause, ReachesTheFileClassesAndTheEntryPointAnswersAsBefore)
{
    const Case &c = GetParam();
    Files f;
    {
        const system_calls::FailCall failing(c.call, c.error, c.only);
        EXPECT_EQ(FirstFailure(c.step, c.only, f), (Failure{c.cause, c.error}));
    }
    const std::string target = c.entry == Entry::Zip ? f.madeArchive : c.entry == Entry::UnZip ? f.restored : f.onDrive;
    const Bytes before = ReadFile(target);
    int32_t result = -1;
    {
        const system_calls::FailCall failing(c.call, c.error, c.only);
        switch (c.entry) {
        case Entry::Zip:
            result = Zip(f.data.c_str(), f.madeArchive.c_str());
            break;
        case Entry::UnZip:
            result = UnZip(f.archive.c_str(), f.restored.c_str());
            break;
        case Entry::DiskToFloppy:
            result = DiskToFloppy(f.data.c_str(), "a:");
            break;
        }
    }
    EXPECT_EQ(result, c.result);
    if (c.result == BACKUP_OK)
        EXPECT_EQ(ReadFile(target), ReadFile(f.data));
    else
        EXPECT_EQ(ReadFile(target), before) << "the target is untouched";
}

INSTANTIATE_TEST_SUITE_P(Calls, FailureCause, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace backup_test
