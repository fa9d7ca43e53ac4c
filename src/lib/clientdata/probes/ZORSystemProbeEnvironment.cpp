// Installed .NET Framework versions and the virtual environment.

#include <windows.h>

#include "clientdata/probes/ZORProbeGuard.h"
#include "clientdata/probes/ZORRegistryUtil.h"
#include "clientdata/probes/ZORSystemLookup.h"
#include "clientdata/probes/ZORSystemProbe.h"
#include "clientdata/probes/ZORWmiUtil.h"
#include "foundation/ZORStringUtil.h"

namespace {

// Reads the installed .NET Framework versions and release numbers from the registry, and names the
// virtual environment the process runs in. Both .NET lists share walkDotNetRoot, which lists the
// setup key and hands the names to a collector. The collector reads each version key and goes one
// level down when that key lacks the value. The environment check runs from cheap to costly, from
// environment variables through an ntdll export to WMI queries, and the first hit decides.
const char kDotNetSetupPath[] = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
// The leading backslash is needed because connect joins it directly to the machine part.
const wchar_t kCimv2[] = L"\\root\\CIMV2";

bool environmentVariableExists(const wchar_t* name) {
    // Ask for the size only: a variable set to "" still reports one.
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size > 0)
        return true;
    // A size of 0 alone proves nothing, so the error code decides: only "not found" means absent.
    // Clearing the error first keeps a stale code from an earlier call out of this test.
    return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// Receives the hive, the setup path and the subkey names. The collectors can be passed as plain
// function pointers because they are static members.
typedef std::vector<std::string> (*ZORDotNetCollector)(HKEY, const std::string&,
                                                       const std::vector<std::string>&);

// Does the part common to versions and releases: list the setup key, then run the given collector.
// A missing setup key, a failed listing and an exception all give an empty list.
std::vector<std::string> walkDotNetRoot(HKEY root, const std::string& setupPath,
                                        ZORDotNetCollector collect) {
    try {
        std::vector<std::string> names;
        {
            // The inner block ends the use of the setup key before the collector opens the keys
            // below it, as only the names are still needed.
            ZORRegistryKey setup(ZORRegistryUtil::openReadKey(root, setupPath));
            if (!setup.isValid() || !ZORRegistryUtil::enumSubKeys(setup.get(), names)) {
                return std::vector<std::string>();
            }
        }
        return collect(root, setupPath, names);
    } catch (...) {
        return std::vector<std::string>();
    }
}

}  // namespace

// ---- .NET ---------------------------------------------------------------------------------

std::vector<std::string> ZORSystemProbe::getDotNetVersions() {
    return readDotNetVersions(HKEY_LOCAL_MACHINE, kDotNetSetupPath);
}

std::vector<std::string> ZORSystemProbe::getDotNetReleases() {
    return readDotNetReleases(HKEY_LOCAL_MACHINE, kDotNetSetupPath);
}

std::vector<std::string> ZORSystemProbe::readDotNetVersions(HKEY root,
                                                            const std::string& setupPath) {
    return walkDotNetRoot(root, setupPath, &ZORSystemProbe::collectDotNetVersions);
}

std::vector<std::string> ZORSystemProbe::readDotNetReleases(HKEY root,
                                                            const std::string& setupPath) {
    return walkDotNetRoot(root, setupPath, &ZORSystemProbe::collectDotNetReleases);
}

// Adds one entry for a version key that has its own "Version", or one for each subkey that has it.
// Keys that cannot be opened are skipped, and the order is that of the registry listing.
std::vector<std::string> ZORSystemProbe::collectDotNetVersions(
    HKEY root, const std::string& rootPath, const std::vector<std::string>& names) {
    std::vector<std::string> versions;
    for (const std::string& name : names) {
        if (!ZORProbeRules::isDotNetVersionKeyName(name))
            continue;
        const std::string path = rootPath + "\\" + name;
        ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, path));
        if (!key.isValid())
            continue;
        std::string version = readDotNetVersion(key.get());
        if (!version.empty()) {
            versions.push_back(version + readDotNetServicePack(key.get()));
        } else {
            // Needed for keys such as "v4", which keeps its versions in the subkeys "Client" and
            // "Full" rather than in itself.
            collectSubkeyVersions(root, versions, key.get(), path);
        }
    }
    return versions;
}

// Follows the same path as collectDotNetVersions but decides on the release text. A key with a
// version and no release therefore goes on to its subkeys here, while the version list takes its
// entry from the key itself.
std::vector<std::string> ZORSystemProbe::collectDotNetReleases(
    HKEY root, const std::string& rootPath, const std::vector<std::string>& names) {
    std::vector<std::string> releases;
    for (const std::string& name : names) {
        if (!ZORProbeRules::isDotNetVersionKeyName(name))
            continue;
        const std::string path = rootPath + "\\" + name;
        ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, path));
        if (!key.isValid())
            continue;
        std::string release = readDotNetRelease(key.get());
        if (!release.empty()) {
            releases.push_back(release);
        } else {
            collectSubkeyReleases(root, releases, key.get(), path);
        }
    }
    return releases;
}

// Appends to the caller's list, and leaves it unchanged when the subkeys cannot be listed. Subkeys
// without a version are passed over.
void ZORSystemProbe::collectSubkeyVersions(HKEY root, std::vector<std::string>& versions,
                                           HKEY versionKey, const std::string& path) {
    std::vector<std::string> subkeys;
    if (!ZORRegistryUtil::enumSubKeys(versionKey, subkeys))
        return;
    for (const std::string& subkey : subkeys) {
        std::string version = dotNetSubkeyVersion(root, path, subkey);
        if (!version.empty())
            versions.push_back(version);
    }
}

void ZORSystemProbe::collectSubkeyReleases(HKEY root, std::vector<std::string>& releases,
                                           HKEY versionKey, const std::string& path) {
    std::vector<std::string> subkeys;
    if (!ZORRegistryUtil::enumSubKeys(versionKey, subkeys))
        return;
    for (const std::string& subkey : subkeys) {
        // A profile with a version but no release still adds its (empty) entry.
        if (!dotNetSubkeyVersion(root, path, subkey).empty()) {
            // The version test above makes this list take an entry for the same subkeys, in the
            // same order, as collectSubkeyVersions does for that key.
            releases.push_back(dotNetSubkeyRelease(root, path, subkey));
        }
    }
}

// Adds the subkey name so that profiles of one version can be told apart: version "4.8.04084" in
// "Full" with an empty service pack suffix gives "4.8.04084 Full". An empty result means the
// subkey is not a profile or cannot be opened.
std::string ZORSystemProbe::dotNetSubkeyVersion(HKEY root, const std::string& path,
                                                const std::string& subkey) {
    ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, path + "\\" + subkey));
    if (!key.isValid())
        return "";
    std::string version = readDotNetVersion(key.get());
    if (version.empty())
        return "";
    return version + readDotNetServicePack(key.get()) + " " + subkey;
}

std::string ZORSystemProbe::dotNetSubkeyRelease(HKEY root, const std::string& path,
                                                const std::string& subkey) {
    ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, path + "\\" + subkey));
    if (!key.isValid())
        return "";
    return readDotNetRelease(key.get());
}

// Returns empty text for a missing value, which the collectors take as the sign to look into the
// subkeys.
std::string ZORSystemProbe::readDotNetVersion(HKEY key) {
    std::string version;
    if (!ZORRegistryUtil::readSmallText(key, "Version", version))
        return "";
    return version;
}

std::string ZORSystemProbe::readDotNetServicePack(HKEY key) {
    DWORD servicePack = 0;
    // The success flag is passed on with the number, so the rule can tell a missing "SP" from one
    // that is 0.
    bool read = ZORRegistryUtil::readNumber(key, "SP", servicePack);
    return ZORProbeRules::servicePackSuffix(read, servicePack);
}

std::string ZORSystemProbe::readDotNetRelease(HKEY key) {
    DWORD release = 0;
    // As with the service pack, a missing value and a stored 0 reach the rule as different cases.
    // An empty text from it sends collectDotNetReleases to the subkeys.
    bool read = ZORRegistryUtil::readNumber(key, "Release", release);
    return ZORProbeRules::releaseText(read, release);
}

// ---- Virtual environment ---------------------------------------------------------------------

bool ZORSystemProbe::isThinAppEnvironment() {
    // Both variables must exist, whatever their values, so one that is set by chance does not
    // count.
    return environmentVariableExists(L"TS_ORIGIN") && environmentVariableExists(L"TS_OPTIONS");
}

// Returns the first match in a fixed order, so a ThinApp package is reported as such even when it
// runs under Wine or in a virtual machine. The WMI queries come last because they are the slowest
// step.
std::string ZORSystemProbe::getVirtualMachine() {
    return ZORProbeGuard::run("", [] {
        if (isThinAppEnvironment())
            return std::string("THINAPP");
        {
            const ZORModule ntdll = ZORSystemLookup::load("ntdll.dll");
            // Wine's own ntdll exports this function and the one in Windows does not, so its
            // presence is enough and it is never called.
            if (ntdll && GetProcAddress(ntdll.get(), "wine_get_version") != nullptr) {
                return std::string("WINE");
            }
        }
        return detectVirtualMachineByWmi();
    });
}

std::string ZORSystemProbe::detectVirtualMachineByWmi() {
    return ZORProbeGuard::run("", [] {
        struct Query {
            const wchar_t* query;
            const wchar_t* property;
        };
        // The row order is a contract with virtualMachineVerdict, which asks for values by index.
        // The array has exactly kVerdictValueCount places, so a missing row would leave null
        // pointers that the callback then passes on as text. Being static, the table can be used
        // in the callback without a capture.
        static const Query kQueries[ZORProbeRules::kVerdictValueCount] = {
            {L"SELECT * FROM Win32_ComputerSystem", L"Manufacturer"},
            {L"SELECT * FROM Win32_ComputerSystem", L"Model"},
            {L"SELECT * FROM Win32_BIOS", L"Manufacturer"},
            {L"SELECT * FROM Win32_BIOS", L"Version"},
            {L"SELECT * FROM Win32_BIOS", L"SMBIOSBIOSVersion"},
        };
        // The callback fetches one value when asked. Each call is a complete query with its own
        // COM setup, even where two rows name the same class. False reports a value that could not
        // be read, as distinct from an empty one.
        return ZORProbeRules::virtualMachineVerdict([](int index, std::string& value) {
            std::wstring wide;
            if (!ZORWmiUtil::queryString(wide, kCimv2, kQueries[index].query,
                                         kQueries[index].property)) {
                return false;
            }
            value = ZORStringUtil::toNarrow(wide);
            return true;
        });
    });
}
