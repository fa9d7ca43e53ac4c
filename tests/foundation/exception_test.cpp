// The exception family: type texts, messages, toString, and catching through
// the base class.
#include "foundation/ZORException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row throws one concrete class and catches it as the base, so the type text has to survive
// the loss of the static type.
TEST(Exception, SubclassesCarryTheirTypeAndMessageThroughTheBase) {
    struct Case {
        const char* expectedType;
        // Lambdas without captures convert to this plain function pointer, so every row can throw
        // its own class.
        void (*thrower)();
    };
    const Case cases[] = {
        {"ConcurrencyException", [] { throw ZORConcurrencyException("Mutex 'm' oops"); }},
        {"NetworkException", [] { throw ZORNetworkException("Mutex 'm' oops"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedType);
        try {
            c.thrower();
            FAIL() << "nothing thrown";
        } catch (const ZORException& e) {
            EXPECT_EQ(e.getType(), c.expectedType);
            EXPECT_EQ(e.getMessage(), "Mutex 'm' oops");
            EXPECT_EQ(e.toString(), std::string(c.expectedType) + ": Mutex 'm' oops");
        }
    }
}

TEST(Exception, CopyKeepsBothTexts) {
    const ZORConcurrencyException original("Thread 't' BUG - x");
    const ZORConcurrencyException copy(original);  // NOLINT: the copy is the point
    // The base object starts with other texts so that the assignment visibly replaces both.
    // Assigning slices the copy down to its base part, so the type text must be stored there and
    // not come from an override.
    ZORException base("SomeType", "");
    base = copy;
    EXPECT_EQ(copy.toString(), "ConcurrencyException: Thread 't' BUG - x");
    EXPECT_EQ(base.getType(), "ConcurrencyException");
    EXPECT_EQ(base.getMessage(), "Thread 't' BUG - x");
}

TEST(Exception, EmptyMessageStillHasTheSeparator) {
    EXPECT_EQ(ZORNetworkException("").toString(), "NetworkException: ");
}

}  // namespace
