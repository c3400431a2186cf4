// The temporaries a write goes through, and the removal of what a writer
// that died left.
#include "FileCommon.h"
#include "FileSupport.h"
#include "Platform.h"
#include "Text.h"

namespace platform::win32 {

using detail::HasGeneratedStart;
using detail::TemporaryPrefix;

void RemoveStaleTemporaries(const std::string &target)
{
    const std::wstring folder = WideFromAnsi(FolderOf(target));
    const std::string prefix = TemporaryPrefix(NamePart(target));
    const std::wstring widePrefix = WideFromAnsi(prefix);
    if (widePrefix.empty())
        return;
    WIN32_FIND_DATAW found;
    // None found, or a folder that cannot be listed: the write itself then
    // meets whatever stands in its way.
    const HANDLE search = ::FindFirstFileW((folder + widePrefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // The pattern also matches 8.3 aliases: only the long name, of the
        // exact shape written, makes a file a candidate.
        std::string name, rest;
        if (!win32::AnsiFromWide(found.cFileName, &name) || !HasGeneratedStart(name, prefix, &rest)
            || !(rest.empty() || rest == detail::kWaitingEnding))
            continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // A complete file that waited for the target's name takes it where
        // the target went missing: it may be the only copy left. A living
        // writer's file refuses the delete and stays; a waiting file that
        // cannot be moved stays for the next writer, as does one whose
        // target cannot be looked at.
        if (rest.empty() || ::GetFileAttributesW(WideFromAnsi(target).c_str()) != INVALID_FILE_ATTRIBUTES)
            ::DeleteFileW((folder + found.cFileName).c_str());
        else if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            ::MoveFileExW((folder + found.cFileName).c_str(), WideFromAnsi(target).c_str(), MOVEFILE_WRITE_THROUGH);
    } while (::FindNextFileW(search, &found));
    // The last name, or a search broken off: what is left stays for the next writer.
    ::FindClose(search); // a search only read
}

} // namespace platform::win32
