// How the program reads paths typed by the user. "\", ":" and "/" all end a
// folder part, so a path written for either family of systems is understood.
#pragma once

#include <string>

namespace paths {

// Everything up to and including the last separator of either family; empty
// when there is none. Unlike platform::FolderOf, which reads a path as the
// running system does, this reads "a\b" and "c:b" the same on every system:
// the names proposed from what the user typed must not depend on where it runs.
std::string PortableFolderOf(const std::string &path);

// Replaces the extension (from the last "." that no separator follows) with
// `extension`, which may be empty; a path without one gets `extension` appended.
std::string ChangeExtension(const std::string &path, const std::string &extension);

// The archive name proposed for a file: its extension changed to ".nolvzip".
std::string ArchiveName(const std::string &path);

// The restored name proposed for an archive: its extension removed, dot included.
std::string RestoredName(const std::string &path);

} // namespace paths
