#include "core/events/ZORLogFileText.h"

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

bool ZORLogFileText::matches(const std::string& name, const std::string& prefix,
                             const std::string& suffix) {
    if (name.size() < prefix.size() + suffix.size())
        return false;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> ZORLogFileText::select(const std::vector<std::string>& names,
                                                const std::string& prefix,
                                                const std::string& suffix) {
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        if (matches(name, prefix, suffix))
            kept.push_back(name);
    }
    return kept;
}

uint64_t ZORLogFileText::kilobytes(uint64_t bytes) {
    return bytes / 1024;
}
