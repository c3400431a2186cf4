// The program folder on Windows and its per-user fallback.
#include "WindowsTestSupport.h"

#include "Platform.h"
#include "ProgramFolder.h"

#include <filesystem>

namespace {

using namespace windows_test;

TEST(ProgramFolder, IsTheExecutablesFolderEndingInABackslash)
{
    wchar_t self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring module(self, n);
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_EQ(FromUtf8(folder), module.substr(0, module.find_last_of(L'\\') + 1));
    EXPECT_EQ(platform::FolderOf("C:\\Prog\\x.exe"), "C:\\Prog\\");
    EXPECT_EQ(platform::FolderOf("C:\\x.exe"), "C:\\");
}

// An installed program's folder is not the user's to write: the
// temporaries go to %LOCALAPPDATA%\NOLVZip\, made for the user alone.
TEST(ProgramFolder, AFolderThatCannotBeWrittenFallsBackToLocalAppData)
{
    TempFolder appData;
    ScopedEnv env{"LOCALAPPDATA", appData.Path().substr(0, appData.Path().size() - 1).c_str()};
    TempFolder writable;
    EXPECT_EQ(ProgramFolderOf(writable / "NOLVZip.exe"), writable.Path());
    EXPECT_EQ(writable.Listing(), std::set<std::string>{}) << "the probe file is gone";
    EXPECT_EQ(ProgramFolderOf("C:\\no such folder\\NOLVZip.exe"), appData / "NOLVZip\\");
    EXPECT_EQ(ProgramFolderOf(""), appData / "NOLVZip\\");
    EXPECT_TRUE(std::filesystem::is_directory(appData / "NOLVZip"));
}

} // namespace
