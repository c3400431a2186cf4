/*
 * Creates the application and its one window, then runs the event loop.
 */
#include "Toolkit.h"
#include "ZIPNOLVForm.h"

int main(int argc, char **argv)
{
    toolkit::Application application(argc, argv);
    TFormZip form;
    FormZip = &form;
    form.Show();
    return application.Run();
}
