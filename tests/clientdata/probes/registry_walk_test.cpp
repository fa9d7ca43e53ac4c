// The .NET and display-adapter walks, run on registry trees that the tests
// write the way the system lays them out.

#include <gtest/gtest.h>

#include <windows.h>

#include "ZORRegistryFixture.h"
#include "clientdata/probes/ZORSystemProbe.h"

namespace {

// Runs the ZORSystemProbe walks over imitation system trees under HKEY_CURRENT_USER and compares
// the complete result lists, so an extra, missing or misplaced entry fails a test. The .NET tests
// read versions and releases from one NDP tree. The adapter tests follow a chain: a class key
// gives a device id, the device's entry under Enum gives a VideoID, and the video key of that id
// may improve the name or provider. Attach values written under two further paths then decide
// which adapter comes first. SetUp writes a tree without a primary adapter, and tests add attach
// values before they call walk().
typedef std::vector<std::string> Texts;
// Each pair holds the provider first and the adapter name second.
typedef ZORSystemProbe::ZORTextPairs Pairs;

// ---- .NET ---------------------------------------------------------------------------

class DotNetWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An older framework with its service pack at the top; a profile
        // subkey with a version but no release.
        tree.setString("NDP\\v2.0.50727", "Version", "2.0.50727.4927");
        // Appears in the version list as the suffix " SP2".
        tree.setNumber("NDP\\v2.0.50727", "SP", 2);
        // Not listed as a version of its own, since the key above already has one. In the release
        // list it is the source of the empty first entry: a profile with a version but no release.
        tree.setString("NDP\\v2.0.50727\\1033", "Version", "2.0.50727.4927");
        // Service pack 0 adds nothing; release 0 counts as none.
        tree.setString("NDP\\v3.5", "Version", "3.5.30729.4926");
        tree.setNumber("NDP\\v3.5", "SP", 0);
        tree.setNumber("NDP\\v3.5", "Release", 0);
        // The current framework lives in two profiles.
        tree.setString("NDP\\v4\\Client", "Version", "4.8.03761");
        tree.setNumber("NDP\\v4\\Client", "Release", 528040);
        tree.setString("NDP\\v4\\Full", "Version", "4.8.03761");
        tree.setNumber("NDP\\v4\\Full", "Release", 528049);
        // With neither value this profile adds nothing to either list, not even an empty release.
        tree.createKey("NDP\\v4\\NoVersion");
        // Ignored: the "v4.0" key and keys that are not version keys.
        tree.setString("NDP\\v4.0", "Version", "4.0.0.0");
        // A nonzero release, so the key would show up in the release list as "1" if the walk did
        // not pass over it.
        tree.setNumber("NDP\\v4.0", "Release", 1);
        tree.setString("NDP\\CDF", "Version", "9.9");
        // The prefix is case-sensitive: a capital V does not make a version key.
        tree.setString("NDP\\V9", "Version", "9.9");
        // The name has the right prefix, but neither the key nor its subkey holds a value, so both
        // lists stay without it.
        tree.createKey("NDP\\vEmpty\\Sub");
    }

    // Relative to HKEY_CURRENT_USER, because the walks take the root as a separate handle.
    std::string ndp() const { return tree.path() + "\\NDP"; }

    ZORRegistryFixture tree;
};

TEST_F(DotNetWalkTest, VersionsWithServicePacksAndProfiles) {
    EXPECT_EQ((Texts{"2.0.50727.4927 SP2", "3.5.30729.4926", "4.8.03761 Client", "4.8.03761 Full"}),
              ZORSystemProbe::readDotNetVersions(HKEY_CURRENT_USER, ndp()));
}

TEST_F(DotNetWalkTest, ReleasesIncludeEmptyEntriesForProfilesWithoutOne) {
    // In key order: "" comes from v2.0.50727\1033, nothing from v3.5, whose release is 0, then the
    // Client and Full profiles of v4.
    EXPECT_EQ((Texts{"", "528040", "528049"}),
              ZORSystemProbe::readDotNetReleases(HKEY_CURRENT_USER, ndp()));
}

TEST_F(DotNetWalkTest, MissingSetupRootGivesEmptyLists) {
    EXPECT_TRUE(
        ZORSystemProbe::readDotNetVersions(HKEY_CURRENT_USER, tree.path() + "\\None").empty());
    EXPECT_TRUE(
        ZORSystemProbe::readDotNetReleases(HKEY_CURRENT_USER, tree.path() + "\\None").empty());
}

// ---- Display adapters ------------------------------------------------------------------

const char kClass[] = "CCS\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\";
// Here the attach values lie directly in the numbered key below the video id. The trailing
// backslash lets a test append the id.
const char kFirstPass[] = "CCS\\Hardware Profiles\\UnitedVideo\\CONTROL\\VIDEO\\";
// Here they lie deeper, in a monitor key two levels below the video id:
// {id}\0000\0000\Mon12345678.
const char kSecondPass[] =
    "CCS\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Control\\VIDEO\\";

// An adapter counts as primary when it is attached to the desktop and its position is (0, 0). All
// three values are written, so a test that needs one to be absent has to set the others itself.
void setAttached(ZORRegistryFixture& tree, const std::string& key, DWORD toDesktop, DWORD x,
                 DWORD y) {
    tree.setNumber(key, "Attach.ToDesktop", toDesktop);
    tree.setNumber(key, "Attach.RelativeX", x);
    tree.setNumber(key, "Attach.RelativeY", y);
}

// The class keys 0000 to 0005 each exercise a different way through the chain. Three of them yield
// an adapter, namely 0000, 0001 and 0004; the rest break off at different links and must not
// appear in the result.
class AdapterWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string cls = kClass;
        // 0000: a PCI adapter whose id carries "&subsys"; its class key only
        // has a driver description, its video subkey the adapter string.
        tree.setString(cls + "0000", "MatchingDeviceId", "pci\\ven_10de&dev_1c82&subsys_11bf10de");
        tree.setString(cls + "0000", "DriverDesc", "NVIDIA description");
        tree.setString(cls + "0000", "ProviderName", "NVIDIA");
        // These ids are in upper case and lack the subsys part, while the id in the class key is
        // in lower case and has it. The device must be found all the same.
        tree.setMultiString(
            "CCS\\Enum\\PCI\\VEN_10DE&DEV_1C82&SUBSYS_11BF10DE&REV_A1\\4&2d78ab8f&0&0008",
            "CompatibleIDs",
            {"PCI\\VEN_10DE&DEV_1C82&REV_A1", "PCI\\VEN_10DE&DEV_1C82", "PCI\\CC_0300"});
        tree.setString(
            "CCS\\Enum\\PCI\\VEN_10DE&DEV_1C82&SUBSYS_11BF10DE&REV_A1\\4&2d78ab8f&0&0008\\Device "
            "Parameters",
            "VideoID", "{AAAA0000-0000-0000-0000-000000000000}");
        // This replaces "NVIDIA description" from the class key, since an adapter string outranks
        // a description even when it is found later in the chain. The provider stays, as this
        // subkey has none.
        tree.setWideBinary("CCS\\Control\\Video\\{AAAA0000-0000-0000-0000-000000000000}\\0000",
                           "HardwareInformation.AdapterString", "GeForce GTX 1050");
        tree.createKey("CCS\\Control\\Video\\{AAAA0000-0000-0000-0000-000000000000}\\Video");

        // 0001: its adapter string in the class key; the compatible ids are
        // stored without their terminators.
        tree.setString(cls + "0001", "MatchingDeviceId", "pci\\ven_8086&dev_5912");
        // Both an adapter string and a description are present in this key; the expected name is
        // the adapter string.
        tree.setWideBinary(cls + "0001", "HardwareInformation.AdapterString",
                           "Intel HD Graphics 630");
        tree.setString(cls + "0001", "Device Description", "Intel description");
        tree.setString(cls + "0001", "ProviderName", "Intel Corporation");
        tree.setBytes("CCS\\Enum\\PCI\\VEN_8086&DEV_5912&SUBSYS_872F1043&REV_04\\3&11583659&0&10",
                      "CompatibleIDs", REG_MULTI_SZ, "PCI\\VEN_8086&DEV_5912");
        tree.setString(
            "CCS\\Enum\\PCI\\VEN_8086&DEV_5912&SUBSYS_872F1043&REV_04\\3&11583659&0&10\\Device "
            "Parameters",
            "VideoID", "{BBBB0000-0000-0000-0000-000000000000}");
        // The subkey is empty and so changes neither name nor provider, but it must exist: 0005
        // shows that an adapter without a four-digit video subkey is dropped.
        tree.createKey("CCS\\Control\\Video\\{BBBB0000-0000-0000-0000-000000000000}\\0000");

        // 0002: no device in the enumeration tree: dropped.
        tree.setString(cls + "0002", "MatchingDeviceId", "pci\\ven_dead&dev_beef");
        tree.setString(cls + "0002", "DriverDesc", "Ghost");
        // 0003: no matching device id: skipped. "Properties": not a four-digit key.
        tree.setString(cls + "0003", "DriverDesc", "Nothing");
        // The id is that of adapter 0001, so it leads to a device that exists. Only the name of
        // the key keeps it out of the walk.
        tree.setString(cls + "Properties", "MatchingDeviceId", "pci\\ven_8086&dev_5912");

        // 0004: a USB display; its name comes from the description in its
        // Settings subkey, and its video subkey has no better one.
        tree.setString(cls + "0004", "MatchingDeviceId", "usb\\vid_17e9&pid_4301");
        tree.setString(cls + "0004\\Settings", "Device Description", "USB Display");
        tree.setString(cls + "0004", "ProviderName", "DisplayLink");
        // No CompatibleIDs value is written for this device; within the enumeration tree its id
        // appears just in the name of the key.
        tree.setString("CCS\\Enum\\USB\\VID_17E9&PID_4301\\5&1f2a&0&2\\Device Parameters",
                       "VideoID", "{CCCC0000-0000-0000-0000-000000000000}");
        tree.setString("CCS\\Control\\Video\\{CCCC0000-0000-0000-0000-000000000000}\\0000",
                       "ProviderName", "Other");

        // 0005: found in the tree, but its video key has no four-digit subkey: dropped.
        tree.setString(cls + "0005", "MatchingDeviceId", "pci\\ven_1111&dev_2222");
        tree.setString(cls + "0005", "DriverDesc", "No video");
        // The device and its VideoID are complete, so the chain gets as far as the video key
        // before it breaks off.
        tree.setMultiString("CCS\\Enum\\PCI\\VEN_1111&DEV_2222\\1", "CompatibleIDs",
                            {"pci\\ven_1111&dev_2222"});
        tree.setString("CCS\\Enum\\PCI\\VEN_1111&DEV_2222\\1\\Device Parameters", "VideoID",
                       "{DDDD0000-0000-0000-0000-000000000000}");
        tree.createKey("CCS\\Control\\Video\\{DDDD0000-0000-0000-0000-000000000000}\\Video");

        // The first pass finds NVIDIA attached, but not at (0, 0).
        setAttached(tree, std::string(kFirstPass) + "{AAAA0000-0000-0000-0000-000000000000}\\0000",
                    1, 1920, 0);
    }

    // Reads the registry anew at each call, so whatever a test adds to the tree has to be written
    // first.
    Pairs walk() { return ZORSystemProbe::readGpus(HKEY_CURRENT_USER, tree.path() + "\\CCS"); }

    ZORRegistryFixture tree;
};

// The provider comes from the class key and the name from the video subkey.
const std::pair<std::string, std::string> kNvidia("NVIDIA", "GeForce GTX 1050");
// Both parts come from the class key.
const std::pair<std::string, std::string> kIntel("Intel Corporation", "Intel HD Graphics 630");
// The USB display keeps its description but takes the provider of its video subkey.
const std::pair<std::string, std::string> kUsb("Other", "USB Display");

TEST_F(AdapterWalkTest, WithoutPrimaryTheClassOrderStays) {
    // The order is that of the class keys 0000, 0001 and 0004. The attached adapter at (1920, 0)
    // is no primary, so nothing moves.
    EXPECT_EQ((Pairs{kNvidia, kIntel, kUsb}), walk());
}

TEST_F(AdapterWalkTest, FirstPassFindsThePrimary) {
    setAttached(tree, std::string(kFirstPass) + "{CCCC0000-0000-0000-0000-000000000000}\\0000", 1,
                0, 0);
    // The second pass would name Intel, but is not consulted.
    setAttached(tree,
                std::string(kSecondPass) +
                    "{BBBB0000-0000-0000-0000-000000000000}\\0000\\0000\\Mon12345678",
                1, 0, 0);
    // The primary moves to the front and the others keep their order. Swapping it with the first
    // entry would give kUsb, kIntel, kNvidia instead.
    EXPECT_EQ((Pairs{kUsb, kNvidia, kIntel}), walk());
}

TEST_F(AdapterWalkTest, SecondPassFindsThePrimaryBelowItsMonitorKey) {
    // Position (0, 0) alone is not enough: this adapter is not attached and must be passed over in
    // favour of the next one. The second pass is reached because the first finds its one attached
    // adapter at (1920, 0).
    setAttached(tree,
                std::string(kSecondPass) +
                    "{AAAA0000-0000-0000-0000-000000000000}\\0000\\0000\\Mon12345678",
                0, 0, 0);
    setAttached(tree,
                std::string(kSecondPass) +
                    "{BBBB0000-0000-0000-0000-000000000000}\\0000\\0000\\Mon12345678",
                1, 0, 0);
    EXPECT_EQ((Pairs{kIntel, kNvidia, kUsb}), walk());
}

TEST_F(AdapterWalkTest, AttachedButMissingPositionIsNotPrimary) {
    const std::string key =
        std::string(kFirstPass) + "{BBBB0000-0000-0000-0000-000000000000}\\0000";
    // Written without setAttached so that Attach.RelativeY stays absent. A missing coordinate must
    // not be taken for 0, or this adapter would move to the front.
    tree.setNumber(key, "Attach.ToDesktop", 1);
    tree.setNumber(key, "Attach.RelativeX", 0);
    EXPECT_EQ((Pairs{kNvidia, kIntel, kUsb}), walk());
}

TEST(AdapterName, SourcesInTheirOrder) {
    // The four flags choose which sources are written, and the two "before" fields give the
    // adapter's state on entry. An adapter string overwrites any name and clears the flag; a
    // description just fills an empty name and sets it. In the last case three descriptions exist,
    // yet "old" stays.
    struct Case {
        const char* what;
        bool adapterString, description, settingsDescription, driverDesc;
        const char* nameBefore;
        bool fromDescriptionBefore;
        const char* name;
        bool fromDescription;
    } cases[] = {
        {"adapter string before every description", true, true, true, true, "", false, "adapter",
         false},
        {"own description before the Settings one", false, true, true, true, "", false,
         "description", true},
        {"Settings description before the driver's", false, false, true, true, "", false,
         "settings", true},
        {"driver description last", false, false, false, true, "", false, "driver", true},
        {"nothing leaves the adapter alone", false, false, false, false, "", false, "", false},
        {"adapter string replaces a description", true, true, false, false, "old", true, "adapter",
         false},
        {"a description does not replace a name", false, true, true, true, "old", true, "old",
         true},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so each case works with a fixture object of its own.
        ZORRegistryFixture tree;
        // The case without sources writes no value, so the key has to be created explicitly or
        // opening it below would fail.
        tree.createKey("Key");
        if (c.adapterString)
            tree.setWideBinary("Key", "HardwareInformation.AdapterString", "adapter");
        if (c.description)
            tree.setString("Key", "Device Description", "description");
        if (c.settingsDescription)
            tree.setString("Key\\Settings", "Device Description", "settings");
        if (c.driverDesc)
            tree.setString("Key", "DriverDesc", "driver");
        const std::string path = tree.path() + "\\Key";
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key));
        ZORDisplayAdapter adapter;
        // Imitates an adapter that another key has already named, as happens when a class key
        // supplies a description and the video subkey is read afterwards.
        adapter.name = c.nameBefore;
        adapter.nameFromDescription = c.fromDescriptionBefore;
        ZORSystemProbe::readAdapterName(HKEY_CURRENT_USER, adapter, key, path);
        // Closed before the checks, as the results are already in adapter.
        RegCloseKey(key);
        EXPECT_EQ(c.name, adapter.name) << c.what;
        // The flag must agree with the origin of the name, because it marks a name that came from
        // a description and not from an adapter string.
        EXPECT_EQ(c.fromDescription, adapter.nameFromDescription) << c.what;
    }
}

TEST_F(AdapterWalkTest, NoClassKeyGivesNoAdapters) {
    // The complete tree from SetUp exists beside this path, so the empty result also shows that
    // the walk stays below the path it is given.
    EXPECT_TRUE(ZORSystemProbe::readGpus(HKEY_CURRENT_USER, tree.path() + "\\Elsewhere").empty());
}

}  // namespace
