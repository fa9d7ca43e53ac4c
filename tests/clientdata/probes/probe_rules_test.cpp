// Tables for the probe rules that need no machine.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "clientdata/probes/ZORProbeRules.h"

namespace {

typedef std::vector<std::string> Texts;

// The two markers are compared exactly, so a lower-case "error" is a real value, and so is a
// single blank.
TEST(ProbeMarkers, CollectedOnlyForRealValues) {
    struct Case {
        const char* text;
        bool collected;
    } cases[] = {
        {"", false},     {"ERROR", false},        {"NOT_COLLECTED", false},
        {"error", true}, {"not_collected", true}, {"0", true},
        {" ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.collected, ZORProbeRules::isCollected(c.text)) << c.text;
}

TEST(ProbeMarkers, SystemUuidMustBeNonBlankAndNotAllZeros) {
    EXPECT_FALSE(ZORProbeRules::isValidSystemUuid(""));
    EXPECT_FALSE(ZORProbeRules::isValidSystemUuid(" \t\r\n"));
    EXPECT_FALSE(ZORProbeRules::isValidSystemUuid("00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(ZORProbeRules::isValidSystemUuid("00000000-0000-0000-0000-000000000001"));
    // The text is not trimmed before it is compared with the all-zero UUID, so one leading blank
    // is enough to make it count as valid.
    EXPECT_TRUE(ZORProbeRules::isValidSystemUuid(" 00000000-0000-0000-0000-000000000000"));
}

TEST(ProbeTimeZone, SignComesFromTheWholeOffset) {
    // bias is minutes west of UTC
    struct Case {
        long bias;
        const char* text;
    } cases[] = {
        {-330, "+0530"}, {210, "-0330"}, {0, "0000"},    {30, "-0030"},   {-30, "+0030"},
        {200, "-0320"},  {-60, "+0100"}, {480, "-0800"}, {-765, "+1245"}, {-840, "+1400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ZORProbeRules::timeZoneOffsetText(c.bias)) << c.bias;
}

TEST(ProbeLocale, LanguageAndRegionParts) {
    // The name is cut at its first hyphen and both parts are put in upper case, so "sr-Latn-RS"
    // gives "SR" and "LATN-RS". Without a hyphen both parts are empty, the language too.
    struct Case {
        const char* name;
        const char* language;
        const char* region;
    } cases[] = {
        {"de-AT", "DE", "AT"}, {"en-us", "EN", "US"}, {"sr-Latn-RS", "SR", "LATN-RS"},
        {"fr", "", ""},        {"-US", "", "US"},     {"", "", ""},
        {"es-", "ES", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.language, ZORProbeRules::localeLanguagePart(c.name)) << c.name;
        EXPECT_EQ(c.region, ZORProbeRules::localeRegionPart(c.name)) << c.name;
    }
}

ZORNetAdapterInfo adapter(unsigned int type, std::initializer_list<unsigned char> bytes) {
    ZORNetAdapterInfo info;
    info.type = type;
    // Bytes not listed stay zero, so a six-byte list leaves the rest of the address field clear.
    std::memset(info.address, 0, sizeof(info.address));
    int i = 0;
    for (unsigned char b : bytes)
        info.address[i++] = b;
    return info;
}

// Types 6 and 71 pass. Only the first six bytes count, both for the text and for the test against
// all zeros, so the entry with just 12 34 behind them is dropped. Repeated addresses appear once,
// and the order of first appearance is kept.
TEST(ProbeMacAddresses, OnlyEthernetAndWirelessWithAnAddress) {
    std::vector<ZORNetAdapterInfo> adapters = {
        adapter(24, {0, 0, 0, 0, 0, 0}),                     // loopback
        adapter(131, {0x00, 0x00, 0x00, 0x00, 0x00, 0xE0}),  // tunnel
        adapter(6, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}),
        adapter(71, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}),
        adapter(6, {0, 0, 0, 0, 0, 0, 0x12, 0x34}),        // only bytes past the sixth are set
        adapter(6, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}),  // duplicate of the first
        adapter(6, {0, 0, 0, 0, 0, 1}),
    };
    EXPECT_EQ((Texts{"00:1A:2B:3C:4D:5E", "AA:BB:CC:DD:EE:FF", "00:00:00:00:00:01"}),
              ZORProbeRules::macAddressTexts(adapters));
}

TEST(ProbeMacAddresses, LoopbackAndTunnelOnlyGiveNothing) {
    // Both addresses are non-zero, so the type alone must rule them out.
    std::vector<ZORNetAdapterInfo> adapters = {adapter(24, {1, 2, 3, 4, 5, 6}),
                                               adapter(131, {1, 2, 3, 4, 5, 6})};
    EXPECT_TRUE(ZORProbeRules::macAddressTexts(adapters).empty());
}

TEST(ProbeHardware, WordLengthByArchitecture) {
    // Only the three listed architectures have a word length. The others give "ERROR" and not a
    // guess, even where the processor has a known width.
    struct Case {
        unsigned int architecture;
        const char* text;
    } cases[] = {{0, "32"}, {9, "64"}, {6, "64"}, {12, "ERROR"}, {5, "ERROR"}, {0xFFFF, "ERROR"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ZORProbeRules::wordLengthText(c.architecture));
}

TEST(ProbeHardware, RamInWholeMebibytes) {
    // The byte count is divided by 1048576 and rounded down, so one byte less than 8 GiB already
    // gives 8191. The ULL suffix is needed because an int cannot be shifted by 30 or 40 bits here
    // without overflow.
    EXPECT_EQ("8192", ZORProbeRules::ramMegabytesText(8ULL << 30));
    EXPECT_EQ("8191", ZORProbeRules::ramMegabytesText((8ULL << 30) - 1));
    EXPECT_EQ("0", ZORProbeRules::ramMegabytesText(0));
    EXPECT_EQ("2097152", ZORProbeRules::ramMegabytesText(2ULL << 40));
}

TEST(ProbeHardware, TouchNeedsTouchAndReadyOrATablet) {
    // Bit 0x80 must be set together with 0x01 or 0x02. 0x81 passes, 0x01 alone lacks the ready
    // bit, and 0x84 is ready but has neither touch bit. A non-zero tablet value is enough without
    // the digitizer.
    struct Case {
        int digitizer;
        int tablet;
        const char* text;
    } cases[] = {
        {0x81, 0, "TRUE"},         {0x82, 0, "TRUE"}, {0x01, 0, "FALSE"}, {0x80, 0, "FALSE"},
        {0x04 | 0x80, 0, "FALSE"}, {0, 1, "TRUE"},    {0, 0, "FALSE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ZORProbeRules::touchScreenText(c.digitizer, c.tablet));
}

TEST(ProbeIdentifiers, VolumeSerialWithoutLeadingZeros) {
    EXPECT_EQ("[Q1]ABCD1234", ZORProbeRules::volumeSerialText("[Q1]", 0xABCD1234u));
    // The serial is written in upper-case hex without padding, so 0x0BCD1234 has seven digits.
    // Zero still gives one digit, so the text does not end at the prefix.
    EXPECT_EQ("[Q1]BCD1234", ZORProbeRules::volumeSerialText("[Q1]", 0x0BCD1234u));
    EXPECT_EQ("[Q2]0", ZORProbeRules::volumeSerialText("[Q2]", 0));
}

TEST(ProbeIdentifiers, MachineGuidMustBeReadableText) {
    // The prefix is added only to a usable value. A failed read, a blank text, or a tab or control
    // character gives empty text and not the bare prefix.
    EXPECT_EQ("[Q1]4c4c4544-0031", ZORProbeRules::machineGuidText(true, "4c4c4544-0031"));
    EXPECT_EQ("", ZORProbeRules::machineGuidText(false, "4c4c4544-0031"));
    EXPECT_EQ("", ZORProbeRules::machineGuidText(true, "   "));
    EXPECT_EQ("", ZORProbeRules::machineGuidText(true, "4c4c\t4544"));
    EXPECT_EQ("", ZORProbeRules::machineGuidText(true, std::string("4c4c\x01", 5)));
}

TEST(ProbeOsVersion, FieldsAndMissingVersionCall) {
    ZOROsVersionFields v;
    std::memset(&v, 0, sizeof(v));
    v.major = 10;
    v.minor = 0;
    v.platformId = 2;
    v.servicePackMajor = 1;
    v.servicePackMinor = 2;
    // The mask is printed in decimal: 0x8110 is 32768 + 256 + 16 = 33040.
    v.suiteMask = 0x8110;
    v.productType = 3;
    EXPECT_EQ("10.0", ZORProbeRules::osVersionText(&v));
    EXPECT_EQ("2", ZORProbeRules::osPlatformIdText(&v));
    EXPECT_EQ("1.2", ZORProbeRules::osServicePackText(&v));
    EXPECT_EQ("33040", ZORProbeRules::osSuiteMaskText(&v));
    EXPECT_EQ("3", ZORProbeRules::osProductTypeText(&v));
    // The largest 32-bit value shows that the fields are printed as unsigned, since a signed
    // conversion would give -1.
    v.major = 4294967295u;
    EXPECT_EQ("4294967295.0", ZORProbeRules::osVersionText(&v));

    EXPECT_EQ("ERROR", ZORProbeRules::osVersionText(nullptr));
    EXPECT_EQ("ERROR", ZORProbeRules::osPlatformIdText(nullptr));
    EXPECT_EQ("ERROR", ZORProbeRules::osServicePackText(nullptr));
    EXPECT_EQ("ERROR", ZORProbeRules::osSuiteMaskText(nullptr));
    // The product type is the exception: with no version data it reports "0" and not "ERROR".
    EXPECT_EQ("0", ZORProbeRules::osProductTypeText(nullptr));
}

// A processor whose identification leaves are given by a table; records
// every leaf that was asked for.
struct FakeCpu {
    // Returned in the first register for leaf 0x80000000, from which the rule learns whether the
    // brand leaves exist.
    unsigned int highest;
    std::string brand;  // up to 48 bytes
    std::vector<unsigned int> asked;

    // The returned function keeps a pointer to this object and writes to its list, so the object
    // must outlive it and stay where it is.
    ZORProbeRules::ZORCpuidFunction function() {
        return [this](unsigned int leaf, unsigned int regs[4]) {
            asked.push_back(leaf);
            // The 16 bytes are the four registers. An array parameter is really a pointer, so
            // sizeof(regs) would give the pointer's size.
            std::memset(regs, 0, 16);
            if (leaf == 0x80000000u) {
                regs[0] = highest;
            } else if (leaf >= 0x80000002u && leaf <= 0x80000004u) {
                char bytes[48];
                std::memset(bytes, 0, sizeof(bytes));
                std::memcpy(bytes, brand.data(), brand.size() < 48 ? brand.size() : 48);
                // Each leaf carries 16 bytes of the brand: 0x80000002 has bytes 0 to 15,
                // 0x80000003 has 16 to 31 and 0x80000004 has 32 to 47. A shorter brand is followed
                // by zeros.
                std::memcpy(regs, bytes + 16 * (leaf - 0x80000002u), 16);
            }
        };
    }
};

TEST(ProbeCpuBrand, ReadsOnlyTheBrandLeavesWhateverTheHighestLeaf) {
    // With this highest leaf, a loop over all reported leaves would ask billions of times. The
    // list of asked leaves proves that four calls are enough. The leading blanks are trimmed from
    // the result.
    FakeCpu cpu{0xFFFFFFFFu, "  Fancy CPU @ 3.00GHz", {}};
    EXPECT_EQ("Fancy CPU @ 3.00GHz", ZORProbeRules::cpuBrand(cpu.function()));
    EXPECT_EQ((std::vector<unsigned int>{0x80000000u, 0x80000002u, 0x80000003u, 0x80000004u}),
              cpu.asked);
}

TEST(ProbeCpuBrand, FullFortyEightBytesAndTooFewLeaves) {
    // A brand of 48 characters fills the registers with no zero behind it, so the reader has to
    // stop by length.
    std::string full(48, 'x');
    FakeCpu fullCpu{0x80000008u, full, {}};
    EXPECT_EQ(full, ZORProbeRules::cpuBrand(fullCpu.function()));

    // The highest leaf is one short of the last brand leaf. The brand is then not read at all,
    // instead of being returned in part.
    FakeCpu older{0x80000003u, "Old CPU", {}};
    EXPECT_EQ("", ZORProbeRules::cpuBrand(older.function()));
    EXPECT_EQ((std::vector<unsigned int>{0x80000000u}), older.asked);

    FakeCpu none{0x00000000u, "Nothing", {}};
    EXPECT_EQ("", ZORProbeRules::cpuBrand(none.function()));
}

TEST(ProbeDisplays, DpiFromPixelsAndInches) {
    // The result is the pixel diagonal divided by the diagonal in inches, rounded. For 1920 x 1080
    // on 13 x 7 that is the root of 4852800 / 218, about 149.2, so 149. A zero in one of the four
    // values gives 0, which also avoids a division by zero.
    struct Case {
        int w, h, wi, hi, dpi;
    } cases[] = {
        {1920, 1080, 13, 7, 149},
        {1920, 1080, 0, 7, 0},
        {0, 1080, 13, 7, 0},
        {1920, 0, 13, 7, 0},
        {1920, 1080, 13, 0, 0},
        {3840, 2160, 24, 13, 161},
        {65535, 65535, 1, 1, 65535},  // squares beyond 32 bits
        {1, 1, 2, 2, 1},              // 0.5 rounds away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dpi, ZORProbeRules::computeDpi(c.w, c.h, c.wi, c.hi)) << c.w << "x" << c.h;
}

TEST(ProbeDisplays, CentimetresToWholeInches) {
    // Centimetres are divided by 2.54 and rounded to the nearest inch: 34 gives 13.39 and so 13,
    // while 2 gives 0.79 and so 1. One centimetre rounds to 0, which computeDpi treats as an
    // unknown size.
    struct Case {
        unsigned int cm;
        int inches;
    } cases[] = {{34, 13}, {19, 7}, {0, 0}, {1, 0}, {2, 1}, {127, 50}, {255, 100}, {3, 1}, {4, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(c.inches, ZORProbeRules::centimetresToInches(c.cm)) << c.cm;
}

ZORDisplayMode mode(unsigned int w, unsigned int h, int x, int y, bool hasMode = true) {
    ZORDisplayMode m;
    m.hasMode = hasMode;
    m.width = w;
    m.height = h;
    m.x = x;
    m.y = y;
    return m;
}

typedef std::vector<ZORScreenResolution> Screens;

TEST(ProbeDisplays, MonitorListFromModesAndSizes) {
    // The h and v lists hold centimetres, one slot per device. 34 x 27 cm becomes 13 x 11 inches,
    // and 1280 x 1024 pixels on that give 96. In the skipped-device case a shifted slot would be
    // noticed, because 99 x 99 cm would give 40 and not 149. A missing slot counts as size 0, and
    // each display at (0, 0) is put in front of those already listed.
    struct Case {
        const char* what;
        std::vector<ZORDisplayMode> modes;
        std::vector<unsigned char> h, v;
        Screens expected;
    } cases[] = {
        {"one display with its size",
         {mode(1920, 1080, 0, 0)},
         {34},
         {19},
         {{"1920", "1080", "149"}}},
        {"second display at (0, 0) goes first",
         {mode(1280, 1024, -1280, 0), mode(1920, 1080, 0, 0)},
         {34, 34},
         {27, 19},
         {{"1920", "1080", "149"}, {"1280", "1024", "96"}}},
        {"sizes for one monitor only: the second gets dpi 0",
         {mode(1920, 1080, 0, 0), mode(1920, 1080, 1920, 0)},
         {34, 0},
         {19, 0},
         {{"1920", "1080", "149"}, {"1920", "1080", "0"}}},
        {"no sizes at all, as under Wine",
         {mode(1024, 768, 0, 0), mode(800, 600, 1024, 0)},
         {0, 0},
         {0, 0},
         {{"1024", "768", "0"}, {"800", "600", "0"}}},
        {"a device without a mode is skipped but keeps its size slot",
         {mode(0, 0, 0, 0, false), mode(1920, 1080, 0, 0)},
         {99, 34},
         {99, 19},
         {{"1920", "1080", "149"}}},
        {"two displays at (0, 0): the later stands first",
         {mode(1920, 1080, 0, 0), mode(1280, 720, 0, 0)},
         {0, 0},
         {0, 0},
         {{"1280", "720", "0"}, {"1920", "1080", "0"}}},
        {"fewer sizes than displays",
         {mode(1920, 1080, 0, 0), mode(800, 600, 5, 5)},
         {34},
         {19},
         {{"1920", "1080", "149"}, {"800", "600", "0"}}},
        {"no displays", {}, {}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ZORProbeRules::buildScreenResolutions(c.modes, c.h, c.v)) << c.what;
}

TEST(ProbeAdapters, FourDigitKeyNames) {
    // The length must be exactly four, but not each character has to be a digit: "12ab" passes
    // while "abcd" does not.
    struct Case {
        const char* name;
        bool fourDigit;
    } cases[] = {
        {"0000", true}, {"0001", true},   {"9999", true},  {"12ab", true}, {"Properties", false},
        {"000", false}, {"00000", false}, {"abcd", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fourDigit, ZORProbeRules::isFourDigitKeyName(c.name)) << c.name;
}

TEST(ProbeAdapters, MatchingDeviceIdParts) {
    // The same object is used for each call, so a successful split has to overwrite what the
    // previous one left.
    ZORDeviceIdParts parts;
    ASSERT_TRUE(
        ZORProbeRules::splitMatchingDeviceId("pci\\VEN_10DE&DEV_1C82&SUBSYS_11BF10DE", parts));
    // The bus keeps its letter case, as "USB" below shows, while the rest and the prefix are put
    // in lower case.
    EXPECT_EQ("pci", parts.bus);
    EXPECT_EQ("ven_10de&dev_1c82&subsys_11bf10de", parts.rest);
    // The prefix ends before the second ampersand, which drops the subsystem part. The USB id
    // below has only one ampersand, so its prefix is the whole id.
    EXPECT_EQ("pci\\ven_10de&dev_1c82", parts.prefix);

    ASSERT_TRUE(ZORProbeRules::splitMatchingDeviceId("USB\\VID_17E9&PID_4301", parts));
    EXPECT_EQ("USB", parts.bus);
    EXPECT_EQ("vid_17e9&pid_4301", parts.rest);
    EXPECT_EQ("usb\\vid_17e9&pid_4301", parts.prefix);

    EXPECT_FALSE(ZORProbeRules::splitMatchingDeviceId("noslash", parts));
    // A backslash in first place leaves no bus name, and that counts as a failure just like a
    // missing backslash.
    EXPECT_FALSE(ZORProbeRules::splitMatchingDeviceId("\\ven_1", parts));
}

TEST(ProbeAdapters, PairsPutThePrimaryFirst) {
    std::vector<ZORDisplayAdapter> adapters(3);
    adapters[0].provider = "P0";
    adapters[0].name = "N0";
    adapters[1].provider = "";
    adapters[1].name = "N1";
    adapters[2].provider = "P2";
    adapters[2].name = "";
    typedef std::vector<std::pair<std::string, std::string>> Pairs;
    // With no adapter marked as primary the order stays as given, and entries with an empty
    // provider or name are kept.
    EXPECT_EQ((Pairs{{"P0", "N0"}, {"", "N1"}, {"P2", ""}}), ZORProbeRules::adapterPairs(adapters));
    // The marked adapter moves to the front and the other two keep their order.
    adapters[2].isPrimary = true;
    EXPECT_EQ((Pairs{{"P2", ""}, {"P0", "N0"}, {"", "N1"}}), ZORProbeRules::adapterPairs(adapters));
}

TEST(ProbeAdapters, MultiStringStaysWithinItsLength) {
    // The lengths are given explicitly because the data contains zeros, which would otherwise cut
    // the literals short. The list ends at the first empty string or at the end of the data,
    // whichever comes first.
    struct Case {
        const char* what;
        std::string data;
        Texts items;
    } cases[] = {
        {"two strings", std::string("PCI\\A\0PCI\\B\0\0", 13), {"PCI\\A", "PCI\\B"}},
        {"no terminators at all", std::string("PCI\\A"), {"PCI\\A"}},
        {"one terminator only", std::string("PCI\\A\0PCI\\B", 11), {"PCI\\A", "PCI\\B"}},
        {"ends at the first empty string", std::string("A\0\0B\0\0", 6), {"A"}},
        {"starts empty", std::string("\0A\0", 3), {}},
        {"empty", std::string(), {}},
    };
    for (const Case& c : cases) {
        // Copy into a buffer of exactly the data's length, so reading past it would be caught by
        // tools.
        std::vector<unsigned char> bytes(c.data.begin(), c.data.end());
        // For the empty case the vector's pointer may be null, so the parser must not read before
        // it has looked at the length.
        EXPECT_EQ(c.items, ZORProbeRules::parseMultiString(bytes.data(), bytes.size())) << c.what;
    }
    // Whatever lies behind the given length is not part of the value.
    const std::string longer("PCI\\AXYZ\0PCI\\B\0\0", 16);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(longer.data());
    // Length 5 cuts the first string in the middle, and the part inside is returned as an item.
    // Length 9 ends just behind its zero, so the second string is not seen.
    EXPECT_EQ(Texts{"PCI\\A"}, ZORProbeRules::parseMultiString(bytes, 5));
    EXPECT_EQ(Texts{"PCI\\AXYZ"}, ZORProbeRules::parseMultiString(bytes, 9));
}

TEST(ProbeDotNet, VersionKeyNamesAndValueTexts) {
    EXPECT_TRUE(ZORProbeRules::isDotNetVersionKeyName("v4"));
    EXPECT_TRUE(ZORProbeRules::isDotNetVersionKeyName("v2.0.50727"));
    EXPECT_TRUE(ZORProbeRules::isDotNetVersionKeyName("v4.0.30319"));
    // The name "v4.0" is refused although "v4" and the longer "v4.0.30319" pass, so a check for a
    // leading v and a digit would not be enough.
    EXPECT_FALSE(ZORProbeRules::isDotNetVersionKeyName("v4.0"));
    EXPECT_FALSE(ZORProbeRules::isDotNetVersionKeyName("V4"));
    EXPECT_FALSE(ZORProbeRules::isDotNetVersionKeyName("CDF"));
    EXPECT_FALSE(ZORProbeRules::isDotNetVersionKeyName(""));

    // The suffix brings its own leading blank, so it can be appended directly to a version. A
    // service pack of 0 is treated like a missing one.
    EXPECT_EQ(" SP2", ZORProbeRules::servicePackSuffix(true, 2));
    EXPECT_EQ("", ZORProbeRules::servicePackSuffix(true, 0));
    EXPECT_EQ("", ZORProbeRules::servicePackSuffix(false, 2));
    EXPECT_EQ("528040", ZORProbeRules::releaseText(true, 528040));
    EXPECT_EQ("4294967295", ZORProbeRules::releaseText(true, 4294967295u));
    EXPECT_EQ("", ZORProbeRules::releaseText(true, 0));
    EXPECT_EQ("", ZORProbeRules::releaseText(false, 5));
}

TEST(ProbeVirtualMachine, VerdictTable) {
    // The model "VirtualBox" decides alone, even beside a Xen BIOS maker. Other products need
    // more: with the Microsoft maker, "HYPERV" takes both the model "Virtual Machine" and a BIOS
    // version with "VRTUAL", and either one alone gives no verdict. The comparison respects letter
    // case, so the lower-case VMware row stays empty.
    struct Case {
        const char* manufacturer;
        const char* model;
        const char* biosManufacturer;
        const char* biosVersion;
        const char* verdict;
    } cases[] = {
        {"innotek GmbH", "VirtualBox", "innotek GmbH", "VirtualBox", "VIRTUALBOX"},
        {"Anyone", "VirtualBox", "Xen", "x", "VIRTUALBOX"},
        {"VMware, Inc.", "VMware Virtual Platform", "Phoenix", "6.00", "VMWARE"},
        {"VMware, Inc.", "VMware7,1", "VMware, Inc.", "INTEL", ""},
        {"Microsoft Corporation", "Virtual Machine", "Microsoft", "VRTUAL - 1", "HYPERV"},
        {"Microsoft Corporation", "Virtual Machine", "Microsoft", "Hyper-V UEFI", ""},
        {"Microsoft Corporation", "Surface Pro", "Microsoft", "VRTUAL", ""},
        {"Xen", "HVM domU", "Xen", "4.2", "XEN"},
        {"Bochs", "Bochs", "Bochs", "Bochs", "BOCHS"},
        {"Bochs", "Standard PC", "SeaBIOS", "1.0", ""},
        {"Parallels Software International Inc.", "Parallels Virtual Platform", "Parallels", "1",
         "PARALLELS"},
        {"vmware, inc.", "vmware virtual platform", "", "", ""},
        {"The Wine Project", "Wine", "The Wine Project", "WINE   - 1", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.verdict, ZORProbeRules::virtualMachineVerdict(
                                 c.manufacturer, c.model, c.biosManufacturer, c.biosVersion))
            << c.manufacturer << " / " << c.model;
    }
}

TEST(ProbeVirtualMachine, AnUnreadableValueGivesNoVerdict) {
    const Texts virtualBox = {"innotek GmbH", "VirtualBox", "innotek GmbH", "VirtualBox",
                              "VirtualBox"};
    struct Case {
        const char* what;
        int failing;  // index of the value that cannot be read, -1 for none
        const char* verdict;
        // How often the reader is called: it stops with the first value that fails, so a failure
        // at index 3 means 4 calls.
        std::size_t asked;
    } cases[] = {
        {"every value read", -1, "VIRTUALBOX", 5},
        {"no system manufacturer", 0, "", 1},
        {"no BIOS version, although the model is VirtualBox", 3, "", 4},
        {"no SMBIOS version, which no row tests", 4, "", 5},
    };
    for (const Case& c : cases) {
        std::vector<int> asked;
        std::string verdict =
            ZORProbeRules::virtualMachineVerdict([&](int index, std::string& value) {
                asked.push_back(index);
                // A single failure is enough for an empty verdict, even when the values read
                // before it would have matched a row.
                if (index == c.failing)
                    return false;
                value = virtualBox[static_cast<std::size_t>(index)];
                return true;
            });
        EXPECT_EQ(c.verdict, verdict) << c.what;
        // This has to hold before the loop below, which then checks that the values were asked for
        // in index order from 0.
        ASSERT_EQ(c.asked, asked.size()) << c.what;
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(static_cast<int>(i), asked[i]) << c.what;
    }
}

TEST(ProbeWmiText, FirstPieceTrimmedAndPrintable) {
    // The text is split at backslashes, and the first piece that is not empty is taken, so leading
    // backslashes are skipped. Control characters are removed, including 0x7F to 0x9F at both ends
    // of that range, and blanks are trimmed at the ends but kept inside, as in "X Y". Some
    // literals are written in two pieces because a following B or C would be read as part of the
    // hex escape.
    struct Case {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"  ABC123\\extra  ", L"ABC123"},
        {L"\\\\\\", L""},
        {L"", L""},
        {L"AB\x01"
         L"C",
         L"ABC"},
        {L"\\\\lead\\rest", L"lead"},
        {L"A\tB", L"AB"},
        {L"\t X Y \r\n", L"X Y"},
        {L"A\x7F\x9F"
         L"B",
         L"AB"},
        {std::wstring(L"A\0B", 3), L"AB"},
        {L"WINEHDISK", L"WINEHDISK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, ZORProbeRules::cleanWmiText(c.in));
}

TEST(ProbeRegistryRules, RootPrefixes) {
    // The root name must be spelled in full, in capitals and with its backslash. With the
    // backslash and nothing behind it the rest is empty but the root is still found.
    struct Case {
        const char* path;
        int root;
        const char* rest;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\X", 1, "SOFTWARE\\X"},
        {"HKEY_CURRENT_USER\\Software", 2, "Software"},
        {"HKEY_USERS\\.DEFAULT", 3, ".DEFAULT"},
        {"HKEY_CLASSES_ROOT\\.txt", 4, ".txt"},
        {"HKEY_CURRENT_CONFIG\\System", 5, "System"},
        {"HKEY_LOCAL_MACHINE\\", 1, ""},
        {"HKEY_LOCAL_MACHINE", 0, "unchanged"},
        {"hkey_local_machine\\SOFTWARE", 0, "unchanged"},
        {"HKLM\\SOFTWARE", 0, "unchanged"},
        {"", 0, "unchanged"},
    };
    for (const Case& c : cases) {
        // Set again for each case, so that a rest touched on failure would be noticed.
        std::string rest = "unchanged";
        EXPECT_EQ(c.root, ZORProbeRules::registryRootIndex(c.path, rest)) << c.path;
        EXPECT_EQ(c.rest, rest) << c.path;
    }
}

TEST(ProbeRegistryRules, StripPrefix) {
    const char* text = "HKEY_USERS\\x";
    // The result points into the given text, here 11 characters on, and is not a copy, so it is
    // valid only as long as that text.
    EXPECT_EQ(text + 11, ZORProbeRules::stripPrefix(text, "HKEY_USERS\\"));
    EXPECT_EQ(nullptr, ZORProbeRules::stripPrefix(text, "HKEY_USERZ"));
    // An empty prefix counts as no match, although it would fit each text. Null arguments and a
    // text shorter than the prefix give the same answer.
    EXPECT_EQ(nullptr, ZORProbeRules::stripPrefix(text, ""));
    EXPECT_EQ(nullptr, ZORProbeRules::stripPrefix("", "A"));
    EXPECT_EQ(nullptr, ZORProbeRules::stripPrefix(nullptr, "A"));
    EXPECT_EQ(nullptr, ZORProbeRules::stripPrefix(text, nullptr));
    EXPECT_EQ(nullptr, ZORProbeRules::stripPrefix("HKEY", "HKEY_USERS\\"));
}

TEST(ProbeRegistryRules, ValueToString) {
    // Binary data is accepted as UTF-16 when it starts like such text, so "ABCD" without zero high
    // bytes is refused, and so are three bytes. An odd last byte still counts as a character,
    // which turns five bytes into "ABC". A unit above 255 gives success with an empty result, so a
    // caller cannot take success to mean that there is text.
    struct Case {
        const char* what;
        unsigned int type;
        std::string data;
        bool ok;
        const char* out;  // "keep" when out must stay unchanged
    } cases[] = {
        {"string", 1, std::string("abc\0", 4), true, "abc"},
        {"string without terminator", 1, "abc", true, "abc"},
        {"expandable stays unexpanded", 2, "%WINDIR%\\x", true, "%WINDIR%\\x"},
        {"list gives its first string", 7, std::string("one\0two\0\0", 9), true, "one"},
        {"string starting with zero", 1, std::string("\0abc", 4), false, "keep"},
        {"empty data", 1, "", false, "keep"},
        {"binary UTF-16 text", 3, std::string("A\0B\0C\0", 6), true, "ABC"},
        {"binary UTF-16 text with terminator", 3, std::string("A\0B\0\0\0Z\0", 8), true, "AB"},
        {"binary UTF-16, odd length", 3, std::string("A\0B\0C", 5), true, "ABC"},
        {"binary UTF-16 above 255 converts to empty", 3, std::string("A\0B\0\x01\x01", 6), true,
         ""},
        {"binary that is not text", 3, "ABCD", false, "keep"},
        {"binary too short", 3, std::string("A\0B", 3), false, "keep"},
        {"number", 4, std::string("\x01\0\0\0", 4), false, "keep"},
    };
    for (const Case& c : cases) {
        std::string out = "keep";
        // The buffer is exactly as long as the data, so a missing terminator is really missing and
        // not supplied by the string's own zero.
        std::vector<unsigned char> bytes(c.data.begin(), c.data.end());
        EXPECT_EQ(c.ok, ZORProbeRules::registryValueToString(
                            c.type, static_cast<unsigned int>(bytes.size()), bytes.data(), out))
            << c.what;
        EXPECT_EQ(c.out, out) << c.what;
    }
}

}  // namespace
