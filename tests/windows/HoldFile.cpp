// hold_file PATH SHARE EVENT: opens PATH for reading and writing, letting
// others share it as SHARE says ("none", "read", or "append": read, and
// append 4 KiB pages to it without a pause, 16 MiB in all), as a database server holds its
// file; sets the event EVENT".ready" once it holds it, and lets go when
// EVENT".quit" is set.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4)
        return 100;
    const std::wstring mode = argv[2];
    const DWORD share = mode == L"none" ? 0 : FILE_SHARE_READ;
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 101;
    const std::wstring name = argv[3];
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, (name + L".ready").c_str());
    const HANDLE quit = ::CreateEventW(nullptr, TRUE, FALSE, (name + L".quit").c_str());
    if (!ready || !quit)
        return 102;
    ::SetEvent(ready);
    if (mode == L"append") {
        // Each page is one letter repeated, the next page the next letter: a
        // reader can tell where a torn copy went wrong.
        ::SetFilePointer(file, 0, nullptr, FILE_END);
        for (unsigned page = 0; page < 4096 && ::WaitForSingleObject(quit, 0) == WAIT_TIMEOUT; ++page) {
            std::string data(4096, static_cast<char>('A' + page % 26));
            DWORD wrote = 0;
            if (!::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &wrote, nullptr))
                return 103;
        }
    }
    ::WaitForSingleObject(quit, 60000);
    ::CloseHandle(file);
    return 0;
}
