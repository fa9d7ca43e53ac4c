// The local log files of an instance in its configuration directory: one live
// ".logtmp" file that grows, closed ".log" files waiting for upload, a cap on
// their total size, and the age after which an abandoned live file counts as
// finished.
//
// Thread contract: every public operation holds the "LogFile API lock"
// (re-entrant). Lock order: the log writer's lock, then this lock, then the
// configuration file's lock (read for the cap, the client id and inside the
// event serialisation). The sync side lists the files for an upload, a purge
// or a back-off deletion while it holds the configuration directory's
// machine-wide lock, which comes before this one.
#ifndef ZOR_CORE_EVENTS_ZORLOGFILE_H
#define ZOR_CORE_EVENTS_ZORLOGFILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZORConfig;
class ZOREventInfo;
class ZORMutex;

class ZORLogFile {
public:
    // Takes a new time id; creates no file. The files are named under the
    // configuration file's client id, or under namingClientId when one is
    // given (the events of a run that never registered).
    explicit ZORLogFile(ZORConfig* config, const std::string& namingClientId = std::string());
    // Does not close the live file.
    virtual ~ZORLogFile();

    // Appends the batch to the live file, or drops the whole batch while
    // this instance's log files (listFiles) total at least FILESIZETHRESHOLD
    // kilobytes. A new live file begins with its NEWFILE line and is made
    // new: a name that another process's file of the same time id holds
    // passes on to the next id. Deletes every event of the list in any case
    // and leaves its slots null. False when the append failed; the live file
    // is then closed, and the batch's lines wait in memory (they count
    // towards the cap) to go first into the next append, so that a full disk
    // loses no event.
    bool writeEvents(std::vector<ZOREventInfo*>& events);
    // Renews the live file's last-write time (nothing when it does not
    // exist); while lines wait from a failed append, tries to write them.
    void touchCurrentFile();
    // Lines of a failed append wait in memory for the next one.
    bool holdsUnwrittenLines();
    // Renames a written live file to ".log" and takes a new time id; the next
    // batch starts a new live file.
    bool closeCurrentFile();
    // The finished files, then (with includeTemp) the live files, only those
    // not written for more than the stale age with onlyStaleTemp. Bare names
    // of this instance's files: those of the configuration file's current
    // client id under any application name, and those of this application
    // under any client id (written before the id changed, or by a run that
    // never registered). Another application's files under another id are
    // left to it; the size cap counts the same files.
    std::vector<std::string> listFiles(bool includeTemp, bool onlyStaleTemp);

    ZORLogFile(const ZORLogFile&) = delete;
    ZORLogFile& operator=(const ZORLogFile&) = delete;

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: the time id (microseconds since 1970) that each new
    // live file's name is taken from, in place of
    // ZORTimeUtil::nextTimeIdMicros; null restores it. Two log files given
    // the same id stand for two processes naming their files in the same
    // step of the system clock.
    typedef uint64_t (*TimeIdSource)();
    static void setTimeIdSourceForTesting(TimeIdSource source);
#endif

private:
    uint64_t getTotalSizeKB();
    bool appendEvents(const std::vector<ZOREventInfo*>& events);
    bool makeLiveFile();
    std::vector<std::string> listFinishedFiles();
    std::vector<std::string> listTempFiles();
    std::vector<std::string> listFilesWithSuffix(const std::string& suffix);
    std::string getFileNamePrefix();
    std::string livePrefixOrCurrent();
    std::string getTempFileName();
    std::string getFinishedFileName();
    std::string pathOf(const std::string& name) const;
    static uint64_t timeIdAfter(uint64_t current);

    std::unique_ptr<ZORMutex> lock;
    ZORConfig* config;
    // Microseconds since 1970; its 13-character text names the live file.
    uint64_t timeId;
    // This log file has made the live file of timeId and written to it since
    // the last close.
    bool dirty;
    // The name prefix (with the client id) the live file was opened under;
    // "" while no live file has been written since the last close.
    std::string livePrefix;
    // The client id the files are named under; "" for the configuration
    // file's.
    const std::string namingClientId;
    // The event lines of appends that failed, oldest first.
    std::string unwritten;
};

#endif
