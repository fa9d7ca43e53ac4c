// The probes on the machine Wine presents. The test's environment sets the
// time zone and locale (TZ, LC_ALL) and the C: volume serial
// (drive_c/.windows-serial, written before the wineserver starts); the cases
// that need them are skipped when run without.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "clientdata/probes/ZORSystemProbe.h"
#include "foundation/ZORStringUtil.h"

namespace {

// Returns empty text for a variable that is unset, empty or too long. For a value that does not
// fit, GetEnvironmentVariableA returns the needed size instead of the copied length, and the upper
// bound turns that away before the buffer is read.
std::string environment(const char* name) {
    char buffer[512];
    DWORD length = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

// RRF_RT_REG_SZ makes the call fail for a value of another type, and RegGetValueA terminates the
// text it returns, so the buffer can be assigned as a C string. On failure out keeps its old
// content.
bool registryText(const char* name, std::string& out) {
    char buffer[256];
    DWORD size = sizeof(buffer);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                     RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return false;
    }
    out = buffer;
    return true;
}

// Doubles as an existence check: a missing value, or one that is not a REG_DWORD, gives false, and
// the version test then takes its other branch.
bool registryNumber(const char* name, DWORD& out) {
    DWORD size = sizeof(out);
    return RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name,
                        RRF_RT_REG_DWORD, nullptr, &out, &size) == ERROR_SUCCESS;
}

// Text that does not parse becomes -1, so a lower bound of 0 or 1 in a test also rejects malformed
// text.
int number(const std::string& text) {
    int value = -1;
    return ZORStringUtil::parseInt(text, value) ? value : -1;
}

// Restores one environment variable of the process when the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name), had_(false) {
        wchar_t old[512];
        DWORD length = GetEnvironmentVariableW(name, old, 512);
        // A length of zero can mean an empty variable or a missing one; the last error tells them
        // apart. It has to be read before another API call can change it.
        had_ = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        old_ = std::wstring(old, length < 512 ? length : 0);
        SetEnvironmentVariableW(name, value);
    }
    // A null value deletes the variable, while an empty string would leave it defined, and the
    // ThinApp test depends on that difference.
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }

private:
    std::wstring name_;
    std::wstring old_;
    bool had_;
};

TEST(SystemProbeOs, VersionFieldsMatchTheSystemsRegistry) {
    std::string expected;
    DWORD major = 0, minor = 0;
    // The two numbers are tried first because Windows 10 and later freeze the CurrentVersion text
    // at 6.3. With 10 and 0 in the registry the expected text is "10.0"; systems without the
    // numbers use the text value.
    if (registryNumber("CurrentMajorVersionNumber", major) &&
        registryNumber("CurrentMinorVersionNumber", minor)) {
        expected = std::to_string(major) + "." + std::to_string(minor);
    } else {
        ASSERT_TRUE(registryText("CurrentVersion", expected));
    }
    EXPECT_EQ(expected, ZORSystemProbe::getOsVersion());

    std::string build;
    ASSERT_TRUE(registryText("CurrentBuild", build));
    EXPECT_EQ(build, ZORSystemProbe::getOsCurrentBuildNumber());

    EXPECT_EQ("2", ZORSystemProbe::getOsPlatformId());   // VER_PLATFORM_WIN32_NT
    EXPECT_EQ("1", ZORSystemProbe::getOsProductType());  // workstation
    EXPECT_EQ("0", ZORSystemProbe::getOsServerR2());
    EXPECT_EQ("64", ZORSystemProbe::getOsWordLength());
    EXPECT_NE("0", ZORSystemProbe::getOsProductInfo());
    // The mask differs between set-ups, so it only has to parse as a number that is not negative.
    EXPECT_GE(number(ZORSystemProbe::getOsSuiteMask()), 0);
    std::string servicePack = ZORSystemProbe::getOsServicePack();
    // Major and minor level share one text, so exactly one dot is expected, as in "0.0".
    EXPECT_EQ(1u, std::count(servicePack.begin(), servicePack.end(), '.')) << servicePack;
}

TEST(SystemProbeOs, ValuesWineDoesNotHaveAreReportedAsMissing) {
    // Missing values have two forms: the release id gives a marker word, the update revision an
    // empty text.
    EXPECT_EQ("NOT_COLLECTED", ZORSystemProbe::getOsReleaseId());
    EXPECT_EQ("", ZORSystemProbe::getOsUbr());
    EXPECT_TRUE(ZORSystemProbe::getDotNetVersions().empty());
    EXPECT_TRUE(ZORSystemProbe::getDotNetReleases().empty());
    // The display class key has no MatchingDeviceId under Wine.
    EXPECT_TRUE(ZORSystemProbe::getGpus().empty());
}

TEST(SystemProbeLocale, LocaleAndTimeZoneFromTheEnvironment) {
    if (environment("LC_ALL") != "de_AT.UTF-8" || environment("TZ") != "America/St_Johns") {
        GTEST_SKIP() << "needs LC_ALL=de_AT.UTF-8 and TZ=America/St_Johns";
    }
    // A language id holds the sublanguage above the low ten bits: 3 * 1024 + 7 = 3079, with 7 for
    // German and 3 for its Austrian form.
    EXPECT_EQ("3079", ZORSystemProbe::getOsLcid());  // 0x0C07, de-AT
    EXPECT_EQ("3079", ZORSystemProbe::getUserLcid());
    EXPECT_EQ("DE", ZORSystemProbe::getOsLanguage());
    EXPECT_EQ("AT", ZORSystemProbe::getOsLocale());
    EXPECT_EQ("DE", ZORSystemProbe::getUserLanguage());
    EXPECT_EQ("AT", ZORSystemProbe::getUserLocale());
    // Wine normally maps Z: to the host's root directory. The check stands after the locale
    // expectations so that those still run on a host without zone files.
    if (GetFileAttributesA("Z:\\usr\\share\\zoneinfo\\America\\St_Johns") ==
        INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "no time-zone data on this machine";
    }
    // Newfoundland: three and a half hours west, with daylight saving; the
    // base offset is reported whatever the season.
    EXPECT_EQ("-0330", ZORSystemProbe::getTimeZoneOffset());
}

TEST(SystemProbeIdentifiers, VolumeSerialFromTheWindowsSerialFile) {
    std::ifstream file("C:\\.windows-serial");
    std::string hex;
    if (!(file >> hex))
        GTEST_SKIP() << "no drive_c/.windows-serial";
    unsigned int serial = static_cast<unsigned int>(std::strtoul(hex.c_str(), nullptr, 16));
    EXPECT_EQ("[Q1]" + ZORStringUtil::toHexUpper(serial), ZORSystemProbe::getVolumeSerialNumber());
    // The expectation above takes its digits from toHexUpper; this literal pins the dropped zero
    // independently of that helper.
    if (hex == "0BCD1234") {
        EXPECT_EQ("[Q1]BCD1234", ZORSystemProbe::getVolumeSerialNumber());  // no leading zero
    }
}

TEST(SystemProbeIdentifiers, WineIdentifiers) {
    // Wine's disk has a serial, so the disk id does not fall back to the volume.
    EXPECT_EQ("WINEHDISK", ZORSystemProbe::getDiskSerialNumber());
    EXPECT_EQ("WINEHDISK", ZORSystemProbe::getDiskId());
    EXPECT_EQ("0", ZORSystemProbe::getBiosSerialNumber());

    std::string guid = ZORSystemProbe::getMachineGuid();
    // Four characters of prefix and 36 of GUID text: 32 hex digits and four hyphens.
    ASSERT_EQ(40u, guid.size()) << guid;
    EXPECT_EQ("[Q1]", guid.substr(0, 4));

    // The product UUID comes from the host; without one the GUID stands in.
    std::string uuid = ZORSystemProbe::getSystemUuid();
    EXPECT_EQ(uuid.empty() ? guid : uuid, ZORSystemProbe::getMachineUuid());
}

TEST(SystemProbeIdentifiers, MacAddressesAreDistinctMacTexts) {
    std::vector<std::string> macs = ZORSystemProbe::getMacAddresses();
    std::set<std::string> distinct(macs.begin(), macs.end());
    // The set drops repeats, so equal sizes mean that no address occurs twice. A machine without
    // adapters gives two empty containers and passes.
    EXPECT_EQ(macs.size(), distinct.size());
    for (const std::string& mac : macs) {
        // Six pairs of digits and five colons make 17 characters. The assertion ends the test on a
        // shorter text before the loop indexes positions 2, 5, 8, 11 and 14.
        ASSERT_EQ(17u, mac.size()) << mac;
        EXPECT_NE("00:00:00:00:00:00", mac);
        for (std::size_t i = 2; i < 17; i += 3)
            EXPECT_EQ(':', mac[i]) << mac;
        EXPECT_EQ(std::string::npos, mac.find_first_not_of("0123456789ABCDEF:")) << mac;
    }
}

TEST(SystemProbeHardware, ProcessorMemoryAndPower) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int cores = number(ZORSystemProbe::getCoreCount());
    // The core count may be lower than the number of logical processors, as with hyper-threading,
    // so only a range is checked.
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, static_cast<int>(info.dwNumberOfProcessors));

    std::string cpu = ZORSystemProbe::getCpuName();
    EXPECT_FALSE(cpu.empty());
    EXPECT_EQ(ZORStringUtil::trim(cpu), cpu);

    MEMORYSTATUSEX memory;
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // The division drops the remainder: 4095.5 MiB is expected as "4095".
    EXPECT_EQ(std::to_string(memory.ullTotalPhys / (1024 * 1024)),
              ZORSystemProbe::getRamMegabytes());

    // Lid and battery depend on the host, so either digit is accepted; the touch-screen probe
    // answers with a word instead.
    const std::set<std::string> flags = {"0", "1"};
    EXPECT_EQ(1u, flags.count(ZORSystemProbe::hasLid()));
    EXPECT_EQ(1u, flags.count(ZORSystemProbe::hasBattery()));
    EXPECT_EQ("FALSE", ZORSystemProbe::hasTouchScreen());
}

TEST(SystemProbeDisplays, WineHasDisplaysButNoMonitorSizes) {
    EXPECT_FALSE(ZORSystemProbe::getAttachedDisplayDevices().empty());
    // Without monitor sizes from WMI the monitor list stays empty.
    EXPECT_TRUE(ZORSystemProbe::getScreenResolutions().empty());
}

TEST(SystemProbeEnvironment, WineIsRecognisedBeforeAnyWmiQuery) {
    // This verdict cannot come from the WMI check, which finds nothing here when called directly
    // below.
    EXPECT_EQ("WINE", ZORSystemProbe::getVirtualMachine());
    // Wine's own WMI values match no row of the verdict table.
    EXPECT_EQ("", ZORSystemProbe::detectVirtualMachineByWmi());
}

TEST(SystemProbeEnvironment, ThinAppNeedsBothVariablesEvenEmpty) {
    {
        // Being defined is what counts: an empty TS_ORIGIN serves as one half of the pair, but
        // alone it leaves the verdict at WINE. The test expects TS_OPTIONS to be undefined at this
        // point.
        ScopedEnvironment origin(L"TS_ORIGIN", L"");
        EXPECT_FALSE(ZORSystemProbe::isThinAppEnvironment());
        EXPECT_EQ("WINE", ZORSystemProbe::getVirtualMachine());
        ScopedEnvironment options(L"TS_OPTIONS", L"x");
        EXPECT_TRUE(ZORSystemProbe::isThinAppEnvironment());
        // With both variables present THINAPP takes precedence over WINE. The closing brace then
        // restores both, in reverse order, before the last expectation.
        EXPECT_EQ("THINAPP", ZORSystemProbe::getVirtualMachine());
    }
    EXPECT_FALSE(ZORSystemProbe::isThinAppEnvironment());
}

}  // namespace
