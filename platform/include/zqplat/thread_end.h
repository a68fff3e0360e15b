// Stand-in for DLL_THREAD_DETACH. Windows tells every loaded library when any thread
// ends, on that thread; the Linux build tells a library about the threads it asks for.
#pragma once

namespace zqplat {

using ThreadEndHandler = void (*)();

// On the calling thread: run handler on this thread when it ends, while its thread-local
// storage and any JVM attachment are still there. Asking twice with one handler runs it once.
void callOnThreadEnd(ThreadEndHandler handler);

}  // namespace zqplat
