// The calling thread: its scheduling priority and its id; whether a thread of this process is runnable.
#pragma once

namespace platform
{

// Lowers the calling thread to the lowest priority of normal threads (it runs when nothing else
// wants the processor), for long background work that must never slow the user interface. False
// when the system refused; the thread then keeps its priority.
bool LowerCurrentThreadPriority();

// The calling thread's id, as the system knows it.
int CurrentThreadId();

// True when the thread of this process is running or waits only for a processor: busy, or starved
// by busier threads, rather than blocked in a call such as a write to a hung disk. False when it
// sleeps, waits for a device, or cannot be looked at.
bool IsThreadRunnable(int threadId);

} // namespace platform
