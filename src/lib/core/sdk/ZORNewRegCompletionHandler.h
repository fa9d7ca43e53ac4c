// How the registration worker reports its outcome.
#ifndef ZOR_CORE_SDK_ZORNEWREGCOMPLETIONHANDLER_H
#define ZOR_CORE_SDK_ZORNEWREGCOMPLETIONHANDLER_H

class ZORNewRegCompletionHandler {
public:
    // 3 registered, 1 gave up, 0 failed, anything else an error.
    virtual void newRegCompleted(int result) = 0;
    virtual ~ZORNewRegCompletionHandler() = default;
};

#endif
