// Helpers of the Windows tests: wide-name checks, a file held open by another
// process, and the small drive letter the test runner may map.
#pragma once

#include <windows.h>

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace windows_test {

using namespace test_files;

inline std::wstring FromUtf8(const std::string &text)
{
    std::wstring wide(text.size(), L'\0');
    wide.resize(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                          wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

inline bool ExistsW(const std::wstring &path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline void WriteFileW(const std::wstring &path, const std::string &data)
{
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD wrote = 0;
    const bool ok = h != INVALID_HANDLE_VALUE && ::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &wrote, nullptr)
                    && wrote == data.size();
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    if (!ok)
        throw std::runtime_error("cannot write a file by its wide name");
}

inline std::string ReadFileW(const std::wstring &path)
{
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot read a file by its wide name");
    std::string data;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        data.append(buffer, got);
    ::CloseHandle(h);
    return data;
}

#ifdef HOLD_FILE
// Another process holding `path` open for writing, sharing it with readers
// or with nobody, or appending to it without a pause, until the object goes.
class HeldFile {
public:
    enum Mode { ShareNone, ShareRead, Append };
    HeldFile(const std::string &path, bool shareRead) : HeldFile(path, shareRead ? ShareRead : ShareNone) {}
    HeldFile(const std::string &path, Mode mode)
    {
        static int count = 0;
        const std::wstring event = L"nolvzip-hold-" + std::to_wstring(::GetCurrentProcessId()) + L"-"
                                   + std::to_wstring(++count);
        ready_ = ::CreateEventW(nullptr, TRUE, FALSE, (event + L".ready").c_str());
        quit_ = ::CreateEventW(nullptr, TRUE, FALSE, (event + L".quit").c_str());
        wchar_t self[MAX_PATH];
        const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring program(self, n);
        program = program.substr(0, program.find_last_of(L'\\') + 1) + FromUtf8(HOLD_FILE);
        std::wstring command = L"\"" + program + L"\" \"" + FromUtf8(path) + L"\" " + (mode == ShareNone ? L"none" : mode == ShareRead ? L"read" : L"append")
                               + L" " + event;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process_))
            throw std::runtime_error("cannot start hold_file");
        const HANDLE both[] = {ready_, process_.hProcess};
        if (::WaitForMultipleObjects(2, both, FALSE, 60000) != WAIT_OBJECT_0)
            throw std::runtime_error("hold_file did not take the file");
    }
    ~HeldFile()
    {
        ::SetEvent(quit_);
        ::WaitForSingleObject(process_.hProcess, 60000);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(ready_);
        ::CloseHandle(quit_);
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    PROCESS_INFORMATION process_{};
    HANDLE ready_ = nullptr, quit_ = nullptr;
};
#endif // HOLD_FILE: the tests built with hold_file beside them

// The root of a small, nearly full drive ("S:\") that the test runner maps
// to a size-limited file system, or "" with the reason why there is none.
inline std::string SmallDrive(std::string *reason)
{
    const char *drive = std::getenv("NOLVZIP_SMALL_DRIVE");
    if (drive && *drive)
        return std::string(drive) + "\\";
    const char *why = std::getenv("NOLVZIP_SMALL_DRIVE_REASON");
    *reason = "no small drive letter was mapped for this run"
              + std::string(why && *why ? std::string(": ") + why : std::string(" (run through tests/windows/run-under-wine)"));
    return {};
}

} // namespace windows_test
