// A caller without the program's manifest passes paths in its locale's ANSI
// code page (Windows-1252 for Western European locales): "é" is the byte
// 0xE9, and Backup.dll must find and make the files of those names.
#include "Backup.h"
#include "TestFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using namespace test_files;

TEST(AnsiCaller, Windows1252NamesReachTheFileSystemAsTheirCharacters)
{
    if (::GetACP() != 1252)
        GTEST_SKIP() << "this process's ANSI code page is " << ::GetACP() << ", not Windows-1252";
    TempFolder dir;
    std::wstring wide(dir.Path().begin(), dir.Path().end());
    const HANDLE h = ::CreateFileW((wide + L"donn\u00e9es.gdb").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(h, "contenu", 7, &wrote, nullptr));
    ::CloseHandle(h);

    ASSERT_EQ(Zip((dir / "donn\xE9" "es.gdb").c_str(), (dir / "\x80uvre.nolvzip").c_str()), BACKUP_OK);
    EXPECT_NE(::GetFileAttributesW((wide + L"\u20acuvre.nolvzip").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(UnZip((dir / "\x80uvre.nolvzip").c_str(), (dir / "r\xE9sum\xE9").c_str()), BACKUP_OK);
    EXPECT_NE(::GetFileAttributesW((wide + L"r\u00e9sum\u00e9").c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
