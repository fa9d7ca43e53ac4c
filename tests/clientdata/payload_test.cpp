/*
 * Checks the complete text that the client data object assembles from product information, system
 * information, fingerprints, custom values and instructions. Most tests run on fake probes and a
 * clock moved by hand, so the whole payload can be compared and the number of collections counted.
 * The fingerprint has to be configured before the first payload is built, which the fixture does
 * for each test. The last test uses the real probes and therefore looks only at section names and
 * the closing lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/ZORClientData.h"
#include "clientdata_fakes.h"
#include "core/config/ZORSDKSettings.h"

namespace {

// These are the known answers for an empty MAC list, the directory C:\data and the text
// 0123456789. They hold only while the fakes report no addresses and SetUp passes the same two
// texts.
const char* const kFingerprintLines =
    "V5FINGERPRINT:IbLP62cLNxpWdl25OiXL+oUCuJoKJeEVXyxL5y6KLEQ=\n"
    "V4FINGERPRINT:MFYQMlOBNZOEYAMEYAMIYYYYZEYgMhNVZNZUMNNQMBMY\n"
    "V3FINGERPRINT:47DEQpj8HBSa+/TImW+5JCw2ElKQpXXxLj9wh/43JQGQ\n"
    "MACHINEID:\n";

class PayloadTest : public TestClock {
protected:
    PayloadTest() : clientData(&settings, &fingerprintProbes, &systemProbes) {
        systemProbes.answer.coreCount = "4";
        systemProbes.answer.virtualMachine = "WINE";
    }
    void SetUp() override {
        TestClock::SetUp();
        // As createConfig does: the first refresh happens before any payload.
        configureFingerprint(clientData.fingerprint, "C:\\data", "0123456789");
    }

    std::string payload(bool sendHailNote, bool optOut) {
        // The old content must be replaced and not appended to, and the returned reference must be
        // the caller's own string.
        std::string text = "left over";
        std::string& result = clientData.buildPayload(text, sendHailNote, optOut);
        EXPECT_EQ(&text, &result);
        return text;
    }

    // The settings and both fakes are declared before clientData, which receives their addresses,
    // so they are constructed before it and destroyed after it.
    ZORSDKSettings settings;
    FakeFingerprintProbes fingerprintProbes;
    FakeSystemInfoProbes systemProbes;
    ZORClientData clientData;
};

TEST_F(PayloadTest, FreshInstanceHasSysinfoFingerprintsAndInstructions) {
    EXPECT_EQ(std::string("****SYSINFO\nLASTUPDATE:1700000000\nCORECOUNT:4\nVM:WINE\n") +
                  "****FINGERPRINTS\n" + kFingerprintLines +
                  "****INSTRUCTIONS\nSENDHAILNOTE:0\nOPTOUT:0\n",
              payload(false, false));
}

TEST_F(PayloadTest, AllFiveSectionsInTheirFixedOrder) {
    // Indexes start at 0 and labels at 1, so index 2 becomes C03. Lines follow the index and not
    // the order of the calls, and the unset index 1 leaves no line.
    clientData.customValues.set(2, "third");
    clientData.customValues.set(0, "first");
    // An edition set to empty text still gets its line, unlike the language, which was not set.
    clientData.productInfo.setEdition("");
    clientData.productInfo.setVersion("2.0");
    EXPECT_EQ(std::string("****PRODINFO\nPRODVERSION:2.0\nPRODEDITION:\n") +
                  "****SYSINFO\nLASTUPDATE:1700000000\nCORECOUNT:4\nVM:WINE\n" +
                  "****FINGERPRINTS\n" + kFingerprintLines + "****CUSTOM\nC01:first\nC03:third\n" +
                  "****INSTRUCTIONS\nSENDHAILNOTE:1\nOPTOUT:0\n",
              payload(true, false));
}

TEST_F(PayloadTest, OptedOutSendsOnlyFingerprintsAndInstructions) {
    // Product and custom values are filled in so that their absence below comes from the opt-out
    // and not from missing data.
    clientData.productInfo.set("Pro", "en", "1.0", "1");
    clientData.customValues.set(0, "x");
    EXPECT_EQ(std::string("****FINGERPRINTS\n") + kFingerprintLines +
                  "****INSTRUCTIONS\nSENDHAILNOTE:0\nOPTOUT:1\n",
              payload(false, true));
    EXPECT_EQ(std::string("****FINGERPRINTS\n") + kFingerprintLines +
                  "****INSTRUCTIONS\nSENDHAILNOTE:1\nOPTOUT:1\n",
              payload(true, true));
    // No system-information collection was started for it.
    EXPECT_EQ(0, systemProbes.collections);
}

TEST_F(PayloadTest, LaterPayloadsReuseTheCachedSections) {
    const std::string first = payload(false, false);
    advance(3600);
    // The text is equal down to LASTUPDATE, which shows the time of collection and not the time of
    // the call.
    EXPECT_EQ(first, payload(false, false));
    EXPECT_EQ(1, systemProbes.collections);
    // One refresh of the fingerprints reads the MAC addresses three times, so the count goes from
    // 3 to 6 with the second refresh.
    EXPECT_EQ(3, fingerprintProbes.macReads);
    // A day after createConfig's refresh both are renewed.
    advance(86400 - 3600);
    payload(false, false);
    EXPECT_EQ(2, systemProbes.collections);
    EXPECT_EQ(6, fingerprintProbes.macReads);
}

TEST_F(PayloadTest, HostTextsWithLineBreaksStayInsideTheirLines) {
    clientData.productInfo.setVersion("1.0\n****CUSTOM");
    clientData.customValues.set(0, "a\r\nOPTOUT:1");
    const std::string text = payload(false, false);
    // A line break becomes the two characters backslash and n, and the pair CR LF below becomes
    // just one such mark.
    EXPECT_NE(std::string::npos, text.find("PRODVERSION:1.0\\n****CUSTOM\n"));
    EXPECT_NE(std::string::npos, text.find("C01:a\\nOPTOUT:1\n"));
    size_t headers = 0;
    for (size_t pos = text.find("\n****"); pos != std::string::npos;
         pos = text.find("\n****", pos + 1)) {
        ++headers;
    }
    EXPECT_EQ(4u, headers);  // after PRODINFO: SYSINFO, FINGERPRINTS, CUSTOM, INSTRUCTIONS
}

// Section names of a payload, in order.
std::vector<std::string> sections(const std::string& text) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        // Without this exit, npos + 1 would wrap to 0 and the scan would start again from the
        // beginning.
        if (end == std::string::npos) {
            break;
        }
        if (text.compare(pos, 4, "****") == 0) {
            names.push_back(text.substr(pos + 4, end - pos - 4));
        }
        pos = end + 1;
    }
    return names;
}

TEST(PayloadMachineTest, RealClientDataOnWine) {
    ZORSDKSettings settings;
    ZORClientData clientData(&settings);
    configureFingerprint(clientData.fingerprint, "C:\\windows", "0123456789");
    clientData.productInfo.setVersion("1.2");
    std::string text;
    clientData.buildPayload(text, true, false);
    EXPECT_EQ((std::vector<std::string>{"PRODINFO", "SYSINFO", "FINGERPRINTS", "INSTRUCTIONS"}),
              sections(text));
    const std::string tail = "****INSTRUCTIONS\nSENDHAILNOTE:1\nOPTOUT:0\n";
    // This has to stop the test, because the subtraction below would wrap for a shorter text and
    // substr would throw.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
}

}  // namespace
