/*
 * Builds a request's payload by asking each data member for its text and appending the results in
 * a fixed order.
 */
#include "clientdata/ZORClientData.h"

#include "clientdata/ZORClientDataText.h"

ZORClientData::ZORClientData(const ZORSDKSettings* settings,
                             ZORFingerprintProbes* fingerprintProbes,
                             ZORSystemInfoProbes* systemInfoProbes)
    : customValues(),
      productInfo(),
      fingerprint(settings, fingerprintProbes),
      systemInfo(settings, systemInfoProbes) {}

std::string& ZORClientData::buildPayload(std::string& payload, bool sendHailNote, bool optOut) {
    payload.clear();
    payload.reserve(1024);
    // Each serialize locks only for its own call, so a value set meanwhile can show in CUSTOM
    // although PRODINFO was already taken.
    if (!optOut) {
        ZORClientDataText::appendSection(payload, "PRODINFO", productInfo.serialize());
        ZORClientDataText::appendSection(payload, "SYSINFO", systemInfo.serialize());
    }
    ZORClientDataText::appendSection(payload, "FINGERPRINTS", fingerprint.serialize());
    if (!optOut) {
        ZORClientDataText::appendSection(payload, "CUSTOM", customValues.serialize());
    }
    // Written in both modes and always last, appended directly because no section name is passed
    // here.
    payload += ZORClientDataText::instructionsSection(sendHailNote, optOut);
    return payload;
}
