/*
 * Caches four fingerprint texts and rebuilds them together from probe results and two stored
 * inputs. serialize compares the age of the last refresh with the interval from the settings,
 * calls refresh when it is due and formats the cached texts. The compute steps gather the probe
 * values and leave the hashing to ZORFingerprintRules. They take no lock themselves and count on
 * refresh holding it.
 */
#include "clientdata/ZORFingerprint.h"

#include "clientdata/ZORFingerprintProbesWindows.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORFingerprint::ZORFingerprint(const ZORSDKSettings* settings_, ZORFingerprintProbes* probes_)
    : lock(new ZORMutexWindows(true, "Fingerprint API lock")),
      settings(settings_),
      lastRefresh(0, 0),
      probes(probes_),
      ownedProbes(nullptr) {
    if (probes == nullptr) {
        ownedProbes = new ZORFingerprintProbesWindows();
        probes = ownedProbes;
    }
}

ZORFingerprint::~ZORFingerprint() {
    delete ownedProbes;
    delete lock;
}

void ZORFingerprint::setConfigPath(const std::string& configPath_) {
    ZORMutexLock guard(lock);
    // Only the stored input changes; the cached fingerprints still reflect the old path until the
    // next refresh.
    configPath = configPath_;
}

void ZORFingerprint::setProductId(const std::string& productId_) {
    ZORMutexLock guard(lock);
    productId = productId_;
}

std::string ZORFingerprint::getConfigPath() const {
    ZORMutexLock guard(lock);
    return configPath;
}

std::string ZORFingerprint::getProductId() const {
    ZORMutexLock guard(lock);
    return productId;
}

void ZORFingerprint::refresh() {
    ZORMutexLock guard(lock);
    computeV5();
    computeV4();
    computeV3();
    computeMachineId();
    // Stamped after the work, so the interval counts from the end of a refresh.
    lastRefresh = ZORTimeSpecVO::now();
}

std::string ZORFingerprint::serialize() {
    ZORMutexLock guard(lock);
    // Unsigned difference: a clock set back behind the last refresh wraps to
    // a large value and so also refreshes.
    const ZORTimeSpecVO elapsed = ZORTimeSpecVO::now() - lastRefresh;
    if (elapsed.seconds >= settings->fingerprintRefreshSeconds) {
        // refresh takes the same lock again, which works only because the mutex is re-entrant.
        refresh();
    }
    return ZORFingerprintRules::formatLines(v5, v4, v3, machineId);
}

void ZORFingerprint::computeV5() {
    const std::string normalizedPath = probes->normalizeConfigPath(configPath);
    v5 = ZORFingerprintRules::computeV5(probes->getMacAddresses(), normalizedPath);
}

void ZORFingerprint::computeV4() {
    v4 = ZORFingerprintRules::computeV4(probes->getMacAddresses(), configPath);
}

void ZORFingerprint::computeV3() {
    v3 = ZORFingerprintRules::computeV3(probes->getMacAddresses(), productId, configPath);
}

void ZORFingerprint::computeMachineId() {
    // The probes run in this order: machine UUID, disk id, BIOS serial.
    const std::string machineUuid = probes->getMachineUuid();
    const std::string diskId = probes->getDiskId();
    const std::string biosSerial = probes->getBiosSerialNumber();
    // The hash order differs from the probe order. The named locals fix the latter, which C++
    // would leave open for calls written as arguments.
    machineId = ZORFingerprintRules::computeMachineId(biosSerial, diskId, machineUuid);
}
