// The toolkit, over what its backend supplies (Backend.h).
#include "Answering.h"
#include "Backend.h"
#include "Platform.h"
#include "Rules.h"
#include "Toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace toolkit {

namespace {

// The application-wide cursor: the last one pushed shows over every window
// of the program; none pushed leaves each window its own.
std::vector<Cursor> cursors;

std::function<void()> atWorkEnd;
std::function<void()> atProgramEnd;

void PushCursor(Cursor cursor)
{
    cursors.push_back(cursor);
    backend::PushCursor(cursor);
}

void PopCursor()
{
    cursors.pop_back();
    backend::PopCursor();
}

// Modal boxes and the open dialog show the normal arrow, even under the hourglass.
class PushedArrow {
public:
    PushedArrow() { PushCursor(Cursor::Arrow); }
    ~PushedArrow() { PopCursor(); }
    PushedArrow(const PushedArrow &) = delete;
    PushedArrow &operator=(const PushedArrow &) = delete;
};

void ShowBox(const std::string &text, Icon icon)
{
    const Cursor beneath = core::CursorNow();
    PushedArrow arrow;
    if (answering::Installed())
        answering::RecordBox(text, icon, core::CursorNow(), beneath);
    else
        backend::ShowBox(text, icon);
}

} // namespace

const char *const kUnknownErrorText = "Erreur inconnue";

Application::Application(int &argc, char **argv)
{
    backend::StartApplication(argc, argv);
}

Application::~Application()
{
    backend::EndApplication();
}

int Application::Run()
{
    return backend::RunMessageLoop();
}

Form::Form(const FormDesign &design) : design_(design), native_(backend::NewForm())
{
    backend::BuildForm(*this);
}

Form::~Form()
{
    backend::EndForm(*this);
}

void Form::Show()
{
    backend::ShowForm(*this);
}

std::string Component::Text() const
{
    return backend::TextOf(*form_, name_);
}

void Component::SetText(const std::string &text)
{
    backend::SetTextOf(*form_, name_, text);
}

bool Component::Checked() const
{
    return backend::CheckedOf(*form_, name_);
}

void Component::SetChecked(bool checked)
{
    backend::SetCheckedOf(*form_, name_, checked);
}

OpenDialog::OpenDialog(Form &owner, const char *name) : native_(backend::NewOpenDialog(owner, name)) {}

OpenDialog::~OpenDialog()
{
    backend::EndOpenDialog(native_);
}

std::string ApplicationTitle()
{
    static const std::string title = TitleFromExecutable(platform::ModuleFileName());
    return title;
}

void Dispatch(const std::function<void()> &handler)
{
    // An error must not unwind through the toolkit's event loop: it ends here.
    try {
        handler();
    } catch (const std::exception &error) {
        ShowError(error.what());
    } catch (...) {
        ShowError(kUnknownErrorText);
    }
}

void EndProgram(const std::string &text)
{
    ShowError(text);
    if (atProgramEnd)
        atProgramEnd();
    // Nothing is torn down: the program may be half built, like the form
    // that called this from its constructor.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

Component::Component(Form &form, const char *name) : form_(&form), name_(name)
{
    if (!form.Design().Find(name))
        EndProgram(std::string("Le composant ") + name + " est introuvable dans " + form.Design().name);
}

void Form::Clicked(std::string_view name)
{
    const auto handler = handlers_.find(name);
    if (handler != handlers_.end())
        Dispatch(handler->second);
}

void Component::OnClick(std::function<void()> handler)
{
    form_->handlers_[name_] = std::move(handler);
}

void OpenDialog::SetFileName(const std::string &fileName)
{
    fileName_ = fileName;
}

bool OpenDialog::Execute()
{
    PushedArrow arrow;
    const std::optional<std::string> choice =
        answering::Installed() ? answering::NextChoice(fileName_) : backend::RunOpenDialog(*this, fileName_);
    if (!choice)
        return false;
    fileName_ = *choice;
    backend::FollowChoice(fileName_);
    return true;
}

void ShowMessage(const std::string &text)
{
    ShowBox(text, Icon::None);
}

void ShowError(const std::string &text)
{
    ShowBox(WithFullStop(text), Icon::Stop);
}

BusyCursor::BusyCursor()
{
    PushCursor(Cursor::Wait);
}

BusyCursor::~BusyCursor()
{
    PopCursor();
}

void RunWithoutInput(const std::function<void()> &work)
{
    std::exception_ptr error;
    {
        backend::WorkLoop loop;
        if (!loop.CanWait()) {
            // Nothing to wait on: the work runs here, the window paused but no less right.
            work();
            return;
        }
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            loop.Wake();
        });
        loop.Run([&] {
            worker.join();
            if (atWorkEnd)
                atWorkEnd();
        });
    }
    if (error)
        std::rethrow_exception(error);
}

Cursor core::CursorNow()
{
    return cursors.empty() ? Cursor::Default : cursors.back();
}

namespace testing {

Cursor CurrentCursor()
{
    return core::CursorNow();
}

void AtWorkEnd(std::function<void()> hook)
{
    atWorkEnd = std::move(hook);
}

void AtProgramEnd(std::function<void()> hook)
{
    atProgramEnd = std::move(hook);
}

} // namespace testing
} // namespace toolkit
