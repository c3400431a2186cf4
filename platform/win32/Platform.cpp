#include <windows.h>
#include <sddl.h>

#include "Platform.h"

#include "FileCommon.h"
#include "Text.h"

#include <memory>
#include <vector>

namespace platform {

using win32::AnsiFromWide;
using win32::WideFromAnsi;

namespace {

// False also where it cannot be looked at: no folder this process could use.
bool IsFolder(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The current user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring UserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::wstring sid;
    DWORD size = 0;
    // Asks the size only, so it fails by design; a size of 0 says it failed otherwise.
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    wchar_t *text = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
        sid = text;
        ::LocalFree(text); // freeing cannot fail on a block the system gave
    }
    ::CloseHandle(token); // opened to ask only
    return sid;
}

// Creates `folder` readable and writable by the current user alone: a
// protected list with one entry, inherited by what is created inside. Where
// that list cannot be made, nothing is: a folder open to others is worse
// than none. Either failure leaves the folder missing.
void CreatePrivateFolder(const std::wstring &folder)
{
    const std::wstring sid = UserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sid.empty()
        || !::ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;OICI;FA;;;" + sid + L")").c_str(),
                                                                   SDDL_REVISION_1, &descriptor, nullptr))
        return;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    ::CreateDirectoryW(folder.c_str(), &attributes);
    ::LocalFree(descriptor); // freeing cannot fail on a block the system gave
}

} // namespace

std::string ModuleFileName()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size()) {
            std::string path;
            return AnsiFromWide(std::wstring(buffer.data(), n), &path) ? path : std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string FolderOf(const std::string &path)
{
    const auto at = path.find_last_of("\\/:");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool RemoveFile(const std::string &path)
{
    std::wstring wide;
    if (path.empty() || !WideFromAnsi(path, &wide) || IsFolder(wide))
        return false;
    return ::DeleteFileW(wide.c_str()) != 0;
}

bool IsWritableFolder(const std::string &folder)
{
    std::wstring wide;
    if (folder.empty() || !WideFromAnsi(folder, &wide) || !IsFolder(wide))
        return false;
    if (wide.back() != L'\\' && wide.back() != L'/')
        wide += L'\\';
    // Access lists, inheritance and read-only media all have their say: the
    // one sure answer is to create a file there.
    const std::string suffix = detail::RandomSuffix();
    const std::wstring probe = wide + L".nolvzip-probe-" + std::wstring(suffix.begin(), suffix.end());
    const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h); // the probe goes with its last handle, the process's end at the latest
    return true;
}

std::string PerUserFolder()
{
    std::string base;
    // Without either, the current folder holds it, made private the same way.
    if (!win32::Environment(L"LOCALAPPDATA", &base))
        win32::Environment(L"TEMP", &base);
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '\\';
    const std::string folder = base + "NOLVZip\\";
    std::wstring wide;
    // The temporaries are copies of the user's database: keep them private.
    // A folder already there lies in the user's own profile, where no other
    // account may write, and is taken as it is.
    if (!WideFromAnsi(folder, &wide))
        return {};
    if (!IsFolder(wide))
        CreatePrivateFolder(wide);
    return IsFolder(wide) ? folder : std::string();
}

} // namespace platform
