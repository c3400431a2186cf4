// hold_file PATH SHARE EVENT: opens PATH for reading and writing, letting
// others share it as SHARE says ("none" or "read"), as a database server
// holds its file; sets the event EVENT".ready" once it holds it, and lets go
// when EVENT".quit" is set.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4)
        return 100;
    const DWORD share = std::wstring(argv[2]) == L"read" ? FILE_SHARE_READ : 0;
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
    ::WaitForSingleObject(quit, 60000);
    ::CloseHandle(file);
    return 0;
}
