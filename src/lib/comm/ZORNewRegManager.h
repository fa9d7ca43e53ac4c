// The worker that registers an installation without a valid configuration
// file: it sends the registration request at once and then once per period,
// until one succeeds or its attempts are used up, and reports the outcome to
// the SDK object.
//
// The exchange itself goes through sendRegistration; in this build no
// protocol message exists yet, so every attempt fails as against an
// unreachable server and the worker gives up after its last attempt.
//
// Threads: the "NewReg" thread runs the attempts and the outcome report
// (ZORNewRegCompletionHandler::newRegCompleted, which creates the regular
// workers under the SDK state lock); stop and join come from the SDK's
// stopping and destroying threads. The worker has no lock of its own.
#ifndef ZOR_COMM_ZORNEWREGMANAGER_H
#define ZOR_COMM_ZORNEWREGMANAGER_H

#include <atomic>
#include <cstdint>

#include "foundation/ZORRunnable.h"
#include "foundation/ZORTimeSpecVO.h"

class ZORThread;
struct ZORSDKSettings;
struct ZORWorkerContext;

class ZORNewRegManager : public ZORRunnable {
public:
    // Starts the thread at once. Neither pointer is owned.
    ZORNewRegManager(ZORWorkerContext* context, const ZORSDKSettings* settings, bool optedOut);
    // Stops and joins the thread (never from the thread itself).
    ~ZORNewRegManager() override;
    ZORNewRegManager(const ZORNewRegManager&) = delete;
    ZORNewRegManager& operator=(const ZORNewRegManager&) = delete;

    void run() override;
    // Ends the attempts after the current one.
    virtual void stop();
    virtual void join();
    // One attempt; nothing leaves it.
    virtual void doRegistration();

    // Attempts made so far.
    std::uint32_t getAttempts() const { return attempts.load(); }
    // True on the worker's own thread.
    bool isOwnThread() const;

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: the period of workers constructed afterwards; null
    // restores the settings' period.
    static void setPeriodForTesting(const ZORTimeSpecVO* period);
#endif
    // FOR TESTS ONLY: the registration exchange of every worker, in place of
    // the failing one of this build (a success stores the client id); null
    // restores it.
    typedef bool (*RegistrationExchange)(ZORWorkerContext* context, bool sendHailNote,
                                         bool optOut);
#ifdef ZOR_TESTING
    static void setExchangeForTesting(RegistrationExchange exchange);
#endif

protected:
    // One registration exchange: true when the server registered the
    // installation (its client id is then stored).
    virtual bool sendRegistration(bool sendHailNote, bool optOut);

private:
    ZORWorkerContext* context;
    const ZORSDKSettings* settings;
    ZORThread* thread;
    std::atomic<std::uint32_t> attempts;
    const bool optedOut;
    std::atomic<unsigned long> threadId;
};

#endif
