/*
 * Pins the texts that the fingerprint rules produce, since a changed character would give a known
 * machine a new identity. The checks build on one another: first the short hashes and the text
 * helpers, then the two MAC tables and the choice of one address from a list, and last the V5, V4,
 * V3 and machine ID values. Inputs are literals and no machine is probed, so a failure points at
 * the rules themselves. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/ZORFingerprintRules.h"

namespace {

using Rules = ZORFingerprintRules;
using Macs = std::vector<std::string>;

// Expected values below were computed with an independent implementation.

TEST(FingerprintRulesTest, LegacyHashKnownAnswers) {
    EXPECT_EQ("MIYYOMOhYVNgNVMVNJMJNM", Rules::legacyHash22("abc"));
    EXPECT_EQ("MFYQMlOBNZOEYAMEYAMIYY", Rules::legacyHash22(""));
    // 67 bytes: 92 Base64 characters, hashed as two lines.
    EXPECT_EQ(
        "OYMZNUNhOMNYYMMcYMYdNQ",
        Rules::legacyHash22("The quick brown fox jumps over the lazy dog, twice over: 1234567890"));
    // 48 and 96 bytes: exactly one and two full lines, each with one LF.
    const std::string text48 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
    // 48 bytes become 48 / 3 * 4 = 64 Base64 characters without padding, which fills one line
    // exactly, and 96 bytes become 128. These are the lengths at which a missing or doubled line
    // end would show.
    EXPECT_EQ("ZgYYYMZJZgMJOQYIMdZYNY", Rules::legacyHash22(text48));
    EXPECT_EQ("MYZFORZNMhZhOUNQOAZIOM", Rules::legacyHash22(text48 + text48));
    EXPECT_EQ("YkZdNMMgZZYMZIMQYBMZZU", Rules::legacyPathHash22(""));
    // A path ending with a backslash gets no second one.
    EXPECT_EQ(Rules::legacyPathHash22("C:\\data"), Rules::legacyPathHash22("C:\\data\\"));
    // The path hash is the plain hash of the directory, a backslash and the fixed file name, so
    // renaming that file would change the result.
    EXPECT_EQ(Rules::legacyHash22("C:\\data\\qxconfig.xml"), Rules::legacyPathHash22("C:\\data"));
}

TEST(FingerprintRulesTest, SmallHelpers) {
    // A line feed goes between lines and not after the last one: 64 characters stay as they are,
    // 65 get one after the 64th, and 128 get one instead of two.
    EXPECT_EQ("", Rules::wrapAt64(""));
    EXPECT_EQ(std::string(64, 'a'), Rules::wrapAt64(std::string(64, 'a')));
    EXPECT_EQ(std::string(64, 'a') + "\nb", Rules::wrapAt64(std::string(64, 'a') + "b"));
    EXPECT_EQ(std::string(64, 'a') + "\n" + std::string(64, 'b'),
              Rules::wrapAt64(std::string(64, 'a') + std::string(64, 'b')));
    // The explicit length 4 keeps the leading zero byte, which would otherwise end the string at
    // once. The ff byte shows that a negative char is not widened to more than two digits.
    EXPECT_EQ("00ff7f0a", Rules::toLowerHex(std::string("\x00\xff\x7f\x0a", 4)));
    EXPECT_EQ("", Rules::joinStrings({}, "&"));
    EXPECT_EQ("a", Rules::joinStrings({"a"}, "&"));
    // An empty item keeps its place, so two separators stand side by side.
    EXPECT_EQ("a&&b", Rules::joinStrings({"a", "", "b"}, "&"));
}

TEST(FingerprintRulesTest, MacTables) {
    EXPECT_EQ(25u, Rules::bogusMacAddressCount);
    EXPECT_EQ(10u, Rules::virtualMachineMacPrefixCount);
    // A short entry such as 00:FF matches whatever follows it, while a full entry such as
    // 00:03:0D:00:00:01 does not match its neighbour ending in 02. An empty address counts as
    // bogus but not as virtual.
    struct Case {
        const char* mac;
        bool bogus;
        bool virtualMachine;
    } cases[] = {
        {"", true, false},
        {"00:A0:C6:12:34:56", true, false},  // prefix entry
        {"00:A0:C6", true, false},
        {"00:03:0D:00:00:01", true, false},  // full entry
        {"00:03:0D:00:00:02", false, false},
        {"10:11:11:11:11:11", true, false},  // first entry
        {"10:00:00:12:34:56", true, false},
        {"00:FF:00:00:00:01", true, false},
        {"88:88:88:88:87:88", true, false},
        {"00:50:56:01:02:03", false, true},  // first prefix
        {"00:1C:42:00:00:01", false, true},  // last prefix
        {"08:00:27:AA:BB:CC", false, true},
        {"00:0c:29:aa:bb:cc", false, false},  // comparisons are case-sensitive
        {"00:25:90:AA:BB:CC", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bogus, Rules::isBogusMacAddress(c.mac)) << c.mac;
        EXPECT_EQ(c.virtualMachine, Rules::isVirtualMachineMacAddress(c.mac)) << c.mac;
    }

    // Every entry of both tables, typed in again: one wrong digit would move
    // the fingerprints of the machines it names.
    const char* const bogus[] = {
        "10:11:11:11:11:11", "88:88:88:88:88:88", "88:88:88:88:97:88", "00:00:02:00:00:00",
        "44:45:53:54:42:00", "00:03:0D:00:00:01", "80:00:60:0F:E8:00", "08:00:58:00:00:01",
        "00:F1:D0:00:F1:D0", "00:19:86:00:2B:48", "58:2C:80:13:92:63", "00:AD:E1:AC:1C:1A",
        "44:45:53:54:77:77", "00:FF:2A:3A:4B:5B", "00:15:83:15:A3:10", "00:A0:C6:00:00:00",
        "00:A0:C6:00:00:01", "00:53:45:00:00:00", "00:05:9A:3C:7A:00", "00:A0:D5:FF:FF:85",
        "88:88:88:88:87:88", "10:00:00",          "00:00:00:00:00",    "00:FF",
        "00:A0:C6",
    };
    // This has to stop the test, because the loop below runs to the count in the rules and would
    // read past the local array if that were larger.
    ASSERT_EQ(sizeof(bogus) / sizeof(bogus[0]), Rules::bogusMacAddressCount);
    for (unsigned int i = 0; i < Rules::bogusMacAddressCount; ++i) {
        EXPECT_STREQ(bogus[i], Rules::bogusMacAddresses[i]) << i;
    }
    const char* const virtualMachine[] = {"00:50:56", "00:0C:29", "00:1C:14", "00:05:69",
                                          "B0:C4:20", "00:0F:4B", "00:03:FF", "08:00:27",
                                          "00:16:3E", "00:1C:42"};
    ASSERT_EQ(sizeof(virtualMachine) / sizeof(virtualMachine[0]),
              Rules::virtualMachineMacPrefixCount);
    for (unsigned int i = 0; i < Rules::virtualMachineMacPrefixCount; ++i) {
        EXPECT_STREQ(virtualMachine[i], Rules::virtualMachineMacPrefixes[i]) << i;
        // With a tail added, each virtual prefix must be found in its own table and missed by the
        // other, so the two tables do not overlap for these addresses.
        EXPECT_TRUE(Rules::isVirtualMachineMacAddress(std::string(virtualMachine[i]) + ":12:34:56"))
            << i;
        EXPECT_FALSE(Rules::isBogusMacAddress(std::string(virtualMachine[i]) + ":12:34:56")) << i;
    }
}

TEST(FingerprintRulesTest, PickMacAddress) {
    // An address is eligible when it is neither bogus nor virtual and the two lowest bits of its
    // first octet are clear. 06 has the local bit set, 0F is odd, and 48 passes although it is the
    // highest of the three.
    struct Case {
        Macs macs;
        const char* picked;
    } cases[] = {
        {{}, ""},
        {{"00:25:90:AA:BB:CC"}, "00:25:90:AA:BB:CC"},
        {{"00:1C:42:00:00:01", "00:25:90:AA:BB:CC"}, "00:25:90:AA:BB:CC"},
        // The lowest eligible address, whatever the adapter order.
        {{"A4:00:00:00:00:09", "3C:00:00:00:00:01", "8C:00:00:00:00:02"}, "3C:00:00:00:00:01"},
        // Locally administered (02) and multicast (odd first octet) are passed over.
        {{"02:00:00:00:00:01", "01:00:00:00:00:02", "0C:11:22:33:44:55"}, "0C:11:22:33:44:55"},
        {{"06:00:00:00:00:01", "0F:00:00:00:00:02", "48:00:00:00:00:03"}, "48:00:00:00:00:03"},
        // Nothing eligible: the lowest of the list.
        {{"08:00:27:00:00:01", "00:50:56:00:00:01", "00:A0:C6:00:00:05"}, "00:50:56:00:00:01"},
        {{"02:00:00:00:00:01", "00:1C:42:00:00:01"}, "00:1C:42:00:00:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.picked, Rules::pickMacAddress(c.macs)) << Rules::joinStrings(c.macs, " ");
    }
}

TEST(FingerprintRulesTest, V5V4V3KnownAnswers) {
    // Both spellings of the directory give the same V5, so letter case in the path does not matter
    // here.
    EXPECT_EQ("IbLP62cLNxpWdl25OiXL+oUCuJoKJeEVXyxL5y6KLEQ=", Rules::computeV5({}, "C:\\data"));
    EXPECT_EQ("IbLP62cLNxpWdl25OiXL+oUCuJoKJeEVXyxL5y6KLEQ=", Rules::computeV5({}, "C:\\DATA"));
    const Macs macs = {"00:1C:42:00:00:01", "00:25:90:AA:BB:CC"};
    EXPECT_EQ("IeArRfmoN4cHczmk9zq826dvPTBIPxH9j+Fr6PU4n/k=", Rules::computeV5(macs, "C:\\DATA"));

    // V4 is two 22-character hashes in a row. The first half equals legacyHash22("") when there
    // are no addresses, and the second half, from the directory, is the same in both lines.
    EXPECT_EQ("MFYQMlOBNZOEYAMEYAMIYYYYZEYgMhNVZNZUMNNQMBMY", Rules::computeV4({}, "C:\\data"));
    EXPECT_EQ("OYYQMcNJNRNgMJYNMVYFMIYYZEYgMhNVZNZUMNNQMBMY", Rules::computeV4(macs, "C:\\data"));

    // The last 22 characters agree with the next check, which differs only in its MAC list, so the
    // addresses move just the first half.
    EXPECT_EQ("KubKePqjJwU/zMWnSETd1pw2ElKQpXXxLj9wh/43JQGQ",
              Rules::computeV3(macs, "0123456789", "C:\\data"));
    EXPECT_EQ("47DEQpj8HBSa+/TImW+5JCw2ElKQpXXxLj9wh/43JQGQ",
              Rules::computeV3({}, "0123456789", "C:\\data"));
}

TEST(FingerprintRulesTest, MachineIdFromTheCollectedPartsInUtf16) {
    EXPECT_EQ("375fbe03714cc3635cc1421ce6e0de28e186545cff3821dbd8098210a7900a5f",
              Rules::computeMachineId("0", "WINEHDISK", "4C4C4544-0042-3510-8057-B4C04F4E4A31"));
    // Each byte is one UTF-16 code unit (0xE9 becomes E9 00).
    EXPECT_EQ("78064db2c733abe28fdc2afc48d809700ead618fb1ffd14eadc4785a5d69c137",
              Rules::computeMachineId("S\xe9r", "", "u"));
    // Markers are left out; nothing left gives "".
    EXPECT_EQ("1b1863174554427355ff79cf5ae63de738318eb3217f8a9613ca761a87c3779a",
              Rules::computeMachineId("ERROR", "NOT_COLLECTED", "[Q1]abc"));
    EXPECT_EQ(Rules::computeMachineId("", "", "[Q1]abc"),
              Rules::computeMachineId("ERROR", "", "[Q1]abc"));
    // Without a usable part the ID stays empty instead of being the hash of an empty text, which
    // such machines would otherwise share.
    EXPECT_EQ("", Rules::computeMachineId("ERROR", "ERROR", "ERROR"));
    EXPECT_EQ("", Rules::computeMachineId("", "NOT_COLLECTED", ""));
}

TEST(FingerprintRulesTest, LinesAreWrittenEvenWhenEmpty) {
    // Each label and its line feed are written even without a value, so the block has four lines
    // in this order.
    EXPECT_EQ("V5FINGERPRINT:a\nV4FINGERPRINT:b\nV3FINGERPRINT:c\nMACHINEID:\n",
              Rules::formatLines("a", "b", "c", ""));
}

}  // namespace
