// Linked into every test program: before any test runs, the serial enumeration is switched to an
// empty list of test ports, so that no test ever opens, locks or reconfigures a port of the machine
// (on many machines the first one is the console). Tests that need a port bring a pseudo-terminal.
#include <stdlib.h>

#include "platform/SerialPorts.h"

namespace
{

const bool g_noRealSerialPorts = ::setenv(platform::kTestSerialPortsVariable, "", 1) == 0;

} // namespace
