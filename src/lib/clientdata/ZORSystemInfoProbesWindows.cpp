/*
 * Fills the caller's record by asking ZORSystemProbe for one attribute after another and storing
 * each answer unchanged. Failure markers among the texts therefore reach the record, and
 * ZORSystemInfoText leaves them out when it writes the key lines. The class keeps no state, and
 * lastUpdate is the one field it does not touch: the caller has to set it before formatting,
 * because that line is written without a check.
 */
#include "clientdata/ZORSystemInfoProbesWindows.h"

#include "clientdata/probes/ZORSystemProbe.h"

void ZORSystemInfoProbesWindows::collect(ZORSystemInfoRecord& record) {
    record.coreCount = ZORSystemProbe::getCoreCount();
    record.processorName = ZORSystemProbe::getCpuName();
    record.osWordLength = ZORSystemProbe::getOsWordLength();
    record.osLcid = ZORSystemProbe::getOsLcid();
    record.osLanguage = ZORSystemProbe::getOsLanguage();
    record.osLocale = ZORSystemProbe::getOsLocale();
    record.userLcid = ZORSystemProbe::getUserLcid();
    record.userLanguage = ZORSystemProbe::getUserLanguage();
    record.userLocale = ZORSystemProbe::getUserLocale();
    record.osPlatformId = ZORSystemProbe::getOsPlatformId();
    // Major and minor travel as one dotted text, here and in the service pack; the formatter
    // splits them again at the first dot.
    record.osVersion = ZORSystemProbe::getOsVersion();
    record.osSuiteMask = ZORSystemProbe::getOsSuiteMask();
    record.osServerR2 = ZORSystemProbe::getOsServerR2();
    record.osServicePack = ZORSystemProbe::getOsServicePack();
    record.osProductType = ZORSystemProbe::getOsProductType();
    record.osProductInfo = ZORSystemProbe::getOsProductInfo();
    record.osReleaseId = ZORSystemProbe::getOsReleaseId();
    record.osBuildNumber = ZORSystemProbe::getOsCurrentBuildNumber();
    record.osUbr = ZORSystemProbe::getOsUbr();
    record.timeZoneOffset = ZORSystemProbe::getTimeZoneOffset();
    record.ramMegabytes = ZORSystemProbe::getRamMegabytes();
    record.lidPresent = ZORSystemProbe::hasLid();
    record.batteryPresent = ZORSystemProbe::hasBattery();
    record.dotNetVersions = ZORSystemProbe::getDotNetVersions();
    record.dotNetReleases = ZORSystemProbe::getDotNetReleases();
    record.monitors = ZORSystemProbe::getScreenResolutions();
    record.gpus = ZORSystemProbe::getGpus();
    record.virtualMachine = ZORSystemProbe::getVirtualMachine();
    record.touchScreen = ZORSystemProbe::hasTouchScreen();
}
