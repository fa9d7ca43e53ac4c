// The server-controlled settings and the client id of an instance, kept in
// the signed configuration file of the configuration directory.
//
// Thread contract: every public operation holds the "ConfigFile API lock"
// (re-entrant) for its own duration and takes no other lock while holding it:
// the lock is a leaf, taken after the SDK state lock, the sync manager's state
// lock and the log file's lock. The feature filter holds it once for all of
// its steps; the limit helpers read their thresholds under it and cut the
// texts after giving it back. load reads the directory without it and takes
// it only to put what it found in place (see load).
#ifndef ZOR_CORE_CONFIG_ZORCONFIGFILE_H
#define ZOR_CORE_CONFIG_ZORCONFIGFILE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config/ZORConfigFileText.h"
#include "core/config/ZORFeatureLog.h"

class ZORMutex;
struct ZORSDKSettings;

class ZORConfigFile {
public:
    // States of the object against its file.
    enum {
        ZOR_CFG_CONSTRUCTING = 0,
        ZOR_CFG_CONSTRUCTED = 1,
        ZOR_CFG_NO_FILE = 2,
        ZOR_CFG_IN_STEP = 3,
        ZOR_CFG_MODIFIED = 4,
        ZOR_CFG_SAVE_FAILED = 5
    };

    // Reads no file. settings may be null (then the signature is required
    // and the default settings' salt is used).
    ZORConfigFile(const ZORSDKSettings* settings, const std::string& configDir,
                  const std::string& productId, const std::string& appName);
    // Saves once when there are unsaved changes (states 4 and 5).
    ~ZORConfigFile();

    ZORConfigFile(const ZORConfigFile&) = delete;
    ZORConfigFile& operator=(const ZORConfigFile&) = delete;

    // Loads the newest valid file of this product and application; true
    // when one was loaded. Older files are deleted after a success. A file
    // whose client id is well formed but would make a log file's path too
    // long for the directory is not loaded and left as it is, and
    // isClientIdTooLongForDirectory answers true until the next load. A
    // newest file that cannot be read (held open without sharing by another
    // process) is read again for about a second; when it still cannot be
    // read, nothing is loaded or deleted and isFileUnreadable answers true
    // until the next load.
    //
    // Thread contract: the directory is listed and the file read (with the
    // waits between the reads) without the lock, and the outcome is put in
    // place under it in one step: a reader on another thread (the state
    // query runs while createConfig loads) never waits for the retries, and
    // sees either the object as it was before the load (the defaults) or as
    // the load leaves it, never a part of each. load runs once, in
    // createConfig, before any thread exists that changes or saves the
    // object (the registration and sync workers, the log writer); it is not
    // run beside a save or a change.
    bool load();
    // Writes the current values as a new signed file (in states 3 to 5).
    // The temporary file is made new under a name that no one else holds
    // (another process may save in the same step of the clock): when the
    // name is taken the next time id is used. A failed save removes only the
    // temporary file that it made itself.
    bool save();

    // Applies one "KEY:value" line of a reply's CONFIG section (key with
    // its colon); true when something changed.
    bool applyServerSetting(const std::string& key, const std::string& value);
    // Stores the client id of a reply's "CLIENTID:" line; false (and nothing
    // changes) for an id that cannot be part of a file name (printable ASCII
    // only) or that would make the path of a log file in the directory too
    // long.
    bool setClientId(const std::string& clientId);

    // Feature lists.
    bool isInFtWhitelist(const ZORFeaturePair& pair) const;
    bool isInFtList(const ZORFeaturePair& pair) const;
    void clearNewFeatures();

    // Feature filter and server text limits, applied when events are
    // serialised into their log lines.
    bool isEventAllowed(const std::string& category, const std::string& name);
    bool applyExceptionLimits(std::string& text3, std::string& text4);
    void limitCustomText(std::string& text);
    void limitNameValuePair(std::pair<std::string, std::string>& pair);

    // Readers: each a copy taken under the lock.
    std::string getConfigVersion() const;
    std::string getCallHomeUrl() const;
    std::string getClientId() const;
    uint32_t getNameSizeThreshold() const;
    uint32_t getValueSizeThreshold() const;
    uint32_t getCustomTextThreshold() const;
    uint32_t getEtFlag() const;
    uint32_t getExceptionTextThreshold() const;
    uint32_t getFeatListLimit() const;
    uint32_t getFileSizeThreshold() const;
    bool getFtFlag() const;
    uint32_t getMessageTimeThreshold() const;
    uint32_t getAutoSyncTimeThreshold() const;
    uint32_t getManualSyncTimeThreshold() const;
    uint32_t getBackoffUntil() const;
    bool isBackoffActive() const;
    bool isDisabled() const;
    // The same two flags read without the lock, for the host's event calls;
    // kept in step with every change of either.
    bool isBackoffActiveUnlocked() const { return (mirroredFlags.load() & kMirrorBackoff) != 0; }
    bool isDisabledUnlocked() const { return (mirroredFlags.load() & kMirrorDisabled) != 0; }
    bool isOptOut() const;
    ZORFeatureList getFtWhitelist() const;
    ZORFeatureList getFtList() const;
    ZORFeatureList getNewFeatures() const;
    ZORConfigSettingsVO getSettings() const;
    std::string getTimeId() const;
    std::string getSignature() const;
    int getState() const;
    bool isClientIdTooLongForDirectory() const;
    bool isFileUnreadable() const;
    // The name of the file last loaded or saved ("" before either).
    std::string getFileName() const;

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: the time id (microseconds since 1970) that every save
    // starts from, in place of ZORTimeUtil::nextTimeIdMicros; null restores
    // it. Two objects given the same id stand for two processes saving in
    // the same step of the system clock.
    typedef uint64_t (*TimeIdSource)();
    static void setTimeIdSourceForTesting(TimeIdSource source);
#endif

private:
    void setDefaults();
    bool isUsableClientId(const std::string& clientId) const;
    bool logPathsFit(const std::string& clientId) const;
    bool verify(const ZORConfigSettingsVO& read, const std::string& readSignature) const;
    std::string fileNamePrefix() const;
    std::string fileName() const;
    std::string pathOf(const std::string& name) const;
    std::vector<std::string> listConfigFiles() const;
    std::string findNewestFile() const;
    std::vector<std::string> listOlderFiles() const;
    void deleteOlderFiles() const;
    enum ReadOutcome { READ_OK, READ_INVALID, READ_GONE, READ_FAILED };
    // Reads and parses a listed file; a present file that cannot be read is
    // read again while retriesLeft lasts (each retry uses one). Touches no
    // member: runs without the lock.
    ReadOutcome readFile(const std::string& name, unsigned& retriesLeft, ZORConfigSettingsVO& read,
                         std::string& readSignature) const;
    // What load found in the directory.
    enum FoundOutcome { FOUND_NOTHING, FOUND_VALID, FOUND_ID_TOO_LONG, FOUND_UNREADABLE };
    struct Found {
        FoundOutcome outcome = FOUND_NOTHING;  // no file, or none valid
        std::string name;                      // the valid file's name
        ZORConfigSettingsVO values;
        std::string signature;
    };
    // Finds and reads the newest file, reading a held one again and listing
    // again when the file went meanwhile. Without the lock: it reads only
    // the directory, product id and application name, which never change
    // after construction, and the settings block.
    Found findAndRead() const;
    std::string serialize() const;
    std::string sign(const std::string& body) const;
    std::string salt() const;
    bool signatureRequired() const;
    // Copies backoffActive and the DISABLED setting to mirroredFlags; called
    // with the lock held after every change of either.
    void mirrorFlags();

    ZORMutex* lock;  // "ConfigFile API lock", re-entrant, owned
    int state;
    const ZORSDKSettings* settings;  // not owned
    const std::string configDir;
    const std::string productId;
    const std::string appName;
    bool backoffActive;
    std::string timeId;
    std::string signature;
    ZORConfigSettingsVO values;  // the server settings, configVersion to ftList
    ZORFeatureLog newFeatures;   // memory only, never written
    // The id of the last save attempt (microseconds), so that a save after a
    // failed one never reuses its name, also while the clock is behind.
    uint64_t lastSaveId;
    static const unsigned kMirrorBackoff = 1;
    static const unsigned kMirrorDisabled = 2;
    std::atomic<unsigned> mirroredFlags;
    // The last load met a valid file whose client id is too long for the
    // directory.
    bool clientIdTooLong;
    // The last load met a newest file that it could not read.
    bool fileUnreadable;
};

#endif
