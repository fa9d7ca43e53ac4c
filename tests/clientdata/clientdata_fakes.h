// Fixed machine inputs and a settable clock for the client-data tests.
#ifndef ZOR_TESTS_CLIENTDATA_CLIENTDATA_FAKES_H
#define ZOR_TESTS_CLIENTDATA_CLIENTDATA_FAKES_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clientdata/ZORFingerprint.h"
#include "clientdata/ZORFingerprintProbes.h"
#include "clientdata/ZORFingerprintProbesWindows.h"
#include "clientdata/ZORSystemInfoProbes.h"
#include "clientdata/ZORSystemInfoText.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORTimeSpecVO.h"

// Fixed hardware answers; the path is normalised by the real helpers unless
// fixedPath is set.
class FakeFingerprintProbes : public ZORFingerprintProbesWindows {
public:
    std::vector<std::string> getMacAddresses() override {
        ++macReads;
        return macs;
    }
    std::string getBiosSerialNumber() override {
        order += "B";
        if (whileRefreshing) {
            whileRefreshing();  // the last input a refresh reads
        }
        return bios;
    }
    std::string getDiskId() override {
        order += "D";
        return disk;
    }
    std::string getMachineUuid() override {
        order += "U";
        return uuid;
    }
    std::string normalizeConfigPath(const std::string& configPath) override {
        if (useFixedPath) {
            return fixedPath;
        }
        return ZORFingerprintProbesWindows::normalizeConfigPath(configPath);
    }

    std::vector<std::string> macs;
    std::string bios = "ERROR";
    std::string disk = "ERROR";
    std::string uuid = "ERROR";
    bool useFixedPath = false;
    std::string fixedPath;
    int macReads = 0;
    std::string order;                      // the identifier probes in call order
    std::function<void()> whileRefreshing;  // runs inside each refresh
};

// Hands out a copy of the template record and counts the collections.
class FakeSystemInfoProbes : public ZORSystemInfoProbes {
public:
    void collect(ZORSystemInfoRecord& record) override {
        ++collections;
        if (whileCollecting) {
            whileCollecting();
        }
        const std::string stamp = record.lastUpdate;
        record = answer;
        record.lastUpdate = stamp;
    }

    ZORSystemInfoRecord answer;
    int collections = 0;
    std::function<void()> whileCollecting;  // runs inside each collection
};

// Installs a clock that answers testNow; restores the system clock after
// each test.
class TestClock : public ::testing::Test {
protected:
    void SetUp() override {
        testNow = ZORTimeSpecVO(1700000000, 250000);
        ZORTimeSpecVO::setClockForTesting(&TestClock::read);
    }
    void TearDown() override { ZORTimeSpecVO::setClockForTesting(nullptr); }

    static void advance(unsigned int seconds) { testNow.seconds += seconds; }
    static void setBack(unsigned int seconds) { testNow.seconds -= seconds; }

    static ZORTimeSpecVO read() { return testNow; }
    static ZORTimeSpecVO testNow;
};

// A record with every field collected.
inline ZORSystemInfoRecord sampleSystemInfoRecord() {
    ZORSystemInfoRecord r;
    r.lastUpdate = "1700000000";
    r.coreCount = "4";
    r.processorName = "Intel(R) Core(TM) i7, 2.8GHz";
    r.osWordLength = "64";
    r.osLcid = "1033";
    r.osLanguage = "EN";
    r.osLocale = "US";
    r.userLcid = "1031";
    r.userLanguage = "DE";
    r.userLocale = "DE";
    r.osPlatformId = "2";
    r.osVersion = "10.0";
    r.osSuiteMask = "256";
    r.osServerR2 = "0";
    r.osServicePack = "0.0";
    r.osProductType = "1";
    r.osProductInfo = "48";
    r.osReleaseId = "2009";
    r.osBuildNumber = "19045";
    r.osUbr = "3803";
    r.timeZoneOffset = "+0100";
    r.ramMegabytes = "16303";
    r.lidPresent = "1";
    r.batteryPresent = "0";
    r.touchScreen = "FALSE";
    r.dotNetVersions = {"2.0.50727.4927 SP2", "4.8.09032 Full"};
    r.dotNetReleases = {"", "528372"};
    r.monitors = {ZORScreenResolution("1920", "1080", "96"),
                  ZORScreenResolution("1280", "1024", "0")};
    r.gpus = {{"NVIDIA", "GeForce GTX 1060, 6GB"}, {"Intel Corporation", "UHD Graphics 630"}};
    r.virtualMachine = "VMWARE";
    return r;
}

inline std::string formatSystemInfo(const ZORSystemInfoRecord& record) {
    std::string text;
    ZORSystemInfoText::format(text, record);
    return text;
}

// What createConfig does: inputs and the first refresh under one hold of
// the fingerprint lock.
inline void configureFingerprint(ZORFingerprint& fingerprint, const std::string& configPath,
                                 const std::string& productId) {
    ZORMutexLock guard(fingerprint.getLock());
    fingerprint.setConfigPath(configPath);
    fingerprint.setProductId(productId);
    fingerprint.refresh();
}

#endif
