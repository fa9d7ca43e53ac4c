// One collection of the machine's attributes for the SYSINFO section. Lives
// only while a collection runs. Texts hold the probes' answers as they are,
// failure markers ("", "ERROR", "NOT_COLLECTED") included.
#ifndef ZOR_CLIENTDATA_ZORSYSTEMINFORECORD_H
#define ZOR_CLIENTDATA_ZORSYSTEMINFORECORD_H

#include <string>
#include <utility>
#include <vector>

#include "clientdata/probes/ZORScreenResolution.h"

struct ZORSystemInfoRecord {
    std::string lastUpdate;  // decimal seconds since 1970 of the collection's start
    std::string coreCount;
    std::string processorName;
    std::string osWordLength;
    std::string osLcid;
    std::string osLanguage;
    std::string osLocale;
    std::string userLcid;
    std::string userLanguage;
    std::string userLocale;
    std::string osPlatformId;
    std::string osVersion;  // major "." minor
    std::string osSuiteMask;
    std::string osServerR2;
    std::string osServicePack;  // major "." minor
    std::string osProductType;
    std::string osProductInfo;
    std::string osReleaseId;
    std::string osBuildNumber;
    std::string osUbr;
    std::string timeZoneOffset;
    std::string ramMegabytes;
    std::string lidPresent;
    std::string batteryPresent;
    std::string touchScreen;
    std::vector<std::string> dotNetVersions;
    std::vector<std::string> dotNetReleases;
    std::vector<ZORScreenResolution> monitors;
    std::vector<std::pair<std::string, std::string>> gpus;  // (provider, name)
    std::string virtualMachine;
};

#endif
