/*
 * Checks that an owning handle frees its resource exactly once, however ownership travels. A
 * counting policy records closes in static counters, which the fixture resets before each test, so
 * moves, reset, release and put can be followed step by step. The later tests apply the same
 * ownership to real kernel events, stdio files and BSTRs, and to a fake COM object that counts its
 * releases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "foundation/ZORUniqueHandle.h"

namespace {

// A handle kind whose releases the test can count.
struct CountingPolicy {
    typedef int Handle;
    static int closed;
    static int lastClosed;
    static Handle invalid() noexcept { return -1; }
    // Zero is a valid handle here; only negative values count as empty.
    static bool isValid(Handle h) noexcept { return h >= 0; }
    static void close(Handle h) noexcept {
        ++closed;
        lastClosed = h;
    }
};
int CountingPolicy::closed = 0;
int CountingPolicy::lastClosed = -1;
typedef ZORUniqueHandle<CountingPolicy> CountingHandle;

class UniqueHandleTest : public ::testing::Test {
protected:
    // The counters are static and keep their values from one test to the next, so each test has to
    // start from zero.
    void SetUp() override {
        CountingPolicy::closed = 0;
        CountingPolicy::lastClosed = -1;
    }
};

TEST_F(UniqueHandleTest, ClosesOnceAcrossMovesResetsAndDestruction) {
    {
        CountingHandle a(7);
        CountingHandle b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(7, b.get());
        CountingHandle c(9);
        c = std::move(b);  // 9 is closed, 7 moves on
        EXPECT_EQ(1, CountingPolicy::closed);
        EXPECT_EQ(9, CountingPolicy::lastClosed);
        c.reset(7);  // the same handle again: nothing is closed
        EXPECT_EQ(1, CountingPolicy::closed);
    }
    // Only c still held a handle at the end of the block. The emptied a and b close nothing, so
    // the count goes from 1 to 2.
    EXPECT_EQ(2, CountingPolicy::closed);
    EXPECT_EQ(7, CountingPolicy::lastClosed);
}

TEST_F(UniqueHandleTest, ReleaseHandsOverAndPutClosesFirst) {
    CountingHandle a(3);
    // release gives up the handle without closing it; from here on the caller has to free it.
    EXPECT_EQ(3, a.release());
    EXPECT_EQ(-1, a.get());
    EXPECT_EQ(0, CountingPolicy::closed);

    CountingHandle b(4);
    // put is meant for calls that return a handle through a pointer. It closes the held 4 first,
    // since overwriting it would leak it, and hands out the address of the emptied slot. Whatever
    // is written there belongs to b.
    int* slot = b.put();
    EXPECT_EQ(1, CountingPolicy::closed);
    EXPECT_EQ(-1, *slot);
    *slot = 5;
    EXPECT_TRUE(b);
    EXPECT_EQ(5, b.get());
}

TEST_F(UniqueHandleTest, KernelHandleClosesTheEvent) {
    HANDLE raw = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(nullptr, raw);
    HANDLE copy = nullptr;
    // The duplicate is a second handle to the same event and keeps the event alive once the first
    // handle is closed.
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), raw, ::GetCurrentProcess(), &copy, 0,
                                  FALSE, DUPLICATE_SAME_ACCESS));
    {
        ZORKernelHandle owner(raw);
        EXPECT_TRUE(owner);
    }
    // The owner's handle is gone; the duplicate still works.
    EXPECT_FALSE(::SetEvent(raw));
    EXPECT_TRUE(::SetEvent(copy));
    ::CloseHandle(copy);
    // Both failure values of the kernel calls count as empty.
    EXPECT_FALSE(ZORKernelHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(ZORFileHandle());
}

// A COM-like object that counts its releases.
struct FakeInterface {
    int released = 0;
    int calls = 0;
    // There is no AddRef, so the owner takes over the reference it is given instead of adding one.
    unsigned long Release() { return static_cast<unsigned long>(++released); }
    void call() { ++calls; }
};

TEST_F(UniqueHandleTest, ComPointerReleasesOnceAndReachesTheObject) {
    FakeInterface object;
    {
        ZORComPointer<FakeInterface> owner(&object);
        owner->call();
        ZORComPointer<FakeInterface> moved(std::move(owner));
        EXPECT_FALSE(owner);
        // Moving passes the one reference on without releasing it; the release comes when moved
        // leaves the block.
        EXPECT_EQ(0, object.released);
    }
    EXPECT_EQ(1, object.calls);
    EXPECT_EQ(1, object.released);
}

TEST_F(UniqueHandleTest, StdioFileAndBstrOwnersFreeWhatTheyHold) {
    char temp[MAX_PATH + 1] = {0};
    ASSERT_NE(0u, ::GetTempPathA(MAX_PATH, temp));
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    const std::string path = std::string(temp) + "zoruh_" + std::to_string(::GetCurrentProcessId());
    {
        ZORStdioFile file(std::fopen(path.c_str(), "wb"));
        ASSERT_TRUE(file);
        EXPECT_EQ(1u, std::fwrite("x", 1, 1, file.get()));
    }
    // Closed (and so flushed) when the owner went: the byte is on disk and
    // the file can be deleted.
    {
        ZORStdioFile file(std::fopen(path.c_str(), "rb"));
        ASSERT_TRUE(file);
        EXPECT_EQ('x', std::fgetc(file.get()));
    }
    EXPECT_TRUE(::DeleteFileA(path.c_str()));
    EXPECT_FALSE(ZORStdioFile());

    ZORBstr text(::SysAllocString(L"WQL"));
    ASSERT_TRUE(text);
    // The length is in characters and leaves out the terminating null.
    EXPECT_EQ(3u, ::SysStringLen(text.get()));
    EXPECT_FALSE(ZORBstr());
}

}  // namespace
