// sarlo-workbench: starts the workbench window, or, with switches on the command line, converts a
// recorded log without any window (see RunCommandLineMode).
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/VexlarApp.h"
#include "datafiles/RecordingServices.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (IsCommandLineMode(arguments))
    {
        // Decided before any window system is touched: the conversion runs on machines without one.
        InstallRecordingServices();
        return RunCommandLineMode(arguments, stdout, stderr);
    }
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
