#include "core/events/ZORLogFileText.h"

#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"

namespace {
const char kPrefix[] = "zorlogV5_";
const char kLive[] = ".logtmp";
const char kFinished[] = ".log";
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
    return liveName(prefix(clientId, productLetters), appName, std::string(13, '0')).size();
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

bool ZORLogFileText::isProductLogFile(const std::string& name, const std::string& productLetters,
                                      const std::string& suffix) {
    const std::size_t prefixLength = sizeof kPrefix - 1;
    const std::string marker = "_" + productLetters + "_";
    // The prefix, an id of one character at the least, the marker, the suffix.
    if (productLetters.empty() || name.size() < prefixLength + 1 + marker.size() + suffix.size())
        return false;
    if (name.compare(0, prefixLength, kPrefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // <id>_<letters>_<application name>_<time id>: the id is the text before
    // the first "_<letters>_" (the letters between two underscores never
    // stand in an id the server gave).
    const std::string rest = name.substr(prefixLength, name.size() - prefixLength - suffix.size());
    const std::size_t at = rest.find(marker, 1);
    return at != std::string::npos && isWellFormedClientId(rest.substr(0, at));
}

std::vector<std::string> ZORLogFileText::selectProductLogFiles(
    const std::vector<std::string>& names, const std::string& productLetters,
    const std::string& suffix) {
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (isProductLogFile(name, productLetters, suffix))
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

uint64_t ZORLogFileText::kilobytes(uint64_t bytes) {
    return bytes / 1024;
}
