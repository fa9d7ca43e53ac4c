// Identifier, operating-system, locale and hardware probes.

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <intrin.h>
#include <powrprof.h>

#include <cstring>

#include "clientdata/probes/ZORProbeGuard.h"
#include "clientdata/probes/ZORRegistryUtil.h"
#include "clientdata/probes/ZORSystemLookup.h"
#include "clientdata/probes/ZORSystemProbe.h"
#include "clientdata/probes/ZORWmiUtil.h"
#include "foundation/ZORStringUtil.h"

namespace {

// The same key in two spellings: this one goes to openReadKey, which takes the root as a handle,
// and the full one to readString, which splits the root name off. Change both together.
const char kCurrentVersionPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kCurrentVersionFullPath[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char kCryptographyFullPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography";
// The WMI namespace that holds the Win32_ classes queried below.
const wchar_t kCimv2[] = L"\\root\\CIMV2";

// The version record through RtlGetVersion, which reports the real version
// whatever the host's manifest says. False when the export is missing.
bool readOsVersion(ZOROsVersionFields& fields) {
    typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOEXW*);
    RtlGetVersionFn rtlGetVersion =
        ZORSystemLookup::find<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    if (!rtlGetVersion)
        return false;
    OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof(info));
    // The size tells the call which form of the record it was given. It must be set beforehand,
    // and the extended form is the one with the service pack, suite mask and product type fields.
    info.dwOSVersionInfoSize = sizeof(info);
    rtlGetVersion(&info);
    fields.major = info.dwMajorVersion;
    fields.minor = info.dwMinorVersion;
    fields.platformId = info.dwPlatformId;
    fields.servicePackMajor = info.wServicePackMajor;
    fields.servicePackMinor = info.wServicePackMinor;
    fields.suiteMask = info.wSuiteMask;
    fields.productType = info.wProductType;
    return true;
}

std::string versionText(std::string (*format)(const ZOROsVersionFields*)) {
    ZOROsVersionFields fields;
    std::memset(&fields, 0, sizeof(fields));
    // A record that could not be read reaches the formatter as null, so each formatter chooses its
    // own text for that case.
    return format(readOsVersion(fields) ? &fields : nullptr);
}

std::string wmiText(const wchar_t* query, const wchar_t* property, bool& ok) {
    std::wstring wide;
    // The flag separates a failed query from a property that is empty, since both give an empty
    // string.
    ok = ZORWmiUtil::queryString(wide, kCimv2, query, property);
    return ok ? ZORStringUtil::toNarrow(wide) : std::string();
}

std::string localeNumber(LCID locale) {
    DWORD number = 0;
    // With LOCALE_RETURN_NUMBER the call writes a binary number into the buffer instead of text,
    // while the buffer size is still counted in characters, here 4. For US English the number is
    // 0x0409, which is 1033.
    if (GetLocaleInfoA(locale, LOCALE_RETURN_NUMBER | LOCALE_ILANGUAGE,
                       reinterpret_cast<LPSTR>(&number), sizeof(number) / sizeof(char)) == 0) {
        return ZORProbeRules::error();
    }
    return ZORStringUtil::toString(static_cast<unsigned int>(number));
}

bool localeName(LCID locale, std::string& name) {
    char buffer[101];
    std::memset(buffer, 0, sizeof(buffer));
    // One byte less than the buffer is offered, so the last byte stays zero. The name has the form
    // "en-US"; on failure the caller's string is left as it was.
    if (GetLocaleInfoA(locale, LOCALE_SNAME, buffer, 100) == 0)
        return false;
    name = buffer;
    return true;
}

std::string localeLanguage(LCID locale) {
    std::string name;
    if (!localeName(locale, name))
        return ZORProbeRules::error();
    return ZORProbeRules::localeLanguagePart(name);
}

std::string localeRegion(LCID locale) {
    std::string name;
    if (!localeName(locale, name))
        return ZORProbeRules::error();
    // Works from the same locale name as localeLanguage and differs just in the part that is
    // picked.
    return ZORProbeRules::localeRegionPart(name);
}

bool powerCapabilities(SYSTEM_POWER_CAPABILITIES& caps) {
    // Cleared first, so that no field is left undefined for hasLid and hasBattery, which both read
    // the record through here.
    std::memset(&caps, 0, sizeof(caps));
    return GetPwrCapabilities(&caps) != FALSE;
}

}  // namespace

// ---- Identifiers ---------------------------------------------------------------

std::vector<std::string> ZORSystemProbe::getMacAddresses() {
    try {
        // Start with room for one record; the call says how much it needs.
        ULONG size = sizeof(IP_ADAPTER_INFO);
        // Elements of eight bytes give the buffer the alignment the records need. The extra
        // element makes up for the division rounding down: 700 bytes give 87 + 1 elements, or 704
        // bytes.
        std::vector<unsigned long long> buffer(size / sizeof(unsigned long long) + 1, 0);
        DWORD rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
        // The failed call has put the required size into size. There is one retry; if the adapter
        // list grows again in between, the result is an empty list.
        if (rc == ERROR_BUFFER_OVERFLOW) {
            buffer.assign(size / sizeof(unsigned long long) + 1, 0);
            rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
        }
        if (rc != ERROR_SUCCESS)
            return std::vector<std::string>();
        std::vector<ZORNetAdapterInfo> adapters;
        // The records are linked by pointers into the buffer, so it must stay alive and unchanged
        // until the walk ends.
        for (const IP_ADAPTER_INFO* info = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data());
             info; info = info->Next) {
            ZORNetAdapterInfo adapter;
            adapter.type = info->Type;
            // Copies as many bytes as the target holds, whatever length the adapter reports. The
            // target must therefore not be larger than the Address field of IP_ADAPTER_INFO.
            std::memcpy(adapter.address, info->Address, sizeof(adapter.address));
            adapters.push_back(adapter);
        }
        return ZORProbeRules::macAddressTexts(adapters);
    } catch (...) {
        return std::vector<std::string>();
    }
}

std::string ZORSystemProbe::getBiosSerialNumber() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        bool ok = false;
        std::string serial = wmiText(L"SELECT * FROM Win32_BIOS", L"SerialNumber", ok);
        // A query that works but yields an empty serial is reported as an error too.
        return ok && !serial.empty() ? serial : std::string(ZORProbeRules::error());
    });
}

std::string ZORSystemProbe::getDiskSerialNumber() {
    return ZORProbeGuard::run("", [] {
        bool ok = false;
        // Index 0 picks a single physical drive, so further disks do not affect the result.
        std::string serial =
            wmiText(L"SELECT * FROM Win32_DiskDrive where Index=0", L"SerialNumber", ok);
        // Blank serials become an empty string, which is what makes getDiskId move on to the
        // volume serial.
        return ok && isNonBlank(serial) ? serial : std::string();
    });
}

std::string ZORSystemProbe::getVolumeSerialNumber() {
    return ZORProbeGuard::run("", [] {
        DWORD serial = 0;
        // Just the serial is wanted, so the other outputs are null. The bracketed tag passed on
        // with the serial differs between the two queries.
        if (GetVolumeInformationA("C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
            return ZORProbeRules::volumeSerialText("[Q1]", serial);
        }
        serial = 0;
        // A null path means the root of the current directory, so this second attempt depends on
        // where the process is running.
        if (GetVolumeInformationA(nullptr, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
            return ZORProbeRules::volumeSerialText("[Q2]", serial);
        }
        return std::string();
    });
}

std::string ZORSystemProbe::getDiskId() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        // The hardware serial comes first and the volume serial stands in when it is empty.
        // Swapping the two would change the id of each machine that has both.
        std::string id = getDiskSerialNumber();
        if (id.empty())
            id = getVolumeSerialNumber();
        return id.empty() ? std::string(ZORProbeRules::error()) : id;
    });
}

std::string ZORSystemProbe::getSystemUuid() {
    return ZORProbeGuard::run("", [] {
        bool ok = false;
        std::string uuid = wmiText(L"SELECT * FROM Win32_ComputerSystemProduct", L"UUID", ok);
        // A UUID that the rules reject is treated like a missing one, so getMachineUuid falls back
        // to the machine GUID.
        return ok && isValidSystemUuid(uuid) ? uuid : std::string();
    });
}

std::string ZORSystemProbe::getMachineGuid() {
    return ZORProbeGuard::run("", [] {
        std::string value;
        // readString opens the 64-bit view even from a 32-bit process, so both kinds of host read
        // the same value. The result is handed on with the text, so machineGuidText can tell a
        // failed read from a value.
        bool read = ZORRegistryUtil::readString(kCryptographyFullPath, "MachineGuid", value);
        return ZORProbeRules::machineGuidText(read, value);
    });
}

std::string ZORSystemProbe::getMachineUuid() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        // The WMI query runs first and the registry is read when it gives nothing. As with the
        // disk id, the order decides which id a machine gets.
        std::string id = getSystemUuid();
        if (id.empty())
            id = getMachineGuid();
        return id.empty() ? std::string(ZORProbeRules::error()) : id;
    });
}

// ---- Operating system -------------------------------------------------------------

std::string ZORSystemProbe::getOsPlatformId() {
    // The record is read afresh here and in the probes below, which differ in the formatter they
    // pass.
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return versionText(&ZORProbeRules::osPlatformIdText); });
}

std::string ZORSystemProbe::getOsVersion() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return versionText(&ZORProbeRules::osVersionText); });
}

std::string ZORSystemProbe::getOsServicePack() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return versionText(&ZORProbeRules::osServicePackText); });
}

std::string ZORSystemProbe::getOsSuiteMask() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return versionText(&ZORProbeRules::osSuiteMaskText); });
}

std::string ZORSystemProbe::getOsProductType() {
    return ZORProbeGuard::run("0", [] { return versionText(&ZORProbeRules::osProductTypeText); });
}

std::string ZORSystemProbe::getOsProductInfo() {
    return ZORProbeGuard::run("0", [] {
        DWORD productType = 0;
        ZOROsVersionFields fields;
        std::memset(&fields, 0, sizeof(fields));
        // GetProductInfo came with version 6.0 of Windows. On an older system, or when the version
        // or the export is missing, the number stays 0.
        if (readOsVersion(fields) && fields.major >= 6) {
            typedef BOOL(WINAPI * GetProductInfoFn)(DWORD, DWORD, DWORD, DWORD, PDWORD);
            GetProductInfoFn getProductInfo =
                ZORSystemLookup::find<GetProductInfoFn>(L"kernel32.dll", "GetProductInfo");
            if (getProductInfo)
                getProductInfo(fields.major, fields.minor, 0, 0, &productType);
        }
        return ZORStringUtil::toString(static_cast<unsigned int>(productType));
    });
}

std::string ZORSystemProbe::getOsServerR2() {
    // The metric is a build number on Windows Server 2003 R2 and 0 on other systems.
    return ZORProbeGuard::run(
        "0", [] { return ZORStringUtil::toString(GetSystemMetrics(SM_SERVERR2)); });
}

std::string ZORSystemProbe::getOsReleaseId() {
    return ZORProbeGuard::run(ZORProbeRules::notCollected(), [] {
        std::string value;
        // Windows before version 10 has no ReleaseId value. Its absence gives the "not collected"
        // marker, where a missing build number below gives the error marker.
        if (!ZORRegistryUtil::readString(kCurrentVersionFullPath, "ReleaseId", value) ||
            value.empty()) {
            return std::string(ZORProbeRules::notCollected());
        }
        return value;
    });
}

std::string ZORSystemProbe::getOsCurrentBuildNumber() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        std::string value;
        // The build number is stored as text, which readString accepts. The revision read by
        // readUbr is a number and would be refused there.
        if (!ZORRegistryUtil::readString(kCurrentVersionFullPath, "CurrentBuildNumber", value) ||
            value.empty()) {
            return std::string(ZORProbeRules::error());
        }
        return value;
    });
}

std::string ZORSystemProbe::getOsUbr() {
    return ZORProbeGuard::run("", [] {
        // The owner keeps the key open while readUbr works on it; readUbr just borrows the handle
        // and does not close it.
        ZORRegistryKey key(ZORRegistryUtil::openReadKey(HKEY_LOCAL_MACHINE, kCurrentVersionPath));
        if (!key.isValid())
            return std::string();
        return readUbr(key.get());
    });
}

std::string ZORSystemProbe::readUbr(HKEY key) {
    return ZORProbeGuard::run("", [key] {
        DWORD ubr = 0;
        // A null key, a failed read and a stored 0 all give an empty string, so a caller cannot
        // tell them apart. A stored 1165 gives that number as text.
        if (!key || !ZORRegistryUtil::readNumber(key, "UBR", ubr) || ubr == 0)
            return std::string();
        return ZORStringUtil::toString(static_cast<unsigned int>(ubr));
    });
}

std::string ZORSystemProbe::getOsWordLength() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        SYSTEM_INFO info;
        std::memset(&info, 0, sizeof(info));
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        if (kernel) {
            typedef void(WINAPI * GetNativeSystemInfoFn)(LPSYSTEM_INFO);
            GetNativeSystemInfoFn native = ZORSystemLookup::find<GetNativeSystemInfoFn>(
                L"kernel32.dll", "GetNativeSystemInfo");
            // The native call reports the real processor architecture to a 32-bit process on
            // 64-bit Windows, where GetSystemInfo would report a 32-bit one. The plain call is the
            // fallback when the export is missing.
            if (native) {
                native(&info);
            } else {
                GetSystemInfo(&info);
            }
        }
        return ZORProbeRules::wordLengthText(info.wProcessorArchitecture);
    });
}

// ---- Locale and time zone -----------------------------------------------------------

std::string ZORSystemProbe::getOsLcid() {
    // The constant stands for the system's default locale, and GetLocaleInfoA resolves it to the
    // real one. The user probes pass LOCALE_USER_DEFAULT, so the two can differ on one machine.
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return localeNumber(LOCALE_SYSTEM_DEFAULT); });
}

std::string ZORSystemProbe::getUserLcid() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return localeNumber(LOCALE_USER_DEFAULT); });
}

std::string ZORSystemProbe::getOsLanguage() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return localeLanguage(LOCALE_SYSTEM_DEFAULT); });
}

std::string ZORSystemProbe::getOsLocale() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return localeRegion(LOCALE_SYSTEM_DEFAULT); });
}

std::string ZORSystemProbe::getUserLanguage() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return localeLanguage(LOCALE_USER_DEFAULT); });
}

std::string ZORSystemProbe::getUserLocale() {
    return ZORProbeGuard::run(ZORProbeRules::error(),
                              [] { return localeRegion(LOCALE_USER_DEFAULT); });
}

std::string ZORSystemProbe::readTimeZoneOffset() {
    return ZORProbeGuard::run("", [] {
        TIME_ZONE_INFORMATION zone;
        std::memset(&zone, 0, sizeof(zone));
        // Bias is UTC minus local time in minutes, so its sign is the reverse of the usual
        // notation: UTC+1 has -60 and UTC-5 has 300.
        if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
            return std::string();
        // The base offset only: the text stays the same in summer and winter.
        return ZORProbeRules::timeZoneOffsetText(zone.Bias);
    });
}

std::string ZORSystemProbe::getTimeZoneOffset() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        // readTimeZoneOffset reports failure as an empty string; here that becomes the error
        // marker.
        std::string text = readTimeZoneOffset();
        return text.empty() ? std::string(ZORProbeRules::error()) : text;
    });
}

// ---- Hardware ---------------------------------------------------------------------------

std::string ZORSystemProbe::getCoreCount() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        DWORD length = 0;
        // Asking without a buffer has to fail with ERROR_INSUFFICIENT_BUFFER and leave the needed
        // byte count in length. Success or another error means there is no count to work with.
        if (GetLogicalProcessorInformation(nullptr, &length) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) {
            return std::string(ZORProbeRules::error());
        }
        const DWORD entrySize = sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION);
        // The extra entry covers a length that is not a whole multiple of the entry size.
        std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(length / entrySize + 1);
        std::memset(entries.data(), 0, entries.size() * entrySize);
        if (!GetLogicalProcessorInformation(entries.data(), &length))
            return std::string(ZORProbeRules::error());
        int cores = 0;
        // The length is in bytes and was updated by the second call, so the division gives the
        // entries really filled and leaves out the spare one.
        for (DWORD i = 0; i < length / entrySize; ++i) {
            // There is one such entry for each physical core, however many threads it runs: four
            // cores with two threads each count as 4, not 8.
            if (entries[i].Relationship == RelationProcessorCore)
                ++cores;
        }
        return ZORStringUtil::toString(cores);
    });
}

std::string ZORSystemProbe::getCpuName() {
    return ZORProbeGuard::run("", [] {
        // cpuBrand decides which leaves to ask for, and this callback supplies the registers, so
        // the text handling stays apart from the processor instruction.
        return ZORProbeRules::cpuBrand([](unsigned int leaf, unsigned int regs[4]) {
            int out[4] = {0, 0, 0, 0};
            // The intrinsic takes a signed leaf and fills EAX, EBX, ECX and EDX in that order.
            // Extended leaves, from 0x80000000 up, become negative in the cast but keep their
            // bits.
            __cpuid(out, static_cast<int>(leaf));
            for (int i = 0; i < 4; ++i)
                regs[i] = static_cast<unsigned int>(out[i]);
        });
    });
}

std::string ZORSystemProbe::getRamMegabytes() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        MEMORYSTATUSEX status;
        std::memset(&status, 0, sizeof(status));
        // The call fails unless the length is set beforehand.
        status.dwLength = sizeof(status);
        if (!GlobalMemoryStatusEx(&status))
            return std::string(ZORProbeRules::error());
        // The total is in bytes and is the physical memory Windows can use, which may be a little
        // less than what is installed.
        return ZORProbeRules::ramMegabytesText(status.ullTotalPhys);
    });
}

std::string ZORSystemProbe::hasLid() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        SYSTEM_POWER_CAPABILITIES caps;
        if (!powerCapabilities(caps))
            return std::string(ZORProbeRules::error());
        // "0" means the query worked and reported no lid; a failed query gives the error marker
        // instead.
        return std::string(caps.LidPresent ? "1" : "0");
    });
}

std::string ZORSystemProbe::hasBattery() {
    return ZORProbeGuard::run(ZORProbeRules::error(), [] {
        SYSTEM_POWER_CAPABILITIES caps;
        if (!powerCapabilities(caps))
            return std::string(ZORProbeRules::error());
        // Same scheme as hasLid, from a fresh read of the same record.
        return std::string(caps.SystemBatteriesPresent ? "1" : "0");
    });
}

std::string ZORSystemProbe::hasTouchScreen() {
    return ZORProbeGuard::run("FALSE", [] {
        // SM_DIGITIZER is a set of bits describing the pen and touch input available, not a yes or
        // no. SM_TABLETPC is nonzero on a tablet edition or when the tablet input service runs.
        // touchScreenText weighs the two.
        int digitizer = GetSystemMetrics(SM_DIGITIZER);
        int tablet = GetSystemMetrics(SM_TABLETPC);
        return ZORProbeRules::touchScreenText(digitizer, tablet);
    });
}
