/*
 * Runs WQL queries against the local WMI service and copies out either one text or a row of bytes.
 * queryString and queryBytes take the same path: a ZORComScope enters COM, execQuery connects and
 * starts the query, and a read function pulls the objects and takes the property through
 * getProperty. COM interfaces must be released before the scope ends, so the scope comes first in
 * both.
 */
#include "clientdata/probes/ZORWmiUtil.h"

#include "clientdata/probes/ZORProbeRules.h"

// Relies on record_ being declared before result_. In the other order the record's constructor
// would run after initializeCom and reset the flag, and the COM reference would never be given
// back.
ZORComScope::ZORComScope() : result_(ZORWmiUtil::initializeCom(record_)) {}

// CoUninitialize must pair with a successful CoInitializeEx. Calling it after RPC_E_CHANGED_MODE
// would take away a reference that belongs to the host.
ZORComScope::~ZORComScope() {
    if (record_.mustUninitialize)
        CoUninitialize();
}

// Success is reported as 1, not S_OK, and isUsable compares with exactly that value. SUCCEEDED is
// not the right test for this result.
HRESULT ZORWmiUtil::initializeCom(ZORComRecord& record) {
    record.mustUninitialize = false;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hr == S_OK) {
        // Our initialisation was the thread's first: the process-wide
        // security may still be open. A host or an earlier query that set it
        // already gives RPC_E_TOO_LATE, which is fine.
        record.mustUninitialize = true;
        HRESULT security =
            CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        if (SUCCEEDED(security) || security == RPC_E_TOO_LATE)
            return 1;
        // Reset because COM is left right here. Otherwise the ZORComScope destructor would leave
        // it a second time.
        record.mustUninitialize = false;
        CoUninitialize();
        return security;
    }
    if (hr == S_FALSE) {
        // Already in the multithreaded apartment; our call still counts.
        record.mustUninitialize = true;
        return 1;
    }
    if (hr == RPC_E_CHANGED_MODE) {
        // A single-threaded apartment: run in it and leave it as it is.
        return 1;
    }
    return hr;
}

// Each step that fails returns an empty owner, and the interfaces obtained so far are released by
// their own owners.
ZORWmiServices ZORWmiUtil::connect(const std::wstring& machine, const std::wstring& nameSpace) {
    ZORComPointer<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.put())))) {
        return ZORWmiServices();
    }
    // An empty machine name and "\root\CIMV2" give "\\.\root\CIMV2", the local machine.
    const ZORBstr path =
        makeBstr(L"\\\\" + (machine.empty() ? std::wstring(L".") : machine) + nameSpace);
    if (!path)
        return ZORWmiServices();
    ZORWmiServices services;
    // The flag limits how long the connection attempt may take, so an unresponsive service cannot
    // block the thread forever.
    if (FAILED(locator->ConnectServer(path.get(), nullptr, nullptr, nullptr,
                                      WBEM_FLAG_CONNECT_USE_MAX_WAIT, nullptr, nullptr,
                                      services.put()))) {
        return ZORWmiServices();
    }
    // Sets the security of this proxy explicitly, so that WMI can act as the caller whatever
    // process-wide defaults the host has chosen.
    if (FAILED(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                 EOAC_NONE))) {
        return ZORWmiServices();
    }
    return services;
}

ZORWmiEnumerator ZORWmiUtil::execQuery(const std::wstring& machine, const std::wstring& nameSpace,
                                       const std::wstring& query) {
    const ZORWmiServices services = connect(machine, nameSpace);
    if (!services)
        return ZORWmiEnumerator();
    const ZORBstr language = makeBstr(L"WQL");
    const ZORBstr text = makeBstr(query);
    if (!language || !text)
        return ZORWmiEnumerator();
    ZORWmiEnumerator objects;
    // Returns before the results are ready. Waiting, and many query errors, therefore show up in
    // the Next calls, where kNextTimeoutMs applies.
    if (FAILED(services->ExecQuery(language.get(), text.get(),
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   objects.put()))) {
        return ZORWmiEnumerator();
    }
    return objects;
}

void ZORWmiUtil::getProperty(IWbemClassObject* object, const std::wstring& name, ZORVariant& out) {
    out.clear();
    // Clearing leaves VT_EMPTY, so the type is set to VT_NULL to give callers one defined "no
    // value" state. The failure branch below restores the same state.
    V_VT(out.get()) = VT_NULL;
    if (!object)
        return;
    if (FAILED(object->Get(name.c_str(), 0, out.get(), nullptr, nullptr))) {
        out.clear();
        V_VT(out.get()) = VT_NULL;
    }
}

bool ZORWmiUtil::readFirstString(IEnumWbemClassObject* objects, const std::wstring& property,
                                 std::wstring& out) {
    if (!objects)
        return false;
    ZORComPointer<IWbemClassObject> object;
    ULONG returned = 0;
    HRESULT hr = objects->Next(kNextTimeoutMs, 1, object.put(), &returned);
    // Only S_OK delivers an object here. An empty result and a time-out both end as false.
    if (hr != S_OK || returned == 0 || !object.get())
        return false;
    ZORVariant value;
    getProperty(object.get(), property, value);
    // A null or numeric property counts as a failure, and out stays untouched.
    if (value.type() != VT_BSTR)
        return false;
    BSTR text = V_BSTR(&value.value());
    // A null BSTR stands for an empty string. The explicit length also keeps characters after an
    // embedded null.
    std::wstring raw = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    out = ZORProbeRules::cleanWmiText(raw);
    return true;
}

bool ZORWmiUtil::readBytes(IEnumWbemClassObject* objects, const std::wstring& property,
                           unsigned int places, std::vector<unsigned char>& out) {
    if (!objects)
        return false;
    for (;;) {
        ZORComPointer<IWbemClassObject> object;
        ULONG returned = 0;
        HRESULT hr = objects->Next(kNextTimeoutMs, 1, object.put(), &returned);
        // Fails the whole read, because the bytes gathered so far would otherwise pass for a
        // complete list.
        if (hr == WBEM_S_TIMEDOUT)
            return false;
        if (returned == 0 || !object.get())
            break;
        if (hr != S_OK)
            continue;
        ZORVariant value;
        getProperty(object.get(), property, value);
        // Objects without a byte leave no gap: the n-th stored byte belongs
        // to the n-th object that had one. Once full, the rest is ignored.
        if (value.type() == VT_UI1 && out.size() < places)
            out.push_back(V_UI1(&value.value()));
    }
    // True only means that the enumeration ended normally. The list may be empty, which queryBytes
    // checks itself.
    return true;
}

bool ZORWmiUtil::queryString(std::wstring& out, const std::wstring& nameSpace,
                             const std::wstring& query, const std::wstring& property) {
    // Cleared before anything can fail, so a false result comes with an empty text and not the
    // caller's old one.
    out.clear();
    // The scope is declared first so that COM is undone after every object
    // below has been released.
    ZORComScope com;
    if (!com.isUsable())
        return false;
    const ZORWmiEnumerator objects = execQuery(L"", nameSpace, query);
    if (!objects)
        return false;
    std::wstring text;
    if (!readFirstString(objects.get(), property, text))
        return false;
    out = text;
    return true;
}

bool ZORWmiUtil::queryBytes(unsigned char* out, unsigned int places, const std::wstring& nameSpace,
                            const std::wstring& query, const std::wstring& property) {
    ZORComScope com;
    if (!com.isUsable())
        return false;
    const ZORWmiEnumerator objects = execQuery(L"", nameSpace, query);
    if (!objects)
        return false;
    // Collected in a local list first, so a failure halfway leaves the caller's array as it was.
    std::vector<unsigned char> bytes;
    if (!readBytes(objects.get(), property, places, bytes) || bytes.empty())
        return false;
    // readBytes stops storing at the given number of places, so the copy stays within the caller's
    // array. Places beyond the stored bytes keep their old values.
    for (std::size_t i = 0; i < bytes.size() && out; ++i)
        out[i] = bytes[i];
    return out != nullptr;
}
