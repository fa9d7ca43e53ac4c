#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/ZORRunningThreadMark.h"

namespace {

TEST(RunningThreadMark, NamesTheRunningThreadOnlyWhileTheRunLasts) {
    std::atomic<unsigned long> slot(0);
    bool seenInside = false;
    bool otherSeesIt = true;
    {
        const ZORRunningThreadMark mark(slot);
        seenInside = ZORRunningThreadMark::isCurrent(slot);
        std::thread other([&] { otherSeesIt = ZORRunningThreadMark::isCurrent(slot); });
        other.join();
    }
    EXPECT_TRUE(seenInside);
    EXPECT_FALSE(otherSeesIt);
    // Once the run is over no thread, whatever id it gets later, matches.
    EXPECT_EQ(slot.load(), 0u);
    EXPECT_FALSE(ZORRunningThreadMark::isCurrent(slot));
}

}  // namespace
