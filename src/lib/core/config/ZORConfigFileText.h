// The contents of the signed configuration file as text: the canonical body,
// its signature, the reader, the feature-pair lists and the file-name pattern.
// Pure functions over texts: no platform calls, no locks, no files.
#ifndef ZOR_CORE_CONFIG_ZORCONFIGFILETEXT_H
#define ZOR_CORE_CONFIG_ZORCONFIGFILETEXT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One (category, name) pair of the feature lists.
typedef std::pair<std::string, std::string> ZORFeaturePair;
typedef std::vector<ZORFeaturePair> ZORFeatureList;

// The settings that the server controls, with their defaults. These are the
// values that the file's body carries, in the order of its lines.
struct ZORConfigSettingsVO {
    std::string configVersion = "0";
    std::string callHomeUrl;
    std::string clientId;
    uint32_t nameSizeThreshold = 128;
    uint32_t valueSizeThreshold = 256;
    uint32_t customTextThreshold = 4096;
    uint32_t etFlag = 8192;
    uint32_t exceptionTextThreshold = 4096;
    uint32_t featListLimit = 3000;
    uint32_t fileSizeThreshold = 1024;
    bool ftFlag = true;
    uint32_t messageTimeThreshold = 1;
    uint32_t autoSyncTimeThreshold = 20;
    uint32_t manualSyncTimeThreshold = 5;
    uint32_t backoffUntil = 0;  // seconds since 1970 (UTC), 0 = none
    bool disabled = false;
    bool optOut = false;
    ZORFeatureList ftWhitelist;
    ZORFeatureList ftList;
};

class ZORConfigFileText {
public:
    // File names: "zorconfigV5_" + product letters + "_" + appName + "_" +
    // 13-character time id + ".cfg"; "tmp" appended while being written.
    static const char* const kFilePrefix;  // "zorconfigV5_"
    static const char* const kFileSuffix;  // ".cfg"
    static const char* const kTempSuffix;  // "tmp"
    static const unsigned kTimeIdLength = 13;

    // Keys, each with its colon, in body order.
    static const char* const kSignatureKey;  // "SIGNATURE:"
    static const char* const kConfigVersionKey;
    static const char* const kCallHomeUrlKey;
    static const char* const kClientIdKey;
    static const char* const kNameSizeThresholdKey;
    static const char* const kValueSizeThresholdKey;
    static const char* const kCustomTextThresholdKey;
    static const char* const kEtFlagKey;
    static const char* const kExceptionTextThresholdKey;
    static const char* const kFeatListLimitKey;
    static const char* const kFileSizeThresholdKey;
    static const char* const kFtFlagKey;
    static const char* const kMessageTimeThresholdKey;
    static const char* const kAutoSyncTimeThresholdKey;
    static const char* const kManualSyncTimeThresholdKey;
    static const char* const kBackoffKey;
    static const char* const kDisabledKey;
    static const char* const kOptOutKey;
    static const char* const kFtWhitelistKey;
    static const char* const kFtListKey;

    // The canonical body: one "KEY:value\n" line per setting, in the fixed
    // order; numbers unsigned decimal, flags "1"/"0".
    static std::string serializeBody(const ZORConfigSettingsVO& values);

    // 64 upper-case hex digits of SHA-256(salt + body + salt).
    static std::string signBody(const std::string& body, const std::string& salt);

    // "SIGNATURE:" + signature + "\n" + body.
    static std::string buildFileText(const std::string& signature, const std::string& body);

    // Reads a file's text (LF line ends): every key must be present (first
    // matching line wins; order, blank lines and extra lines do not matter)
    // and every number and flag must parse. All or nothing: on false neither
    // output is touched. Validity of the values (client id, signature) is the
    // caller's business.
    static bool parseFileText(const std::string& text, ZORConfigSettingsVO& values,
                              std::string& signature);

    // A stored number: optional leading whitespace and sign, decimal digits,
    // trailing text ignored; accepted when it lies in -2^31 .. 2^32-1 and
    // kept as its 32-bit pattern (so every value that the writer produces,
    // and every value that parseInt accepts, reads back).
    static bool parseStoredNumber(const std::string& text, uint32_t& value);

    // Appends the pairs of a "(a,b)&&(c,d)" text; pieces that do not parse
    // or have an empty name are skipped. The list is not emptied.
    static void parsePairList(const std::string& text, ZORFeatureList& list);
    // The pairs as "(a,b)&&(c,d)" with the pair escapes; "" for none.
    static std::string formatPairList(const ZORFeatureList& list);

    // "zorconfigV5_" + letters + "_" + appName + "_".
    static std::string fileNamePrefix(const std::string& productLetters,
                                      const std::string& appName);
    // prefix + timeId + ".cfg".
    static std::string fileName(const std::string& prefix, const std::string& timeId);
    // The length of the longest name written for this prefix: the temporary
    // name of a save (a time id, ".cfg", "tmp").
    static std::size_t longestFileNameLength(const std::string& prefix);
    // True only for prefix + a 13-character time id + ".cfg", exactly.
    static bool isConfigFileName(const std::string& name, const std::string& prefix);
    // The text between the name's last "_" and its last four characters; ""
    // when the name is too short or has no "_".
    static std::string timeIdOf(const std::string& name);
    // A 13-character time id as written by the base-32 encoder ("0" to "9",
    // "A" to "V", the first digit at most "F"); false for anything else.
    static bool isTimeId(const std::string& text);
    static bool decodeTimeId(const std::string& text, uint64_t& value);

    // The greatest time id among the names (byte-wise comparison of their
    // ids; on equal ids the first stays); "" when the list is empty.
    static std::string newestName(const std::vector<std::string>& names);
    // The names whose id is smaller than timeId.
    static std::vector<std::string> olderNames(const std::vector<std::string>& names,
                                               const std::string& timeId);
    // The time id for a new save: the candidate (microseconds since 1970),
    // raised above every listed id so that the new file is always the
    // newest, also after the clock was set back. False when no greater id
    // exists.
    static bool nextTimeId(uint64_t candidateMicros, const std::vector<std::string>& names,
                           std::string& timeId);
};

#endif
