#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clientdata/ZORFingerprint.h"
#include "clientdata/ZORFingerprintRules.h"
#include "clientdata/probes/ZORSystemProbe.h"
#include "clientdata_fakes.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORFileUtil.h"

namespace {

class FingerprintTest : public TestClock {
protected:
    std::string linesFor(const std::string& configPath) {
        ZORFingerprint fingerprint(&settings, &probes);
        configureFingerprint(fingerprint, configPath, "0123456789");
        return fingerprint.serialize();
    }
    static std::string value(const std::string& lines, const std::string& key) {
        const size_t start = lines.find(key + ":");
        if (start == std::string::npos) {
            return "<missing>";
        }
        const size_t from = start + key.size() + 1;
        return lines.substr(from, lines.find('\n', from) - from);
    }

    ZORSDKSettings settings;
    FakeFingerprintProbes probes;
};

TEST_F(FingerprintTest, RefreshComputesAllFourFromTheProbes) {
    probes.macs = {"00:1C:42:00:00:01", "00:25:90:AA:BB:CC"};
    probes.bios = "0";
    probes.disk = "WINEHDISK";
    probes.uuid = "4C4C4544-0042-3510-8057-B4C04F4E4A31";
    const std::string lines = linesFor("C:\\data");
    EXPECT_EQ(
        "V5FINGERPRINT:IeArRfmoN4cHczmk9zq826dvPTBIPxH9j+Fr6PU4n/k=\n"
        "V4FINGERPRINT:OYYQMcNJNRNgMJYNMVYFMIYYZEYgMhNVZNZUMNNQMBMY\n"
        "V3FINGERPRINT:KubKePqjJwU/zMWnSETd1pw2ElKQpXXxLj9wh/43JQGQ\n"
        "MACHINEID:375fbe03714cc3635cc1421ce6e0de28e186545cff3821dbd8098210a7900a5f\n",
        lines);
    // The adapters are read once for each of V5, V4 and V3; the identifiers
    // in the order machine UUID, disk id, BIOS serial.
    EXPECT_EQ(3, probes.macReads);
    EXPECT_EQ("UDB", probes.order);
}

TEST_F(FingerprintTest, NoAdaptersAndNoIdentifiers) {
    const std::string lines = linesFor("C:\\data");
    EXPECT_EQ("IbLP62cLNxpWdl25OiXL+oUCuJoKJeEVXyxL5y6KLEQ=", value(lines, "V5FINGERPRINT"));
    EXPECT_EQ("MFYQMlOBNZOEYAMEYAMIYY", value(lines, "V4FINGERPRINT").substr(0, 22));
    EXPECT_EQ("47DEQpj8HBSa+/TImW+5JC", value(lines, "V3FINGERPRINT").substr(0, 22));
    EXPECT_EQ("", value(lines, "MACHINEID"));
}

TEST_F(FingerprintTest, PathFormsOfOneDirectoryGiveOneV5) {
    const std::string reference = linesFor("C:\\DATA");
    for (const char* form : {"c:\\data\\", "C:\\data", "c:\\DATA\\.\\", "C:\\data\\sub\\.."}) {
        const std::string lines = linesFor(form);
        EXPECT_EQ(value(reference, "V5FINGERPRINT"), value(lines, "V5FINGERPRINT")) << form;
        EXPECT_NE(value(reference, "V3FINGERPRINT"), value(lines, "V3FINGERPRINT")) << form;
    }
    // V4 hashes the path as given, apart from a trailing backslash.
    EXPECT_NE(value(reference, "V4FINGERPRINT"), value(linesFor("c:\\data"), "V4FINGERPRINT"));
    EXPECT_EQ(value(linesFor("c:\\data"), "V4FINGERPRINT"),
              value(linesFor("c:\\data\\"), "V4FINGERPRINT"));
}

TEST_F(FingerprintTest, EnvironmentReferenceIsExpandedForV5Only) {
    ASSERT_EQ(0, _putenv("ZORFPTESTDIR=C:\\data"));
    const std::string expanded = linesFor("C:\\data\\sub");
    const std::string reference = linesFor("%ZORFPTESTDIR%\\sub");
    EXPECT_EQ(value(expanded, "V5FINGERPRINT"), value(reference, "V5FINGERPRINT"));
    EXPECT_NE(value(expanded, "V4FINGERPRINT"), value(reference, "V4FINGERPRINT"));
    EXPECT_NE(value(expanded, "V3FINGERPRINT"), value(reference, "V3FINGERPRINT"));
    EXPECT_EQ(ZORFingerprintRules::computeV4({}, "%ZORFPTESTDIR%\\sub"),
              value(reference, "V4FINGERPRINT"));
    _putenv("ZORFPTESTDIR=");
}

TEST_F(FingerprintTest, CachedForTheRefreshInterval) {
    ZORFingerprint fingerprint(&settings, &probes);
    probes.macs = {"00:25:90:AA:BB:CC"};
    configureFingerprint(fingerprint, "C:\\data", "0123456789");
    const std::string first = fingerprint.serialize();
    EXPECT_EQ(3, probes.macReads);

    // New adapters show only once the interval has passed.
    probes.macs = {"00:25:90:AA:BB:CD"};
    advance(86399);
    EXPECT_EQ(first, fingerprint.serialize());
    EXPECT_EQ(3, probes.macReads);

    advance(1);
    const std::string second = fingerprint.serialize();
    EXPECT_EQ(6, probes.macReads);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, fingerprint.serialize());
    EXPECT_EQ(6, probes.macReads);

    // A clock set back behind the last refresh recomputes at once.
    setBack(3600);
    fingerprint.serialize();
    EXPECT_EQ(9, probes.macReads);
    fingerprint.serialize();
    EXPECT_EQ(9, probes.macReads);
}

// The age counts from the end of a refresh: the stamp follows the four
// computations, however long the probes take.
TEST_F(FingerprintTest, AgeCountsFromTheEndOfTheRefresh) {
    ZORFingerprint fingerprint(&settings, &probes);
    probes.whileRefreshing = [] { advance(30); };
    configureFingerprint(fingerprint, "C:\\data", "0123456789");
    probes.whileRefreshing = nullptr;
    EXPECT_EQ(3, probes.macReads);

    advance(86399);
    fingerprint.serialize();
    EXPECT_EQ(3, probes.macReads);
    advance(1);
    fingerprint.serialize();
    EXPECT_EQ(6, probes.macReads);
}

TEST_F(FingerprintTest, FirstSerializeWithoutRefreshComputes) {
    ZORFingerprint fingerprint(&settings, &probes);
    fingerprint.setConfigPath("C:\\data");
    fingerprint.setProductId("0123456789");
    EXPECT_EQ("IbLP62cLNxpWdl25OiXL+oUCuJoKJeEVXyxL5y6KLEQ=",
              value(fingerprint.serialize(), "V5FINGERPRINT"));
    EXPECT_EQ(3, probes.macReads);
}

TEST(FingerprintMachineTest, RealProbesGiveWellFormedTexts) {
    ZORSDKSettings settings;
    ZORFingerprint fingerprint(&settings);
    configureFingerprint(fingerprint, "C:\\windows", "0123456789");
    const std::string lines = fingerprint.serialize();
    const std::vector<std::string> keys = {
        "V5FINGERPRINT:", "V4FINGERPRINT:", "V3FINGERPRINT:", "MACHINEID:"};
    size_t pos = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(0u, lines.compare(pos, keys[i].size(), keys[i])) << lines;
        const size_t end = lines.find('\n', pos);
        const std::string val = lines.substr(pos + keys[i].size(), end - pos - keys[i].size());
        if (i < 3) {
            EXPECT_EQ(44u, val.size()) << keys[i];
        } else {
            // Wine answers the BIOS serial, the disk serial and the UUID.
            ASSERT_EQ(64u, val.size());
            EXPECT_EQ(std::string::npos, val.find_first_not_of("0123456789abcdef"));
        }
        pos = end + 1;
    }
    EXPECT_EQ(lines.size(), pos);
    // Wired to the machine's own probes and path helpers.
    EXPECT_EQ(ZORFingerprintRules::formatLines(
                  ZORFingerprintRules::computeV5(ZORSystemProbe::getMacAddresses(),
                                                 ZORFileUtil::normalizePath("C:\\windows")),
                  ZORFingerprintRules::computeV4(ZORSystemProbe::getMacAddresses(), "C:\\windows"),
                  ZORFingerprintRules::computeV3(ZORSystemProbe::getMacAddresses(), "0123456789",
                                                 "C:\\windows"),
                  ZORFingerprintRules::computeMachineId(ZORSystemProbe::getBiosSerialNumber(),
                                                        ZORSystemProbe::getDiskId(),
                                                        ZORSystemProbe::getMachineUuid())),
              lines);
}

}  // namespace
