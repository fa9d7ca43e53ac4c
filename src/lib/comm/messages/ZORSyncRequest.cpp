#include "comm/messages/ZORSyncRequest.h"

#include "clientdata/ZORClientData.h"
#include "comm/messages/ZORSyncText.h"
#include "comm/messages/ZORSyncUpload.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZORLogFileText.h"
#include "core/events/ZORLogWriter.h"
#include "core/sdk/ZORStopMonitor.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORProcessLock.h"

ZORSyncRequest::ZORSyncRequest(ZORWorkerContext* context_, ZORLogWriter* logWriter_,
                               bool sendHailNote_, bool optOut_, ZORProcessLock* directoryLock_)
    : ZORMessageBase(context_->config, context_->config->getServerUrl() + "/req1", "sync"),
      context(context_),
      logWriter(logWriter_),
      sendHailNote(sendHailNote_),
      optOut(optOut_),
      directoryLock(directoryLock_) {}

ZORSyncRequest::~ZORSyncRequest() {}

const std::vector<std::string>& ZORSyncRequest::getPurgeList() const {
    return purgeList;
}

bool ZORSyncRequest::lockLogDirectory(ZORProcessLock& lock, ZORWorkerContext* context) {
    const std::uint32_t limitMs = context->config->settings->attemptBoundSeconds() * 1000u;
    ZORStopMonitor* monitor = context->config->stopMonitor;
    return lock.acquire(
        limitMs, [monitor] { return monitor == nullptr || !monitor->isStopRequested(true); });
}

std::unique_ptr<ZORProcessLock> ZORSyncRequest::newLogDirectoryLock(const std::string& configDir) {
    // The identity is read at every acquisition, not once: a directory
    // replaced under its name (by a restore or a sync tool) is a new one, and
    // a process started afterwards names its lock after the new one. The
    // path's mutex, taken first, keeps the processes of one spelling apart
    // meanwhile, when one still holds the old identity's mutex.
    //
    // The fixed order cannot deadlock between processes: each holder takes
    // at most one path's mutex and then at most one identity's, and a path's
    // name never equals an identity's (ZORLogFileText::directoryLockName).
    // So a process that waits for a path's mutex holds none of this lock,
    // and one that holds an identity's waits for nothing: no cycle of waits.
    return std::unique_ptr<ZORProcessLock>(new ZORProcessLock([configDir] {
        return ZORLogFileText::directoryLockNames(configDir, ZORFileUtil::fileIdentity(configDir));
    }));
}

bool ZORSyncRequest::lockDirectoryForReply() {
    if (directoryLock == nullptr || lockLogDirectory(*directoryLock, context))
        return true;
    // The exchange itself went well: sending it again in another pass would
    // only apply the reply's settings twice and wait for the lock again. The
    // files stay for a later sync.
    endExchange();
    return false;
}

bool ZORSyncRequest::buildRequest() {
    std::string payload;
    context->clientData->buildPayload(payload, sendHailNote, optOut);
    requestText = buildRequestInfo(owner, "sync", true);
    requestText += payload;
    return true;
}

bool ZORSyncRequest::parseReply() {
    // The list belongs to the reply being handled, also when a request is
    // answered twice (a refused TLS pass, then the plain one).
    purgeList.clear();
    // Settings and the in-app message are taken over whatever the
    // instruction says.
    applyConfig();
    parseHailNoteSection(replyLines, context->hailNoteManager);

    std::string instruction;
    if (!getValue(replyLines, "INSTRUCTION:", instruction))
        return false;
    switch (ZORSyncText::parseInstruction(instruction)) {
    case ZORSyncText::INSTRUCTION_NOLOG:
        return true;
    case ZORSyncText::INSTRUCTION_PURGELOG:
        if (!lockDirectoryForReply())
            return false;
        // The live file stays open: only what is finished goes.
        purgeList = logWriter->getLogFiles(true, true);
        return true;
    case ZORSyncText::INSTRUCTION_UPLOAD: {
        std::string address;
        if (!getValue(replyLines, "URL:", address))
            return false;
        // The queued events go out too: the live file is closed first.
        logWriter->flush();
        if (!lockDirectoryForReply())
            return false;
        ZORSyncUpload upload(context, address, logWriter->getLogFiles(true, true));
        if (!upload.send())
            return false;
        // Only what was actually sent may be deleted.
        purgeList = upload.getSentFiles();
        return true;
    }
    case ZORSyncText::INSTRUCTION_UNKNOWN:
    default:
        return false;
    }
}
