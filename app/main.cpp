// sarlo-workbench: starts the workbench window.
#include "app/VexlarApp.h"

int main(int argc, char** argv)
{
    CVexlarApp app(argc, argv);
    if (!app.InitInstance())
    {
        app.ExitInstance();
        return 1;
    }
    const int code = CVexlarApp::exec();
    app.ExitInstance();
    return code != 0 ? code : app.GetExitCode();
}
