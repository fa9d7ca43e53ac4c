// Registry access on a private tree that each test writes.

#include <gtest/gtest.h>

#include <windows.h>

#include "ZORRegistryFixture.h"
#include "clientdata/probes/ZORRegistryUtil.h"

namespace {

// Checks the ZORRegistryUtil readers against values written through ZORRegistryFixture, with sizes
// chosen to land on both sides of each reader's limit. SetUp fills a "Values" key for the
// readString tests, while later tests add their own keys beside it. Outputs are preloaded with a
// marker such as "before", so a check can tell an output that was cleared from one that was left
// alone. That difference is part of the contract: readString empties its output for a value it
// cannot use, but readSmallText, readMultiString and readNumber leave theirs unchanged.
typedef std::vector<std::string> Texts;

class RegistryUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.setBytes("Values", "plain", REG_SZ, "abc");  // stored without its zero
        tree.setString("Values", "spaces", "   ");
        tree.setString("Values", "expand", "%ZOR_PROBE_TEST_DIR%\\bin", REG_EXPAND_SZ);
        tree.setString("Values", "expandlong", "%ZOR_PROBE_TEST_LONG%", REG_EXPAND_SZ);
        tree.setMultiString("Values", "list", {"first", "second"});
        tree.setString("Values", "fits", std::string(1023, 'x'));     // 1024 bytes with its zero
        tree.setString("Values", "toolong", std::string(1024, 'x'));  // 1025 bytes
        tree.setNumber("Values", "number", 5);
        tree.setBytes("Values", "binary", REG_BINARY, "ABCD");
        SetEnvironmentVariableA("ZOR_PROBE_TEST_DIR", "C:\\expanded");
        // 1024 characters with the terminator would fit; this needs 1025.
        SetEnvironmentVariableA("ZOR_PROBE_TEST_LONG", std::string(1024, 'e').c_str());
    }
    // Environment variables belong to the whole process, so they would outlive the test; passing
    // nullptr removes them.
    void TearDown() override {
        SetEnvironmentVariableA("ZOR_PROBE_TEST_DIR", nullptr);
        SetEnvironmentVariableA("ZOR_PROBE_TEST_LONG", nullptr);
    }

    // readString expects the root key's name at the front of the path, hence fullPath(). The
    // openKey calls below pass the root as a handle and therefore use path().
    std::string values() const { return tree.fullPath() + "\\Values"; }

    ZORRegistryFixture tree;
};

TEST_F(RegistryUtilTest, ReadStringByValueType) {
    // The expected text counts even where ok is false: an unusable or missing value turns "before"
    // into "", while a blank value reports false and still hands over its three spaces.
    struct Case {
        const char* name;
        bool ok;
        std::string out;
    } cases[] = {
        {"plain", true, "abc"},
        {"expand", true, "C:\\expanded\\bin"},
        {"expandlong", false, ""},  // an expansion that does not fit is not cut
        {"list", true, "first"},
        {"fits", true, std::string(1023, 'x')},
        {"toolong", false, ""},
        {"spaces", false, "   "},  // blank: false, but the text as read stays
        {"number", false, ""},
        {"binary", false, ""},
        {"missing", false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "before";
        EXPECT_EQ(c.ok, ZORRegistryUtil::readString(values(), c.name, out)) << c.name;
        EXPECT_EQ(c.out, out) << c.name;
    }
}

TEST_F(RegistryUtilTest, ReadStringPathsThatOpenNothingLeaveOutAlone) {
    // Root names must match exactly and be followed by a backslash: the bare name, the lower-case
    // spelling and the short form are refused. The last path has a good root but names a key that
    // does not exist.
    const char* paths[] = {"", "HKEY_CURRENT_USER", "hkey_current_user\\Software", "HKCU\\Software",
                           "HKEY_CURRENT_USER\\Software\\ZORTest\\no such key"};
    for (const char* path : paths) {
        std::string out = "before";
        EXPECT_FALSE(ZORRegistryUtil::readString(path, "plain", out)) << path;
        EXPECT_EQ("before", out) << path;
    }
    // An empty value name is refused although the key exists, and the output stays as it was,
    // unlike a missing name, which clears it.
    std::string out = "before";
    EXPECT_FALSE(ZORRegistryUtil::readString(values(), "", out));
    EXPECT_EQ("before", out);
}

TEST_F(RegistryUtilTest, RootPrefixAloneOpensTheRootKey) {
    // This value sits directly under HKEY_CURRENT_USER, outside the private tree, so the process
    // id keeps test processes running at the same time from sharing a name.
    const std::string name = "ZORTestRootValue" + std::to_string(GetCurrentProcessId());
    // The size counts the terminator: 11 characters and one zero make 12 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(HKEY_CURRENT_USER, name.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>("at the root"), 12));
    std::string out;
    EXPECT_TRUE(ZORRegistryUtil::readString("HKEY_CURRENT_USER\\", name, out));
    EXPECT_EQ("at the root", out);
    // The value has to be deleted by hand. The checks above are EXPECT and not ASSERT, so a failed
    // one still reaches this line.
    RegDeleteValueA(HKEY_CURRENT_USER, name.c_str());
}

TEST_F(RegistryUtilTest, SplitRootKeyMapsEveryRoot) {
    std::string rest;
    EXPECT_EQ(HKEY_LOCAL_MACHINE, ZORRegistryUtil::splitRootKey("HKEY_LOCAL_MACHINE\\A", rest));
    EXPECT_EQ("A", rest);
    EXPECT_EQ(HKEY_CURRENT_USER, ZORRegistryUtil::splitRootKey("HKEY_CURRENT_USER\\B", rest));
    EXPECT_EQ(HKEY_USERS, ZORRegistryUtil::splitRootKey("HKEY_USERS\\C", rest));
    EXPECT_EQ(HKEY_CLASSES_ROOT, ZORRegistryUtil::splitRootKey("HKEY_CLASSES_ROOT\\D", rest));
    EXPECT_EQ(HKEY_CURRENT_CONFIG, ZORRegistryUtil::splitRootKey("HKEY_CURRENT_CONFIG\\E", rest));
    EXPECT_EQ("E", rest);
    // An unknown root gives nullptr and does not touch rest, which still holds the "E" of the call
    // before.
    EXPECT_EQ(nullptr, ZORRegistryUtil::splitRootKey("HKEY_DYN_DATA\\F", rest));
    EXPECT_EQ("E", rest);
}

TEST_F(RegistryUtilTest, EnumSubKeysAppendsEveryName) {
    tree.createKey("Parent\\alpha");
    tree.createKey("Parent\\beta");
    tree.createKey("Parent\\" + std::string(200, 'n'));
    ZORRegistryKey parent(ZORRegistryUtil::openKey(HKEY_CURRENT_USER, tree.path() + "\\Parent"));
    ASSERT_TRUE(parent.isValid());
    {
        // The longest name the registry allows, made below the parent (the
        // whole path in one piece is too long for the registry).
        HKEY writable = nullptr;
        // Creating a subkey needs write access, so the parent is opened a second time with full
        // rights.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_CURRENT_USER, (tree.path() + "\\Parent").c_str(), 0,
                                KEY_ALL_ACCESS, &writable));
        HKEY longest = nullptr;
        LONG rc = RegCreateKeyExA(writable, std::string(255, 'z').c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &longest, nullptr);
        // Closed before rc is tested, because a failing ASSERT leaves the test at once and would
        // leak the handle.
        RegCloseKey(writable);
        ASSERT_EQ(ERROR_SUCCESS, rc);
        RegCloseKey(longest);
    }
    // The entry already present must survive: one kept name plus four subkeys gives the five
    // checked below. The subkeys were created in alphabetical order, so the expected sequence is
    // the same by creation and by name.
    Texts names = {"kept"};
    EXPECT_TRUE(ZORRegistryUtil::enumSubKeys(parent.get(), names));
    ASSERT_EQ(5u, names.size());
    EXPECT_EQ("kept", names[0]);
    EXPECT_EQ("alpha", names[1]);
    EXPECT_EQ("beta", names[2]);
    EXPECT_EQ(std::string(200, 'n'), names[3]);
    EXPECT_EQ(std::string(255, 'z'), names[4]);

    ZORRegistryKey leaf(
        ZORRegistryUtil::openKey(HKEY_CURRENT_USER, tree.path() + "\\Parent\\alpha"));
    Texts none;
    // A key without subkeys is a success with nothing appended, not a failure.
    EXPECT_TRUE(ZORRegistryUtil::enumSubKeys(leaf.get(), none));
    EXPECT_TRUE(none.empty());
}

TEST_F(RegistryUtilTest, SmallTextNumbersAndLists) {
    tree.setString("Own", "small", std::string(255, 's'));  // 256 bytes with its zero
    // With its zero this takes 257 bytes, one more than "small", and is refused.
    tree.setString("Own", "large", std::string(256, 'l'));
    tree.setWideBinary("Own", "adapter", "GeForce GTX");
    tree.setBytes("Own", "bare", REG_MULTI_SZ, "PCI\\VEN_1");  // no terminators at all
    tree.setMultiString("Own", "two", {"PCI\\VEN_1&DEV_2", "PCI\\VEN_1"});
    // 65538 bytes, over the limit, whereas "atlimit" below has 65534 characters and two zeros,
    // exactly 65536 bytes, and must still be read.
    tree.setBytes("Own", "huge", REG_MULTI_SZ, std::string(64 * 1024 + 2, 'h'));
    tree.setBytes("Own", "atlimit", REG_MULTI_SZ,
                  std::string(64 * 1024 - 2, 'k') + std::string(2, '\0'));
    tree.setNumber("Own", "dword", 0xFFFFFFFFu);
    // The explicit length 3 keeps the zero in the string; without it the text would end after
    // "ab".
    tree.setBytes("Own", "threebytes", REG_SZ, std::string("ab\0", 3));
    tree.setBytes("Own", "eightbytes", REG_BINARY, "12345678");
    ZORRegistryKey key(ZORRegistryUtil::openReadKey(HKEY_CURRENT_USER, tree.path() + "\\Own"));
    ASSERT_TRUE(key.isValid());

    std::string text;
    EXPECT_TRUE(ZORRegistryUtil::readSmallText(key.get(), "small", text));
    EXPECT_EQ(std::string(255, 's'), text);
    // The successful read above left text in the variable, so the marker is set again before the
    // read that must fail.
    text = "before";
    EXPECT_FALSE(ZORRegistryUtil::readSmallText(key.get(), "large", text));
    EXPECT_EQ("before", text);
    EXPECT_TRUE(ZORRegistryUtil::readSmallText(key.get(), "adapter", text));
    EXPECT_EQ("GeForce GTX", text);

    Texts list;
    EXPECT_TRUE(ZORRegistryUtil::readMultiString(key.get(), "bare", list));
    EXPECT_EQ(Texts{"PCI\\VEN_1"}, list);
    // The list still holds the entry from "bare". Expecting exactly two entries shows that
    // readMultiString replaces the contents, where enumSubKeys appends.
    EXPECT_TRUE(ZORRegistryUtil::readMultiString(key.get(), "two", list));
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ((Texts{"PCI\\VEN_1&DEV_2", "PCI\\VEN_1"}), list);
    EXPECT_TRUE(ZORRegistryUtil::readMultiString(key.get(), "atlimit", list));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(64u * 1024u - 2u, list[0].size());
    // Both failing reads run before the comparison, so neither the oversized nor the missing value
    // may alter the list.
    list = {"before"};
    EXPECT_FALSE(ZORRegistryUtil::readMultiString(key.get(), "huge", list));
    EXPECT_FALSE(ZORRegistryUtil::readMultiString(key.get(), "missing", list));
    EXPECT_EQ(Texts{"before"}, list);

    DWORD number = 7;
    EXPECT_TRUE(ZORRegistryUtil::readNumber(key.get(), "dword", number));
    EXPECT_EQ(0xFFFFFFFFu, number);
    EXPECT_TRUE(
        ZORRegistryUtil::readNumber(key.get(), "threebytes", number));  // the type is not tested
    // The bytes 61 62 00 are read with the lowest first, giving 0x6261. The variable held
    // 0xFFFFFFFF before, so the result also shows that the fourth byte, which the value does not
    // supply, ends up as zero.
    EXPECT_EQ(0x006261u, number);
    number = 7;
    // Eight bytes do not fit a DWORD: the read fails instead of returning the first four, and
    // number keeps its 7.
    EXPECT_FALSE(ZORRegistryUtil::readNumber(key.get(), "eightbytes", number));
    EXPECT_FALSE(ZORRegistryUtil::readNumber(key.get(), "missing", number));
    EXPECT_EQ(7u, number);
}

}  // namespace
