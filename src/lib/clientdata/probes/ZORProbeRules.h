#ifndef ZOR_PROBE_RULES_H
#define ZOR_PROBE_RULES_H

// The rules of the machine probes that need no machine: they take what the
// platform reported, as plain values, and give the texts the probes return.
// No platform headers here; everything builds with a native compiler too.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clientdata/probes/ZORScreenResolution.h"

// One network adapter as the adapter list reports it.
struct ZORNetAdapterInfo {
    unsigned int type;         // interface type (6 Ethernet, 71 wireless, ...)
    unsigned char address[8];  // hardware address; only the first six bytes count
};

// The fields of the operating system's version record that the probes use.
struct ZOROsVersionFields {
    unsigned int major;
    unsigned int minor;
    unsigned int platformId;
    unsigned short servicePackMajor;
    unsigned short servicePackMinor;
    unsigned short suiteMask;
    unsigned char productType;
};

// One display device attached to the desktop and its current mode.
struct ZORDisplayMode {
    bool hasMode;         // false when the current mode could not be read
    unsigned int width;   // pixels
    unsigned int height;  // pixels
    int x;                // desktop position of the top left corner
    int y;
};

// One display adapter found in the registry walk.
struct ZORDisplayAdapter {
    std::string matchingDeviceId;
    std::string name;
    std::string provider;
    std::string videoId;
    bool isPrimary;
    bool nameFromDescription;  // name came from a description value; a better one may replace it

    ZORDisplayAdapter() : isPrimary(false), nameFromDescription(false) {}
};

// The parts of an adapter's matching device id that the device tree walk uses.
struct ZORDeviceIdParts {
    std::string bus;     // text before the first backslash, as written
    std::string rest;    // lower-cased id after the first backslash
    std::string prefix;  // lower-cased id before its first "&subsys"
};

class ZORProbeRules {
public:
    // Registry value types.
    static constexpr unsigned int kRegSz = 1;
    static constexpr unsigned int kRegExpandSz = 2;
    static constexpr unsigned int kRegBinary = 3;
    static constexpr unsigned int kRegMultiSz = 7;

    // Largest list-of-strings value read; a larger one counts as missing.
    static constexpr std::size_t kMaxMultiStringBytes = 64 * 1024;

    static const char* error();         // "ERROR"
    static const char* notCollected();  // "NOT_COLLECTED"

    // True for text that is not empty and not one of the two markers.
    static bool isCollected(const std::string& text);
    // True when the text is not empty after trimming space, tab, CR and LF.
    static bool isNonBlank(const std::string& text);
    static bool isValidSystemUuid(const std::string& text);

    // Locale name parts, upper case: "de-AT" gives "DE" and "AT".
    static std::string localeLanguagePart(const std::string& name);
    static std::string localeRegionPart(const std::string& name);

    // "+hhmm", "-hhmm" or "0000" of the zone's base offset; bias is minutes
    // west of UTC, as the platform gives it.
    static std::string timeZoneOffsetText(long bias);

    // MAC texts of the Ethernet and wireless adapters with a non-zero
    // address, in order, without duplicates.
    static std::vector<std::string> macAddressTexts(const std::vector<ZORNetAdapterInfo>& adapters);

    // "32", "64" or "ERROR" for a processor architecture code.
    static std::string wordLengthText(unsigned int architecture);

    // The processor's brand text. cpuid(leaf, regs) fills EAX, EBX, ECX, EDX
    // of one identification leaf; only the highest-leaf query and the three
    // brand leaves are ever asked for.
    typedef std::function<void(unsigned int leaf, unsigned int regs[4])> ZORCpuidFunction;
    static std::string cpuBrand(const ZORCpuidFunction& cpuid);

    // Version record texts; a null record means the version call is missing.
    static std::string osPlatformIdText(const ZOROsVersionFields* v);
    static std::string osVersionText(const ZOROsVersionFields* v);
    static std::string osServicePackText(const ZOROsVersionFields* v);
    static std::string osSuiteMaskText(const ZOROsVersionFields* v);
    static std::string osProductTypeText(const ZOROsVersionFields* v);

    // "[Q1]" and the registry machine GUID, or "" when it is blank or holds
    // a character that is not printable.
    static std::string machineGuidText(bool read, const std::string& value);
    // Tag followed by the serial in upper-case hex without leading zeros.
    static std::string volumeSerialText(const std::string& tag, unsigned int serial);
    // Whole MiB of a byte count.
    static std::string ramMegabytesText(unsigned long long bytes);
    // "TRUE" or "FALSE" from the digitizer flags and the tablet flag.
    static std::string touchScreenText(int digitizer, int tabletPc);

    // Pixels per inch of a diagonal; 0 when any argument is 0.
    static int computeDpi(int widthPx, int heightPx, int widthIn, int heightIn);
    // Whole inches of a length in centimetres, halves away from zero.
    static int centimetresToInches(unsigned int cm);
    // One record per display with a mode; the i-th size of each dimension
    // belongs to the i-th device. The display at (0, 0) goes first.
    static std::vector<ZORScreenResolution> buildScreenResolutions(
        const std::vector<ZORDisplayMode>& modes, const std::vector<unsigned char>& horizontalCm,
        const std::vector<unsigned char>& verticalCm);

    // A registry subkey named by four characters that start with a number.
    static bool isFourDigitKeyName(const std::string& name);
    // False when the id has no backslash or an empty bus.
    static bool splitMatchingDeviceId(const std::string& id, ZORDeviceIdParts& parts);
    // (provider, name) of every adapter in order, the primary one first.
    static std::vector<std::pair<std::string, std::string>> adapterPairs(
        const std::vector<ZORDisplayAdapter>& adapters);
    // The strings of a list-of-strings value of the given size, up to the
    // first empty string; never reads past size even without terminators.
    // Data larger than kMaxMultiStringBytes gives nothing.
    static std::vector<std::string> parseMultiString(const unsigned char* data, std::size_t size);

    // .NET setup keys: names that begin with "v", except "v4.0".
    static bool isDotNetVersionKeyName(const std::string& name);
    // " SP" and the number, or "" when not read or 0.
    static std::string servicePackSuffix(bool read, unsigned int servicePack);
    // The release number, or "" when not read or 0.
    static std::string releaseText(bool read, unsigned int release);

    // Virtual-machine verdict from the WMI system and BIOS values; "" when
    // no row of the table matches.
    static std::string virtualMachineVerdict(const std::string& systemManufacturer,
                                             const std::string& systemModel,
                                             const std::string& biosManufacturer,
                                             const std::string& biosVersion);
    // The same verdict from the five values that read(index, value) gives in
    // order: system manufacturer, system model, BIOS manufacturer, BIOS
    // version, SMBIOS version. The first value that cannot be read gives no
    // verdict (""), and the later ones are not asked for.
    typedef std::function<bool(int index, std::string& value)> ZORVerdictValueReader;
    static constexpr int kVerdictValueCount = 5;
    static std::string virtualMachineVerdict(const ZORVerdictValueReader& read);

    // A WMI text value as the probes keep it: the first backslash-separated
    // piece, trimmed, with every unprintable character removed.
    static std::wstring cleanWmiText(const std::wstring& text);

    // Root of a full registry path: 1 HKEY_LOCAL_MACHINE, 2 HKEY_CURRENT_USER,
    // 3 HKEY_USERS, 4 HKEY_CLASSES_ROOT, 5 HKEY_CURRENT_CONFIG, 0 none (rest
    // then unchanged). rest becomes the path after the root's backslash.
    static int registryRootIndex(const std::string& path, std::string& rest);
    // Position just after the prefix, or null.
    static const char* stripPrefix(const char* text, const char* prefix);
    // Text of a registry value that a probe read itself.
    static bool registryValueToString(unsigned int type, unsigned int size,
                                      const unsigned char* data, std::string& out);
};

#endif
