// Everything a toolkit backend (qt/, win32/) supplies: the core (Core.cpp)
// defines the whole of Toolkit.h over these, and keeps what every backend
// shares: the click handlers, the open dialog's file name, the tests'
// answers, the cursor stack and the worker thread. A backend also defines the
// structs Form::Native and OpenDialog::Native, its own state behind those
// classes. What the tests look at is each backend's testing library, beside
// it (Testing.h), which the program does not link.
#pragma once

#include "Toolkit.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace toolkit::backend {

// The application: made before any form, ended after the last; its message
// loop runs until the last form is closed and gives the exit code.
void StartApplication(int &argc, char **argv);
void EndApplication();
int RunMessageLoop();

// A form's state, empty; then the window and its components built from the
// form's design into it; shown; and ended with its state.
Form::Native *NewForm();
void BuildForm(Form &form);
void ShowForm(Form &form);
void EndForm(Form &form);

// The text and check of the component `name` as the user sees them. Setting
// a check runs no handler.
std::string TextOf(const Form &form, const char *name);
void SetTextOf(Form &form, const char *name, const std::string &text);
bool CheckedOf(const Form &form, const char *name);
void SetCheckedOf(Form &form, const char *name, bool checked);

// The open dialog `name` of `owner`, not shown yet; ended with its owner's life.
OpenDialog::Native *NewOpenDialog(Form &owner, const char *name);
void EndOpenDialog(OpenDialog::Native *dialog);
// Runs the system's open dialog of `dialog` on `preset`; the path chosen, or
// none for a cancel.
std::optional<std::string> RunOpenDialog(OpenDialog &dialog, const std::string &preset);
// A choice was made (a test's too): as the system's dialog does, its folder
// becomes the current one, where the dialog does not do it itself.
void FollowChoice(const std::string &path);

// Shows a modal box with `text` and `icon`, centred on the screen, captioned
// with the application title, with one "OK" that Enter and Escape both press.
void ShowBox(const std::string &text, Icon icon);

// The application-wide cursor: the core's stack grew by `cursor`, or shrank.
void PushCursor(Cursor cursor);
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

// What the core gives the backends: the top of the cursor stack, Default
// when none is pushed.
Cursor CursorNow();

} // namespace toolkit::core
