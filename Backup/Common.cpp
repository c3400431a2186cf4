// The steps every operation takes on its input and output.
#include "Operations.h"

namespace backup {

using platform::AtomicFile;
using platform::InputFile;
using platform::OpenResult;

bool Empty(const char *path)
{
    return path == nullptr || *path == '\0';
}

BackupResult OpenInput(InputFile &in, const std::string &path, platform::Links links, platform::Writers writers)
{
    switch (in.Open(path, links, writers)) {
    case OpenResult::Ok:
        return BACKUP_OK;
    case OpenResult::Locked:
        return BACKUP_SOURCE_LOCKED;
    case OpenResult::Unreadable:
    case OpenResult::NotRegular:
    case OpenResult::Untrusted:
        break;
    }
    return BACKUP_SOURCE_UNREADABLE;
}

BackupResult CheckOutput(const std::string &input, const InputFile &in, const std::string &output)
{
    if (input == output || in.IsSameFile(output))
        return BACKUP_SAME_FILE;
    return platform::KindOf(output) == platform::PathKind::Other ? BACKUP_BAD_ARGUMENT : BACKUP_OK;
}

BackupResult Reserve(AtomicFile &out, uint64_t size)
{
    switch (out.Reserve(size)) {
    case AtomicFile::ReserveResult::Ok:
        return BACKUP_OK;
    case AtomicFile::ReserveResult::NoRoom:
        return BACKUP_NO_ROOM;
    case AtomicFile::ReserveResult::Failed:
        break;
    }
    return BACKUP_WRITE_FAILED;
}

BackupResult Finish(AtomicFile &out)
{
    if (out.Commit())
        return BACKUP_OK;
    return out.TargetHeld() ? BACKUP_SOURCE_LOCKED : BACKUP_WRITE_FAILED;
}

} // namespace backup
