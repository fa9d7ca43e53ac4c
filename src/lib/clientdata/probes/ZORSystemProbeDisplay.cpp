// Display probes: the attached monitors with their pixels per inch, and the
// display adapters found through the registry.

#include <windows.h>

#include <cstring>

#include "clientdata/probes/ZORRegistryUtil.h"
#include "clientdata/probes/ZORSystemProbe.h"
#include "clientdata/probes/ZORWmiUtil.h"
#include "foundation/ZORStringUtil.h"

namespace {

// Lists the monitors attached to the desktop with their current mode and image size, and the
// display adapters described in the registry. The monitor half joins the Win32 device list with
// byte lists from WMI by position. The adapter half passes one list of records through fixed
// steps: collect from the class key, resolve the VideoID through the Enum tree, drop records
// without one, check the video key, mark the primary, build the pairs. That order matters, because
// the checking and marking steps build their registry paths from the VideoID. Unreadable keys skip
// an entry, and an exception gives an empty result.
const char kControlSet[] = "SYSTEM\\CurrentControlSet";
const char kDisplayClass[] = "\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}";
const char kEnum[] = "\\Enum\\";
// Ends in a backslash because the VideoID is appended directly, as it is to the two primary bases
// below.
const char kVideo[] = "\\Control\\Video\\";
const char kPrimaryFirstPass[] = "\\Hardware Profiles\\UnitedVideo\\CONTROL\\VIDEO\\";
const char kPrimarySecondPass[] =
    "\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Control\\VIDEO\\";
// Has no leading backslash, since isPrimaryAdapterKey puts one between the four-digit subkey and
// this text.
const char kPrimarySecondPassSuffix[] = "0000\\Mon12345678";

// Starts with a backslash because ZORWmiUtil::connect puts the machine part directly in front of
// it, giving "\\.\root\WMI".
const wchar_t kWmiNamespace[] = L"\\root\\WMI";
const wchar_t kMonitorQuery[] = L"SELECT * FROM WmiMonitorBasicDisplayParams";

// Subkey names of a key, opened with KEY_READ; false when it cannot be
// opened or enumerated.
bool subKeysOf(HKEY root, const std::string& path, std::vector<std::string>& names) {
    ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, path));
    if (!key.isValid())
        return false;
    return ZORRegistryUtil::enumSubKeys(key.get(), names);
}

// Takes the path of one device instance and looks in its "Device Parameters" subkey. A missing key
// or value leaves whatever videoId the adapter already has.
void readVideoIdFrom(HKEY root, ZORDisplayAdapter& adapter, const std::string& instancePath) {
    ZORRegistryKey parameters(
        ZORRegistryUtil::openReadKey(root, instancePath + "\\Device Parameters"));
    if (!parameters.isValid())
        return;
    std::string videoId;
    // A later find overwrites an earlier one.
    if (ZORRegistryUtil::readSmallText(parameters.get(), "VideoID", videoId))
        adapter.videoId = videoId;
}

}  // namespace

// ---- Monitors ---------------------------------------------------------------------------

std::vector<std::string> ZORSystemProbe::getAttachedDisplayDevices() {
    std::vector<std::string> names;
    try {
        // The index runs over all display devices, attached or not, so a detached one is skipped
        // without ending the loop. Only a failing call marks the end of the list.
        for (DWORD index = 0;; ++index) {
            DISPLAY_DEVICEA device;
            std::memset(&device, 0, sizeof(device));
            // EnumDisplayDevicesA requires the structure size to be set before the call.
            device.cb = sizeof(device);
            if (!EnumDisplayDevicesA(nullptr, index, &device, 0))
                break;
            if ((device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0) {
                // The length is bounded by the array, so a name that fills it without a terminator
                // is not read past its end.
                names.push_back(std::string(device.DeviceName,
                                            strnlen(device.DeviceName, sizeof(device.DeviceName))));
            }
        }
    } catch (...) {
        // Drops a partly built list, so getScreenResolutions sees no devices rather than too few.
        names.clear();
    }
    return names;
}

// Builds three lists with one place per attached device (modes, horizontal and vertical sizes) and
// lets ZORProbeRules combine them. No devices, or either size query failing, gives an empty
// result.
std::vector<ZORScreenResolution> ZORSystemProbe::getScreenResolutions() {
    try {
        std::vector<std::string> devices = getAttachedDisplayDevices();
        if (devices.empty())
            return std::vector<ZORScreenResolution>();
        unsigned int count = static_cast<unsigned int>(devices.size());
        // Zero-filled because queryBytes may store fewer bytes than there are devices. With three
        // devices and two reported heights of 34 and 30, vertical ends as 34, 30, 0.
        std::vector<unsigned char> horizontal(count, 0);
        std::vector<unsigned char> vertical(count, 0);
        // queryBytes also returns false when no object had the property, so at least one height
        // and one width are needed to go on.
        if (!ZORWmiUtil::queryBytes(vertical.data(), count, kWmiNamespace, kMonitorQuery,
                                    L"MaxVerticalImageSize") ||
            !ZORWmiUtil::queryBytes(horizontal.data(), count, kWmiNamespace, kMonitorQuery,
                                    L"MaxHorizontalImageSize")) {
            return std::vector<ZORScreenResolution>();
        }
        std::vector<ZORDisplayMode> modes;
        for (const std::string& name : devices) {
            DEVMODEA mode;
            std::memset(&mode, 0, sizeof(mode));
            // The API uses dmSize to tell which version of the structure it is given, so it must
            // be set before the call.
            mode.dmSize = sizeof(mode);
            ZORDisplayMode entry;
            // Keeps size and position at zero for a device whose current mode cannot be read.
            std::memset(&entry, 0, sizeof(entry));
            entry.hasMode =
                EnumDisplaySettingsExA(name.c_str(), ENUM_CURRENT_SETTINGS, &mode, 0) != FALSE;
            if (entry.hasMode) {
                entry.width = mode.dmPelsWidth;
                entry.height = mode.dmPelsHeight;
                // Desktop coordinates relative to the primary monitor, so they are negative for a
                // monitor to its left or above it.
                entry.x = mode.dmPosition.x;
                entry.y = mode.dmPosition.y;
            }
            // Added even without a mode. Leaving a device out would shift the later entries
            // against the size lists, which share the same index.
            modes.push_back(entry);
        }
        return ZORProbeRules::buildScreenResolutions(modes, horizontal, vertical);
    } catch (...) {
        return std::vector<ZORScreenResolution>();
    }
}

// ---- Adapters -----------------------------------------------------------------------------

ZORSystemProbe::ZORTextPairs ZORSystemProbe::getGpus() {
    return readGpus(HKEY_LOCAL_MACHINE, kControlSet);
}

// Takes the hive and control set as parameters and keeps the whole pipeline inside one try block,
// so a failure in any step discards the partial list.
ZORSystemProbe::ZORTextPairs ZORSystemProbe::readGpus(HKEY root, const std::string& controlSet) {
    try {
        std::vector<ZORDisplayAdapter> adapters;
        const std::string classPath = controlSet + kDisplayClass;
        ZORRegistryKey classKey(ZORRegistryUtil::openReadKey(root, classPath));
        // Without the class key the list stays empty, and the steps below simply run over nothing.
        if (classKey.isValid()) {
            collectDisplayAdapters(root, adapters, classKey.get(), classPath);
            resolveVideoIds(root, controlSet, adapters);
        }
        // An empty VideoID must not reach the next steps: the path built from it would be the
        // parent "Control\Video" key instead of one adapter's key.
        std::vector<ZORDisplayAdapter> withVideo;
        for (const ZORDisplayAdapter& adapter : adapters) {
            if (!adapter.videoId.empty())
                withVideo.push_back(adapter);
        }
        verifyVideoKeys(root, controlSet, withVideo);
        // The second location is tried only when the first marked nothing. As each pass stops at
        // its first hit, at most one adapter becomes primary.
        if (!markPrimaryAdapter(root, withVideo, controlSet + kPrimaryFirstPass, "")) {
            markPrimaryAdapter(root, withVideo, controlSet + kPrimarySecondPass,
                               kPrimarySecondPassSuffix);
        }
        return ZORProbeRules::adapterPairs(withVideo);
    } catch (...) {
        return ZORTextPairs();
    }
}

// Makes one record for each four-digit subkey of the class key that has a MatchingDeviceId. Name
// and provider are optional here and may be filled in later by verifyVideoKeys.
void ZORSystemProbe::collectDisplayAdapters(HKEY root, std::vector<ZORDisplayAdapter>& adapters,
                                            HKEY classKey, const std::string& classPath) {
    std::vector<std::string> subkeys;
    ZORRegistryUtil::enumSubKeys(classKey, subkeys);
    for (const std::string& subkey : subkeys) {
        if (!ZORProbeRules::isFourDigitKeyName(subkey))
            continue;
        const std::string path = classPath + "\\" + subkey;
        ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, path));
        if (!key.isValid())
            continue;
        std::string matchingDeviceId;
        // Required, because resolveVideoIds derives the bus and the ids to search for from this
        // value. Without it the adapter could get no VideoID and would be dropped anyway.
        if (!ZORRegistryUtil::readSmallText(key.get(), "MatchingDeviceId", matchingDeviceId))
            continue;
        ZORDisplayAdapter adapter;
        adapter.matchingDeviceId = matchingDeviceId;
        readAdapterName(root, adapter, key.get(), path);
        readAdapterProvider(adapter, key.get());
        adapters.push_back(adapter);
    }
}

// Tries the sources from best to weakest and records in nameFromDescription which kind was used.
// It can run again on the same adapter with a key below "Control\Video", so it has to respect a
// name found earlier.
void ZORSystemProbe::readAdapterName(HKEY root, ZORDisplayAdapter& adapter, HKEY key,
                                     const std::string& keyPath) {
    std::string name;
    // The adapter string is the best name and replaces any other.
    if (ZORRegistryUtil::readSmallText(key, "HardwareInformation.AdapterString", name)) {
        adapter.name = name;
        adapter.nameFromDescription = false;
    }
    // On a second run this keeps an existing description name: only an adapter string may replace
    // it, not another description.
    if (!adapter.name.empty())
        return;
    // Falls back in order from the key's own "Device Description" to the one in its "Settings"
    // subkey and then to "DriverDesc". If all three are missing, the adapter is left unchanged.
    if (!ZORRegistryUtil::readSmallText(key, "Device Description", name)) {
        ZORRegistryKey settings(ZORRegistryUtil::openReadKey(root, keyPath + "\\Settings"));
        if (!settings.isValid() ||
            !ZORRegistryUtil::readSmallText(settings.get(), "Device Description", name)) {
            if (!ZORRegistryUtil::readSmallText(key, "DriverDesc", name))
                return;
        }
    }
    adapter.name = name;
    // Marks the name as the weaker kind, which makes verifyVideoKeys look for an adapter string.
    adapter.nameFromDescription = true;
}

void ZORSystemProbe::readAdapterProvider(ZORDisplayAdapter& adapter, HKEY key) {
    std::string provider;
    if (ZORRegistryUtil::readSmallText(key, "ProviderName", provider))
        adapter.provider = provider;
}

// Splits each MatchingDeviceId into parts and searches the matching bus below the Enum key. PCI
// devices are recognised by the CompatibleIDs of their instances, USB devices by the name of the
// device key. An adapter that matches nothing keeps an empty videoId and is dropped by readGpus.
void ZORSystemProbe::resolveVideoIds(HKEY root, const std::string& controlSet,
                                     std::vector<ZORDisplayAdapter>& adapters) {
    for (ZORDisplayAdapter& adapter : adapters) {
        ZORDeviceIdParts parts;
        if (!ZORProbeRules::splitMatchingDeviceId(adapter.matchingDeviceId, parts))
            continue;
        if (parts.bus != "pci" && parts.bus != "usb")
            continue;
        // Gives for example "SYSTEM\CurrentControlSet\Enum\pci". Registry key names ignore case,
        // so the lower-case bus still opens the key.
        const std::string busPath = controlSet + kEnum + parts.bus;
        std::vector<std::string> devices;
        subKeysOf(root, busPath, devices);
        for (const std::string& device : devices) {
            const std::string devicePath = busPath + "\\" + device;
            std::vector<std::string> instances;
            if (!subKeysOf(root, devicePath, instances))
                continue;
            if (parts.bus == "pci") {
                for (const std::string& instance : instances) {
                    ZORRegistryKey instanceKey(
                        ZORRegistryUtil::openReadKey(root, devicePath + "\\" + instance));
                    if (!instanceKey.isValid())
                        continue;
                    std::vector<std::string> compatibleIds;
                    if (!ZORRegistryUtil::readMultiString(instanceKey.get(), "CompatibleIDs",
                                                          compatibleIds))
                        continue;
                    for (const std::string& compatibleId : compatibleIds) {
                        // Only the registry side is lowered here, so parts.prefix must already be
                        // lower case to match. The same holds for parts.rest in the USB branch.
                        if (ZORStringUtil::toLower(compatibleId) == parts.prefix) {
                            // A match on one instance reads all instances of the device, and the
                            // last VideoID found stays.
                            readVideoIdOfDevice(root, controlSet, adapter, device, parts.bus);
                        }
                    }
                }
            } else if (ZORStringUtil::toLower(device) == parts.rest) {
                for (const std::string& instance : instances) {
                    readVideoIdOfInstance(root, adapter, devicePath + "\\" + instance);
                }
            }
        }
    }
}

void ZORSystemProbe::readVideoIdOfDevice(HKEY root, const std::string& controlSet,
                                         ZORDisplayAdapter& adapter, const std::string& device,
                                         const std::string& bus) {
    const std::string devicePath = controlSet + kEnum + bus + "\\" + device;
    std::vector<std::string> instances;
    if (!subKeysOf(root, devicePath, instances))
        return;
    for (const std::string& instance : instances)
        readVideoIdFrom(root, adapter, devicePath + "\\" + instance);
}

// Opens the instance key only to check that it is accessible. The value itself is read through the
// full path.
void ZORSystemProbe::readVideoIdOfInstance(HKEY root, ZORDisplayAdapter& adapter,
                                           const std::string& instancePath) {
    ZORRegistryKey instance(ZORRegistryUtil::openReadKey(root, instancePath));
    if (!instance.isValid())
        return;
    readVideoIdFrom(root, adapter, instancePath);
}

// Keeps an adapter only if its key below "Control\Video" can be listed and has a four-digit
// subkey. On the way it uses those subkeys to improve a missing or description-based name.
void ZORSystemProbe::verifyVideoKeys(HKEY root, const std::string& controlSet,
                                     std::vector<ZORDisplayAdapter>& adapters) {
    std::vector<ZORDisplayAdapter> kept;
    for (ZORDisplayAdapter& adapter : adapters) {
        const std::string videoPath = controlSet + kVideo + adapter.videoId;
        std::vector<std::string> subkeys;
        if (!subKeysOf(root, videoPath, subkeys))
            continue;
        bool hasVideoSubkey = false;
        for (const std::string& subkey : subkeys) {
            if (!ZORProbeRules::isFourDigitKeyName(subkey))
                continue;
            // Set before the subkey is opened, so an adapter is kept even when that subkey cannot
            // be read.
            hasVideoSubkey = true;
            if (!adapter.name.empty() && !adapter.nameFromDescription && !adapter.provider.empty())
                break;
            if (adapter.name.empty() || adapter.nameFromDescription) {
                const std::string path = videoPath + "\\" + subkey;
                ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, path));
                if (!key.isValid())
                    continue;
                readAdapterName(root, adapter, key.get(), path);
                readAdapterProvider(adapter, key.get());
            }
        }
        if (hasVideoSubkey)
            kept.push_back(adapter);
    }
    // Replaces the caller's list with the kept copies, which were made after their names were
    // updated.
    adapters.swap(kept);
}

// Lists the key base plus VideoID for each adapter and stops at the first one that
// isPrimaryAdapterKey accepts. False tells readGpus to try its other location.
bool ZORSystemProbe::markPrimaryAdapter(HKEY root, std::vector<ZORDisplayAdapter>& adapters,
                                        const std::string& base, const std::string& suffix) {
    for (ZORDisplayAdapter& adapter : adapters) {
        const std::string path = base + adapter.videoId;
        std::vector<std::string> subkeys;
        if (!subKeysOf(root, path, subkeys))
            continue;
        if (isPrimaryAdapterKey(root, adapter, path, subkeys, suffix))
            return true;
    }
    return false;
}

// The primary monitor sits at the desktop origin, so a key qualifies only if it is attached (1)
// with relative X and Y both 0. A missing value disqualifies the key just as a wrong one does.
bool ZORSystemProbe::isPrimaryAdapterKey(HKEY root, ZORDisplayAdapter& adapter,
                                         const std::string& path,
                                         const std::vector<std::string>& subkeys,
                                         const std::string& suffix) {
    for (const std::string& subkey : subkeys) {
        if (!ZORProbeRules::isFourDigitKeyName(subkey))
            continue;
        std::string keyPath = path + "\\" + subkey;
        // With a suffix, subkey "0000" leads to "<VideoID>\0000\0000\Mon12345678". With an empty
        // one the values are read from the four-digit subkey itself.
        if (!suffix.empty())
            keyPath += "\\" + suffix;
        ZORRegistryKey key(ZORRegistryUtil::openReadKey(root, keyPath));
        if (!key.isValid())
            continue;
        DWORD value = 0;
        if (!ZORRegistryUtil::readNumber(key.get(), "Attach.ToDesktop", value) || value != 1)
            continue;
        if (!ZORRegistryUtil::readNumber(key.get(), "Attach.RelativeX", value) || value != 0)
            continue;
        if (!ZORRegistryUtil::readNumber(key.get(), "Attach.RelativeY", value) || value != 0)
            continue;
        // The adapter is a reference into the caller's list, so the mark is there when readGpus
        // builds the pairs.
        adapter.isPrimary = true;
        return true;
    }
    return false;
}
