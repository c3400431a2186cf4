// The steps the drive's older copies take on a medium: every one relative
// to the drive's folder opened once, and to the folder of copies in it
// opened without following a link.
#pragma once

#include "Failure.h"
#include "File.h"
#include "FileCommon.h"
#include "OlderCopies.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The drive's folder itself, or the folder of older copies in it.
enum class Place { Top, Copies };

struct MediumEntry {
    std::string name;
    bool regular = false;  // a regular file, not a link, folder or device
    bool link = false;     // a symbolic link or, on Windows, any other reparse point
    uint64_t size = 0;     // bytes
    uint64_t space = 0;    // the room it takes on the medium
    int64_t modified = 0;  // seconds since the epoch
};

class MediumFolder {
public:
    // Opens `folder` (ending in a separator); Ok() tells whether it could.
    explicit MediumFolder(const std::string &folder);
    ~MediumFolder();
    MediumFolder(const MediumFolder &) = delete;
    MediumFolder &operator=(const MediumFolder &) = delete;

    [[nodiscard]] bool Ok() const;
    // Whether names longer than 8.3 are kept as written (not on an msdos mount).
    [[nodiscard]] bool LongNames() const;
    // The medium's whole size and the bytes free on it, where it tells them.
    [[nodiscard]] bool Room(uint64_t *total, uint64_t *free) const;

    // Opens the folder of copies `name` in the top folder, made when missing
    // and `create` is set. False where it is missing, a link or not a
    // folder: it is then left alone.
    [[nodiscard]] bool OpenCopies(const std::string &name, bool create);

    // The entries of a folder, "." and ".." aside. Empty where it cannot be read.
    [[nodiscard]] std::vector<MediumEntry> List(Place place) const;
    // The entry `name`, without following a link; false when there is none.
    [[nodiscard]] bool Find(Place place, const std::string &name, MediumEntry *entry) const;
    // Moves a regular file under a name that is free: never replaces one.
    [[nodiscard]] bool Move(Place from, const std::string &name, Place to, const std::string &newName);
    // Removes a regular file; anything else stays.
    [[nodiscard]] bool Remove(Place place, const std::string &name);
    // Sets the file's modification time and puts it on the medium.
    [[nodiscard]] bool SetModified(Place place, const std::string &name, int64_t seconds);
    // Puts the folder's names on the medium.
    [[nodiscard]] bool Flush(Place place);
    // Whether the regular file `name` holds exactly what `local` holds.
    [[nodiscard]] bool SameContent(Place place, const std::string &name, InputFile &local) const;
    // Why the last step that failed did.
    Failure LastFailure() const { return failure_; }
    // A path to open the file `name` by, for the file classes.
    std::string PathOf(Place place, const std::string &name) const;

private:
    // Open files in the top folder by its descriptor.
    friend class InputFile;
    friend class AtomicFile;

    // The open folder of `place`, or -1 with why it is not open: the
    // failure that left the top folder shut, or a refusal for a folder of
    // copies never opened.
    intptr_t Opened(Place place) const
    {
        const intptr_t folder = place == Place::Top ? top_ : copiesHandle_;
        if (folder == -1)
            failure_ = top_ == -1 && failure_ ? failure_ : Refusal();
        return folder;
    }

    std::string folder_;
    std::string copies_;
    intptr_t top_ = -1;
    intptr_t copiesHandle_ = -1;
    mutable Failure failure_;
};

// Whether `name` is a complete copy of the file called `target` that waits
// for its name (AtomicFile::TakeWaitingName).
inline bool IsWaitingFile(const std::string &name, const std::string &target)
{
    return detail::IsWaitingName(name, target);
}

// The moment `seconds` since the epoch is on this machine's calendar and clock.
LocalMoment LocalMomentOf(int64_t seconds);

} // namespace platform
