// What a backend (qt/, win32/) realises beneath the core. Besides these, it
// defines the parts of Toolkit.h that draw: Application; the making, showing
// and end of a Form built from its design; a Component's text and check;
// the making and end of an OpenDialog. Everything both share stays in the
// core: the click handlers, the open dialog's file name, the tests' answers,
// the cursor stack and the worker thread.
#pragma once

#include "Testing.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace toolkit::backend {

// Shows a modal box with `text` and `icon`, centred on the screen, captioned
// with the application title, with one "OK" that Enter and Escape both press.
void ShowBox(const std::string &text, testing::Icon icon);

// Runs the system's open dialog of `dialog` on `preset`; the path chosen, or
// none for a cancel.
std::optional<std::string> RunOpenDialog(OpenDialog &dialog, const std::string &preset);
// A choice was made (a test's too): as the system's dialog does, its folder
// becomes the current one, where the dialog does not do it itself.
void FollowChoice(const std::string &path);

// The application-wide cursor: the core's stack grew by `cursor`, or shrank.
void PushCursor(testing::Cursor cursor);
void PopCursor();

// The loop that runs while work runs on a worker thread: the windows repaint
// and answer the system, and every click and key made on them is dropped.
class WorkLoop {
public:
    WorkLoop();
    ~WorkLoop();
    WorkLoop(const WorkLoop &) = delete;
    WorkLoop &operator=(const WorkLoop &) = delete;

    // Whether Run can wait for Wake; if not, the work runs on the window's thread.
    bool CanWait() const;
    // From the worker as it ends; Run may not have started yet.
    void Wake();
    // Runs until Wake, then `woken`, then drops the input that came meanwhile.
    void Run(const std::function<void()> &woken);

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

} // namespace toolkit::backend

namespace toolkit::core {

// The top of the cursor stack; Default when none is pushed.
testing::Cursor CursorNow();

} // namespace toolkit::core
