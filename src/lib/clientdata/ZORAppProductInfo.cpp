/*
 * Holds four optional texts that setters replace and serialize renders, all under one lock that
 * the object creates and deletes.
 */
#include "clientdata/ZORAppProductInfo.h"

#include "clientdata/ZORClientDataText.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORAppProductInfo::ZORAppProductInfo()
    : lock(new ZORMutexWindows(true, "AppProductInfo API lock")) {}

ZORAppProductInfo::~ZORAppProductInfo() {
    // The destructor does not take the lock, so no setter or serialize may still be running on
    // another thread.
    delete lock;
}

void ZORAppProductInfo::set(const std::string& edition_, const std::string& language_,
                            const std::string& version_, const std::string& buildNumber_) {
    // One guard spans all four assignments, so a serialize on another thread sees either the old
    // set or the new one, not a mix.
    ZORMutexLock guard(lock);
    edition.setValue(edition_);
    language.setValue(language_);
    version.setValue(version_);
    buildNumber.setValue(buildNumber_);
}

void ZORAppProductInfo::setEdition(const std::string& value) {
    ZORMutexLock guard(lock);
    edition.setValue(value);
}

void ZORAppProductInfo::setLanguage(const std::string& value) {
    ZORMutexLock guard(lock);
    language.setValue(value);
}

void ZORAppProductInfo::setVersion(const std::string& value) {
    ZORMutexLock guard(lock);
    version.setValue(value);
}

void ZORAppProductInfo::setBuildNumber(const std::string& value) {
    ZORMutexLock guard(lock);
    buildNumber.setValue(value);
}

std::string ZORAppProductInfo::serialize() {
    ZORMutexLock guard(lock);
    return ZORClientDataText::productInfoLines(edition, language, version, buildNumber);
}
