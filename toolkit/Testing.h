// What the window tests need of a toolkit beyond the program's own needs:
// answers to the coming boxes and file dialogs without their modal loops, a
// moment to act as the work ends, and a look at the components as the user
// sees them. The first two and the cursor are the core's, so the program
// carries them unused; the look is each backend's testing library, which the
// program does not link, over what both share (Look.cpp).
#pragma once

#include "Toolkit.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::testing {

using toolkit::Cursor;
using toolkit::Icon;

// What a message or error box showed, and the cursor while it was up.
struct BoxShown {
    std::string text;
    std::string title;
    Icon icon = Icon::None;
    Cursor cursor = Cursor::Default;  // while the box was up
    Cursor beneath = Cursor::Default; // the one the box covered
};

// While installed, boxes and the open dialog run no modal loop: each box is
// recorded and answered "OK", each open dialog records the file name it
// opened with and takes the next choice (a path, or none for a cancel).
struct Answers {
    std::vector<BoxShown> boxes;
    std::deque<std::optional<std::string>> choices;
    std::vector<std::string> presets;
    int unexpectedDialogs = 0; // dialogs that came with no choice left: cancelled
};
void Answer(Answers *answers); // nullptr: the real dialogs again

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect &) const = default;
};

// The component's place as the design counts it, relative to its parent.
Rect Geometry(const Form &form, const char *name);
// The component's place in the window's client area.
Rect InClient(const Form &form, const char *name);
// The design's parent name of the component as built ("" for the client area).
std::string ParentOf(const Form &form, const char *name);
Kind KindOf(const Form &form, const char *name);
bool IsEnabled(const Form &form, const char *name);
// A label's, button's, group box's or check box's caption; a page's tab text.
std::string Caption(const Form &form, const char *name);
// The width of the component's caption in its font, and the font's line height.
int CaptionWidth(const Form &form, const char *name);
int LineHeight(const Form &form, const char *name);
std::string FontFamily(const Form &form, const char *name);
int FontPixelHeight(const Form &form, const char *name); // character height, internal leading not counted
bool IsDefaultButton(const Form &form, const char *name);

std::string WindowCaption(const Form &form);
Rect WindowClient(const Form &form); // left, top on the screen; the client area's size
bool HasIcon(const Form &form);
void ResizeClient(const Form &form, int width, int height);
bool HorizontalScrollBar(const Form &form);
bool VerticalScrollBar(const Form &form);
void ScrollToEnd(const Form &form);

int CurrentPage(const Form &form);
void ShowPage(const Form &form, int page);
// The component that has the keyboard focus; the page control when its tabs have it.
std::string Focus(const Form &form);
void SetFocus(const Form &form, const char *name);

enum class Key { Tab, Return, Enter, Escape, Space, Delete };
// As the user does, to the component with the focus, then handled at once.
void PressKey(const Form &form, Key key);
void TypeText(const Form &form, const std::string &text);
// A mouse click in the middle of the component, handled at once.
void Click(const Form &form, const char *name);

// The same from another thread, while the window's thread is busy: queued as
// the system queues the user's input.
void PostClick(const Form &form, const char *name);
void PostKey(const Form &form, const char *name, Key key);
// From another thread: runs `job` on the window's thread and returns whether
// it ran there, as the system's checks of a live window do.
bool RunOnWindowThread(const Form &form, const std::function<void()> &job);

// The application-wide cursor now.
Cursor CurrentCursor();

// Runs `hook` on the window's thread each time work under RunWithoutInput has
// ended, before the window takes input again (empty: nothing runs).
void AtWorkEnd(std::function<void()> hook);
// Runs `hook` as EndProgram is about to end the program, once its box has
// been shown or answered (empty: nothing runs).
void AtProgramEnd(std::function<void()> hook);
// Handles what is pending for the windows.
void ProcessEvents();
// Handles everything queued for the window until now, input posted from
// other threads included, and what that brings about: returns once a marker
// queued behind it has been handled.
void ProcessQueued(const Form &form);

} // namespace toolkit::testing
