// Shared pieces of the start, stop and operation tests: a temporary
// configuration directory, a configuration file that makes an instance count
// as registered, the log lines written, and short worker periods.
#ifndef ZOR_TESTS_CORE_STARTSTOP_SUPPORT_H
#define ZOR_TESTS_CORE_STARTSTOP_SUPPORT_H

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comm/ZORNewRegManager.h"
#include "comm/ZORSyncManager.h"
#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"
#include "hailnote/ZORHailNoteManager.h"
#include "support/ZORTestDir.h"
#include "support/ZORWait.h"

namespace zortest {

const char kProductId[] = "0123456789";
const char kAppName[] = "TestApp";
// A loopback address where nothing listens: every request fails at once, as
// against an unreachable server, and nothing leaves the machine.
const char kServer[] = "127.0.0.1:1";
const char kClientId[] = "CLIENT42";

typedef std::vector<std::pair<std::string, std::string>> Settings;

// The limits that tests which count events raise.
inline Settings highLimits() {
    return {{"FEATLISTLIMIT", "1000000"}, {"FILESIZETHRESHOLD", "1000000"}};
}

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return ZORTest::waitUntil(condition, timeoutMs);
}

// A temporary configuration directory (removed at the end) with the files
// that the start and stop tests write and read.
class TempDir {
private:
    ZORTest::TempDir dir;  // before path, which is taken from it

public:
    TempDir() : path(dir.path()) {}
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes a signed configuration file with the client id and the server
    // settings, as the tool zor_write_config does.
    bool writeConfig(const Settings& settings = Settings(),
                     const std::string& clientId = kClientId) const {
        const ZORSDKSettings sdkSettings;
        ZORConfigFile file(&sdkSettings, ZORFileUtil::normalizePath(path), kProductId, kAppName);
        file.load();
        if (!file.setClientId(clientId))
            return false;
        for (const auto& setting : settings)
            file.applyServerSetting(setting.first + ":", setting.second);
        return file.save();
    }

    // Every line of the log files, oldest file first.
    std::vector<std::string> logLines() const {
        std::vector<std::string> names;
        for (const std::string& name : ZORFileUtil::listFiles(path))
            if (name.rfind("zorlogV5_", 0) == 0)
                names.push_back(name);
        std::sort(names.begin(), names.end());
        std::vector<std::string> lines;
        for (const std::string& name : names) {
            for (const std::string& line :
                 ZORTest::nonEmptyLines(ZORFileUtil::readFile(path + "\\" + name)))
                lines.push_back(line);
        }
        return lines;
    }

    std::vector<std::string> logFileNames() const {
        std::vector<std::string> names;
        for (const std::string& name : ZORFileUtil::listFiles(path))
            if (name.rfind("zorlogV5_", 0) == 0)
                names.push_back(name);
        return names;
    }

    std::string path;
};

// Field number index of a "$"-separated log line.
inline std::string field(const std::string& line, int index) {
    std::string::size_type begin = 0;
    for (int i = 0; i < index; ++i) {
        begin = line.find('$', begin);
        if (begin == std::string::npos)
            return std::string();
        ++begin;
    }
    const std::string::size_type end = line.find('$', begin);
    return line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

inline std::string typeOf(const std::string& line) {
    return field(line, 2);
}

inline std::vector<std::string> typesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> types;
    for (const std::string& line : lines)
        types.push_back(typeOf(line));
    return types;
}

// Threads of this process.
inline int processThreadCount() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    int count = 0;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    ::CloseHandle(snapshot);
    return count;
}

// Short waits of the workers for the length of a test.
class ShortPeriods {
public:
    explicit ShortPeriods(const ZORTimeSpecVO& syncPeriod = ZORTimeSpecVO(60, 0),
                          const ZORTimeSpecVO& regPeriod = ZORTimeSpecVO(0, 50000))
        : sync(syncPeriod), reg(regPeriod) {
        hailNotes.period = ZORTimeSpecVO(0, 100000);
        hailNotes.pollInterval = ZORTimeSpecVO(0, 20000);
        hailNotes.closePause = ZORTimeSpecVO(0, 5000);
        ZORHailNoteManager::setTimingsForTesting(&hailNotes);
        ZORSyncManager::setPeriodForTesting(&sync);
        ZORNewRegManager::setPeriodForTesting(&reg);
    }
    ~ShortPeriods() {
        ZORHailNoteManager::setTimingsForTesting(nullptr);
        ZORSyncManager::setPeriodForTesting(nullptr);
        ZORNewRegManager::setPeriodForTesting(nullptr);
    }
    ShortPeriods(const ShortPeriods&) = delete;
    ShortPeriods& operator=(const ShortPeriods&) = delete;

private:
    ZORHailNoteTimings hailNotes;
    ZORTimeSpecVO sync;
    ZORTimeSpecVO reg;
};

}  // namespace zortest

#endif
