#ifndef ZOR_WMI_UTIL_H
#define ZOR_WMI_UTIL_H

// WMI queries of the machine probes, through COM. Every query sets COM up on
// the calling thread for itself and undoes only what it did; nothing is kept
// between calls. Every failure gives false or a null object; nothing throws.

#include <windows.h>
#include <oleauto.h>
#include <wbemidl.h>

#include "foundation/ZORUniqueHandle.h"

#include <string>
#include <vector>

// Owners of COM references: a WMI enumerator is the one that queries hand
// out; texts passed to WMI are BSTRs (ZORBstr).
typedef ZORComPointer<IWbemServices> ZORWmiServices;
typedef ZORComPointer<IEnumWbemClassObject> ZORWmiEnumerator;

// A BSTR copy of the text; an empty owner when it cannot be allocated.
inline ZORBstr makeBstr(const std::wstring& text) {
    return ZORBstr(SysAllocString(text.c_str()));
}

// Owns one VARIANT and clears it. A VARIANT is a value, not a handle, so it
// has an owner of its own.
class ZORVariant {
public:
    ZORVariant() { VariantInit(&value_); }
    ~ZORVariant() { VariantClear(&value_); }
    ZORVariant(const ZORVariant&) = delete;
    ZORVariant& operator=(const ZORVariant&) = delete;

    VARIANT* get() { return &value_; }
    const VARIANT& value() const { return value_; }
    VARTYPE type() const { return V_VT(&value_); }
    void clear() { VariantClear(&value_); }

private:
    VARIANT value_;
};

// What one query did to COM on its thread: whether its own initialisation
// succeeded and must therefore be undone once at its end.
struct ZORComRecord {
    bool mustUninitialize;
    ZORComRecord() : mustUninitialize(false) {}
};

// COM set up for the lifetime of one query on the calling thread.
class ZORComScope {
public:
    ZORComScope();
    ~ZORComScope();
    ZORComScope(const ZORComScope&) = delete;
    ZORComScope& operator=(const ZORComScope&) = delete;

    bool isUsable() const { return result_ == 1; }

private:
    ZORComRecord record_;
    HRESULT result_;
};

class ZORWmiUtil {
public:
    // Longest wait for the next object of a query. A hung WMI service must
    // not hang the calling thread (often the host's).
    static constexpr long kNextTimeoutMs = 30000;

    // 1 when COM is usable on the calling thread, else the failing result.
    static HRESULT initializeCom(ZORComRecord& record);
    // A services object for "\\<machine>" + namespace ("." when the machine
    // name is empty); an empty owner on failure.
    static ZORWmiServices connect(const std::wstring& machine, const std::wstring& nameSpace);
    // A forward-only enumerator over the WQL query's objects; an empty owner
    // on failure.
    static ZORWmiEnumerator execQuery(const std::wstring& machine, const std::wstring& nameSpace,
                                      const std::wstring& query);
    // The property's value; VT_NULL when there is none or the object is null.
    static void getProperty(IWbemClassObject* object, const std::wstring& name, ZORVariant& out);

    // The text property of the query's first object, cleaned.
    static bool queryString(std::wstring& out, const std::wstring& nameSpace,
                            const std::wstring& query, const std::wstring& property);
    // The one-byte property of each object in turn into the next free place
    // of out; true when at least one byte was stored. On failure nothing is
    // stored.
    static bool queryBytes(unsigned char* out, unsigned int places, const std::wstring& nameSpace,
                           const std::wstring& query, const std::wstring& property);

    // The enumeration steps of the two queries, on an enumerator the caller
    // obtained; a time-out of one step fails the whole query.
    static bool readFirstString(IEnumWbemClassObject* objects, const std::wstring& property,
                                std::wstring& out);
    static bool readBytes(IEnumWbemClassObject* objects, const std::wstring& property,
                          unsigned int places, std::vector<unsigned char>& out);
};

#endif
