/*
 * Carries a type string and a message in each exception; the derived classes only fix the type, so
 * a network failure with "timeout" prints as "NetworkException: timeout".
 */
#include "foundation/ZORException.h"

ZORException::ZORException(const std::string& type, const std::string& message)
    : m_type(type), m_message(message) {}

ZORException::~ZORException() {}

// The reference is valid only while the exception object lives.
const std::string& ZORException::getType() const {
    return m_type;
}

const std::string& ZORException::getMessage() const {
    return m_message;
}

std::string ZORException::toString() const {
    return m_type + ": " + m_message;
}

ZORConcurrencyException::ZORConcurrencyException(const std::string& message)
    : ZORException("ConcurrencyException", message) {}

ZORConcurrencyException::~ZORConcurrencyException() {}

ZORNetworkException::ZORNetworkException(const std::string& message)
    : ZORException("NetworkException", message) {}

ZORNetworkException::~ZORNetworkException() {}
