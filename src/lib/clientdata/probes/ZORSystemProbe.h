#ifndef ZOR_SYSTEM_PROBE_H
#define ZOR_SYSTEM_PROBE_H

// The probes of machine attributes. Each reads the machine again on every
// call, never throws and keeps no state; a value that cannot be had is
// reported as "", "ERROR" or "NOT_COLLECTED" (see each probe). Any thread may
// call them; the WMI probes set COM up on the calling thread for the length
// of each query and leave a host's apartment as they found it.

#include <string>
#include <utility>
#include <vector>

#include "clientdata/probes/ZORProbeRules.h"
#include "clientdata/probes/ZORScreenResolution.h"

// Registry key handle, as the platform headers declare it.
struct HKEY__;
typedef struct HKEY__* HKEY;

class ZORSystemProbe {
public:
    typedef std::vector<std::pair<std::string, std::string>> ZORTextPairs;

    // ---- Markers ------------------------------------------------------------
    static bool isCollected(const std::string& text) { return ZORProbeRules::isCollected(text); }
    static std::string notCollected() { return ZORProbeRules::notCollected(); }
    static bool isNonBlank(const std::string& text) { return ZORProbeRules::isNonBlank(text); }
    static bool isValidSystemUuid(const std::string& text) {
        return ZORProbeRules::isValidSystemUuid(text);
    }

    // ---- Identifiers ----------------------------------------------------------
    static std::vector<std::string> getMacAddresses();
    static std::string getBiosSerialNumber();
    static std::string getDiskSerialNumber();
    static std::string getVolumeSerialNumber();
    static std::string getDiskId();
    static std::string getSystemUuid();
    static std::string getMachineGuid();
    static std::string getMachineUuid();

    // ---- Operating system -----------------------------------------------------
    static std::string getOsPlatformId();
    static std::string getOsVersion();
    static std::string getOsServicePack();
    static std::string getOsSuiteMask();
    static std::string getOsProductType();
    static std::string getOsProductInfo();
    static std::string getOsServerR2();
    static std::string getOsReleaseId();
    static std::string getOsCurrentBuildNumber();
    static std::string getOsUbr();
    static std::string getOsWordLength();

    // ---- Locale and time zone -------------------------------------------------
    static std::string getOsLcid();
    static std::string getUserLcid();
    static std::string getOsLanguage();
    static std::string getOsLocale();
    static std::string getUserLanguage();
    static std::string getUserLocale();
    static std::string getTimeZoneOffset();
    static std::string localeLanguagePart(const std::string& name) {
        return ZORProbeRules::localeLanguagePart(name);
    }
    static std::string localeRegionPart(const std::string& name) {
        return ZORProbeRules::localeRegionPart(name);
    }
    static std::string readTimeZoneOffset();

    // ---- Hardware ---------------------------------------------------------------
    static std::string getCoreCount();
    static std::string getCpuName();
    static std::string getRamMegabytes();
    static std::string hasLid();
    static std::string hasBattery();
    static std::string hasTouchScreen();
    static std::string readUbr(HKEY key);

    // ---- Displays and adapters -------------------------------------------------
    static std::vector<ZORScreenResolution> getScreenResolutions();
    static ZORTextPairs getGpus();
    static std::vector<std::string> getAttachedDisplayDevices();
    static int computeDpi(int widthPx, int heightPx, int widthIn, int heightIn) {
        return ZORProbeRules::computeDpi(widthPx, heightPx, widthIn, heightIn);
    }

    // The adapter walk below a control set ("SYSTEM\CurrentControlSet" under
    // HKEY_LOCAL_MACHINE for getGpus); every path the steps take is relative
    // to root.
    static ZORTextPairs readGpus(HKEY root, const std::string& controlSet);
    static void collectDisplayAdapters(HKEY root, std::vector<ZORDisplayAdapter>& adapters,
                                       HKEY classKey, const std::string& classPath);
    static void readAdapterName(HKEY root, ZORDisplayAdapter& adapter, HKEY key,
                                const std::string& keyPath);
    static void readAdapterProvider(ZORDisplayAdapter& adapter, HKEY key);
    static void resolveVideoIds(HKEY root, const std::string& controlSet,
                                std::vector<ZORDisplayAdapter>& adapters);
    static void readVideoIdOfDevice(HKEY root, const std::string& controlSet,
                                    ZORDisplayAdapter& adapter, const std::string& device,
                                    const std::string& bus);
    static void readVideoIdOfInstance(HKEY root, ZORDisplayAdapter& adapter,
                                      const std::string& instancePath);
    static void verifyVideoKeys(HKEY root, const std::string& controlSet,
                                std::vector<ZORDisplayAdapter>& adapters);
    static bool markPrimaryAdapter(HKEY root, std::vector<ZORDisplayAdapter>& adapters,
                                   const std::string& base, const std::string& suffix);
    static bool isPrimaryAdapterKey(HKEY root, ZORDisplayAdapter& adapter, const std::string& path,
                                    const std::vector<std::string>& subkeys,
                                    const std::string& suffix);

    // ---- .NET and the virtual environment --------------------------------------
    static std::vector<std::string> getDotNetVersions();
    static std::vector<std::string> getDotNetReleases();
    static std::string getVirtualMachine();

    // The .NET walk below a setup root ("SOFTWARE\Microsoft\NET Framework
    // Setup\NDP" under HKEY_LOCAL_MACHINE for the two probes above).
    static std::vector<std::string> readDotNetVersions(HKEY root, const std::string& setupPath);
    static std::vector<std::string> readDotNetReleases(HKEY root, const std::string& setupPath);
    static std::vector<std::string> collectDotNetVersions(HKEY root, const std::string& rootPath,
                                                          const std::vector<std::string>& names);
    static std::vector<std::string> collectDotNetReleases(HKEY root, const std::string& rootPath,
                                                          const std::vector<std::string>& names);
    static void collectSubkeyVersions(HKEY root, std::vector<std::string>& versions,
                                      HKEY versionKey, const std::string& path);
    static void collectSubkeyReleases(HKEY root, std::vector<std::string>& releases,
                                      HKEY versionKey, const std::string& path);
    static std::string dotNetSubkeyVersion(HKEY root, const std::string& path,
                                           const std::string& subkey);
    static std::string dotNetSubkeyRelease(HKEY root, const std::string& path,
                                           const std::string& subkey);
    static std::string readDotNetVersion(HKEY key);
    static std::string readDotNetServicePack(HKEY key);
    static std::string readDotNetRelease(HKEY key);
    static bool isThinAppEnvironment();
    // A verdict name, or "" for none.
    static std::string detectVirtualMachineByWmi();
};

#endif
