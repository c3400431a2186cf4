// UnZip: an archive restored over its target, which keeps its attributes.
#include "Operations.h"

#include "Decoder.h"

namespace backup {

namespace {

using platform::AtomicFile;
using platform::InputFile;

class Writer : public ContentSink {
public:
    explicit Writer(AtomicFile &out) : out_(out) {}
    BackupResult Data(const char *data, size_t size) override
    {
        return out_.Write(data, size) ? BACKUP_OK : ResultOf(Step::WriteOutput, out_.LastFailure());
    }

private:
    AtomicFile &out_;
};

// Restores the archive `in` into `out`, refusing at once an archive whose
// frames declare more than the disk can take.
BackupResult RestoreArchive(InputFile &in, AtomicFile &out, const Tuning &tuning)
{
    InputSource archive(in);
    uint64_t declared = 0;
    bool readFailed = false;
    const BackupResult walked = DeclaredContent(archive, &declared, Step::ReadSource, &readFailed);
    if (readFailed)
        return walked;
    // A file that cannot fit is refused before a byte of it is written,
    // even where the archive turns out damaged further on.
    if (const BackupResult rc = Reserve(out, declared); rc != BACKUP_OK)
        return rc;
    if (walked != BACKUP_OK)
        return walked;
    Writer writer(out);
    DecodeOptions options;
    options.workers = Workers(tuning);
    return DecodeArchive(archive, writer, options);
}

} // namespace

BackupResult UnZipImpl(const char *archive, const char *target, const Tuning &tuning)
{
    if (Empty(archive) || Empty(target))
        return BACKUP_BAD_ARGUMENT;
    InputFile in;
    if (const BackupResult rc = OpenInput(in, archive); rc != BACKUP_OK)
        return rc;
    if (const BackupResult rc = CheckOutput(archive, in, target); rc != BACKUP_OK)
        return rc;

    // A server writing into the file would go on writing into the replaced,
    // nameless one, and its writes would be lost.
    if (platform::InUse(target))
        return ResultOf(Step::SourceHeld, platform::Refusal());

    // The restored file is a database: a file it replaces keeps its owner,
    // group and mode, so its server can still open it; a new one is owner-only.
    AtomicFile out(target, 0600, platform::Attributes::KeptFromTarget);
    if (const BackupResult rc = Created(out); rc != BACKUP_OK)
        return rc;
    // And up to the instant its name is replaced, where the system can tell.
    out.RefuseIfTargetHeld();

    if (const BackupResult rc = RestoreArchive(in, out, tuning); rc != BACKUP_OK)
        return rc;
    // Checked again at the end: a server may have started meanwhile.
    if (platform::InUse(target))
        return ResultOf(Step::SourceHeld, platform::Refusal());
    return Finish(out);
}

} // namespace backup
