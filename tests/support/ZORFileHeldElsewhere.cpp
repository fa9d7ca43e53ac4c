#include "support/ZORFileHeldElsewhere.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ZORHostProcess.h"
#include "support/ZORWait.h"

namespace {

const char kHolderFilter[] = "ZORFileHolder.DISABLED_HoldFileOpen";
const char kPathVariable[] = "ZOR_TEST_HOLD_PATH";
const char kMarkerVariable[] = "ZOR_TEST_HOLD_MARKER";
const char kMillisecondsVariable[] = "ZOR_TEST_HOLD_MS";

bool exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

namespace ZORTest {

FileHeldElsewhere::FileHeldElsewhere(const std::string& path, unsigned holdMs) {
    const std::string marker = work.file("held");
    holder.reset(new ChildProcess(kHolderFilter,
                                  {{kPathVariable, path},
                                   {kMarkerVariable, marker},
                                   {kMillisecondsVariable, std::to_string(holdMs)}},
                                  work.file("holder.txt")));
    isHeld = holder->started() && waitUntil([&] { return exists(marker); }, 20000);
}

FileHeldElsewhere::~FileHeldElsewhere() {
    awaitRelease(30000);
    holder.reset();
}

bool FileHeldElsewhere::awaitRelease(unsigned timeoutMs) {
    return holder->wait(timeoutMs);
}

}  // namespace ZORTest

// The holder's side, run only in the process that FileHeldElsewhere starts:
// opens the file without sharing, says so through the marker file, holds it
// for the given time and lets go by ending.
TEST(ZORFileHolder, DISABLED_HoldFileOpen) {
    using ZORTest::environmentValue;
    const std::string path = environmentValue(kPathVariable);
    const std::string marker = environmentValue(kMarkerVariable);
    const std::string milliseconds = environmentValue(kMillisecondsVariable);
    ASSERT_FALSE(path.empty() || marker.empty() || milliseconds.empty());
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
    HANDLE said = ::CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(said, INVALID_HANDLE_VALUE);
    ::CloseHandle(said);
    ::Sleep(static_cast<DWORD>(std::strtoul(milliseconds.c_str(), nullptr, 10)));
    ::CloseHandle(file);
}
