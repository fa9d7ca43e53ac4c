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

    // A client id that may stand in a file name: printable ASCII only (the
    // names go to the ANSI file calls, where other bytes would become the
    // characters of whatever code page is current), no path character, not
    // "." or "..".
    static bool isWellFormedClientId(const std::string& clientId);

    // True when the name has the form of a log file of the product, under any
    // client id and application name: "zorlogV5_", a well-formed client id,
    // "_", the product letters, "_", and a rest that ends with the suffix. Only an
    // ends-with test tells ".log" and ".logtmp" apart whatever the
    // application name holds ("my.logger" must still have its files found);
    // ".logtmp" never ends in ".log". The client id is not compared: files
    // written before the id changed (a new id from the server, a registration
    // after a damaged configuration file) are still this product's files.
    static bool isProductLogFile(const std::string& name, const std::string& productLetters,
                                 const std::string& suffix);
    // The names of the list that are log files of the product with the
    // suffix, in listing order.
    static std::vector<std::string> selectProductLogFiles(const std::vector<std::string>& names,
                                                          const std::string& productLetters,
                                                          const std::string& suffix);

    // The name of the machine-wide lock that the processes working on the
    // log files of one configuration directory share. It comes from the
    // directory's identity (ZORFileUtil::fileIdentity), so every path that
    // leads to the directory gives the same name; from directory, the
    // normalised (absolute, upper-case) path, when identity is empty.
    static std::string directoryLockName(const std::string& directory, const std::string& identity);

    // Whole kilobytes (1024 bytes, rounded down) of a byte total.
    static uint64_t kilobytes(uint64_t bytes);
};

#endif
