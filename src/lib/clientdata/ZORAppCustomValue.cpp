/*
 * Keeps a growing list of optional texts and renders it as lines, both under one lock.
 */
#include "clientdata/ZORAppCustomValue.h"

#include "clientdata/ZORClientDataText.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORAppCustomValue::ZORAppCustomValue()
    : lock(new ZORMutexWindows(true, "AppCustomValue API lock")) {}

ZORAppCustomValue::~ZORAppCustomValue() {
    delete lock;
}

void ZORAppCustomValue::set(std::uint32_t position, const std::string& value) {
    ZORMutexLock guard(lock);
    if (entries.size() <= position) {
        // Position 4 on an empty list makes five entries, 0 to 3 unset; widening before the
        // addition keeps it from wrapping.
        entries.resize(static_cast<size_t>(position) + 1);
    }
    entries[position].setValue(value);
}

std::string ZORAppCustomValue::serialize() {
    ZORMutexLock guard(lock);
    return ZORClientDataText::customPropertyLines(entries);
}
