/*
 * Makes the decisions of the machine probes on plain values, so they can run without the machine:
 * callers pass in what the platform reported and get back texts, lists or flags. The functions
 * share no mutable state and can be called in any order. Failure shows in the result itself, as an
 * empty text or list, the "ERROR" marker, false, 0 or null. isCollected is the counterpart on the
 * output side, where the formatter uses it to drop empty texts and markers. Work that needs the
 * processor or WMI comes in through callbacks, which cpuBrand and the reader form of
 * virtualMachineVerdict call themselves.
 */
#include "clientdata/probes/ZORProbeRules.h"

#include <cmath>
#include <cstring>
#include <cwctype>

#include "foundation/ZORStringUtil.h"

namespace {

const char kWhitespace[] = " \t\r\n";

// Ethernet and IEEE 802.11 interface types.
const unsigned int kAdapterEthernet = 6;
const unsigned int kAdapterWireless = 71;

// Processor architecture codes.
const unsigned int kArchX86 = 0;
const unsigned int kArchItanium = 6;
const unsigned int kArchX64 = 9;

// Leaves from this base upward form the extended range. Asking for the base itself returns the
// highest supported extended leaf in EAX.
const unsigned int kExtendedLeafBase = 0x80000000u;
const unsigned int kBrandLeafFirst = 0x80000002u;
const unsigned int kBrandLeafLast = 0x80000004u;

bool isWhitespace(char c) {
    // strchr also finds the terminator of the searched string, so without the second test a NUL
    // character would count as whitespace.
    return std::strchr(kWhitespace, c) != nullptr && c != '\0';
}

}  // namespace

const char* ZORProbeRules::error() {
    return "ERROR";
}

const char* ZORProbeRules::notCollected() {
    return "NOT_COLLECTED";
}

bool ZORProbeRules::isCollected(const std::string& text) {
    // The markers are compared by content and as whole texts, so a longer text that merely
    // contains "ERROR" still counts as collected.
    return !text.empty() && text != error() && text != notCollected();
}

bool ZORProbeRules::isNonBlank(const std::string& text) {
    for (char c : text) {
        if (!isWhitespace(c))
            return true;
    }
    return false;
}

bool ZORProbeRules::isValidSystemUuid(const std::string& text) {
    return isNonBlank(text) && text != "00000000-0000-0000-0000-000000000000";
}

std::string ZORProbeRules::localeLanguagePart(const std::string& name) {
    std::string::size_type dash = name.find('-');
    // Without a dash there is no language part, so plain "de" gives "" and not "DE".
    if (dash == std::string::npos || dash == 0)
        return "";
    return ZORStringUtil::toUpper(name.substr(0, dash));
}

std::string ZORProbeRules::localeRegionPart(const std::string& name) {
    std::string::size_type dash = name.find('-');
    if (dash == std::string::npos)
        return "";
    // Takes everything after the first dash, so a name of three parts such as "zh-Hans-CN" gives
    // "HANS-CN". A name that ends in its dash gives "".
    return ZORStringUtil::toUpper(name.substr(dash + 1));
}

std::string ZORProbeRules::timeZoneOffsetText(long bias) {
    // The sign belongs to the whole offset: a zone 30 minutes west is -0030.
    long long offset = -static_cast<long long>(bias);
    // Only an offset of zero goes without a sign.
    if (offset == 0)
        return "0000";
    std::string text = offset > 0 ? "+" : "-";
    // Hours and minutes are taken from the magnitude, which keeps the remainder from going
    // negative: a bias of -330 gives "+0530", and 210 gives "-0330".
    unsigned long long magnitude = static_cast<unsigned long long>(offset > 0 ? offset : -offset);
    unsigned long long hours = magnitude / 60;
    unsigned long long minutes = magnitude % 60;
    if (hours < 10)
        text += '0';
    text += ZORStringUtil::toString(static_cast<long long>(hours));
    if (minutes < 10)
        text += '0';
    text += ZORStringUtil::toString(static_cast<long long>(minutes));
    return text;
}

std::vector<std::string> ZORProbeRules::macAddressTexts(
    const std::vector<ZORNetAdapterInfo>& adapters) {
    std::vector<std::string> texts;
    for (const ZORNetAdapterInfo& adapter : adapters) {
        if (adapter.type != kAdapterEthernet && adapter.type != kAdapterWireless)
            continue;
        bool nonZero = false;
        // One non-zero byte among the first six is enough. An address of zeros identifies no
        // adapter and is skipped.
        for (int i = 0; i < 6; ++i) {
            if (adapter.address[i] != 0)
                nonZero = true;
        }
        if (!nonZero)
            continue;
        texts.push_back(ZORStringUtil::formatMacAddress(adapter.address));
    }
    // Adapters that share an address collapse into one text here, since the comparison works on
    // the formatted form.
    ZORStringUtil::removeDuplicatesAndEmpty(texts);
    return texts;
}

std::string ZORProbeRules::wordLengthText(unsigned int architecture) {
    if (architecture == kArchX86)
        return "32";
    if (architecture == kArchX64 || architecture == kArchItanium)
        return "64";
    // Any other code gives the marker instead of a guess, and the formatter then omits the key.
    return error();
}

std::string ZORProbeRules::cpuBrand(const ZORCpuidFunction& cpuid) {
    // Only the three brand leaves are read, and only when the processor
    // reports them: the highest extended leaf may be any number, so it is
    // never used as a loop bound.
    unsigned int regs[4] = {0, 0, 0, 0};
    cpuid(kExtendedLeafBase, regs);
    // regs[0] is EAX, the highest extended leaf. Below the last brand leaf the text would be
    // incomplete, so none is returned.
    if (regs[0] < kBrandLeafLast)
        return "";
    // Three leaves of 16 bytes make 48, and the extra byte stays zero so that the text ends even
    // when all 48 are used.
    char brand[49];
    std::memset(brand, 0, sizeof(brand));
    for (unsigned int leaf = kBrandLeafFirst; leaf <= kBrandLeafLast; ++leaf) {
        unsigned int out[4] = {0, 0, 0, 0};
        cpuid(leaf, out);
        // The four registers hold the characters in memory order, so they are copied as raw bytes;
        // leaf 0x80000003 lands at offset 16.
        std::memcpy(brand + 16 * (leaf - kBrandLeafFirst), out, 16);
    }
    return ZORStringUtil::trim(std::string(brand));
}

std::string ZORProbeRules::osPlatformIdText(const ZOROsVersionFields* v) {
    return v ? ZORStringUtil::toString(v->platformId) : std::string(error());
}

std::string ZORProbeRules::osVersionText(const ZOROsVersionFields* v) {
    if (!v)
        return error();
    return ZORStringUtil::toString(v->major) + "." + ZORStringUtil::toString(v->minor);
}

std::string ZORProbeRules::osServicePackText(const ZOROsVersionFields* v) {
    if (!v)
        return error();
    return ZORStringUtil::toString(static_cast<unsigned int>(v->servicePackMajor)) + "." +
           ZORStringUtil::toString(static_cast<unsigned int>(v->servicePackMinor));
}

std::string ZORProbeRules::osSuiteMaskText(const ZOROsVersionFields* v) {
    if (!v)
        return error();
    return ZORStringUtil::toString(static_cast<unsigned int>(v->suiteMask));
}

// Unlike the other version texts, a null record gives "0" here and not the marker, so the result
// passes isCollected.
std::string ZORProbeRules::osProductTypeText(const ZOROsVersionFields* v) {
    // A missing version call leaves the zeroed product type.
    return ZORStringUtil::toString(static_cast<unsigned int>(v ? v->productType : 0));
}

std::string ZORProbeRules::machineGuidText(bool read, const std::string& value) {
    if (!read || !isNonBlank(value) || !ZORStringUtil::isPrintable(value))
        return "";
    // The value is added as it was read: isNonBlank only tests it, so surrounding blanks stay in
    // the result.
    return "[Q1]" + value;
}

std::string ZORProbeRules::volumeSerialText(const std::string& tag, unsigned int serial) {
    return tag + ZORStringUtil::toHexUpper(serial);
}

std::string ZORProbeRules::ramMegabytesText(unsigned long long bytes) {
    // Shifting by 20 divides by 1048576 and drops the remainder, so 1073741823 bytes, one short of
    // a GiB, give 1023.
    return ZORStringUtil::toString(static_cast<long long>(bytes >> 20));
}

std::string ZORProbeRules::touchScreenText(int digitizer, int tabletPc) {
    const int kTouch = 0x01 | 0x02;  // integrated or external touch
    const int kReady = 0x80;
    // A touch flag counts only together with the ready flag: 0x81 gives "TRUE", while 0x01 alone
    // leaves the answer to the tablet flag.
    if ((digitizer & kTouch) != 0 && (digitizer & kReady) != 0)
        return "TRUE";
    return tabletPc != 0 ? "TRUE" : "FALSE";
}

int ZORProbeRules::computeDpi(int widthPx, int heightPx, int widthIn, int heightIn) {
    // Keeps the division below from meeting a zero diagonal. Zero inches is also how an unknown
    // physical size arrives here.
    if (widthPx == 0 || heightPx == 0 || widthIn == 0 || heightIn == 0)
        return 0;
    // 64-bit squares: 32-bit ones overflow for very large pixel counts.
    long long px =
        static_cast<long long>(widthPx) * widthPx + static_cast<long long>(heightPx) * heightPx;
    long long in =
        static_cast<long long>(widthIn) * widthIn + static_cast<long long>(heightIn) * heightIn;
    // For 1920 by 1080 pixels on 21 by 12 inches the diagonals are about 2202.9 and 24.19, which
    // gives 91.
    double dpi = std::sqrt(static_cast<double>(px)) / std::sqrt(static_cast<double>(in));
    return static_cast<int>(std::lround(dpi));
}

int ZORProbeRules::centimetresToInches(unsigned int cm) {
    // 53 cm is 20.87 inches and gives 21. A length of 1 cm rounds to 0, which computeDpi then
    // treats as unknown.
    return static_cast<int>(std::lround(static_cast<double>(cm) / 2.54));
}

std::vector<ZORScreenResolution> ZORProbeRules::buildScreenResolutions(
    const std::vector<ZORDisplayMode>& modes, const std::vector<unsigned char>& horizontalCm,
    const std::vector<unsigned char>& verticalCm) {
    std::vector<ZORScreenResolution> list;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const ZORDisplayMode& mode = modes[i];
        // A skipped device still uses up its index, so later devices stay paired with their own
        // sizes.
        if (!mode.hasMode)
            continue;
        // A size list shorter than the device list is allowed: the missing size becomes 0 and the
        // display is kept with a dpi of 0.
        unsigned int hCm = i < horizontalCm.size() ? horizontalCm[i] : 0;
        unsigned int vCm = i < verticalCm.size() ? verticalCm[i] : 0;
        int dpi = computeDpi(static_cast<int>(mode.width), static_cast<int>(mode.height),
                             centimetresToInches(hCm), centimetresToInches(vCm));
        ZORScreenResolution record(ZORStringUtil::toString(mode.width),
                                   ZORStringUtil::toString(mode.height),
                                   ZORStringUtil::toString(dpi));
        // The desktop's origin belongs to the primary display. When several displays sit there, as
        // mirrored ones do, the last of them ends up first.
        if (mode.x == 0 && mode.y == 0) {
            list.insert(list.begin(), record);
        } else {
            list.push_back(record);
        }
    }
    return list;
}

bool ZORProbeRules::isFourDigitKeyName(const std::string& name) {
    int value = 0;
    // The length test alone rejects names such as "Properties"; "0001" passes both tests. The
    // parsed number itself is not used.
    return name.size() == 4 && ZORStringUtil::parseInt(name, value);
}

bool ZORProbeRules::splitMatchingDeviceId(const std::string& id, ZORDeviceIdParts& parts) {
    std::string::size_type slash = id.find('\\');
    // On failure parts is left as the caller passed it.
    if (slash == std::string::npos || slash == 0)
        return false;
    std::string lowered = ZORStringUtil::toLower(id);
    parts.bus = id.substr(0, slash);
    // The position found in id is reused in the lowered copy, which works only while lower-casing
    // keeps the length.
    parts.rest = lowered.substr(slash + 1);
    std::string::size_type subsys = lowered.find("&subsys");
    // "PCI\VEN_1234&DEV_5678&SUBSYS_0001" gives the prefix "pci\ven_1234&dev_5678", which still
    // includes the bus, unlike rest. Without a subsystem part the whole lowered id is the prefix.
    parts.prefix = subsys == std::string::npos ? lowered : lowered.substr(0, subsys);
    return true;
}

std::vector<std::pair<std::string, std::string>> ZORProbeRules::adapterPairs(
    const std::vector<ZORDisplayAdapter>& adapters) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const ZORDisplayAdapter& adapter : adapters) {
        std::pair<std::string, std::string> pair(adapter.provider, adapter.name);
        // Each primary adapter goes to the very front, so if more than one is flagged, the last of
        // them leads.
        if (adapter.isPrimary) {
            pairs.insert(pairs.begin(), pair);
        } else {
            pairs.push_back(pair);
        }
    }
    return pairs;
}

std::vector<std::string> ZORProbeRules::parseMultiString(const unsigned char* data,
                                                         std::size_t size) {
    std::vector<std::string> items;
    // The size limit is checked before the buffer is allocated, so an oversized value costs no
    // memory.
    if (!data || size == 0 || size > kMaxMultiStringBytes)
        return items;
    // Two terminating zero bytes follow the data, so a value stored without
    // its terminators still ends inside the buffer.
    std::vector<char> buffer(size + 2, '\0');
    std::memcpy(buffer.data(), data, size);
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t length = std::strlen(buffer.data() + pos);
        // An empty string ends the list, and any bytes behind it are ignored.
        if (length == 0)
            break;
        items.push_back(std::string(buffer.data() + pos, length));
        // Steps over the string and its terminator. Two bytes "v4" without a terminator give one
        // item and move pos to 3, past the size, which ends the loop.
        pos += length + 1;
    }
    return items;
}

bool ZORProbeRules::isDotNetVersionKeyName(const std::string& name) {
    // Only the exact name "v4.0" is left out; "v4" and "v4.0.30319" pass. The test for an empty
    // name comes first because the next one reads a character.
    return !name.empty() && name[0] == 'v' && name != "v4.0";
}

std::string ZORProbeRules::servicePackSuffix(bool read, unsigned int servicePack) {
    if (!read || servicePack == 0)
        return "";
    // Absence is the empty text, so appending the result to a version changes nothing unless there
    // is a service pack.
    return " SP" + ZORStringUtil::toString(servicePack);
}

std::string ZORProbeRules::releaseText(bool read, unsigned int release) {
    if (!read || release == 0)
        return "";
    return ZORStringUtil::toString(release);
}

std::string ZORProbeRules::virtualMachineVerdict(const std::string& systemManufacturer,
                                                 const std::string& systemModel,
                                                 const std::string& biosManufacturer,
                                                 const std::string& biosVersion) {
    // The rows are tried from top to bottom with exact, case-sensitive comparisons, and the first
    // match wins. This row looks at the model alone, whatever the manufacturer says.
    if (systemModel == "VirtualBox")
        return "VIRTUALBOX";
    if (systemManufacturer == "VMware, Inc." && systemModel == "VMware Virtual Platform")
        return "VMWARE";
    // Only the first six characters of the BIOS version have to match, so its remainder may vary.
    // A shorter version simply compares unequal.
    if (systemManufacturer == "Microsoft Corporation" && systemModel == "Virtual Machine" &&
        biosVersion.compare(0, 6, "VRTUAL") == 0) {
        return "HYPERV";
    }
    if (biosManufacturer == "Xen")
        return "XEN";
    if (systemManufacturer == "Bochs" && systemModel == "Bochs")
        return "BOCHS";
    if (systemManufacturer == "Parallels Software International Inc." &&
        systemModel == "Parallels Virtual Platform") {
        return "PARALLELS";
    }
    // The empty verdict fails isCollected, so the formatter writes no key for it.
    return "";
}

std::string ZORProbeRules::virtualMachineVerdict(const ZORVerdictValueReader& read) {
    std::string values[kVerdictValueCount];
    // One unreadable value discards the verdict even when the values before it would already match
    // a row.
    for (int i = 0; i < kVerdictValueCount; ++i) {
        // The SMBIOS version enters no test, but it too has to be readable.
        if (!read(i, values[i]))
            return "";
    }
    return virtualMachineVerdict(values[0], values[1], values[2], values[3]);
}

std::wstring ZORProbeRules::cleanWmiText(const std::wstring& text) {
    // The first piece between backslashes, leading backslashes skipped.
    std::wstring::size_type start = text.find_first_not_of(L'\\');
    if (start == std::wstring::npos)
        return L"";
    // A text such as "\\Name \Rest" yields the piece "Name ", which the trimming below shortens to
    // "Name". Without a further backslash the piece runs to the end.
    std::wstring::size_type end = text.find(L'\\', start);
    std::wstring piece =
        text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);

    std::wstring::size_type last = piece.size();
    // A piece of blanks alone brings last down to 0, and the loop from the front then has nothing
    // left to do.
    while (last > 0 && std::iswspace(piece[last - 1]))
        --last;
    piece.erase(last);
    std::wstring::size_type first = 0;
    while (first < piece.size() && std::iswspace(piece[first]))
        ++first;
    piece.erase(0, first);

    std::wstring cleaned;
    cleaned.reserve(piece.size());
    for (wchar_t c : piece) {
        // isPrintable is given a whole text, so each character is wrapped in a string of length
        // one. NUL is ruled out before that call.
        if (c != L'\0' && ZORStringUtil::isPrintable(std::wstring(1, c)))
            cleaned += c;
    }
    return cleaned;
}

int ZORProbeRules::registryRootIndex(const std::string& path, std::string& rest) {
    static const char* const kRoots[] = {
        "HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\",   "HKEY_USERS\\",
        "HKEY_CLASSES_ROOT\\",  "HKEY_CURRENT_CONFIG\\",
    };
    if (path.empty())
        return 0;
    // The bound has to match the number of entries in kRoots, and their order fixes the returned
    // numbers.
    for (int i = 0; i < 5; ++i) {
        // The prefixes include the backslash: "HKEY_USERS" alone matches nothing, while
        // "HKEY_USERS\" gives 3 and an empty rest.
        const char* after = stripPrefix(path.c_str(), kRoots[i]);
        if (after) {
            rest = path.substr(static_cast<std::size_t>(after - path.c_str()));
            return i + 1;
        }
    }
    return 0;
}

const char* ZORProbeRules::stripPrefix(const char* text, const char* prefix) {
    // An empty prefix counts as no match, although every text begins with it.
    if (!text || !prefix || *text == '\0' || *prefix == '\0')
        return nullptr;
    std::size_t length = std::strlen(prefix);
    // strncmp stops at the end of a shorter text, so nothing behind its terminator is read.
    if (std::strncmp(text, prefix, length) != 0)
        return nullptr;
    return text + length;
}

bool ZORProbeRules::registryValueToString(unsigned int type, unsigned int size,
                                          const unsigned char* data, std::string& out) {
    if (size == 0 || !data)
        return false;
    // Room for a narrow and a wide terminator behind the data.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size) + 4, 0);
    std::memcpy(buffer.data(), data, size);
    if (type == kRegSz || type == kRegExpandSz || type == kRegMultiSz) {
        // A text that starts with a zero byte is empty and counts as a failure, with out
        // unchanged.
        if (buffer[0] == 0)
            return false;
        // The copy stops at the first zero byte, so a list of strings gives only its first string.
        // The zeros behind the data end a value stored without a terminator.
        out = std::string(reinterpret_cast<const char*>(buffer.data()));
        return true;
    }
    if (type == kRegBinary) {
        // UTF-16LE text: two leading characters in the range 1 to 255.
        if (size < 4 || buffer[0] == 0 || buffer[1] != 0 || buffer[2] == 0 || buffer[3] != 0)
            return false;
        std::wstring wide;
        // The loop runs into the zero padding, so text without a terminator ends there, and an odd
        // last byte is paired with a zero. The bytes 41 00 42 00 give "AB".
        for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
            wchar_t c = static_cast<wchar_t>(buffer[i] | (buffer[i + 1] << 8));
            if (c == 0)
                break;
            wide += c;
        }
        out = ZORStringUtil::toNarrow(wide);
        return true;
    }
    // Other types, numbers among them, are refused and leave out unchanged.
    return false;
}
