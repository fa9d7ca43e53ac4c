#include "EventTestSupport.h"

#include "core/events/ZORLogFile.h"
#include "core/events/ZORLogFileText.h"
#include "foundation/ZORTimeSpecVO.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {
std::atomic<uint32_t> g_fakeSeconds(0);

ZORTimeSpecVO fakeNow() {
    return ZORTimeSpecVO(g_fakeSeconds.load(), 0);
}

std::atomic<uint64_t> g_forcedLogTimeId(0);

uint64_t forcedLogTimeId() {
    return g_forcedLogTimeId.load();
}

// Ticks of 100 ns between 1601, where FILETIME starts, and 1970.
const uint64_t kEpochDiff100ns = 116444736000000000ULL;
}  // namespace

std::string readBytes(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool setLastWrite(const std::string& path, uint32_t secondsSince1970) {
    // OPEN_EXISTING never creates the file, and share mode 0 makes the call fail while another
    // handle to it is open.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const uint64_t ticks = static_cast<uint64_t>(secondsSince1970) * 10000000ULL + kEpochDiff100ns;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFULL);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
    return ok != 0;
}

std::vector<std::string> splitFields(const std::string& line) {
    // Starts with one empty field, so n separators give n + 1 fields and an empty line gives one.
    // For example, a\$b$$c splits into a\$b, an empty field and c.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += c;
            fields.back() += line[++i];
        } else if (c == '$') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Empty lines inside the text are kept: "a\n\nb" gives a, an empty line and b, while "a\n" gives
// only a.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

ZORFakeClock::ZORFakeClock(uint32_t seconds) {
    g_fakeSeconds = seconds;
    ZORTimeSpecVO::setClockForTesting(&fakeNow);
}

// Installs nullptr, not the function that was there before, so these scopes must not be nested.
ZORFakeClock::~ZORFakeClock() {
    ZORTimeSpecVO::setClockForTesting(nullptr);
}

void ZORFakeClock::set(uint32_t seconds) {
    g_fakeSeconds = seconds;
}

// A negative value moves the clock back. Load and store are separate steps, so only one thread may
// advance it at a time.
void ZORFakeClock::advance(int64_t seconds) {
    g_fakeSeconds = static_cast<uint32_t>(static_cast<int64_t>(g_fakeSeconds.load()) + seconds);
}

ZORTestConfig::ZORTestConfig(const std::string& appName)
    : config(nullptr, &settings, tempDir.path(), tempDir.path(), "example.invalid", 3, "",
             "0123456789", appName, false, false, 0, "INSTANCE") {
    set("CLIENTID:", "CLIENT1");
}

// ASSERT_TRUE needs a void function and leaves only this one; the calling test goes on after a
// failure.
void ZORTestConfig::set(const std::string& key, const std::string& value) {
    ASSERT_TRUE(config.configFile.applyServerSetting(key, value)) << key << value;
}

std::string ZORTestConfig::prefix() const {
    return ZORLogFileText::prefix("CLIENT1", config.appVO.productIdLetters);
}

ZORTestConfigOnDir::ZORTestConfigOnDir(const std::string& dir, const std::string& instanceId)
    : config(nullptr, &settings, dir, dir, "example.invalid", 3, "", "0123456789", "app", false,
             false, 0, instanceId) {
    EXPECT_TRUE(config.configFile.applyServerSetting("CLIENTID:", "CLIENT1"));
}

ZORForcedLogTimeId::ZORForcedLogTimeId(uint64_t micros) {
    g_forcedLogTimeId = micros;
    ZORLogFile::setTimeIdSourceForTesting(&forcedLogTimeId);
}

ZORForcedLogTimeId::~ZORForcedLogTimeId() {
    ZORLogFile::setTimeIdSourceForTesting(nullptr);
}

void ZORForcedLogTimeId::set(uint64_t micros) {
    g_forcedLogTimeId = micros;
}
