// Names of the local log files and the rules that pick them out of a
// directory listing. Pure functions: no platform calls, no locks, no files.
//
//   zorlogV5_<client id>_<product letters>_<application name>_<time id>.logtmp
//   ... .log once closed
#ifndef ZOR_CORE_EVENTS_ZORLOGFILETEXT_H
#define ZOR_CORE_EVENTS_ZORLOGFILETEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ZORLogFileText {
public:
    static const char* liveSuffix();      // ".logtmp"
    static const char* finishedSuffix();  // ".log"

    // "zorlogV5_" + client id + "_" + product letters + "_": shared by the
    // files of every application name of one client id and product.
    static std::string prefix(const std::string& clientId, const std::string& productLetters);
    static std::string liveName(const std::string& prefix, const std::string& appName,
                                const std::string& timeId);
    static std::string finishedName(const std::string& prefix, const std::string& appName,
                                    const std::string& timeId);
    // The length of the longest name of the files of this client id, product
    // and application: a live name with its 13-character time id.
    static std::size_t longestNameLength(const std::string& clientId,
                                         const std::string& productLetters,
                                         const std::string& appName);

    // True when the name begins with the prefix and the rest of it ends with
    // the suffix. Only an ends-with test tells ".log" and ".logtmp" apart
    // whatever the application name holds (an application "my.logger" must
    // still have its files found); ".logtmp" never ends in ".log".
    static bool matches(const std::string& name, const std::string& prefix,
                        const std::string& suffix);
    // The names of the list that match, in listing order.
    static std::vector<std::string> select(const std::vector<std::string>& names,
                                           const std::string& prefix, const std::string& suffix);

    // Whole kilobytes (1024 bytes, rounded down) of a byte total.
    static uint64_t kilobytes(uint64_t bytes);
};

#endif
