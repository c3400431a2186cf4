// The proof that an archive holds what the source held at one moment: each
// frame's source bytes are hashed while compressing, then the source read
// again and the archive as written, read back past the system's cache, must
// give the same digests in the same order.
#pragma once

#include "Digest.h"
#include "Operations.h"

#include <cstdint>
#include <vector>

namespace backup {

// Compresses exactly `size` bytes of `in` (read from its position) into
// `out` as independent frames of tuning.frameSize bytes of content, the
// last one shorter; `digests` gets each frame's source digest. A file that
// ends elsewhere gives BACKUP_SOURCE_CHANGED.
BackupResult CompressFrames(platform::InputFile &in, uint64_t size, platform::AtomicFile &out, const Tuning &tuning,
                            std::vector<Digest> *digests);

// Reads `in` again from its start: BACKUP_SOURCE_CHANGED unless it still
// holds `size` bytes whose frames hash to `digests`.
BackupResult SourceUnchanged(platform::InputFile &in, uint64_t size, const Tuning &tuning,
                             const std::vector<Digest> &digests);

// Reads what `out` holds back from the medium and decodes it:
// BACKUP_ARCHIVE_MISMATCH unless its frames hash to `digests`.
BackupResult ArchiveMatches(platform::AtomicFile &out, const std::vector<Digest> &digests, const Tuning &tuning);

} // namespace backup
