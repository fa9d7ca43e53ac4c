// Helpers shared by the event tests: a fresh temporary directory per fixture,
// raw file access, a fixed clock, and field splitting of log lines.
#ifndef ZOR_TESTS_CORE_EVENTS_EVENTTESTSUPPORT_H
#define ZOR_TESTS_CORE_EVENTS_EVENTTESTSUPPORT_H

#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZOREventInfo.h"
#include "support/ZORTestDir.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef ZORTest::TempDir ZORTempDir;

// An event with a fixed line that counts its destructions.
class ZORCountedEvent : public ZOREventInfo {
public:
    ZORCountedEvent(const std::string& id, std::atomic<int>* deleted_)
        : ZOREventInfo(id, "9999"), deleted(deleted_) {}
    ~ZORCountedEvent() override { ++*deleted; }
    std::string serialize(ZORConfigFile&) override { return serializeHeader(); }

private:
    std::atomic<int>* deleted;
};

// A configuration in a fresh directory, registered as client "CLIENT1" of
// product 0123456789 with the application "app" and the instance "INSTANCE".
class ZORTestConfig {
public:
    explicit ZORTestConfig(const std::string& appName = "app");
    const std::string& dir() const { return tempDir.path(); }
    std::string file(const std::string& name) const { return tempDir.file(name); }
    std::vector<std::string> names() const { return tempDir.names(); }
    void set(const std::string& key, const std::string& value);
    std::string prefix() const;  // file-name prefix of this client and product

    ZORTempDir tempDir;
    ZORSDKSettings settings;
    ZORConfig config;
};

// Another process of the application on a ZORTestConfig's directory: the
// same product, application and client id, its own instance id. Destroy it
// before the ZORTestConfig whose directory it uses.
class ZORTestConfigOnDir {
public:
    ZORTestConfigOnDir(const std::string& dir, const std::string& instanceId);

    ZORSDKSettings settings;
    ZORConfig config;
};

// The bytes of a file exactly as stored ("" when missing).
std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
// Sets a file's last-write time to the given seconds since 1970.
bool setLastWrite(const std::string& path, uint32_t secondsSince1970);
// The fields of a log line, split at every "$" not preceded by an escaping
// backslash (the escapes stay in the fields).
std::vector<std::string> splitFields(const std::string& line);
// Lines of a text split at "\n" (a final empty piece dropped).
std::vector<std::string> splitLines(const std::string& text);

// Replaces the clock of ZORTimeSpecVO::now for the scope; set() moves it.
class ZORFakeClock {
public:
    explicit ZORFakeClock(uint32_t seconds);
    ~ZORFakeClock();
    static void set(uint32_t seconds);
    static void advance(int64_t seconds);

    ZORFakeClock(const ZORFakeClock&) = delete;
    ZORFakeClock& operator=(const ZORFakeClock&) = delete;
};

// Every new log file name takes its time id from the given microseconds
// while the guard lives; set() changes them. Log files given one id stand for
// processes naming their files in the same step of the system clock (about
// 15.6 ms on Windows), where ids are unique only within one process.
class ZORForcedLogTimeId {
public:
    explicit ZORForcedLogTimeId(uint64_t micros);
    ~ZORForcedLogTimeId();
    static void set(uint64_t micros);

    ZORForcedLogTimeId(const ZORForcedLogTimeId&) = delete;
    ZORForcedLogTimeId& operator=(const ZORForcedLogTimeId&) = delete;
};

#endif
