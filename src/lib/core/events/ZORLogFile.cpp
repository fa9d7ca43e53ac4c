#include "core/events/ZORLogFile.h"

#include "core/config/ZORConfig.h"
#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZOREventInfo.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORLogFileText.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeUtil.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>

namespace {
#ifdef ZOR_TESTING
std::atomic<ZORLogFile::TimeIdSource> g_testTimeIdSource(nullptr);
#endif

// Names that a new live file tries before its batch waits in memory: each
// one that another process's file holds passes on to the next time id.
const unsigned kLiveNameTries = 64;

// Microseconds since 1970 for the time id of a new live file.
uint64_t nameTimeIdMicros() {
#ifdef ZOR_TESTING
    const ZORLogFile::TimeIdSource source = g_testTimeIdSource.load();
    if (source != nullptr)
        return source();
#endif
    return ZORTimeUtil::nextTimeIdMicros();
}

// After this many events of a large batch, the rest of its text is reserved
// at their mean line length: growing a buffer of megabytes step by step
// costs more than building the lines.
const std::size_t kSampleEvents = 64;
// The most reserved at once; a larger batch grows beyond it as it needs.
const std::size_t kMostReservedBytes = 64u << 20;

void reserveForBatch(std::string& text, std::size_t eventsLeft, std::size_t eventsSeen) {
    const std::size_t perEvent = text.size() / eventsSeen + 1;
    std::size_t wanted = kMostReservedBytes;
    if (eventsLeft < kMostReservedBytes / perEvent)
        wanted = std::min(text.size() + eventsLeft * perEvent * 9 / 8, kMostReservedBytes);
    if (wanted <= text.capacity())
        return;
    try {
        text.reserve(wanted);
    } catch (const std::bad_alloc&) {
        // Without the reservation the text grows as it goes.
    }
}

// Deletes every event of a batch when it leaves scope, however the write ended.
class ZORBatchDeleter {
public:
    explicit ZORBatchDeleter(std::vector<ZOREventInfo*>& events_) : events(events_) {}
    ~ZORBatchDeleter() {
        for (ZOREventInfo*& event : events) {
            delete event;
            event = nullptr;
        }
    }
    ZORBatchDeleter(const ZORBatchDeleter&) = delete;
    ZORBatchDeleter& operator=(const ZORBatchDeleter&) = delete;

private:
    std::vector<ZOREventInfo*>& events;
};
}  // namespace

#ifdef ZOR_TESTING
void ZORLogFile::setTimeIdSourceForTesting(TimeIdSource source) {
    g_testTimeIdSource.store(source);
}
#endif

ZORLogFile::ZORLogFile(ZORConfig* config_, const std::string& namingClientId_)
    : lock(new ZORMutexWindows(true, "LogFile API lock")),
      config(config_),
      timeId(nameTimeIdMicros()),
      dirty(false),
      namingClientId(namingClientId_) {}

ZORLogFile::~ZORLogFile() = default;

uint64_t ZORLogFile::timeIdAfter(uint64_t current) {
    // The clock's ids are strictly increasing within the process, so two
    // closes within one clock tick never give two files the same name; a
    // name taken by another process may have moved this file past them, and
    // the ids already tried are not tried again.
    const uint64_t candidate = nameTimeIdMicros();
    return candidate > current ? candidate : current + 1;
}

std::string ZORLogFile::pathOf(const std::string& name) const {
    return config->pathInConfigDir(name);
}

std::string ZORLogFile::getFileNamePrefix() {
    const std::string clientId =
        namingClientId.empty() ? config->configFile.getClientId() : namingClientId;
    return ZORLogFileText::prefix(clientId, config->appVO.productIdLetters);
}

std::string ZORLogFile::livePrefixOrCurrent() {
    // A live file keeps the client id it was opened under until it is closed:
    // a new id from the server must not make it unreachable by its own name.
    return livePrefix.empty() ? getFileNamePrefix() : livePrefix;
}

std::string ZORLogFile::getTempFileName() {
    return ZORLogFileText::liveName(livePrefixOrCurrent(), config->appVO.appName,
                                    ZORStringUtil::toBase32Fixed(timeId));
}

std::string ZORLogFile::getFinishedFileName() {
    return ZORLogFileText::finishedName(livePrefixOrCurrent(), config->appVO.appName,
                                        ZORStringUtil::toBase32Fixed(timeId));
}

bool ZORLogFile::writeEvents(std::vector<ZOREventInfo*>& events) {
    ZORMutexLock guard(lock);
    bool appendFailed = false;
    {
        ZORBatchDeleter deleter(events);
        const uint64_t threshold = config->configFile.getFileSizeThreshold();
        // The cap is tested before the batch is written, so one batch may
        // carry the total past it; the next one is then dropped.
        if (getTotalSizeKB() < threshold) {
            appendFailed = !appendEvents(events);
        } else {
            ZORFileUtil::touchFile(pathOf(getTempFileName()));
        }
    }
    if (appendFailed) {
        closeCurrentFile();
        return false;
    }
    return true;
}

bool ZORLogFile::appendEvents(const std::vector<ZOREventInfo*>& events) {
    ZORConfigFile& configFile = config->configFile;
    const ZORConfigAppVO& app = config->appVO;
    // The whole batch goes to the file in one append, built in one buffer.
    std::string text;
    if (!dirty) {
        livePrefix = getFileNamePrefix();
        ZOREventNewFile header(ZORStringUtil::newUuidHex(), app.instanceId, app.appName);
        text = header.serialize(configFile);
        text += '\n';
    }
    // Lines that an earlier append could not write come first.
    const std::size_t headerBytes = text.size();
    text += unwritten;
    for (std::size_t i = 0; i < events.size(); ++i) {
        ZOREventInfo* event = events[i];
        if (event != nullptr && event->appendLine(text, configFile))
            text += '\n';
        if (i + 1 == kSampleEvents && events.size() > kSampleEvents)
            reserveForBatch(text, events.size() - kSampleEvents, kSampleEvents);
    }
    if (text.empty()) {
        ZORFileUtil::touchFile(pathOf(getTempFileName()));
        return true;
    }
    const bool made = !dirty;
    if (made && !makeLiveFile()) {
        unwritten.assign(text, headerBytes, std::string::npos);
        return false;
    }
    const std::string path = pathOf(getTempFileName());
    const bool existed = !made && ZORFileUtil::isFile(path);
    const unsigned long long before = existed ? ZORFileUtil::getFileSize(path) : 0;
    if (ZORFileUtil::writeFile(path, text, true)) {
        unwritten.clear();
        dirty = true;
        return true;
    }
    // A full disk may have taken part of the text: the file goes back to what
    // it held (a file that this append made goes, and the next batch makes a
    // new one), and the event lines wait for the next append, so that none is
    // lost or written twice.
    if (!existed)
        std::remove(path.c_str());
    else if (before > 0)
        ZORFileUtil::truncateFile(path, before);
    unwritten.assign(text, headerBytes, std::string::npos);
    return false;
}

bool ZORLogFile::makeLiveFile() {
    // Time ids are unique only within one process: another process of the
    // application on this directory (under the same client id, or both
    // under the placeholder id of a run that never registered) may name its
    // live file in the same step of the clock. The live file is therefore
    // made new, never opened when it exists, and a name already taken
    // (another process's live file, or the finished file it renamed its own
    // to, whose name this file's close could not take) passes on to the
    // next id. The file made is this log file's alone: its later batches
    // append to it and its close renames it.
    for (unsigned tries = 0; tries < kLiveNameTries; ++tries) {
        if (tries > 0)
            ++timeId;
        const std::string path = pathOf(getTempFileName());
        const ZORFileUtil::CreateOutcome outcome = ZORFileUtil::createNewFile(path, "");
        if (outcome == ZORFileUtil::CREATE_FAILED)
            return false;
        if (outcome == ZORFileUtil::CREATE_NAME_TAKEN)
            continue;
        if (ZORFileUtil::isFile(pathOf(getFinishedFileName()))) {
            std::remove(path.c_str());
            continue;
        }
        return true;
    }
    return false;
}

void ZORLogFile::touchCurrentFile() {
    ZORMutexLock guard(lock);
    if (!unwritten.empty()) {
        std::vector<ZOREventInfo*> none;
        writeEvents(none);
        return;
    }
    ZORFileUtil::touchFile(pathOf(getTempFileName()));
}

bool ZORLogFile::holdsUnwrittenLines() {
    ZORMutexLock guard(lock);
    return !unwritten.empty();
}

bool ZORLogFile::closeCurrentFile() {
    ZORMutexLock guard(lock);
    bool result = true;
    if (dirty) {
        result = ZORFileUtil::renameInDirectory(config->appVO.configDir, getTempFileName(),
                                                getFinishedFileName());
    }
    timeId = timeIdAfter(timeId);
    dirty = false;
    livePrefix.clear();
    return result;
}

std::vector<std::string> ZORLogFile::listFiles(bool includeTemp, bool onlyStaleTemp) {
    ZORMutexLock guard(lock);
    std::vector<std::string> files = listFinishedFiles();
    if (!includeTemp)
        return files;
    const unsigned int staleSeconds = config->settings->staleLogSeconds;
    // Our own live file is still being written: it is never finished,
    // whatever its age says (a forward jump of the clock makes a file touched
    // a moment ago look older than the stale age).
    const std::string ownLiveFile = getTempFileName();
    for (const std::string& name : listTempFiles()) {
        if (onlyStaleTemp && (name == ownLiveFile ||
                              ZORFileUtil::secondsSinceLastWrite(pathOf(name)) <= staleSeconds))
            continue;
        files.push_back(name);
    }
    return files;
}

std::vector<std::string> ZORLogFile::listFinishedFiles() {
    return listFilesWithSuffix(ZORLogFileText::finishedSuffix());
}

std::vector<std::string> ZORLogFile::listTempFiles() {
    return listFilesWithSuffix(ZORLogFileText::liveSuffix());
}

std::vector<std::string> ZORLogFile::listFilesWithSuffix(const std::string& suffix) {
    return ZORLogFileText::selectOwnLogFiles(
        ZORFileUtil::listFiles(config->appVO.configDir), config->appVO.productIdLetters, suffix,
        config->configFile.getClientId(), config->appVO.appName);
}

uint64_t ZORLogFile::getTotalSizeKB() {
    uint64_t bytes = 0;
    for (const std::string& name : listFiles(true, false))
        bytes += ZORFileUtil::getFileSize(pathOf(name));
    // Lines waiting in memory will take their room on disk.
    bytes += unwritten.size();
    return ZORLogFileText::kilobytes(bytes);
}
