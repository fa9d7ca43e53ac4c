#include "core/events/ZORLogFileText.h"

#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"

namespace {
const char kPrefix[] = "zorlogV5_";
const char kLive[] = ".logtmp";
const char kFinished[] = ".log";
const char kUnregisteredId[] = "0 ";
const std::size_t kTimeIdLength = 13;
}  // namespace

const char* ZORLogFileText::liveSuffix() {
    return kLive;
}

const char* ZORLogFileText::finishedSuffix() {
    return kFinished;
}

std::string ZORLogFileText::prefix(const std::string& clientId, const std::string& productLetters) {
    return std::string(kPrefix) + clientId + "_" + productLetters + "_";
}

std::size_t ZORLogFileText::longestNameLength(const std::string& clientId,
                                              const std::string& productLetters,
                                              const std::string& appName) {
    return liveName(prefix(clientId, productLetters), appName, std::string(kTimeIdLength, '0'))
        .size();
}

std::string ZORLogFileText::liveName(const std::string& prefix, const std::string& appName,
                                     const std::string& timeId) {
    return prefix + appName + "_" + timeId + kLive;
}

std::string ZORLogFileText::finishedName(const std::string& prefix, const std::string& appName,
                                         const std::string& timeId) {
    return prefix + appName + "_" + timeId + kFinished;
}

bool ZORLogFileText::isWellFormedClientId(const std::string& clientId) {
    for (char c : clientId) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return ZORStringUtil::isValidFileNameComponent(clientId);
}

const char* ZORLogFileText::unregisteredClientId() {
    return kUnregisteredId;
}

namespace {
// The text between "zorlogV5_" and the suffix, and where in it the
// "_<letters>_" after the client id stands; false when the name is not of
// that form.
bool splitName(const std::string& name, const std::string& productLetters,
               const std::string& suffix, std::string& rest, std::size_t& marker) {
    const std::size_t prefixLength = sizeof kPrefix - 1;
    const std::string markerText = "_" + productLetters + "_";
    // The prefix, an id of one character at the least, the marker, the suffix.
    if (productLetters.empty() ||
        name.size() < prefixLength + 1 + markerText.size() + suffix.size())
        return false;
    if (name.compare(0, prefixLength, kPrefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // <id>_<letters>_<application name>_<time id>: the id is the text before
    // the first "_<letters>_".
    rest = name.substr(prefixLength, name.size() - prefixLength - suffix.size());
    marker = rest.find(markerText, 1);
    return marker != std::string::npos &&
           ZORLogFileText::isWellFormedClientId(rest.substr(0, marker));
}

bool isTimeIdDigit(char c) {
    // The digits of ZORStringUtil::toBase32Fixed.
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'V');
}

// The application name of a split name: from the end of the marker to the
// last "_", which begins the time id (its digits hold none, so the
// application name before it may).
bool appNameIn(const std::string& rest, std::size_t marker, const std::string& productLetters,
               std::string& appName) {
    const std::size_t appStart = marker + productLetters.size() + 2;
    const std::size_t last = rest.rfind('_');
    if (last == std::string::npos || last <= appStart)
        return false;
    const std::size_t timeIdLength = rest.size() - last - 1;
    if (timeIdLength == 0 || timeIdLength > kTimeIdLength)
        return false;
    for (std::size_t i = last + 1; i < rest.size(); ++i) {
        if (!isTimeIdDigit(rest[i]))
            return false;
    }
    appName = rest.substr(appStart, last - appStart);
    return true;
}
}  // namespace

bool ZORLogFileText::isProductLogFile(const std::string& name, const std::string& productLetters,
                                      const std::string& suffix) {
    std::string rest;
    std::size_t marker = 0;
    return splitName(name, productLetters, suffix, rest, marker);
}

bool ZORLogFileText::applicationOf(const std::string& name, const std::string& productLetters,
                                   const std::string& suffix, std::string& appName) {
    std::string rest;
    std::size_t marker = 0;
    return splitName(name, productLetters, suffix, rest, marker) &&
           appNameIn(rest, marker, productLetters, appName);
}

bool ZORLogFileText::isOwnLogFile(const std::string& name, const std::string& productLetters,
                                  const std::string& suffix, const std::string& clientId,
                                  const std::string& appName) {
    std::string rest;
    std::size_t marker = 0;
    if (!splitName(name, productLetters, suffix, rest, marker))
        return false;
    // The current id's files, of every application name, as the name
    // begins; an id that held "_<letters>_" itself still finds its own.
    if (!clientId.empty()) {
        const std::string current = prefix(clientId, productLetters);
        if (name.compare(0, current.size(), current) == 0)
            return true;
    }
    std::string written;
    return !appName.empty() && appNameIn(rest, marker, productLetters, written) &&
           written == appName;
}

std::vector<std::string> ZORLogFileText::selectOwnLogFiles(const std::vector<std::string>& names,
                                                           const std::string& productLetters,
                                                           const std::string& suffix,
                                                           const std::string& clientId,
                                                           const std::string& appName) {
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (isOwnLogFile(name, productLetters, suffix, clientId, appName))
            kept.push_back(name);
    }
    return kept;
}

std::string ZORLogFileText::directoryLockName(const std::string& directory,
                                              const std::string& identity) {
    // Kernel object names take no backslash and at most MAX_PATH characters:
    // the directory goes in as its digest. The global namespace reaches the
    // processes of every session. An identity never reads like a normalised
    // path (which begins with a drive or a backslash), so the two kinds of
    // names never meet.
    return "Global\\zorsdk-logs-" +
           ZORCryptoUtil::sha256Hex(identity.empty() ? directory : identity);
}

std::vector<std::string> ZORLogFileText::directoryLockNames(const std::string& directory,
                                                            const std::string& identity) {
    std::vector<std::string> names(1, directoryLockName(directory, ""));
    // Without an identity the path's name is the only one.
    if (!identity.empty())
        names.push_back(directoryLockName(directory, identity));
    return names;
}

uint64_t ZORLogFileText::kilobytes(uint64_t bytes) {
    return bytes / 1024;
}
