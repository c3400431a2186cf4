// The parts of the toolkit that every backend shares.
#include "Platform.h"
#include "Rules.h"
#include "Toolkit.h"

#include <exception>

namespace toolkit {

const char *const kUnknownErrorText = "Erreur inconnue";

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

} // namespace toolkit
