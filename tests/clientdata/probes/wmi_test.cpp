// WMI queries: COM set-up on the calling thread, Wine's real classes, and the
// enumeration steps on a scripted enumerator.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <wbemidl.h>

#include <thread>

#include "clientdata/probes/ZORWmiUtil.h"

namespace {

const wchar_t kCimv2[] = L"\\root\\CIMV2";

// Runs the body on a new thread, so that each case starts without COM.
template <typename Body>
void onNewThread(Body body) {
    std::thread worker(body);
    worker.join();
}

TEST(WmiQuery, ReadsWineClassesAndCleansTheText) {
    std::wstring text = L"before";
    EXPECT_TRUE(ZORWmiUtil::queryString(
        text, kCimv2, L"SELECT * FROM Win32_DiskDrive where Index=0", L"SerialNumber"));
    EXPECT_EQ(L"WINEHDISK", text);
    // The same variable is passed again, so the second result must replace the first and not be
    // appended to it.
    EXPECT_TRUE(
        ZORWmiUtil::queryString(text, kCimv2, L"SELECT * FROM Win32_BIOS", L"SerialNumber"));
    EXPECT_EQ(L"0", text);
}

TEST(WmiQuery, FailuresGiveFalseAndEmptyText) {
    // The rows fail for different reasons: the namespace, the class, the query syntax, the
    // property, an empty result and a value of the wrong type. NumberOfProcessors is numeric, and
    // the query must refuse it, not convert it.
    struct Case {
        const wchar_t* nameSpace;
        const wchar_t* query;
        const wchar_t* property;
    } cases[] = {
        {L"\\root\\NoSuchNamespace", L"SELECT * FROM Win32_BIOS", L"SerialNumber"},
        {kCimv2, L"SELECT * FROM Win32_NoSuchClass", L"SerialNumber"},
        {kCimv2, L"this is not WQL", L"SerialNumber"},
        {kCimv2, L"SELECT * FROM Win32_BIOS", L"NoSuchProperty"},
        {kCimv2, L"SELECT * FROM Win32_DiskDrive where Index=99", L"SerialNumber"},  // no object
        {kCimv2, L"SELECT * FROM Win32_ComputerSystem", L"NumberOfProcessors"},      // not text
    };
    for (const Case& c : cases) {
        std::wstring text = L"before";
        EXPECT_FALSE(ZORWmiUtil::queryString(text, c.nameSpace, c.query, c.property)) << c.query;
        // queryString empties its output on failure. readFirstString, tested further down, leaves
        // the output as it was.
        EXPECT_EQ(L"", text);
    }
}

TEST(WmiQuery, MonitorSizesAreMissingUnderWine) {
    // The sevens are markers: a failed byte query must not write to the caller's array, not even
    // zeros.
    unsigned char sizes[2] = {7, 7};
    EXPECT_FALSE(ZORWmiUtil::queryBytes(sizes, 2, L"\\root\\WMI",
                                        L"SELECT * FROM WmiMonitorBasicDisplayParams",
                                        L"MaxHorizontalImageSize"));
    EXPECT_EQ(7, sizes[0]);
    EXPECT_EQ(7, sizes[1]);
}

TEST(WmiComApartment, ThreadWithoutComEndsWithoutCom) {
    onNewThread([] {
        std::wstring text;
        EXPECT_TRUE(
            ZORWmiUtil::queryString(text, kCimv2, L"SELECT * FROM Win32_BIOS", L"SerialNumber"));
        // S_OK again: the query undid its own initialisation.
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(S_OK, hr);
        // S_OK and S_FALSE both count as successful initialisations, and each needs its own
        // CoUninitialize; a failed call must not be matched by one.
        if (SUCCEEDED(hr))
            CoUninitialize();
    });
}

TEST(WmiComApartment, SingleThreadedApartmentIsUsedAndKept) {
    onNewThread([] {
        // The test plays a host that has already chosen the single-threaded model. Had the query
        // uninitialised once too often, the later CoInitializeEx would start COM afresh and return
        // S_OK.
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        std::wstring text;
        EXPECT_TRUE(ZORWmiUtil::queryString(
            text, kCimv2, L"SELECT * FROM Win32_DiskDrive where Index=0", L"SerialNumber"));
        EXPECT_EQ(L"WINEHDISK", text);
        // Still the same apartment: S_FALSE means it is initialised already.
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(S_FALSE, hr);
        if (SUCCEEDED(hr))
            CoUninitialize();
        // Balances the first initialisation of the thread; the guarded call above balances the
        // check.
        CoUninitialize();
    });
}

TEST(WmiComApartment, HostsMultithreadedApartmentIsKept) {
    onNewThread([] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        std::wstring text;
        EXPECT_TRUE(
            ZORWmiUtil::queryString(text, kCimv2, L"SELECT * FROM Win32_BIOS", L"SerialNumber"));
        HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(S_FALSE, hr);
        if (SUCCEEDED(hr))
            CoUninitialize();
        CoUninitialize();
        // The query gave back its own reference: after the host's one
        // uninitialisation the thread has no COM left and may pick any model.
        hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_EQ(S_OK, hr);
        if (SUCCEEDED(hr))
            CoUninitialize();
    });
}

TEST(WmiComApartment, InitializeComRecordsWhatToUndo) {
    onNewThread([] {
        ZORComRecord record;
        EXPECT_EQ(1, ZORWmiUtil::initializeCom(record));
        // On a thread without COM the function initialises it and leaves the undoing to its
        // caller, which the test does by hand on the next line.
        EXPECT_TRUE(record.mustUninitialize);
        CoUninitialize();

        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        // Preset to true so that the function has to write false itself; a record left untouched
        // would fail the expectation below.
        record.mustUninitialize = true;
        EXPECT_EQ(1, ZORWmiUtil::initializeCom(record));
        EXPECT_FALSE(record.mustUninitialize);
        // A single call is enough here, for the test's own initialisation, because the record says
        // there is nothing else to undo.
        CoUninitialize();
    });
}

// ---- Scripted enumeration -----------------------------------------------------------------

// A class object that answers one property, with a byte or a text, or nothing.
class FakeObject : public IWbemClassObject {
public:
    // The object starts with one reference, which belongs to whoever receives the pointer. In
    // these tests that is the script, and later the code that reads from it.
    static FakeObject* withByte(unsigned char value) {
        FakeObject* object = new FakeObject();
        V_VT(&object->value_) = VT_UI1;
        V_UI1(&object->value_) = value;
        return object;
    }
    static FakeObject* withText(const wchar_t* text) {
        FakeObject* object = new FakeObject();
        V_VT(&object->value_) = VT_BSTR;
        // The variant owns this copy of the text, and VariantClear in the destructor frees it.
        V_BSTR(&object->value_) = SysAllocString(text);
        return object;
    }
    // The value stays VT_EMPTY, which Get reports as a property that was not found.
    static FakeObject* without() { return new FakeObject(); }

    // Goes up in the constructor and down in the destructor, so a value other than zero after a
    // test means a leaked or doubly released object.
    static int alive;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The new count is kept in a local variable because refs_ is gone after the delete. The
    // counter is not atomic, so one object must stay on one thread.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    // Only the exact name "Prop" is answered. VariantInit must come before VariantCopy, which
    // clears its destination first and would otherwise try to free whatever the caller's memory
    // held. The caller gets its own copy and has to clear it.
    HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* out, CIMTYPE*, LONG*) override {
        if (std::wstring(name) != L"Prop" || V_VT(&value_) == VT_EMPTY)
            return WBEM_E_NOT_FOUND;
        VariantInit(out);
        return VariantCopy(out, &value_);
    }
    // The interface is abstract, so its remaining methods need bodies. They return E_NOTIMPL,
    // which shows up as a failed call if the code under test begins to use one.
    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**,
                                        IWbemClassObject**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*,
                                        IWbemClassObject*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**,
                                         IWbemClassObject**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

private:
    // Constructor and destructor are private, so objects exist only on the heap, made by the
    // factories above and ended by Release.
    FakeObject() : refs_(1) {
        VariantInit(&value_);
        ++alive;
    }
    virtual ~FakeObject() {
        VariantClear(&value_);
        --alive;
    }

    ULONG refs_;
    VARIANT value_;
};

int FakeObject::alive = 0;

// An enumerator that plays a script of answers, one per Next call, and
// then reports the end; it keeps the time-out of every call.
class ScriptedEnumerator : public IEnumWbemClassObject {
public:
    // Result and object are separate so that a script can pair them freely, for instance an object
    // with a result other than S_OK.
    struct Step {
        HRESULT result;
        FakeObject* object;  // handed over with the answer; may be null
    };

    // The steps are copied but the objects in them are not: the enumerator takes over their
    // references, so one list of steps must not feed two enumerators.
    explicit ScriptedEnumerator(const std::vector<Step>& steps) : steps_(steps), next_(0) {}
    // Releases what was not handed out, starting at next_. Objects before that index belong to the
    // reader, and releasing them here as well would free them twice.
    ~ScriptedEnumerator() {
        for (std::size_t i = next_; i < steps_.size(); ++i) {
            if (steps_[i].object)
                steps_[i].object->Release();
        }
    }

    std::vector<LONG> timeouts;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The enumerators live on the stack, so the counts are fixed numbers and Release deletes
    // nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                                   ULONG* returned) override {
        // Recorded before the end check, so the call that finds the script exhausted is counted
        // too.
        timeouts.push_back(timeout);
        EXPECT_EQ(1u, count);
        *objects = nullptr;
        *returned = 0;
        // WBEM_S_FALSE without an object is how WMI reports that an enumeration is finished.
        if (next_ >= steps_.size())
            return WBEM_S_FALSE;
        // Moving next_ on here passes ownership to the caller, since the destructor skips the
        // steps before it.
        const Step& step = steps_[next_++];
        *objects = step.object;
        *returned = step.object ? 1 : 0;
        return step.result;
    }
    HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

private:
    std::vector<Step> steps_;
    std::size_t next_;
};

class WmiEnumerationTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when its local enumerators have already released
    // their leftovers.
    void TearDown() override { EXPECT_EQ(0, FakeObject::alive) << "every object is released"; }
};

TEST_F(WmiEnumerationTest, FirstStringIsCleanedAndOnlyTheFirstObjectRead) {
    ScriptedEnumerator objects({{S_OK, FakeObject::withText(L"  ABC123\\extra  ")},
                                {S_OK, FakeObject::withText(L"second")}});
    std::wstring text;
    EXPECT_TRUE(ZORWmiUtil::readFirstString(&objects, L"Prop", text));
    // The outer spaces go and the text is cut at the backslash. The single time-out checked below
    // shows that the second object was not requested.
    EXPECT_EQ(L"ABC123", text);
    // Bounded: a hung WMI service must not hold the caller (often the host's thread).
    EXPECT_EQ(std::vector<LONG>{30000}, objects.timeouts);
}

TEST_F(WmiEnumerationTest, FirstStringFailures) {
    struct Case {
        const char* what;
        std::vector<ScriptedEnumerator::Step> steps;
    };
    // The objects of all rows are created here, before the loop starts. Each row's enumerator or
    // its reader then releases them within that row's pass.
    Case cases[] = {
        {"time-out", {{WBEM_S_TIMEDOUT, nullptr}}},
        {"no object", {}},
        {"not text", {{S_OK, FakeObject::withByte(4)}}},
        {"no such property", {{S_OK, FakeObject::without()}}},
        {"failed call", {{static_cast<HRESULT>(WBEM_E_FAILED), nullptr}}},
    };
    for (Case& c : cases) {
        ScriptedEnumerator objects(c.steps);
        std::wstring text = L"before";
        EXPECT_FALSE(ZORWmiUtil::readFirstString(&objects, L"Prop", text)) << c.what;
        // A caller's earlier text must survive a failed read.
        EXPECT_EQ(L"before", text) << c.what;
    }
}

TEST_F(WmiEnumerationTest, BytesLeaveNoGapForObjectsWithoutOne) {
    ScriptedEnumerator objects({{S_OK, FakeObject::withByte(34)},
                                {S_OK, FakeObject::without()},
                                {S_OK, FakeObject::withByte(19)}});
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(ZORWmiUtil::readBytes(&objects, L"Prop", 3, bytes));
    // Three places are offered and the middle object has no byte, so 19 moves up to the second
    // position. Finding fewer bytes than places still counts as success.
    EXPECT_EQ((std::vector<unsigned char>{34, 19}), bytes);
    for (LONG timeout : objects.timeouts)
        EXPECT_EQ(30000, timeout);
}

TEST_F(WmiEnumerationTest, BytesBeyondThePlacesAreReadAndIgnored) {
    ScriptedEnumerator objects({{S_OK, FakeObject::withByte(1)},
                                {S_OK, FakeObject::withByte(2)},
                                {S_OK, FakeObject::withByte(3)}});
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(ZORWmiUtil::readBytes(&objects, L"Prop", 2, bytes));
    EXPECT_EQ((std::vector<unsigned char>{1, 2}), bytes);
    // Reading goes on after both places are filled, until the enumerator reports the end, so
    // surplus objects are fetched and must be released as well.
    EXPECT_EQ(4u, objects.timeouts.size());  // three objects and the end
}

TEST_F(WmiEnumerationTest, BytesSkipAnswersThatAreNotOkButStopAtATimeOut) {
    ScriptedEnumerator skipped(
        {{WBEM_S_FALSE, FakeObject::withByte(9)}, {S_OK, FakeObject::withByte(5)}});
    std::vector<unsigned char> bytes;
    // The object holding 9 arrives with WBEM_S_FALSE: its byte is ignored and the loop goes on,
    // yet the object must still be released or the check in TearDown fails.
    EXPECT_TRUE(ZORWmiUtil::readBytes(&skipped, L"Prop", 2, bytes));
    EXPECT_EQ(std::vector<unsigned char>{5}, bytes);

    ScriptedEnumerator hung({{S_OK, FakeObject::withByte(5)},
                             {WBEM_S_TIMEDOUT, nullptr},
                             {S_OK, FakeObject::withByte(6)}});
    bytes.clear();
    EXPECT_FALSE(ZORWmiUtil::readBytes(&hung, L"Prop", 2, bytes));
    // The time-out in the second answer ends the reading with false. The object holding 6 is not
    // requested and is left to the enumerator's destructor.
    EXPECT_EQ(2u, hung.timeouts.size());
}

}  // namespace
