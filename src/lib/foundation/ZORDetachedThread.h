// A short-lived thread of the library that runs one task and ends by itself:
// nothing joins it and nothing waits for it.
//
// The thread keeps the module that holds its code loaded while it runs: it
// takes a reference to the module before it starts and gives it back as it
// exits (FreeLibraryAndExitThread), so a host that unloads the library
// meanwhile does not pull the code from under the task. Its handle is closed
// as soon as it has started. A process that ends while the task runs ends
// the thread with it.
#ifndef ZOR_FOUNDATION_ZORDETACHEDTHREAD_H
#define ZOR_FOUNDATION_ZORDETACHEDTHREAD_H

class ZORDetachedThread {
public:
    typedef void (*Task)(void* argument);

    // Runs task(argument) on a new thread. False when no thread could be
    // started: the task has not run and never will. An exception that
    // leaves the task is dropped.
    static bool start(Task task, void* argument) noexcept;

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: while set, start fails as when no thread can be
    // created.
    static void setStartFailureForTesting(bool fail);
#endif
};

#endif
