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

    // The client id under which an instance that has no id from the server
    // writes the events of its run: "0 " ("0" is what an instance without
    // an id reports, and no id from the server ends in a blank, since every
    // reply line is trimmed before it is read). Well formed, so that the
    // application's later runs take its files as their own; two characters,
    // so that its names are no longer than the configuration file's
    // temporary name, which createConfig found room for.
    static const char* unregisteredClientId();

    // True when the name has the form of a log file of the product, under any
    // client id and application name: "zorlogV5_", a well-formed client id,
    // "_", the product letters, "_", and a rest that ends with the suffix. Only an
    // ends-with test tells ".log" and ".logtmp" apart whatever the
    // application name holds ("my.logger" must still have its files found);
    // ".logtmp" never ends in ".log". The client id is the text before the
    // first "_<letters>_" (the letters between two underscores never stand
    // in an id the server gave).
    static bool isProductLogFile(const std::string& name, const std::string& productLetters,
                                 const std::string& suffix);
    // The application name of a log file of the product: the text between
    // the "_<letters>_" after the client id and the last "_", which begins
    // the time id, so that the name may hold "_" itself. False when no time
    // id (1 to 13 of its digits, 0-9 and A-V) or no application name stands
    // there.
    static bool applicationOf(const std::string& name, const std::string& productLetters,
                              const std::string& suffix, std::string& appName);
    // True when a log file of the product belongs to the instance of the
    // client id (empty while it has none) and the application: the files of
    // its current id, whatever application wrote them, and the files of its
    // application under any well-formed id (those written before the id
    // changed, after a damaged configuration file or while no registration
    // succeeded). Another application's file under another id is that
    // application's: it is never sent, deleted or counted here.
    static bool isOwnLogFile(const std::string& name, const std::string& productLetters,
                             const std::string& suffix, const std::string& clientId,
                             const std::string& appName);
    // The names of the list that are own log files with the suffix, in
    // listing order.
    static std::vector<std::string> selectOwnLogFiles(const std::vector<std::string>& names,
                                                      const std::string& productLetters,
                                                      const std::string& suffix,
                                                      const std::string& clientId,
                                                      const std::string& appName);

    // The name of one machine-wide mutex that the processes working on the
    // log files of one configuration directory share. It comes from the
    // directory's identity (ZORFileUtil::fileIdentity), so every path that
    // leads to the directory gives the same name; from directory, the
    // normalised (absolute, upper-case) path, when identity is empty.
    static std::string directoryLockName(const std::string& directory, const std::string& identity);

    // The names of the mutexes that make up the lock of a configuration
    // directory's log files, in the order they are taken: the one of the
    // normalised path, which stays while the directory is replaced by another
    // of the same name, then the one of its identity (none when identity is
    // empty), which every path to the directory shares.
    static std::vector<std::string> directoryLockNames(const std::string& directory,
                                                       const std::string& identity);

    // Whole kilobytes (1024 bytes, rounded down) of a byte total.
    static uint64_t kilobytes(uint64_t bytes);
};

#endif
