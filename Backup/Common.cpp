// The steps every operation takes on its input and output.
#include "Operations.h"

namespace backup {

using platform::AtomicFile;
using platform::InputFile;
using platform::OpenResult;

// A null or empty path counts as missing; callers answer BACKUP_BAD_ARGUMENT for it.
bool Empty(const char *path)
{
    return path == nullptr || *path == '\0';
}

BackupResult OpenInput(InputFile &in, const std::string &path, platform::Links links, platform::Writers writers)
{
    // A file locked by another program is told as Step::SourceHeld; any other refusal is told as
    // OpenSource, each with the file's own last failure.
    switch (in.Open(path, links, writers)) {
    case OpenResult::Ok:
        return BACKUP_OK;
    case OpenResult::Locked:
        return ResultOf(Step::SourceHeld, in.LastFailure());
    case OpenResult::Unreadable:
    case OpenResult::NotRegular:
    case OpenResult::Untrusted:
        break;
    }
    return ResultOf(Step::OpenSource, in.LastFailure());
}

BackupResult CheckOutput(const std::string &input, const InputFile &in, const std::string &output)
{
    // Equal names catch the same spelling; IsSameFile catches another path that leads to the same
    // file.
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
        // A file larger than the file system takes (EFBIG) is told so too.
        return ResultOf(Step::ReserveOutput, {platform::Cause::NoRoom, out.LastFailure().code});
    case AtomicFile::ReserveResult::Failed:
        break;
    }
    return ResultOf(Step::ReserveOutput, out.LastFailure());
}

BackupResult Finish(AtomicFile &out)
{
    if (out.Commit())
        return BACKUP_OK;
    // A commit refused because another program holds the target is told as SourceHeld, not as a
    // failed commit.
    return ResultOf(out.TargetHeld() ? Step::SourceHeld : Step::CommitOutput, out.LastFailure());
}

BackupResult Created(const AtomicFile &out)
{
    // The AtomicFile's constructor reports nothing itself, so its state is checked here before any
    // write.
    return out.Ok() ? BACKUP_OK : ResultOf(Step::OpenOutput, out.LastFailure());
}

} // namespace backup
