// Test helper: the message of the ZORException that a call throws.
#ifndef ZOR_TESTS_SUPPORT_ZOREXCEPTIONTEXT_H
#define ZOR_TESTS_SUPPORT_ZOREXCEPTIONTEXT_H

#include <functional>
#include <string>

#include "foundation/ZORException.h"

namespace ZORTest {

// The message of the ZORException that fn throws, or "<nothing thrown>".
inline std::string messageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ZORException& e) {
        return e.getMessage();
    }
    return "<nothing thrown>";
}

}  // namespace ZORTest

#endif
