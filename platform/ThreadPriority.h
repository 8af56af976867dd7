// Scheduling priority of the calling thread.
#pragma once

namespace platform
{

// Lowers the calling thread to the lowest priority of normal threads (it runs when nothing else
// wants the processor), for long background work that must never slow the user interface. False
// when the system refused; the thread then keeps its priority.
bool LowerCurrentThreadPriority();

} // namespace platform
