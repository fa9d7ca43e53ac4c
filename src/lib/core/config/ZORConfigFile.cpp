#include "core/config/ZORConfigFile.h"

#include <atomic>
#include <cstdio>

#include "core/config/ZORProductIdLetters.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZORLogFileText.h"
#include "foundation/ZORFileText.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORTimeSpecVO.h"
#include "foundation/ZORTimeUtil.h"

namespace {

// Bounds the retries in load when files keep vanishing between listing and reading.
const unsigned kLoadAttempts = 5;

// Names that a save tries before it gives up: each one taken by another
// process's save passes on to the next id.
const unsigned kSaveNameTries = 64;

// A file that another process holds open without sharing (a backup tool, a
// virus scanner, an editor) cannot be read for a while: it is read again,
// for about a second in all over one load, before the load gives up on it.
const unsigned kUnreadableRetries = 20;
const unsigned kUnreadableRetryMicros = 50000;

#ifdef ZOR_TESTING
std::atomic<ZORConfigFile::TimeIdSource> g_testTimeIdSource(nullptr);
#endif

// Microseconds since 1970 for the id of a new file.
uint64_t saveTimeIdMicros() {
#ifdef ZOR_TESTING
    const ZORConfigFile::TimeIdSource source = g_testTimeIdSource.load();
    if (source != nullptr)
        return source();
#endif
    return ZORTimeUtil::nextTimeIdMicros();
}

uint32_t nowSeconds() {
    return ZORTimeSpecVO::now().seconds;
}

// Both parts must match exactly. A pair without a name never matches, so unnamed events are
// neither whitelisted nor blocked by the lists.
bool containsPair(const ZORFeatureList& list, const std::string& category,
                  const std::string& name) {
    if (name.empty())
        return false;
    for (const ZORFeaturePair& item : list) {
        if (item.second == name && item.first == category)
            return true;
    }
    return false;
}

// ZORStringUtil::truncateUtf8 in place: the text keeps its first maxChars
// UTF-8 characters ("" for 0), and a text within the limit is not copied.
void cutUtf8(std::string& text, uint32_t maxChars) {
    if (maxChars == 0) {
        text.clear();
        return;
    }
    if (text.size() <= maxChars)
        return;  // never more characters than bytes
    uint64_t leads = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the top bits 10, so other bytes start a character. With
        // maxChars 2, "aéb" (4 bytes) counts a and é, then cuts at the b on index 3, leaving 3
        // bytes and no split character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (leads == maxChars) {
                text.erase(i);
                return;
            }
            ++leads;
        }
    }
}

}  // namespace

#ifdef ZOR_TESTING
void ZORConfigFile::setTimeIdSourceForTesting(TimeIdSource source) {
    g_testTimeIdSource.store(source);
}
#endif

ZORConfigFile::ZORConfigFile(const ZORSDKSettings* settings_, const std::string& configDir_,
                             const std::string& productId_, const std::string& appName_)
    : lock(nullptr),
      state(ZOR_CFG_CONSTRUCTING),
      settings(settings_),
      configDir(configDir_),
      productId(productId_),
      appName(appName_),
      backoffActive(false),
      lastSaveId(0),
      mirroredFlags(0),
      clientIdTooLong(false),
      fileUnreadable(false) {
    lock = new ZORMutexWindows(true, "ConfigFile API lock");
    setDefaults();
    state = ZOR_CFG_CONSTRUCTED;
}

ZORConfigFile::~ZORConfigFile() {
    try {
        // Only unsaved changes are written, including those whose last save failed; a file already
        // in step is left alone.
        if (state == ZOR_CFG_MODIFIED || state == ZOR_CFG_SAVE_FAILED)
            save();
    } catch (...) {
        // A destructor gives up quietly; the changes are lost with the instance.
    }
    delete lock;
}

// ---- Internal operations (called with the lock held) -----------------------

void ZORConfigFile::setDefaults() {
    // Also drops the time id and signature, so after a failed load no file name or signature of a
    // rejected file remains. The caller sets the state.
    values = ZORConfigSettingsVO();
    newFeatures.clear();
    timeId.clear();
    signature.clear();
    backoffActive = false;
    mirrorFlags();
}

void ZORConfigFile::mirrorFlags() {
    // Both flags go out in a single store, so a reader of mirroredFlags never sees one updated
    // without the other. This must run after each change to backoffActive or values.disabled.
    mirroredFlags.store((backoffActive ? kMirrorBackoff : 0u) |
                        (values.disabled ? kMirrorDisabled : 0u));
}

std::string ZORConfigFile::salt() const {
    // Without a settings block, the default block's salt: the value lives in
    // one place only.
    uint32_t value =
        settings != nullptr ? settings->configSignatureSalt : ZORSDKSettings().configSignatureSalt;
    return ZORStringUtil::toString(static_cast<unsigned int>(value));
}

bool ZORConfigFile::signatureRequired() const {
    // Without a settings block the strict choice applies: a signature is required.
    return settings == nullptr || settings->requireConfigSignature;
}

bool ZORConfigFile::logPathsFit(const std::string& clientId) const {
    // The client id becomes part of the log file names: the longest log file
    // path it makes must fit the file calls, or the files written under it
    // could never be renamed, counted, listed or sent.
    return ZORFileText::nameFitsInDirectory(
        configDir,
        ZORLogFileText::longestNameLength(clientId, productIdToLetters(productId), appName));
}

// The full test for a new client id. verify checks the form alone, so that load can tell a too
// long id from a bad file.
bool ZORConfigFile::isUsableClientId(const std::string& clientId) const {
    return ZORLogFileText::isWellFormedClientId(clientId) && logPathsFit(clientId);
}

bool ZORConfigFile::verify(const ZORConfigSettingsVO& read,
                           const std::string& readSignature) const {
    // A file's id that is well formed but too long for this directory is
    // judged by load, which must not take such a file for a missing one.
    if (!ZORLogFileText::isWellFormedClientId(read.clientId))
        return false;
    if (sign(ZORConfigFileText::serializeBody(read)) == readSignature)
        return true;
    return !signatureRequired();
}

std::string ZORConfigFile::fileNamePrefix() const {
    return ZORConfigFileText::fileNamePrefix(productIdToLetters(productId), appName);
}

// The name follows from the current timeId, so save must set the new id before asking for it.
std::string ZORConfigFile::fileName() const {
    return ZORConfigFileText::fileName(fileNamePrefix(), timeId);
}

std::string ZORConfigFile::pathOf(const std::string& name) const {
    return configDir + ZORFileUtil::pathSeparator() + name;
}

std::vector<std::string> ZORConfigFile::listConfigFiles() const {
    std::string prefix = fileNamePrefix();
    std::vector<std::string> kept;
    for (const std::string& name : ZORFileUtil::listFiles(configDir)) {
        if (ZORConfigFileText::isConfigFileName(name, prefix))
            kept.push_back(name);
    }
    return kept;
}

// Returns an empty name when the directory holds no matching file, which load takes as having no
// configuration.
std::string ZORConfigFile::findNewestFile() const {
    return ZORConfigFileText::newestName(listConfigFiles());
}

std::vector<std::string> ZORConfigFile::listOlderFiles() const {
    return ZORConfigFileText::olderNames(listConfigFiles(), timeId);
}

// Deletes the files older than timeId, so timeId must already name the file to keep. A failed
// removal is ignored: the newest file still wins at the next load, and later calls try again.
void ZORConfigFile::deleteOlderFiles() const {
    for (const std::string& name : listOlderFiles()) {
        std::string path = pathOf(name);
        if (ZORFileUtil::isFile(path))
            std::remove(path.c_str());
    }
}

ZORConfigFile::ReadOutcome ZORConfigFile::readFile(const std::string& name, unsigned& retriesLeft,
                                                   ZORConfigSettingsVO& read,
                                                   std::string& readSignature) const {
    const std::string path = pathOf(name);
    std::string text;
    while (!ZORFileUtil::readFile(path, text)) {
        if (!ZORFileUtil::isFile(path))
            return READ_GONE;
        if (retriesLeft == 0)
            return READ_FAILED;
        --retriesLeft;
        ZORThread::sleep(ZORTimeSpecVO(0, kUnreadableRetryMicros));
    }
    if (!ZORConfigFileText::parseFileText(text, read, readSignature))
        return READ_INVALID;
    return READ_OK;
}

std::string ZORConfigFile::serialize() const {
    return ZORConfigFileText::serializeBody(values);
}

std::string ZORConfigFile::sign(const std::string& body) const {
    return ZORConfigFileText::signBody(body, salt());
}

// ---- Load and save ---------------------------------------------------------

ZORConfigFile::Found ZORConfigFile::findAndRead() const {
    Found found;
    unsigned retriesLeft = kUnreadableRetries;
    for (unsigned attempt = 0; attempt < kLoadAttempts; ++attempt) {
        const std::string name = findNewestFile();
        if (name.empty())
            return found;
        ZORConfigSettingsVO read;
        std::string readSignature;
        const ReadOutcome outcome = readFile(name, retriesLeft, read, readSignature);
        if (outcome == READ_FAILED) {
            // Present but unreadable: its content is unknown, so it is
            // neither taken for a missing or damaged file (which would
            // register anew) nor passed over for an older one (whose save
            // would then delete it). Nothing is deleted.
            found.outcome = FOUND_UNREADABLE;
            return found;
        }
        if (outcome == READ_OK && verify(read, readSignature)) {
            // The installation is registered, but perhaps not for a
            // directory of this length: then the file stays as it is and
            // nothing is deleted.
            found.outcome = logPathsFit(read.clientId) ? FOUND_VALID : FOUND_ID_TOO_LONG;
            found.name = name;
            found.values = read;
            found.signature = readSignature;
            return found;
        }
        // A present file that fails stays failed.
        if (ZORFileUtil::isFile(pathOf(name)))
            return found;
        // Replaced by another process meanwhile: list again.
        ZORThread::sleep(ZORTimeSpecVO(0, 1000));
    }
    return found;
}

bool ZORConfigFile::load() {
    // Found and read without the lock, which the waits for a file held
    // elsewhere would otherwise keep from the readers (the state query of a
    // host's UI among them); put in place under it in one step.
    const Found found = findAndRead();
    ZORMutexLock guard(lock);
    setDefaults();
    clientIdTooLong = found.outcome == FOUND_ID_TOO_LONG;
    fileUnreadable = found.outcome == FOUND_UNREADABLE;
    if (found.outcome != FOUND_VALID) {
        state = ZOR_CFG_NO_FILE;
        return false;
    }
    values = found.values;
    signature = found.signature;
    backoffActive = values.backoffUntil != 0 && nowSeconds() < values.backoffUntil;
    mirrorFlags();
    timeId = ZORConfigFileText::timeIdOf(found.name);
    deleteOlderFiles();
    state = ZOR_CFG_IN_STEP;
    return true;
}

bool ZORConfigFile::save() {
    ZORMutexLock guard(lock);
    if (state != ZOR_CFG_IN_STEP && state != ZOR_CFG_MODIFIED && state != ZOR_CFG_SAVE_FAILED) {
        return false;
    }
    const std::string oldTimeId = timeId;
    const std::string oldSignature = signature;
    const std::string body = serialize();
    signature = sign(body);
    const std::string text = ZORConfigFileText::buildFileText(signature, body);

    // The new id lies above every kept file's, also when the clock was set
    // back, so the file written now is the one the next load picks; and above
    // the last attempt's, whose name may be the reason that it failed.
    uint64_t candidate = saveTimeIdMicros();
    if (lastSaveId != 0 && candidate <= lastSaveId)
        candidate = lastSaveId + 1;
    const std::vector<std::string> listed = listConfigFiles();
    const std::string prefix = fileNamePrefix();
    std::string name;
    std::string tempName;
    bool created = false;
    // The id is unique only within this process: another process on the
    // directory may save in the same step of the clock and take the same
    // name. The temporary file is therefore made new, never opened when it
    // exists, and a name already taken (another save's temporary file, or
    // the file it renamed its own to) passes on to the next id.
    for (unsigned tries = 0; !created && tries < kSaveNameTries; ++tries) {
        std::string newTimeId;
        uint64_t id = 0;
        if (candidate == 0 || !ZORConfigFileText::nextTimeId(candidate, listed, newTimeId) ||
            !ZORConfigFileText::decodeTimeId(newTimeId, id))
            break;
        lastSaveId = id;
        candidate = id + 1;  // 0 after the last id: no further try
        name = ZORConfigFileText::fileName(prefix, newTimeId);
        tempName = name + ZORConfigFileText::kTempSuffix;
        const ZORFileUtil::CreateOutcome made = ZORFileUtil::createNewFile(pathOf(tempName), text);
        if (made == ZORFileUtil::CREATE_FAILED)
            break;
        if (made == ZORFileUtil::CREATE_NAME_TAKEN)
            continue;
        if (ZORFileUtil::isFile(pathOf(name))) {
            // Another save of this id has renamed its file already.
            std::remove(pathOf(tempName).c_str());
            continue;
        }
        timeId = newTimeId;
        created = true;
    }

    if (created && ZORFileUtil::renameInDirectory(configDir, tempName, name)) {
        deleteOlderFiles();
        state = ZOR_CFG_IN_STEP;
        return true;
    }
    if (created) {
        // Made new by this save, so its own: a full disk or a name that
        // cannot be taken must not gather one per try. No other save opens
        // or removes it.
        std::remove(pathOf(tempName).c_str());
    }
    timeId = oldTimeId;
    signature = oldSignature;
    state = ZOR_CFG_SAVE_FAILED;
    return false;
}

// ---- Server settings -------------------------------------------------------

bool ZORConfigFile::applyServerSetting(const std::string& key, const std::string& value) {
    typedef ZORConfigFileText T;
    ZORMutexLock guard(lock);

    bool applied = false;
    if (key == T::kConfigVersionKey) {
        values.configVersion = value;
        applied = true;
    } else if (key == T::kCallHomeUrlKey) {
        values.callHomeUrl = value;
        applied = true;
    } else if (key == T::kClientIdKey) {
        // Takes the lock a second time on the same thread, so the lock must allow that.
        // setClientId sets the state itself, and the mirrored flags do not depend on the client
        // id.
        return setClientId(value);
    } else if (key == T::kBackoffKey) {
        int hours = 0;
        if (ZORStringUtil::parseInt(value, hours)) {
            if (hours != 0) {
                // The server sends a duration in hours, stored as an end time in seconds: 2 hours
                // received at 1000 give 1000 + 7200 = 8200.
                values.backoffUntil = nowSeconds() + static_cast<uint32_t>(hours) * 3600u;
                backoffActive = true;
            } else {
                // 0 ends any back-off now, as a later load would read it.
                values.backoffUntil = 0;
                backoffActive = false;
            }
            applied = true;
        }
    } else if (key == T::kFtWhitelistKey) {
        values.ftWhitelist.clear();
        T::parsePairList(value, values.ftWhitelist);
        applied = true;
    } else if (key == T::kFtListKey) {
        T::parsePairList(value, values.ftList);
        applied = true;
    } else {
        struct NumberKey {
            const char* key;
            uint32_t* field;
        };
        // Each entry ties a key to the field it sets, so a further numeric setting needs just one
        // more line. The pointers refer to values, which the lock guards throughout.
        const NumberKey numbers[] = {
            {T::kNameSizeThresholdKey, &values.nameSizeThreshold},
            {T::kValueSizeThresholdKey, &values.valueSizeThreshold},
            {T::kCustomTextThresholdKey, &values.customTextThreshold},
            {T::kEtFlagKey, &values.etFlag},
            {T::kExceptionTextThresholdKey, &values.exceptionTextThreshold},
            {T::kFeatListLimitKey, &values.featListLimit},
            {T::kFileSizeThresholdKey, &values.fileSizeThreshold},
            {T::kMessageTimeThresholdKey, &values.messageTimeThreshold},
            {T::kAutoSyncTimeThresholdKey, &values.autoSyncTimeThreshold},
            {T::kManualSyncTimeThresholdKey, &values.manualSyncTimeThreshold},
        };
        struct FlagKey {
            const char* key;
            bool* field;
        };
        const FlagKey flags[] = {
            {T::kFtFlagKey, &values.ftFlag},
            {T::kDisabledKey, &values.disabled},
            {T::kOptOutKey, &values.optOut},
        };
        for (const NumberKey& entry : numbers) {
            if (key != entry.key)
                continue;
            int parsed = 0;
            if (ZORStringUtil::parseInt(value, parsed)) {
                *entry.field = static_cast<uint32_t>(parsed);
                applied = true;
            }
        }
        for (const FlagKey& entry : flags) {
            if (key != entry.key)
                continue;
            int parsed = 0;
            if (ZORStringUtil::parseInt(value, parsed)) {
                *entry.field = parsed != 0;
                // For flags, 0 means off and another number means on.
                applied = true;
            }
        }
    }
    if (applied) {
        state = ZOR_CFG_MODIFIED;
        // The reply may have changed disabled or the back-off, so the mirrored copy is renewed
        // before the lock is released.
        mirrorFlags();
    }
    return applied;
}

bool ZORConfigFile::setClientId(const std::string& clientId) {
    ZORMutexLock guard(lock);
    // An unusable id changes nothing. A good one makes the state modified, which also lets save
    // write a first file where none existed.
    if (!isUsableClientId(clientId))
        return false;
    values.clientId = clientId;
    state = ZOR_CFG_MODIFIED;
    return true;
}

// ---- Feature lists, filter and limits --------------------------------------

bool ZORConfigFile::isInFtWhitelist(const ZORFeaturePair& pair) const {
    ZORMutexLock guard(lock);
    return containsPair(values.ftWhitelist, pair.first, pair.second);
}

bool ZORConfigFile::isInFtList(const ZORFeaturePair& pair) const {
    ZORMutexLock guard(lock);
    return containsPair(values.ftList, pair.first, pair.second);
}

void ZORConfigFile::clearNewFeatures() {
    ZORMutexLock guard(lock);
    newFeatures.clear();
}

// The steps in their order under one hold of the lock: the log writer asks
// once for every event it writes, so the lock is taken once per event, and a
// reply is applied either before or after the whole decision.
bool ZORConfigFile::isEventAllowed(const std::string& category, const std::string& name) {
    ZORMutexLock guard(lock);
    // The switch comes before the lists: while ftFlag is off, even whitelisted events are refused.
    if (!values.ftFlag)
        return false;
    // Whitelisted pairs pass here, so they are neither held to the limit nor recorded as new
    // features.
    if (containsPair(values.ftWhitelist, category, name))
        return true;
    if (containsPair(values.ftList, category, name))
        return false;
    const uint32_t counted =
        static_cast<uint32_t>(values.ftList.size()) + static_cast<uint32_t>(newFeatures.size());
    // With a limit of 10, 7 listed and 2 new pairs, the sum 9 lets the event through. Once its
    // pair is added the sum is 10, and from then on only whitelisted events pass.
    if (counted >= values.featListLimit)
        return false;
    // An unnamed event can pass but is not recorded, so it uses up none of the limit.
    if (!name.empty())
        newFeatures.add(category, name);
    return true;
}

// Returns false when exceptions are not to be recorded, leaving both texts alone. Both limits are
// copied under one hold of the lock, so they belong to the same settings, and the cutting runs
// without it.
bool ZORConfigFile::applyExceptionLimits(std::string& text3, std::string& text4) {
    uint32_t etFlag;
    uint32_t text3Limit;
    {
        ZORMutexLock guard(lock);
        etFlag = values.etFlag;
        text3Limit = values.exceptionTextThreshold;
    }
    if (etFlag == 0)
        return false;
    cutUtf8(text3, text3Limit);
    // etFlag doubles as a length: 1 to 9 drop text4 entirely, while from 10 on the number is the
    // most characters kept, so 200 keeps up to 200.
    if (etFlag < 10) {
        text4.clear();
    } else {
        cutUtf8(text4, etFlag);
    }
    return true;
}

void ZORConfigFile::limitCustomText(std::string& text) {
    cutUtf8(text, getCustomTextThreshold());
}

// Takes both limits under one hold of the lock, so a reply arriving meanwhile cannot mix an old
// name limit with a new value limit. A limit of 0 empties its text.
void ZORConfigFile::limitNameValuePair(std::pair<std::string, std::string>& pair) {
    uint32_t nameLimit;
    uint32_t valueLimit;
    {
        ZORMutexLock guard(lock);
        nameLimit = values.nameSizeThreshold;
        valueLimit = values.valueSizeThreshold;
    }
    cutUtf8(pair.first, nameLimit);
    cutUtf8(pair.second, valueLimit);
}

// ---- Readers ---------------------------------------------------------------

#define ZOR_CONFIG_READER(type, method, expression) \
    type ZORConfigFile::method() const {            \
        ZORMutexLock guard(lock);                   \
        return expression;                          \
    }

ZOR_CONFIG_READER(std::string, getConfigVersion, values.configVersion)
ZOR_CONFIG_READER(std::string, getCallHomeUrl, values.callHomeUrl)
ZOR_CONFIG_READER(std::string, getClientId, values.clientId)
ZOR_CONFIG_READER(uint32_t, getNameSizeThreshold, values.nameSizeThreshold)
ZOR_CONFIG_READER(uint32_t, getValueSizeThreshold, values.valueSizeThreshold)
ZOR_CONFIG_READER(uint32_t, getCustomTextThreshold, values.customTextThreshold)
ZOR_CONFIG_READER(uint32_t, getEtFlag, values.etFlag)
ZOR_CONFIG_READER(uint32_t, getExceptionTextThreshold, values.exceptionTextThreshold)
ZOR_CONFIG_READER(uint32_t, getFeatListLimit, values.featListLimit)
ZOR_CONFIG_READER(uint32_t, getFileSizeThreshold, values.fileSizeThreshold)
ZOR_CONFIG_READER(bool, getFtFlag, values.ftFlag)
ZOR_CONFIG_READER(uint32_t, getMessageTimeThreshold, values.messageTimeThreshold)
ZOR_CONFIG_READER(uint32_t, getAutoSyncTimeThreshold, values.autoSyncTimeThreshold)
ZOR_CONFIG_READER(uint32_t, getManualSyncTimeThreshold, values.manualSyncTimeThreshold)
ZOR_CONFIG_READER(uint32_t, getBackoffUntil, values.backoffUntil)
ZOR_CONFIG_READER(bool, isBackoffActive, backoffActive)
ZOR_CONFIG_READER(bool, isDisabled, values.disabled)
ZOR_CONFIG_READER(bool, isOptOut, values.optOut)
ZOR_CONFIG_READER(ZORFeatureList, getFtWhitelist, values.ftWhitelist)
ZOR_CONFIG_READER(ZORFeatureList, getFtList, values.ftList)
ZOR_CONFIG_READER(ZORFeatureList, getNewFeatures, newFeatures.list())
ZOR_CONFIG_READER(ZORConfigSettingsVO, getSettings, values)
ZOR_CONFIG_READER(std::string, getTimeId, timeId)
ZOR_CONFIG_READER(std::string, getSignature, signature)
ZOR_CONFIG_READER(int, getState, state)
ZOR_CONFIG_READER(bool, isClientIdTooLongForDirectory, clientIdTooLong)
ZOR_CONFIG_READER(bool, isFileUnreadable, fileUnreadable)

#undef ZOR_CONFIG_READER

std::string ZORConfigFile::getFileName() const {
    ZORMutexLock guard(lock);
    // Without a time id there is no file in use, so the answer is "" rather than a name with an
    // empty id.
    return timeId.empty() ? std::string() : fileName();
}
