// Shared pieces of the end-to-end programs: instances driven only through the
// exported C interface against a collection server of their own, events that
// carry a unique text each, and the ledger that matches what was reported
// with what the server accepted and what is still on disk.
#ifndef ZOR_TESTS_E2E_E2ESUPPORT_H
#define ZOR_TESTS_E2E_E2ESUPPORT_H

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ZORCollectionServer.h"
#include "support/ZORHostProcess.h"
#include "support/ZORTestDir.h"
#include "zorsdk.h"

namespace e2e {

using namespace zorSDKCPP;
using ZORTest::Record;

const char kProductId[] = "0123456789";
const char kAppName[] = "E2EApp";
// The collection server's default message key.
const char kKey[] = "000102030405060708090A0B0C0D0E0F";
// A loopback port where nothing listens: requests fail at once.
const char kDeadAddress[] = "127.0.0.1:1";
// The reply overrides of a registration that let tests sync at any time and
// count every event: no manual-sync spacing, no automatic sync for an hour,
// no cap on names or file sizes.
const char kRegistrationConfig[] =
    R"({"MANUALSYNCTIMETHRESHOLD": "0", "AUTOSYNCTIMETHRESHOLD": "60",
        "FEATLISTLIMIT": "1000000", "FILESIZETHRESHOLD": "1000000"})";
// Every event of these programs carries this prefix in its name.
const char kTokenPrefix[] = "ev-";

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

inline long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using ZORTest::ofType;

// Polls until the server has seen at least count requests of the type.
inline std::vector<Record> awaitRecords(ZORTest::CollectionServer& server, const std::string& type,
                                        size_t count, int timeoutMs = 15000) {
    std::vector<Record> seen;
    waitUntil(
        [&] {
            seen = ofType(server.records(), type);
            return seen.size() >= count;
        },
        timeoutMs);
    return seen;
}

using ZORTest::sectionsOf;

inline std::string clientIdOf(void* handle) {
    char* text = nullptr;
    if (zorGetClientID(handle, &text) != ZOR_OK)
        return "<none>";
    const std::string id = text != nullptr ? text : "";
    zorFree(text);
    return id;
}

// The tokens ("ev-...") among the fields of a "$"-separated log line.
inline std::vector<std::string> tokensOfLine(const std::string& line) {
    std::vector<std::string> tokens;
    std::string::size_type begin = 0;
    while (begin <= line.size()) {
        std::string::size_type end = line.find('$', begin);
        if (end == std::string::npos)
            end = line.size();
        const std::string item = line.substr(begin, end - begin);
        if (item.rfind(kTokenPrefix, 0) == 0)
            tokens.push_back(item);
        begin = end + 1;
    }
    return tokens;
}

// A configuration directory below /tmp (a Unix directory, so that Unix
// tools can act on it), seen by the library under its Z: path.
class HostDir {
public:
    HostDir() : dir("zore2e") {}
    std::string path() const { return dir.windowsPath(); }
    const std::string& unixPath() const { return dir.unixPath(); }

    // The bare names of the files whose name begins with the prefix.
    std::vector<std::string> names(const std::string& prefix = "") const {
        std::vector<std::string> found;
        WIN32_FIND_DATAA data;
        HANDLE find = ::FindFirstFileA((path() + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return found;
        do {
            const std::string name = data.cFileName;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                name.rfind(prefix, 0) == 0)
                found.push_back(name);
        } while (::FindNextFileA(find, &data));
        ::FindClose(find);
        return found;
    }
    std::vector<std::string> logFiles() const { return names("zorlogV5_"); }
    std::vector<std::string> configFiles() const { return names("zorconfigV5_"); }

    // Every token in the log files on disk, with how often it stands there.
    std::map<std::string, int> tokensOnDisk() const {
        std::map<std::string, int> tokens;
        for (const std::string& name : logFiles()) {
            std::string text;
            ZORTest::readWholeFile(unixPath() + "/" + name, text);
            // Read as bytes: each line ends with CR LF on disk.
            for (const std::string& line : ZORTest::nonEmptyLines(text))
                for (const std::string& token : tokensOfLine(line))
                    ++tokens[token];
        }
        return tokens;
    }

private:
    ZORTest::UnixTempDir dir;
};

// Every reported event, by its token, and the event lines that the server
// decoded from the uploads it accepted (answered with its normal reply).
class Ledger {
public:
    // Records a report: only an answer of 0 promises the event.
    void reported(const std::string& token, int result) {
        if (result == ZOR_OK)
            promised.insert(token);
    }
    size_t reportedCount() const { return promised.size(); }

    // Adds the accepted uploads among the records of one server.
    void addUploads(const std::vector<Record>& records) {
        for (const Record& record : records) {
            // A delayed reply is still the normal one; every other fault
            // spoils the reply, so the library cannot know the upload arrived.
            const bool normalReply = record.fault.empty() || record.fault == "delay";
            if (record.type != "upload" || !normalReply || record.replyStatus != 200 ||
                !record.digestOk)
                continue;
            for (const ZORTest::UploadEvent& event : record.uploadEvents)
                for (const std::string& field : event.fields)
                    if (field.rfind(kTokenPrefix, 0) == 0)
                        ++uploaded[field];
        }
    }
    // The tokens on disk once everything has ended.
    void setOnDisk(const std::map<std::string, int>& tokens) { onDisk = tokens; }

    struct Counts {
        size_t reported = 0, uploaded = 0, onDisk = 0, lost = 0, duplicated = 0;
    };
    Counts counts() const {
        Counts c;
        c.reported = promised.size();
        for (const std::string& token : promised) {
            const auto up = uploaded.find(token);
            const auto disk = onDisk.find(token);
            const int times = (up == uploaded.end() ? 0 : up->second);
            const int stored = (disk == onDisk.end() ? 0 : disk->second);
            if (times > 0)
                ++c.uploaded;
            else if (stored > 0)
                ++c.onDisk;
            else
                ++c.lost;
            // A token sent twice, or sent and still waiting to be sent again,
            // or written twice, reaches the server more than once.
            if (times + stored > 1)
                ++c.duplicated;
        }
        return c;
    }
    // The tokens that went missing (for failure messages).
    std::vector<std::string> lostTokens() const {
        std::vector<std::string> lost;
        for (const std::string& token : promised)
            if (uploaded.count(token) == 0 && onDisk.count(token) == 0)
                lost.push_back(token);
        return lost;
    }
    // Tokens the server accepted that were never reported with 0.
    std::vector<std::string> strangers() const {
        std::vector<std::string> out;
        for (const auto& entry : uploaded)
            if (promised.count(entry.first) == 0)
                out.push_back(entry.first);
        return out;
    }
    int timesUploaded(const std::string& token) const {
        const auto it = uploaded.find(token);
        return it == uploaded.end() ? 0 : it->second;
    }

private:
    std::set<std::string> promised;
    std::map<std::string, int> uploaded;
    std::map<std::string, int> onDisk;
};

// The kinds of report an instance takes, used in turn so that every kind
// travels through the log files and the upload.
inline int reportNumbered(void* handle, const std::string& token, int index,
                          const char* session = "") {
    switch (index % 5) {
    case 0:
        return zorTrackEvent(handle, "e2e", token.c_str(), session);
    case 1:
        return zorTrackEventNumeric(handle, "e2e", token.c_str(), index * 1.5, session);
    case 2:
        return zorTrackEventText(handle, "e2e", token.c_str(), "some text", session);
    case 3: {
        const ZORNameValuePair pairs[] = {ZORNameValuePair("colour", "blue"),
                                          ZORNameValuePair("size", "9")};
        return zorTrackEventCustom(handle, "e2e", token.c_str(), pairs, 2, session);
    }
    default: {
        const ZORExceptionEvent exception(token.c_str(), "E2EError", "at line 1", "stack");
        return zorTrackException(handle, exception, session);
    }
    }
}

// Reports count events "ev-<tag>-<n>" (n from first on) into the ledger.
inline void reportEvents(void* handle, Ledger& ledger, const std::string& tag, int first, int count,
                         const char* session = "") {
    for (int n = first; n < first + count; ++n) {
        char token[64];
        std::snprintf(token, sizeof token, "%s%s-%04d", kTokenPrefix, tag.c_str(), n);
        ledger.reported(token, reportNumbered(handle, token, n, session));
    }
}

// An instance configured in a directory; destroyed with the object unless
// the test destroyed it itself.
class Instance {
public:
    Instance() : handle(zorCreateInstance(false)) {}
    ~Instance() { destroy(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    int configure(const HostDir& dir, const std::string& address, int protocol = 1,
                  bool multiSession = false, const char* appName = kAppName) {
        return zorCreateConfig(handle, dir.path().c_str(), kProductId, appName, address.c_str(),
                               protocol, protocol == 3 ? "" : kKey, multiSession, false);
    }
    int state() const { return zorGetState(handle); }
    bool waitForState(int wanted, int timeoutMs = 15000) const {
        return waitUntil([&] { return zorGetState(handle) == wanted; }, timeoutMs);
    }
    // stopSDK; the milliseconds it took go to *tookMs.
    int stop(int timeoutSeconds, long long* tookMs = nullptr) {
        const long long start = nowMs();
        const int result = zorStopSDK(handle, timeoutSeconds);
        if (tookMs != nullptr)
            *tookMs = nowMs() - start;
        return result;
    }
    int destroy(long long* tookMs = nullptr) {
        if (handle == nullptr)
            return ZOR_OK;
        const long long start = nowMs();
        const int result = zorDestroyInstance(handle);
        if (tookMs != nullptr)
            *tookMs = nowMs() - start;
        handle = nullptr;
        return result;
    }

    void* handle;
};

}  // namespace e2e

#endif
