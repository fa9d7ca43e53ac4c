/*
 * Turns the server settings into the text of a configuration file and back, and builds, checks and
 * orders the names of such files. For writing, serializeBody produces the body, signBody hashes it
 * with the salt, and buildFileText puts the signature line in front. For reading, parseFileText
 * takes that text apart again and hands the signature back without checking it, so comparing it is
 * up to the caller. Each file name ends in a fixed-width base-32 time id before the suffix, and
 * the newest, older and next-id helpers work from that id alone. Nothing here touches the disk or
 * keeps state between calls.
 */
#include "core/config/ZORConfigFileText.h"

#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"

const char* const ZORConfigFileText::kFilePrefix = "zorconfigV5_";
const char* const ZORConfigFileText::kFileSuffix = ".cfg";
// Appended after the full name without a dot, so a temporary name ends in ".cfgtmp" and
// isConfigFileName rejects it by its length.
const char* const ZORConfigFileText::kTempSuffix = "tmp";

// The colon is part of each key. It stops one key from matching a longer one by prefix, and the
// value starts right behind it.
const char* const ZORConfigFileText::kSignatureKey = "SIGNATURE:";
const char* const ZORConfigFileText::kConfigVersionKey = "CONFIGVERSION:";
const char* const ZORConfigFileText::kCallHomeUrlKey = "CALLHOMEURL:";
const char* const ZORConfigFileText::kClientIdKey = "CLIENTID:";
const char* const ZORConfigFileText::kNameSizeThresholdKey = "NAMESIZETHRESHOLD:";
const char* const ZORConfigFileText::kValueSizeThresholdKey = "VALUESIZETHRESHOLD:";
const char* const ZORConfigFileText::kCustomTextThresholdKey = "CUSTOMTEXTTHRESHOLD:";
const char* const ZORConfigFileText::kEtFlagKey = "ETFLAG:";
const char* const ZORConfigFileText::kExceptionTextThresholdKey = "EXCEPTIONTEXTTHRESHOLD:";
const char* const ZORConfigFileText::kFeatListLimitKey = "FEATLISTLIMIT:";
const char* const ZORConfigFileText::kFileSizeThresholdKey = "FILESIZETHRESHOLD:";
const char* const ZORConfigFileText::kFtFlagKey = "FTFLAG:";
const char* const ZORConfigFileText::kMessageTimeThresholdKey = "MESSAGETIMETHRESHOLD:";
const char* const ZORConfigFileText::kAutoSyncTimeThresholdKey = "AUTOSYNCTIMETHRESHOLD:";
const char* const ZORConfigFileText::kManualSyncTimeThresholdKey = "MANUALSYNCTIMETHRESHOLD:";
const char* const ZORConfigFileText::kBackoffKey = "BACKOFF:";
const char* const ZORConfigFileText::kDisabledKey = "DISABLED:";
const char* const ZORConfigFileText::kOptOutKey = "OPTOUT:";
const char* const ZORConfigFileText::kFtWhitelistKey = "FTWHITELIST:";
const char* const ZORConfigFileText::kFtListKey = "FTLIST:";

namespace {

std::string line(const char* key, const std::string& value) {
    std::string text(key);
    text += value;
    text += "\n";
    return text;
}

std::string number(uint32_t value) {
    return ZORStringUtil::toString(static_cast<unsigned int>(value));
}

std::string flag(bool value) {
    return value ? "1" : "0";
}

// Digits are 0-9 then A-V in upper case only, so 'A' is 10 and 'V' is 31; anything else gives -1.
// This order agrees with ASCII order, which lets ids of equal length be compared as strings.
int base32Value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'V')
        return c - 'A' + 10;
    return -1;
}

// The value of the first line that begins with key; false when none does.
bool valueOf(const std::vector<std::string>& lines, const char* key, std::string& value) {
    int index = ZORStringUtil::indexOfPrefix(lines, key);
    if (index < 0)
        return false;
    value = lines[static_cast<size_t>(index)].substr(std::string(key).size());
    return true;
}

}  // namespace

// The order and formatting of these lines are part of what gets signed: changing either gives a
// different hash for the same settings.
std::string ZORConfigFileText::serializeBody(const ZORConfigSettingsVO& v) {
    std::string body;
    body.reserve(512);
    body += line(kConfigVersionKey, v.configVersion);
    body += line(kCallHomeUrlKey, v.callHomeUrl);
    body += line(kClientIdKey, v.clientId);
    body += line(kNameSizeThresholdKey, number(v.nameSizeThreshold));
    body += line(kValueSizeThresholdKey, number(v.valueSizeThreshold));
    body += line(kCustomTextThresholdKey, number(v.customTextThreshold));
    body += line(kEtFlagKey, number(v.etFlag));
    body += line(kExceptionTextThresholdKey, number(v.exceptionTextThreshold));
    body += line(kFeatListLimitKey, number(v.featListLimit));
    body += line(kFileSizeThresholdKey, number(v.fileSizeThreshold));
    body += line(kFtFlagKey, flag(v.ftFlag));
    body += line(kMessageTimeThresholdKey, number(v.messageTimeThreshold));
    body += line(kAutoSyncTimeThresholdKey, number(v.autoSyncTimeThreshold));
    body += line(kManualSyncTimeThresholdKey, number(v.manualSyncTimeThreshold));
    body += line(kBackoffKey, number(v.backoffUntil));
    body += line(kDisabledKey, flag(v.disabled));
    body += line(kOptOutKey, flag(v.optOut));
    body += line(kFtWhitelistKey, formatPairList(v.ftWhitelist));
    body += line(kFtListKey, formatPairList(v.ftList));
    return body;
}

std::string ZORConfigFileText::signBody(const std::string& body, const std::string& salt) {
    return ZORCryptoUtil::sha256Hex(salt + body + salt);
}

std::string ZORConfigFileText::buildFileText(const std::string& signature,
                                             const std::string& body) {
    // The signature stands on its own line ahead of the body, since the hash covers the body and
    // cannot include itself.
    return std::string(kSignatureKey) + signature + "\n" + body;
}

// Looks lines up by key, so their order in the file does not matter, but every key must be
// present. An empty value is accepted for the texts and lists, while a number or flag needs at
// least one digit. On false, values and signature are left untouched.
bool ZORConfigFileText::parseFileText(const std::string& text, ZORConfigSettingsVO& values,
                                      std::string& signature) {
    std::vector<std::string> lines = ZORStringUtil::splitAndTrim(text, "\n");
    if (lines.empty())
        return false;

    std::string sig, configVersion, callHomeUrl, clientId, whitelist, ftList;
    if (!valueOf(lines, kSignatureKey, sig) || !valueOf(lines, kConfigVersionKey, configVersion) ||
        !valueOf(lines, kCallHomeUrlKey, callHomeUrl) || !valueOf(lines, kClientIdKey, clientId)) {
        return false;
    }

    // The numbers and flags in body order.
    const char* const numberKeys[] = {kNameSizeThresholdKey,
                                      kValueSizeThresholdKey,
                                      kCustomTextThresholdKey,
                                      kEtFlagKey,
                                      kExceptionTextThresholdKey,
                                      kFeatListLimitKey,
                                      kFileSizeThresholdKey,
                                      kFtFlagKey,
                                      kMessageTimeThresholdKey,
                                      kAutoSyncTimeThresholdKey,
                                      kManualSyncTimeThresholdKey,
                                      kBackoffKey,
                                      kDisabledKey,
                                      kOptOutKey};
    // The position in numberKeys is the index used for numbers further down, so a key added in the
    // middle shifts every later index. For example, kFtFlagKey is entry 7 and is read back as
    // numbers[7].
    const size_t numberCount = sizeof(numberKeys) / sizeof(numberKeys[0]);
    std::string numberTexts[numberCount];
    for (size_t i = 0; i < numberCount; ++i) {
        if (!valueOf(lines, numberKeys[i], numberTexts[i]))
            return false;
    }
    if (!valueOf(lines, kFtWhitelistKey, whitelist) || !valueOf(lines, kFtListKey, ftList)) {
        return false;
    }
    uint32_t numbers[numberCount];
    for (size_t i = 0; i < numberCount; ++i) {
        if (!parseStoredNumber(numberTexts[i], numbers[i]))
            return false;
    }

    ZORConfigSettingsVO read;
    read.configVersion = configVersion;
    read.callHomeUrl = callHomeUrl;
    read.clientId = clientId;
    read.nameSizeThreshold = numbers[0];
    read.valueSizeThreshold = numbers[1];
    read.customTextThreshold = numbers[2];
    read.etFlag = numbers[3];
    read.exceptionTextThreshold = numbers[4];
    read.featListLimit = numbers[5];
    read.fileSizeThreshold = numbers[6];
    // Any non-zero number counts as a set flag; serializeBody writes it back as 1.
    read.ftFlag = numbers[7] != 0;
    read.messageTimeThreshold = numbers[8];
    read.autoSyncTimeThreshold = numbers[9];
    read.manualSyncTimeThreshold = numbers[10];
    read.backoffUntil = numbers[11];
    read.disabled = numbers[12] != 0;
    read.optOut = numbers[13] != 0;
    // A malformed pair is dropped from its list and does not make the file invalid.
    parsePairList(whitelist, read.ftWhitelist);
    parsePairList(ftList, read.ftList);

    values = read;
    signature = sig;
    return true;
}

// Reads leading white space, an optional sign and then digits, and ignores whatever follows the
// digits: "12abc" gives 12. Text without a digit, or a number out of range, returns false and
// leaves value unchanged.
bool ZORConfigFileText::parseStoredNumber(const std::string& text, uint32_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                               text[i] == '\n' || text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A negative number may go down to the 32-bit signed minimum, a positive one up to the 32-bit
    // unsigned maximum. "4294967295" passes, while "4294967296" and "-2147483649" fail.
    const long long maxMagnitude = negative ? 2147483648LL : 4294967295LL;
    long long magnitude = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Tested after each digit, so magnitude never grows much beyond ten times the limit and
        // cannot overflow long long however many digits come.
        if (magnitude > maxMagnitude)
            return false;
    }
    if (digits == 0)
        return false;
    // Negative numbers wrap to their 32-bit pattern: "-1" becomes 4294967295.
    long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<uint32_t>(signedValue & 0xFFFFFFFFLL);
    return true;
}

// Appends to list without clearing it, so the caller passes an empty one for a fresh read. Pieces
// that do not parse, or whose name is empty, are skipped.
void ZORConfigFileText::parsePairList(const std::string& text, ZORFeatureList& list) {
    std::vector<std::string> pieces = ZORStringUtil::split(text, "&&");
    for (const std::string& piece : pieces) {
        std::string category, name;
        if (ZORStringUtil::parsePair(piece, category, name) && !name.empty()) {
            list.push_back(ZORFeaturePair(category, name));
        }
    }
}

// An empty list gives "", which leaves a line with only its key; parseFileText accepts that.
std::string ZORConfigFileText::formatPairList(const ZORFeatureList& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += "&&";
        text += ZORStringUtil::formatPair(list[i].first, list[i].second);
    }
    return text;
}

std::string ZORConfigFileText::fileNamePrefix(const std::string& productLetters,
                                              const std::string& appName) {
    return std::string(kFilePrefix) + productLetters + "_" + appName + "_";
}

std::string ZORConfigFileText::fileName(const std::string& prefix, const std::string& timeId) {
    return prefix + timeId + kFileSuffix;
}

// Only the length counts, so zeros stand in for the id. With 13 id digits, ".cfg" and "tmp", the
// result is the prefix length plus 20.
std::size_t ZORConfigFileText::longestFileNameLength(const std::string& prefix) {
    return fileName(prefix, std::string(kTimeIdLength, '0')).size() +
           std::char_traits<char>::length(kTempSuffix);
}

// The exact length is checked first, which keeps the later compare and substr calls within the
// name.
bool ZORConfigFileText::isConfigFileName(const std::string& name, const std::string& prefix) {
    const std::string suffix(kFileSuffix);
    if (prefix.empty() || name.size() != prefix.size() + kTimeIdLength + suffix.size())
        return false;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return isTimeId(name.substr(prefix.size(), kTimeIdLength));
}

// Takes what lies between the last underscore and the final four characters, the length of ".cfg",
// without checking that it is a valid id. An id has no underscore, so underscores in the
// application name do no harm: "zorconfigV5_AB_my_app_0000000000001.cfg" gives "0000000000001".
std::string ZORConfigFileText::timeIdOf(const std::string& name) {
    size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || name.size() < 4)
        return "";
    // Cannot wrap below zero, because names shorter than four characters have already returned.
    size_t end = name.size() - 4;
    if (end <= underscore)
        return "";
    return name.substr(underscore + 1, end - underscore - 1);
}

bool ZORConfigFileText::isTimeId(const std::string& text) {
    if (text.size() != kTimeIdLength)
        return false;
    // 13 digits of 5 bits hold 65 bits: the first digit carries only the top
    // four bits of a 64-bit value.
    if (base32Value(text[0]) < 0 || base32Value(text[0]) > 15)
        return false;
    for (char c : text) {
        if (base32Value(c) < 0)
            return false;
    }
    return true;
}

bool ZORConfigFileText::decodeTimeId(const std::string& text, uint64_t& value) {
    if (!isTimeId(text))
        return false;
    uint64_t result = 0;
    // Each digit adds five bits: "0000000000010" gives 32. isTimeId has limited the first digit to
    // 15, so no bits are shifted out at the top.
    for (char c : text)
        result = (result << 5) | static_cast<uint64_t>(base32Value(c));
    value = result;
    return true;
}

// String comparison finds the highest id because valid ids have equal length. On a tie the earlier
// name stays, and an empty list gives "".
std::string ZORConfigFileText::newestName(const std::vector<std::string>& names) {
    std::string newest;
    std::string newestId;
    for (const std::string& name : names) {
        std::string id = timeIdOf(name);
        if (newest.empty() || id > newestId) {
            newest = name;
            newestId = id;
        }
    }
    return newest;
}

// Strictly older only: the file carrying timeId itself is never returned. A name without an id
// yields "", which sorts before any id, so names should hold configuration files only.
std::vector<std::string> ZORConfigFileText::olderNames(const std::vector<std::string>& names,
                                                       const std::string& timeId) {
    std::vector<std::string> older;
    for (const std::string& name : names) {
        if (timeIdOf(name) < timeId)
            older.push_back(name);
    }
    return older;
}

// Gives the candidate, or one more than the highest listed id if that is larger, so a new file
// sorts as newest even when the clock is behind. With candidate 100 and listed ids 120 and 150 the
// result is 151, in whatever order they come. Names without a valid id are ignored.
bool ZORConfigFileText::nextTimeId(uint64_t candidateMicros, const std::vector<std::string>& names,
                                   std::string& timeId) {
    uint64_t next = candidateMicros;
    for (const std::string& name : names) {
        uint64_t listed = 0;
        if (!decodeTimeId(timeIdOf(name), listed))
            continue;
        if (listed >= next) {
            // Nothing can follow the highest 64-bit id; adding one would wrap to 0 and make the
            // new file the oldest.
            if (listed == UINT64_MAX)
                return false;
            next = listed + 1;
        }
    }
    timeId = ZORStringUtil::toBase32Fixed(static_cast<unsigned long long>(next));
    return true;
}
