#include "foundation/ZORRunningThreadMark.h"
#include "comm/ZORNewRegManager.h"

#include <windows.h>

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

} // namespace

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
    : context(context_), settings(settings_), thread(nullptr), attempts(0),
      optedOut(optedOut_), threadId(0) {
    const ZORTimeSpecVO* test = g_testPeriod.load();
    const ZORTimeSpecVO period =
        test != nullptr ? *test : ZORTimeSpecVO(settings->newRegPeriodSeconds, 0);
    thread = ZORThread::createRecurring(*this, "NewReg", period, settings->newRegMaxAttempts);
    try {
        thread->start();
    } catch (...) {
        ZORThread::destroy(thread);
        throw;
    }
}

ZORNewRegManager::~ZORNewRegManager() {
    ZORThread::destroy(thread);  // stops and joins it
}

void ZORNewRegManager::stop() { thread->stop(); }

void ZORNewRegManager::join() { thread->join(); }

bool ZORNewRegManager::isOwnThread() const { return ZORRunningThreadMark::isCurrent(threadId); }

void ZORNewRegManager::run() {
    const ZORRunningThreadMark mark(threadId);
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
        sent = sendRegistration(sendHailNote, optedOut);
        if (sent) {
            attempts.store(settings->newRegMaxAttempts);
            static_cast<ZORNewRegCompletionHandler*>(context->sdk)->newRegCompleted(kRegistered);
        }
    } catch (...) {
    }
    if (sent)
        return;
    try {
        if (attempts.load() >= settings->newRegMaxAttempts)
            static_cast<ZORNewRegCompletionHandler*>(context->sdk)->newRegCompleted(kGaveUp);
    } catch (...) {
    }
}

bool ZORNewRegManager::sendRegistration(bool sendHailNote, bool optOut) {
    const RegistrationExchange exchange = g_testExchange.load();
    if (exchange != nullptr)
        return exchange(context, sendHailNote, optOut);
    // No protocol message exists in this build: the attempt fails as against
    // an unreachable server.
    return false;
}
