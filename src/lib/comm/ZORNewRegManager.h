// The worker that registers an installation without a valid configuration
// file: it sends the registration request at once and then once per period,
// until one succeeds or its attempts are used up, and reports the outcome to
// the SDK object.
//
// Threads: the "NewReg" thread runs the attempts and the outcome report
// (ZORNewRegCompletionHandler::newRegCompleted, which creates the regular
// workers under the SDK state lock); stop and join come from the SDK's
// stopping and destroying threads. The worker has no lock of its own: the
// request runs without any lock of this worker, and the configuration file
// and the HailNote manager take their own.
#ifndef ZOR_COMM_ZORNEWREGMANAGER_H
#define ZOR_COMM_ZORNEWREGMANAGER_H

#include <atomic>
#include <cstdint>
#include <memory>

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
    // the registration request (a success stores the client id); null
    // restores the request.
    typedef bool (*RegistrationExchange)(ZORWorkerContext* context, bool sendHailNote, bool optOut);
#ifdef ZOR_TESTING
    static void setExchangeForTesting(RegistrationExchange exchange);
#endif

private:
    // Sends one registration request (sent: it succeeded) and reports a
    // success while the message still exists.
    void registerOnce(bool sendHailNote, bool& sent);
    // Uses up the attempts and reports the success.
    void registered();
    void reportOutcome(int result);

    ZORWorkerContext* const context;
    const ZORSDKSettings* const settings;
    std::atomic<std::uint32_t> attempts;
    const bool optedOut;
    std::atomic<unsigned long> threadId;
    // Last: destroyed first, so the thread has ended before the fields it
    // reads go.
    std::unique_ptr<ZORThread> thread;
};

#endif
