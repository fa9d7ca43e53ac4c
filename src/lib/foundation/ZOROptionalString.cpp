/*
 * Keeps a flag beside the text, so a given empty string still counts as set. The value constructor
 * and setValue raise the flag, copies carry it along, and assigning from an unset object clears it
 * again.
 */
#include "foundation/ZOROptionalString.h"

ZOROptionalString::ZOROptionalString() : m_isSet(0), m_value() {}

ZOROptionalString::ZOROptionalString(const std::string& value) : m_isSet(1), m_value(value) {}

ZOROptionalString::ZOROptionalString(const ZOROptionalString& other)
    : m_isSet(other.m_isSet), m_value(other.m_value) {}

ZOROptionalString& ZOROptionalString::operator=(const ZOROptionalString& other) {
    if (this != &other) {
        m_isSet = other.m_isSet;
        m_value = other.m_value;
    }
    return *this;
}

ZOROptionalString::~ZOROptionalString() {}

bool ZOROptionalString::isSet() const {
    return m_isSet != 0;
}

std::string ZOROptionalString::getValue() const {
    return m_value;
}

void ZOROptionalString::setValue(const std::string& value) {
    m_value = value;
    m_isSet = 1;
}
