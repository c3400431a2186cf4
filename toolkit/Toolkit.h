// What the window asks of a toolkit: the application with its title and
// message loop, forms built from their design, components by name, the shared
// open dialog, message and error boxes, the busy cursor, work that keeps the
// window alive without taking input, and the central error display. The
// core (Core.cpp) defines all of it over what one backend folder (qt/,
// win32/) supplies, which Backend.h lists. Nothing here names either.
// Texts are UTF-8.
#pragma once

#include "Design.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

// What the pointer shows over the program's windows: each window's own
// (Default), the hourglass, or the normal arrow.
enum class Cursor { Default, Wait, Arrow };
// A message box's icon: none, or the error's stop sign.
enum class Icon { None, Stop };

// The running application: one per program, made before any form.
class Application {
public:
    Application(int &argc, char **argv);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Runs the message loop until the last form is closed; returns the exit code.
    int Run();
};

// The executable's name as the application's title (NOLVZip.exe gives "Nolvzip").
std::string ApplicationTitle();

class Form;

// One component of a form, found by its designed name.
class Component {
public:
    // A name the form's design does not have ends the program with a box
    // naming it: a form's members and its design must not drift apart.
    Component(Form &form, const char *name);

    const char *Name() const { return name_; }
    std::string Text() const;
    void SetText(const std::string &text);
    bool Checked() const;
    // Runs no click handler: only the user's changes do.
    void SetChecked(bool checked);
    // `handler` runs when the user presses the button or changes the check
    // box; an error leaving it goes to the central error display.
    void OnClick(std::function<void()> handler);

private:
    Form *form_;
    const char *name_;
};

// A top-level window built from its design.
class Form {
public:
    explicit Form(const FormDesign &design);
    virtual ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    const FormDesign &Design() const { return design_; }
    void Show();

    // The user pressed the button or changed the check box `name`: the
    // backends report it here, and its handler runs, if it has one.
    void Clicked(std::string_view name);

    struct Native; // the backend's own state
    Native &native() const { return *native_; }

private:
    friend class Component;

    const FormDesign &design_;
    Native *native_; // the backend's: made by backend::NewForm, ended by backend::EndForm
    std::map<std::string, std::function<void()>, std::less<>> handlers_;
};

// The system's file-open dialog. It checks neither that the file nor that its
// folder exists, so it also names new files; it has no filter, title, initial
// folder or default extension of its own, hides the read-only box, can be
// resized, and leaves the current folder where a choice in it puts it. Its
// file name persists between uses and changes only when the user chooses.
class OpenDialog {
public:
    OpenDialog(Form &owner, const char *name);
    ~OpenDialog();
    OpenDialog(const OpenDialog &) = delete;
    OpenDialog &operator=(const OpenDialog &) = delete;

    std::string FileName() const { return fileName_; }
    void SetFileName(const std::string &fileName);
    // Shows the dialog modally; returns whether the user chose a file.
    bool Execute();

    struct Native;
    Native &native() const { return *native_; }

private:
    std::string fileName_;
    Native *native_; // the backend's: made by backend::NewOpenDialog, ended by backend::EndOpenDialog
};

// Modal message box without icon, centred on the screen, captioned with the
// application title, with one "OK" that Enter and Escape both press.
void ShowMessage(const std::string &text);

// The central error display's box: the stop icon, the title as caption, one
// "OK", and the text with the full-stop rule applied.
void ShowError(const std::string &text);

// Runs `handler` and hands any error leaving it to the central error display.
void Dispatch(const std::function<void()> &handler);

// Shown for an error that carries no text of its own.
extern const char *const kUnknownErrorText;

// Shows `text` in the central error display's box, then ends the program
// with a failure at once: for a program that cannot go on, such as a form
// that does not match its design.
[[noreturn]] void EndProgram(const std::string &text);

// Hourglass over every window of the program for the guard's lifetime; the
// destructor puts the default back, on an error too, before it is shown.
// Modal boxes and the open dialog show the normal arrow meanwhile.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Runs `work` on a worker thread and returns when it ends, rethrowing its
// error here. Meanwhile the windows repaint and answer the system, but every
// click and key made on them is dropped for good, so nothing changes on them
// and nothing runs once the work is over.
void RunWithoutInput(const std::function<void()> &work);

} // namespace toolkit
