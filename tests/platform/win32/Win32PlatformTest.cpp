// The platform layer's Windows side: the per-user folder made for the user
// alone or not at all, a source held against writers, the access list a
// replaced file keeps, and a copy onto a drive that runs out of room.
#include "ImportHook.h"
#include "WindowsTestSupport.h"

#include "Attributes.h"
#include "File.h"
#include "Platform.h"

#include <aclapi.h>

#include <filesystem>
#include <vector>

namespace {

using namespace windows_test;

// One entry, for the user, inherited by what is made inside, and none from above.
TEST(ProgramFolder, ThePerUserFolderIsTheUsersAlone)
{
    TempFolder appData;
    ScopedEnv env{"LOCALAPPDATA", appData.Path().substr(0, appData.Path().size() - 1).c_str()};
    ASSERT_EQ(platform::PerUserFolder(), appData / "NOLVZip\\");
    // Wine keeps access lists only where the Unix file system stores
    // extended attributes for it.
    if (::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "Wine does not keep the folder's access list here; check it on Windows";
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoA((appData / "NOLVZip").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1);
    ::LocalFree(descriptor);
}

// A folder that cannot be made the user's alone is not made at all: the
// database's copies written there would be open to other accounts. The
// folder handed back is then missing, so the step that writes there fails,
// as for a folder the system refused to make.
TEST(ProgramFolder, AFolderThatCannotBeMadePrivateIsNotMade)
{
    struct Case {
        const char *name;
        const char *function;
        void *failing;
    };
    const Case cases[] = {
        {"the user's account unknown", "OpenProcessToken",
         reinterpret_cast<void *>(+[](HANDLE, DWORD, HANDLE *) -> BOOL {
             ::SetLastError(ERROR_ACCESS_DENIED);
             return FALSE;
         })},
        {"the private list not made", "ConvertStringSecurityDescriptorToSecurityDescriptorW",
         reinterpret_cast<void *>(+[](const wchar_t *, DWORD, PSECURITY_DESCRIPTOR *, ULONG *) -> BOOL {
             ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
             return FALSE;
         })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder appData;
        ScopedEnv env{"LOCALAPPDATA", appData.Path().substr(0, appData.Path().size() - 1).c_str()};
        std::string folder;
        {
            ImportHook hook(::GetModuleHandleW(nullptr), "advapi32.dll", c.function, c.failing);
            folder = platform::PerUserFolder();
        }
        EXPECT_EQ(folder, "") << "no folder, so the operations write no copy elsewhere";
        EXPECT_EQ(appData.Listing(), std::set<std::string>{});
    }
}

const std::string kOld = "the complete file that stood at the target\n";

// Zip opens its source denying writers: a program that opens the file for
// writing while Zip holds it is refused, so the archive is the file as it
// was. (Zip opens it as InputFile does here.)
TEST(LockedSource, AWriterOpeningTheSourceWhileZipHoldsItIsRefused)
{
    TempFolder dir;
    WriteFile(dir / "data.gdb", "records");
    platform::InputFile source;
    ASSERT_EQ(source.Open(dir / "data.gdb", platform::Links::Follow, platform::Writers::Denied), platform::OpenResult::Ok);
    const HANDLE writer = ::CreateFileW(FromUtf8(dir / "data.gdb").c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = ::GetLastError();
    if (writer != INVALID_HANDLE_VALUE)
        ::CloseHandle(writer);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    source.Close();
    const HANDLE after = ::CreateFileW(FromUtf8(dir / "data.gdb").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(after, INVALID_HANDLE_VALUE) << "once Zip lets go, the writer may open it";
    if (after != INVALID_HANDLE_VALUE)
        ::CloseHandle(after);
}

// Restoring over a database keeps its access list, or a server's account
// could lose its access. Wine keeps no access list of its own, so the
// reading and giving of one go through stand-ins that record them.
TEST(AccessList, AnExistingTargetsListIsGivenToTheFileReplacingIt)
{
    static std::vector<std::wstring> read;
    static std::vector<platform::win32::Descriptor> applied;
    read.clear();
    applied.clear();
    const platform::win32::Descriptor kList{1, 2, 3, 4};
    auto &calls = platform::win32::AccessLists();
    const auto real = calls;
    calls.read = [](const std::wstring &path, platform::win32::Descriptor *d) {
        read.push_back(path);
        *d = {1, 2, 3, 4};
        return true;
    };
    calls.apply = [](HANDLE, const platform::win32::Descriptor &d) {
        applied.push_back(d);
        return true;
    };
    TempFolder dir;
    WriteFile(dir / "source", "content");
    WriteFile(dir / "existing", kOld);
    const bool existing = platform::CopyFileA((dir / "source").c_str(), (dir / "existing").c_str(), false) != 0;
    const std::vector<std::wstring> readForExisting = read;
    const std::vector<platform::win32::Descriptor> appliedForExisting = applied;
    read.clear();
    applied.clear();
    const bool created = platform::CopyFileA((dir / "source").c_str(), (dir / "new").c_str(), false) != 0;
    calls = real;

    EXPECT_TRUE(existing);
    EXPECT_TRUE(created);
    EXPECT_EQ(readForExisting, std::vector<std::wstring>{FromUtf8(dir / "existing")});
    EXPECT_EQ(appliedForExisting, std::vector<platform::win32::Descriptor>{kList});
    EXPECT_TRUE(read.empty()) << "a new file has no list to keep";
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(ReadFile(dir / "existing"), "content");
}

// Another writer of the same target removes the temporaries no living writer
// holds. The written file is held until it is in the target's place, so
// that clean-up, run the moment any file is let go, never finds the
// complete file under its temporary name.
TEST(AtomicFile, AnotherWritersCleanUpWhenAFileIsLetGoFindsTheNewFileInPlace)
{
    TempFolder dir;
    WriteFile(dir / "source", "content");
    WriteFile(dir / "existing", kOld);
    static std::string target;
    static int cleanUps;
    static ImportHook *closing;
    target = dir / "existing";
    cleanUps = 0;
    int copied = 0;
    {
        ImportHook hook(::GetModuleHandleW(nullptr), "kernel32.dll", "CloseHandle",
                        reinterpret_cast<void *>(+[](HANDLE h) -> BOOL {
                            static bool inside = false;
                            const bool file = ::GetFileType(h) == FILE_TYPE_DISK;
                            const BOOL closed = closing->Original<decltype(::CloseHandle)>()(h);
                            if (file && !inside) {
                                inside = true;
                                // A writer that starts, clearing what it finds, and gives up.
                                platform::AtomicFile other(target, 0600);
                                other.Discard();
                                ++cleanUps;
                                inside = false;
                            }
                            return closed;
                        }));
        closing = &hook;
        copied = platform::CopyFileA((dir / "source").c_str(), (dir / "existing").c_str(), false);
    }

    EXPECT_GT(cleanUps, 0) << "no file was let go during the copy";
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(ReadFile(dir / "existing"), "content");
    EXPECT_EQ(dir.Listing(), (std::set<std::string>{"source", "existing"}));
}

TEST(FullDrive, ACopyLeavesTheExistingTargetIntactAndNoTemporary)
{
    std::string reason;
    const std::string root = SmallDrive(&reason);
    if (root.empty())
        GTEST_SKIP() << reason;
    const TempFolder folder(root);
    TempFolder dir;
    WriteFile(dir / "source", std::string(3 << 20, 'x'));
    WriteFile(folder / "existing", kOld);
    EXPECT_EQ(platform::CopyFileA((dir / "source").c_str(), (folder / "existing").c_str(), false), 0);
    EXPECT_EQ(ReadFile(folder / "existing"), kOld);
    EXPECT_EQ(folder.Listing(), std::set<std::string>{"existing"});
}

} // namespace
