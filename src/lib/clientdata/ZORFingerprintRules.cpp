/*
 * Computes fingerprints by hashing combinations of MAC texts, paths and identifiers that the
 * caller passes in. V5 uses one chosen MAC, while V4 and V3 hash the whole list, so a changed
 * adapter order alters those two but not V5. Of the recipes only V4 goes through the legacy
 * helpers. Separators, order, letter case and cut lengths are part of each recipe: changing one
 * gives the same machine a different fingerprint.
 */
#include "clientdata/ZORFingerprintRules.h"

#include <algorithm>

#include "clientdata/ZORProtocolText.h"
#include "clientdata/probes/ZORProbeRules.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"

// Both tables are constant-initialised: nothing runs when the library loads.
const char* const ZORFingerprintRules::bogusMacAddresses[] = {
    "10:11:11:11:11:11", "88:88:88:88:88:88", "88:88:88:88:97:88", "00:00:02:00:00:00",
    "44:45:53:54:42:00", "00:03:0D:00:00:01", "80:00:60:0F:E8:00", "08:00:58:00:00:01",
    "00:F1:D0:00:F1:D0", "00:19:86:00:2B:48", "58:2C:80:13:92:63", "00:AD:E1:AC:1C:1A",
    "44:45:53:54:77:77", "00:FF:2A:3A:4B:5B", "00:15:83:15:A3:10", "00:A0:C6:00:00:00",
    "00:A0:C6:00:00:01", "00:53:45:00:00:00", "00:05:9A:3C:7A:00", "00:A0:D5:FF:FF:85",
    "88:88:88:88:87:88", "10:00:00",          "00:00:00:00:00",    "00:FF",
    "00:A0:C6",
};
const unsigned int ZORFingerprintRules::bogusMacAddressCount =
    sizeof(bogusMacAddresses) / sizeof(bogusMacAddresses[0]);

const char* const ZORFingerprintRules::virtualMachineMacPrefixes[] = {
    "00:50:56", "00:0C:29", "00:1C:14", "00:05:69", "B0:C4:20",
    "00:0F:4B", "00:03:FF", "08:00:27", "00:16:3E", "00:1C:42",
};
const unsigned int ZORFingerprintRules::virtualMachineMacPrefixCount =
    sizeof(virtualMachineMacPrefixes) / sizeof(virtualMachineMacPrefixes[0]);

namespace {

bool startsWithAny(const std::string& text, const char* const* entries, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        // compare stops at the end of the text, so a text shorter than the entry does not match:
        // "00:A0" fails against "00:A0:C6".
        if (text.compare(0, std::string::traits_type::length(entries[i]), entries[i]) == 0) {
            return true;
        }
    }
    return false;
}

// The second character of the text form holds the low nibble of the first
// octet: "0", "4", "8" or "C" means both the multicast and the locally
// administered bit are clear.
bool isUniversalUnicast(const std::string& mac) {
    if (mac.size() < 2) {
        return false;
    }
    const char c = mac[1];
    // Only an upper-case "C" passes, so the MAC texts must arrive in upper case.
    return c == '0' || c == '4' || c == '8' || c == 'C';
}

}  // namespace

bool ZORFingerprintRules::isBogusMacAddress(const std::string& mac) {
    if (mac.empty()) {
        return true;
    }
    return startsWithAny(mac, bogusMacAddresses, bogusMacAddressCount);
}

bool ZORFingerprintRules::isVirtualMachineMacAddress(const std::string& mac) {
    if (mac.empty()) {
        return false;
    }
    return startsWithAny(mac, virtualMachineMacPrefixes, virtualMachineMacPrefixCount);
}

std::string ZORFingerprintRules::pickMacAddress(const std::vector<std::string>& macs) {
    if (macs.empty()) {
        return std::string();
    }
    // Sorting a copy makes the choice independent of adapter order. Of "00:50:56:00:00:01" and
    // "3C:00:00:00:00:01" the first sorts lower but is virtual, so the second is returned.
    std::vector<std::string> sorted(macs);
    std::stable_sort(sorted.begin(), sorted.end());
    for (const std::string& mac : sorted) {
        if (isUniversalUnicast(mac) && !isVirtualMachineMacAddress(mac) &&
            !isBogusMacAddress(mac)) {
            return mac;
        }
    }
    return sorted.front();
}

std::string ZORFingerprintRules::legacyHash22(const std::string& text) {
    // The base64 text is hashed together with its line breaks and one closing LF, so an empty text
    // still hashes a single LF.
    std::string hashed = wrapAt64(ZORStringUtil::base64Encode(text));
    hashed += '\n';
    const std::string hex = toLowerHex(ZORCryptoUtil::sha256Raw(hashed)).substr(0, 32);
    const std::string encoded = ZORStringUtil::base64Encode(hex);
    std::string result;
    result.reserve(22);
    // 32 hex digits encode to 44 base64 characters. Taking indexes 0, 2 and so on up to 42 gives
    // exactly 22 and skips the padding at index 43.
    for (size_t i = 0; i < encoded.size() && result.size() < 22; i += 2) {
        result += encoded[i];
    }
    return result;
}

std::string ZORFingerprintRules::legacyPathHash22(const std::string& configPath) {
    std::string path = configPath;
    // "C:\cfg" and "C:\cfg\" both become "C:\cfg\qxconfig.xml" and hash alike. An empty path gets
    // no backslash, which leaves the bare file name.
    if (!path.empty() && path[path.size() - 1] != '\\') {
        path += '\\';
    }
    path += "qxconfig";
    path += ".xml";
    return legacyHash22(path);
}

std::string ZORFingerprintRules::joinStrings(const std::vector<std::string>& items,
                                             const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += items[i];
    }
    return text;
}

std::string ZORFingerprintRules::toLowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The unsigned type keeps the index inside the table: byte 0xAF gives indexes 10 and 15, "af",
    // where a signed char would go negative.
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

std::string ZORFingerprintRules::wrapAt64(const std::string& text) {
    std::string wrapped;
    wrapped.reserve(text.size() + text.size() / 64 + 1);
    for (size_t i = 0; i < text.size(); i += 64) {
        if (i > 0) {
            wrapped += '\n';
        }
        // append stops at the end of the text: 130 characters give pieces of 64, 64 and 2 with two
        // LF.
        wrapped.append(text, i, 64);
    }
    return wrapped;
}

std::string ZORFingerprintRules::computeV5(const std::vector<std::string>& macs,
                                           const std::string& normalizedPath) {
    // Upper-casing makes paths that differ only in letter case hash alike; an empty path leaves
    // the MAC as the sole input.
    return ZORCryptoUtil::sha256Base64(pickMacAddress(macs) +
                                       ZORStringUtil::toUpper(normalizedPath));
}

std::string ZORFingerprintRules::computeV4(const std::vector<std::string>& macs,
                                           const std::string& configPath) {
    return legacyHash22(joinStrings(macs, "")) + legacyPathHash22(configPath);
}

std::string ZORFingerprintRules::computeV3(const std::vector<std::string>& macs,
                                           const std::string& productId,
                                           const std::string& configPath) {
    const std::string a = ZORCryptoUtil::sha256Base64(joinStrings(macs, "&"));
    const std::string b = ZORCryptoUtil::sha256Base64(productId + configPath);
    // A SHA-256 digest in base64 has 44 characters, the last one "=". Cutting that leaves 43, so
    // the 22 taken from the end start at index 21.
    const std::string c = b.substr(0, b.find('='));
    // The limit keeps the subtraction below from wrapping when fewer than 22 characters are there.
    const size_t tail = c.size() < 22 ? c.size() : 22;
    return a.substr(0, 22) + c.substr(c.size() - tail);
}

std::string ZORFingerprintRules::computeMachineId(const std::string& biosSerial,
                                                  const std::string& diskId,
                                                  const std::string& machineUuid) {
    std::wstring text;
    const std::string* parts[3] = {&biosSerial, &diskId, &machineUuid};
    for (const std::string* part : parts) {
        // Leaving a part out keeps its failure marker from the hash, but the id then differs from
        // one made of all three parts.
        if (ZORProbeRules::isCollected(*part)) {
            text += ZORStringUtil::toWide(*part);
        }
    }
    // Without this test, machines that report nothing would all share the hash of an empty text.
    if (text.empty()) {
        return std::string();
    }
    return ZORStringUtil::toLower(ZORCryptoUtil::sha256HexWide(text));
}

std::string ZORFingerprintRules::formatLines(const std::string& v5, const std::string& v4,
                                             const std::string& v3, const std::string& machineId) {
    std::string lines;
    lines.reserve(256);
    lines += ZORProtocolText::formatKeyValueLine("V5FINGERPRINT", v5);
    lines += ZORProtocolText::formatKeyValueLine("V4FINGERPRINT", v4);
    lines += ZORProtocolText::formatKeyValueLine("V3FINGERPRINT", v3);
    lines += ZORProtocolText::formatKeyValueLine("MACHINEID", machineId);
    return lines;
}
