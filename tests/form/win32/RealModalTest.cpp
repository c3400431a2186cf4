// The system's own modal loops, found by a timer while they run: the
// completion and error boxes, and the open dialog with its settings.
#include "Testing.h"
#include "Toolkit.h"
#include "Win32Native.h"
#include "ZIPNOLVForm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tk = toolkit::testing;

namespace {

// The visible dialog window (#32770) of this thread, if one is up.
HWND ModalDialog()
{
    // EnumThreadWindows passes the address of found through LPARAM; the callback writes the first
    // visible window of class #32770 there and returns FALSE to stop, or TRUE to go on. A class
    // name longer than the 16-character buffer is cut and does not match.
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) {
                *reinterpret_cast<HWND *>(out) = window;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&found));
    return found;
}

// Calls `handle` with the first dialog that comes up while the caller waits
// in a modal loop; `handle` must close it.
class DialogWatcher {
public:
    // Only one watcher works at a time: the timer callback receives no pointer of its own, so it
    // reaches the watcher through the static current, which a newer watcher replaces.
    explicit DialogWatcher(std::function<void(HWND)> handle)
    {
        current = this;
        handle_ = std::move(handle);
        // A thread timer firing every 50 ms; the modal loop of a box or dialog dispatches
        // WM_TIMER, so the callback runs while the caller is blocked. It acts once, on the first
        // visible dialog, and only while some window is in the foreground.
        timer_ = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND dialog = ModalDialog();
            if (!current || !dialog || current->seen_ || GetForegroundWindow() == nullptr)
                return;
            current->seen_ = true;
            current->handle_(dialog);
        });
    }
    ~DialogWatcher()
    {
        // Killing the timer and clearing current keeps the callback from reaching a destroyed
        // watcher.
        KillTimer(nullptr, timer_);
        current = nullptr;
    }
    bool Seen() const { return seen_; }

private:
    static inline DialogWatcher *current = nullptr;
    std::function<void(HWND)> handle_;
    UINT_PTR timer_ = 0;
    bool seen_ = false;
};

struct BoxSeen {
    std::string title, text;
    bool icon = false, ok = false, cancel = false;
    // The box's centre and the screen's, compared later for placement.
    POINT centre{}, screenCentre{};
    tk::Cursor cursor = tk::Cursor::Default;
};

BoxSeen Inspect(HWND box)
{
    BoxSeen seen;
    seen.title = toolkit::win32::WindowText(box);
    seen.text = toolkit::win32::WindowText(GetDlgItem(box, 0xFFFF));
    // The message box's icon: a static control of id 20 on Windows, 1088 under Wine.
    HWND icon = GetDlgItem(box, 20);
    if (!icon)
        icon = GetDlgItem(box, 1088);
    // Counts as an icon only when the control exists, is visible and holds an icon handle.
    seen.icon = icon && IsWindowVisible(icon) && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
    // ok and cancel record which buttons exist, whatever their captions.
    seen.ok = GetDlgItem(box, IDOK) != nullptr;
    seen.cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    RECT r;
    GetWindowRect(box, &r);
    seen.centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The primary screen's centre, from the system metrics.
    seen.screenCentre = {GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    seen.cursor = tk::CurrentCursor();
    return seen;
}

void Press(HWND dialog, WPARAM key)
{
    HWND focus = GetFocus();
    // The focused child gets the keys when it belongs to the dialog; otherwise the dialog itself
    // does.
    HWND target = focus && IsChild(dialog, focus) ? focus : dialog;
    // Posted, not sent, so the callback returns and the modal loop handles the keys; the repeat
    // count is 1, and the key-up also sets bits 30 and 31, the previous-state and transition
    // flags.
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 1 | (3u << 30));
}

TEST(RealModal, CompletionBoxIsClosedByEnterAndByEscape)
{
    // Each key gets its own watcher, since a watcher acts only once.
    for (const WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
        SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Escape");
        BoxSeen seen;
        DialogWatcher watcher([&](HWND box) {
            seen = Inspect(box);
            Press(box, key);
        });
        {
            // The busy cursor ends with this block, so the default cursor is checked after it.
            toolkit::BusyCursor busy;
            toolkit::ShowMessage("traitement terminé");
            EXPECT_EQ(tk::CurrentCursor(), tk::Cursor::Wait);
        }
        ASSERT_TRUE(watcher.Seen());
        EXPECT_EQ(seen.text, "traitement terminé");
        EXPECT_EQ(seen.title, toolkit::ApplicationTitle());
        EXPECT_FALSE(seen.icon);
        EXPECT_TRUE(seen.ok);
        EXPECT_FALSE(seen.cancel);
        EXPECT_EQ(seen.cursor, tk::Cursor::Arrow);
        // Within 2 pixels of the screen's centre on each axis.
        EXPECT_NEAR(seen.centre.x, seen.screenCentre.x, 2);
        EXPECT_NEAR(seen.centre.y, seen.screenCentre.y, 2);
        EXPECT_EQ(tk::CurrentCursor(), tk::Cursor::Default);
    }
}

TEST(RealModal, ErrorBoxHasTheStopIconAndTheFullStop)
{
    BoxSeen seen;
    DialogWatcher watcher([&](HWND box) {
        seen = Inspect(box);
        Press(box, VK_RETURN);
    });
    toolkit::ShowError("Impossible de dézipper le fichier");
    ASSERT_TRUE(watcher.Seen());
    // The message comes back with a full stop added.
    EXPECT_EQ(seen.text, "Impossible de dézipper le fichier.");
    EXPECT_EQ(seen.title, toolkit::ApplicationTitle());
    EXPECT_TRUE(seen.icon);
    EXPECT_TRUE(seen.ok);
    EXPECT_EQ(seen.cursor, tk::Cursor::Arrow);
}

TEST(RealModal, TaskBarButtonCarriesTheTitle)
{
    TFormZip form;
    form.Show();
    // Lets the window come up before its owner is read.
    tk::ProcessEvents();
    // The form is owned by the application's window, whose caption the task bar shows.
    HWND owner = GetWindow(form.native().window, GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(toolkit::win32::WindowText(owner), toolkit::ApplicationTitle());
    EXPECT_EQ(toolkit::ApplicationTitle(), "win32_modal_tests"); // its first letter stays as it is
    // The owner must be unowned itself, visible and without the tool-window style.
    EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_TRUE(IsWindowVisible(owner));
}

TEST(RealModal, OpenDialogTakesANewFileAndMovesTheCurrentFolder)
{
    const std::filesystem::path saved = std::filesystem::current_path();
    // A fixed folder under the system's temporary folder, made the current folder for the test and
    // removed at its end.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "nolvzip-open-dialog";
    std::filesystem::create_directories(folder / "x");
    std::filesystem::current_path(folder);
    const std::string chosen = (folder / "x" / "nouveau.gdb").string();
    {
        TFormZip form;
        form.Show();
        tk::ProcessEvents();
        // readOnlyShown starts true, so the test fails if the watcher never runs.
        bool readOnlyShown = true, hasTitle = false;
        DialogWatcher watcher([&](HWND dialog) {
            // chx1, the read-only box; edt1 or cmb13, the name field.
            HWND readOnly = GetDlgItem(dialog, 0x410);
            readOnlyShown = readOnly && IsWindowVisible(readOnly);
            hasTitle = !toolkit::win32::WindowText(dialog).empty();
            HWND name = GetDlgItem(dialog, 0x47C);
            if (!name)
                name = GetDlgItem(dialog, 0x480);
            // As the user does: into the folder x, then a new file's name there.
            SetWindowTextW(name, L"x");
            // Sent, so the dialog has moved into x before the name changes; the second OK is
            // posted and closes the dialog once its loop takes it.
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            SetWindowTextW(name, L"nouveau.gdb");
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
        tk::ShowPage(form, 1);
        tk::Click(form, "Button1");
        ASSERT_TRUE(watcher.Seen());
        EXPECT_FALSE(readOnlyShown);
        EXPECT_TRUE(hasTitle); // the system's own
        // The dialog accepts a file that does not exist yet, and the field gets its full path.
        EXPECT_EQ(form.EditFileUnzip.Text(), chosen);
        // The choice moved the current folder into x.
        EXPECT_EQ(std::filesystem::current_path(), folder / "x");
    }
    // Restored once the form's block has ended, then the folder is removed.
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char **argv)
{
    // The application exists before Google Test parses its arguments and stays for all tests.
    toolkit::Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
