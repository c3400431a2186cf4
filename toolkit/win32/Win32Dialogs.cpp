// The message and error boxes and the system's open dialog.
#include "Win32Backend.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>

namespace toolkit {

namespace backend {

OpenDialog::Native *NewOpenDialog(Form &owner, const char *)
{
    auto *native = new OpenDialog::Native;
    native->owner = owner.native().window;
    return native;
}

void EndOpenDialog(OpenDialog::Native *dialog)
{
    delete dialog;
}

void ShowBox(const std::string &text, Icon icon)
{
    // No owner: centred on the screen, every window of the program disabled.
    MessageBoxW(nullptr, win32::WideFromUtf8(text).c_str(), win32::WideFromUtf8(ApplicationTitle()).c_str(),
                MB_OK | (icon == Icon::Stop ? MB_ICONSTOP : 0) | MB_TASKMODAL | MB_SETFOREGROUND);
}

std::optional<std::string> RunOpenDialog(OpenDialog &dialog, const std::string &fileName)
{
    // The longest path the system takes; the name persists in the dialog.
    std::vector<wchar_t> buffer(32768, L'\0');
    const std::wstring preset = win32::WideFromUtf8(fileName);
    std::copy_n(preset.begin(), std::min(preset.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW settings{};
    settings.lStructSize = sizeof settings;
    settings.hwndOwner = dialog.native().owner;
    settings.lpstrFile = buffer.data();
    settings.nMaxFile = DWORD(buffer.size());
    // No filter, title, initial folder or default extension; no existence
    // checks; free to change the current folder.
    settings.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    BOOL chosen = GetOpenFileNameW(&settings);
    if (!chosen && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        // A preset the dialog refuses is no reason not to open it.
        buffer[0] = L'\0';
        chosen = GetOpenFileNameW(&settings);
    }
    if (!chosen)
        return std::nullopt;
    return win32::Utf8FromWide(buffer.data());
}

void FollowChoice(const std::string &)
{
    // The system's dialog has made the chosen folder the current one.
}

} // namespace backend
} // namespace toolkit
