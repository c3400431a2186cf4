#include "Attributes.h"

#include <aclapi.h>

namespace platform {

namespace {

bool ReadAccessList(const std::wstring &path, win32::Descriptor *descriptor)
{
    DWORD needed = 0;
    // Asks the size only, so it fails by design; a size of 0 says it failed
    // otherwise, and leaves why as the thread's last error.
    ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0)
        return false;
    descriptor->resize(needed);
    return ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor->data(), needed, &needed);
}

bool ApplyAccessList(HANDLE file, const win32::Descriptor &descriptor)
{
    auto *sd = const_cast<unsigned char *>(descriptor.data());
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)
        || !::GetSecurityDescriptorControl(sd, &control, &revision))
        return false;
    if (!present) {
        // No list to give: not a descriptor this file's could be made from.
        ::SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return false;
    }
    // A list that inherited nothing from its folder stays that way; one
    // that did takes what the folder gives now, as the file it replaces had.
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
                                      | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD error = ::SetSecurityInfo(file, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

} // namespace

win32::AccessListCalls &win32::AccessLists()
{
    static AccessListCalls calls{ReadAccessList, ApplyAccessList};
    return calls;
}

bool win32::KeepsNoAccessLists(DWORD error)
{
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

} // namespace platform
