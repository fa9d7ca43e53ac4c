#include "foundation/ZORRunningThreadMark.h"
#include "comm/ZORNewRegManager.h"

#include "comm/messages/ZORNewRegistration.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORNewRegCompletionHandler.h"
#include "core/sdk/ZORSDK.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORThread.h"
#include "hailnote/ZORHailNoteManager.h"

namespace {

// Outcomes reported to the SDK object.
const int kRegistered = 3;
const int kGaveUp = 1;

std::atomic<const ZORTimeSpecVO*> g_testPeriod(nullptr);
std::atomic<ZORNewRegManager::RegistrationExchange> g_testExchange(nullptr);

}  // namespace

#ifdef ZOR_TESTING
void ZORNewRegManager::setPeriodForTesting(const ZORTimeSpecVO* period) {
    g_testPeriod.store(period);
}

void ZORNewRegManager::setExchangeForTesting(RegistrationExchange exchange) {
    g_testExchange.store(exchange);
}
#endif

ZORNewRegManager::ZORNewRegManager(ZORWorkerContext* context_, const ZORSDKSettings* settings_,
                                   bool optedOut_)
    : context(context_), settings(settings_), attempts(0), optedOut(optedOut_), threadId(0) {
    const ZORTimeSpecVO* test = g_testPeriod.load();
    const ZORTimeSpecVO period =
        test != nullptr ? *test : ZORTimeSpecVO(settings->newRegPeriodSeconds, 0);
    thread.reset(ZORThread::createRecurring(*this, "NewReg", period, settings->newRegMaxAttempts));
    // A failed start leaves the thread to the destructor of the member,
    // which stops and joins it.
    thread->start();
}

ZORNewRegManager::~ZORNewRegManager() {
    // Deleting the thread stops and joins it, and never throws.
    thread.reset();
}

void ZORNewRegManager::stop() {
    thread->stop();
}

void ZORNewRegManager::join() {
    thread->join();
}

bool ZORNewRegManager::isOwnThread() const {
    return ZORRunningThreadMark::isCurrent(threadId);
}

void ZORNewRegManager::run() {
    const ZORRunningThreadMark mark(threadId);
    // A run that does nothing still uses up one of the thread's runs.
    ZORConfigFile& file = context->config->configFile;
    if (attempts.load() < settings->newRegMaxAttempts && file.getClientId().empty() &&
        !file.isDisabled())
        doRegistration();
}

void ZORNewRegManager::doRegistration() {
    bool sent = false;
    try {
        attempts.store(attempts.load() + 1);
        const bool sendHailNote = context->config->hailNoteOnAutoSync.load() &&
                                  context->hailNoteManager->canShowHailNote() && !optedOut;
        registerOnce(sendHailNote, sent);
    } catch (...) {
        // The attempt ends; unless its request had succeeded, the give-up
        // check below still follows.
    }
    if (sent)
        return;
    try {
        if (attempts.load() >= settings->newRegMaxAttempts)
            reportOutcome(kGaveUp);
    } catch (...) {
    }
}

void ZORNewRegManager::registerOnce(bool sendHailNote, bool& sent) {
    const RegistrationExchange exchange = g_testExchange.load();
    if (exchange != nullptr) {
        sent = exchange(context, sendHailNote, optedOut);
        if (sent)
            registered();
        return;
    }
    // The success is reported while the message still exists.
    ZORNewRegistration request(context, sendHailNote, optedOut);
    sent = request.send();
    if (sent)
        registered();
}

void ZORNewRegManager::registered() {
    // No further attempt, whatever the report does.
    attempts.store(settings->newRegMaxAttempts);
    reportOutcome(kRegistered);
}

void ZORNewRegManager::reportOutcome(int result) {
    static_cast<ZORNewRegCompletionHandler*>(context->sdk)->newRegCompleted(result);
}
