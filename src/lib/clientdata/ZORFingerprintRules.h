// The fingerprint recipes over given inputs: the MAC choice with its two
// tables, the legacy hashes, V5, V4, V3, the machine id and the four key
// lines. Pure functions without state; safe on any thread.
#ifndef ZOR_CLIENTDATA_ZORFINGERPRINTRULES_H
#define ZOR_CLIENTDATA_ZORFINGERPRINTRULES_H

#include <string>
#include <vector>

class ZORFingerprintRules {
public:
    ZORFingerprintRules() = delete;

    // MAC texts (upper-case XX:XX:XX:XX:XX:XX) that many machines share,
    // compared as case-sensitive prefixes.
    static const char* const bogusMacAddresses[];
    static const unsigned int bogusMacAddressCount;
    // Vendor prefixes of virtual network adapters.
    static const char* const virtualMachineMacPrefixes[];
    static const unsigned int virtualMachineMacPrefixCount;

    // True for "" and for a text beginning with an entry of the bogus table.
    static bool isBogusMacAddress(const std::string& mac);
    // False for ""; true for a text beginning with a virtual-machine prefix.
    static bool isVirtualMachineMacAddress(const std::string& mac);
    // The lowest universally administered unicast MAC of the list that is
    // neither virtual nor bogus; when none is, the lowest of the list; ""
    // for an empty list.
    static std::string pickMacAddress(const std::vector<std::string>& macs);

    // The 22-character legacy hash of a text.
    static std::string legacyHash22(const std::string& text);
    // The legacy hash of the old configuration-file path inside the
    // directory as the host gave it: "<path>\qxconfig.xml".
    static std::string legacyPathHash22(const std::string& configPath);
    // The items with the separator between two of them; "" for no items.
    static std::string joinStrings(const std::vector<std::string>& items,
                                   const std::string& separator);
    // Two lower-case hex digits per byte.
    static std::string toLowerHex(const std::string& bytes);
    // Pieces of 64 characters joined by LF, no LF after the last; "" for "".
    static std::string wrapAt64(const std::string& text);

    // V5 from the MAC list and the configuration path after environment
    // expansion and normalisation ("" when that failed).
    static std::string computeV5(const std::vector<std::string>& macs,
                                 const std::string& normalizedPath);
    // V4 from the MAC list in adapter order and the path as the host gave it.
    static std::string computeV4(const std::vector<std::string>& macs,
                                 const std::string& configPath);
    // V3 from the MAC list in adapter order, the product id and the path as
    // the host gave it.
    static std::string computeV3(const std::vector<std::string>& macs, const std::string& productId,
                                 const std::string& configPath);
    // 64 lower-case hex digits of the SHA-256 of the UTF-16 text made of the
    // collected ones of BIOS serial, disk id and machine UUID, in that order;
    // "" when none is collected.
    static std::string computeMachineId(const std::string& biosSerial, const std::string& diskId,
                                        const std::string& machineUuid);
    // The four key lines V5FINGERPRINT, V4FINGERPRINT, V3FINGERPRINT and
    // MACHINEID, each written also when its value is empty.
    static std::string formatLines(const std::string& v5, const std::string& v4,
                                   const std::string& v3, const std::string& machineId);
};

#endif
