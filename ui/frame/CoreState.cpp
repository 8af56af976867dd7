// The state-file services of the core, as the start-up and the main window call them.
#include "ui/frame/CoreState.h"

#include "core/Core.h"
#include "core/DefaultConfiguration.h"

bool LoadConfigurationFile(CVXCore& core, const std::string& path)
{
    return core.LoadState(path);
}

bool SaveConfigurationFile(CVXCore& core, const std::string& path)
{
    return core.SaveState(path);
}

const std::string& DefaultConfigurationText()
{
    return BuiltInDefaultConfiguration();
}
