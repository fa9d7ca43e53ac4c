/*
 * Turns a filled record into key lines appended to the caller's text. format first splits the two
 * dotted version texts, then hands the fields other than the last update to helpers that decide
 * whether a key appears at all, so a missing attribute leaves no line instead of an empty one.
 * Single texts are filtered by ZORProbeRules::isCollected, lists only by whether they hold an
 * item. Line syntax, list joining and the separator come from ZORProtocolText.
 */
#include "clientdata/ZORSystemInfoText.h"

#include "clientdata/ZORProtocolText.h"
#include "clientdata/probes/ZORProbeRules.h"
#include "foundation/ZORStringUtil.h"

void ZORSystemInfoText::format(std::string& text, const ZORSystemInfoRecord& record) {
    // The room is added to what the text already holds, because earlier content stays in front of
    // the new lines. It is only a size hint; longer output still fits.
    text.reserve(text.size() + 1024);
    std::string osMajor;
    std::string osMinor;
    // "10.0" gives major 10 and minor 0. Each half is tested on its own below, so one key can
    // appear without the other.
    ZORStringUtil::splitAtFirstDot(record.osVersion, osMajor, osMinor);
    std::string spMajor;
    std::string spMinor;
    ZORStringUtil::splitAtFirstDot(record.osServicePack, spMajor, spMinor);

    // This line bypasses the isCollected test, so it does not depend on what the value holds.
    text += ZORProtocolText::formatKeyValueLine("LASTUPDATE", record.lastUpdate);
    appendIfCollected(text, "CORECOUNT", record.coreCount);
    appendIfCollected(text, "CPU", record.processorName);
    appendIfCollected(text, "OSWORDLENGTH", record.osWordLength);
    appendIfCollected(text, "OSLCID", record.osLcid);
    appendIfCollected(text, "OSLANGUAGE", record.osLanguage);
    appendIfCollected(text, "OSLOCALE", record.osLocale);
    appendIfCollected(text, "USERLCID", record.userLcid);
    appendIfCollected(text, "USERLANGUAGE", record.userLanguage);
    appendIfCollected(text, "USERLOCALE", record.userLocale);
    appendIfCollected(text, "OSID", record.osPlatformId);
    appendIfCollected(text, "OSMAJORVERSION", osMajor);
    appendIfCollected(text, "OSMINORVERSION", osMinor);
    appendIfCollected(text, "OSSERVICEPACKMAJOR", spMajor);
    appendIfCollected(text, "OSSERVICEPACKMINOR", spMinor);
    appendIfCollected(text, "OSRELEASEID", record.osReleaseId);
    appendIfCollected(text, "OSCURRENTBUILDNUMBER", record.osBuildNumber);
    appendIfCollected(text, "OSUBR", record.osUbr);
    appendIfCollected(text, "OSPRODTYPE", record.osProductType);
    appendIfCollected(text, "OSSUITEMASK", record.osSuiteMask);
    appendIfCollected(text, "OSPRODINFO", record.osProductInfo);
    appendIfCollected(text, "OSSERVER2", record.osServerR2);
    appendIfCollected(text, "TZOFFSET", record.timeZoneOffset);
    appendIfCollected(text, "RAM", record.ramMegabytes);
    appendIfCollected(text, "LIDPRESENT", record.lidPresent);
    appendIfCollected(text, "HASBATTERY", record.batteryPresent);
    appendList(text, "DOTNETVERSIONS", record.dotNetVersions);
    appendList(text, "DOTNETRELEASES", record.dotNetReleases);
    appendScreenResolutions(text, "SCREENRESOLUTIONS", record.monitors);
    // The touch-screen probe runs last, but its key stands here.
    appendIfCollected(text, "TOUCHSCREENEXISTS", record.touchScreen);
    appendGpus(text, "GPUS", record.gpus);
    appendIfCollected(text, "VM", record.virtualMachine);
}

void ZORSystemInfoText::appendIfCollected(std::string& text, const std::string& key,
                                          const std::string& value) {
    if (ZORProbeRules::isCollected(value)) {
        text += ZORProtocolText::formatKeyValueLine(key, value);
    }
}

void ZORSystemInfoText::appendList(std::string& text, const std::string& key,
                                   const std::vector<std::string>& items) {
    // The items themselves are not compared with the failure markers; one item of any content is
    // enough for the line.
    if (!items.empty()) {
        text += ZORProtocolText::formatKeyValueLine(key, ZORProtocolText::joinEscapedList(items));
    }
}

void ZORSystemInfoText::appendScreenResolutions(std::string& text, const std::string& key,
                                                const std::vector<ZORScreenResolution>& monitors) {
    // Without this return an empty list would still write its key, with no value.
    if (monitors.empty()) {
        return;
    }
    std::string value;
    value.reserve(128);
    for (size_t i = 0; i < monitors.size(); ++i) {
        // The separator goes before every item but the first, so none trails: two monitors give
        // triple, separator, triple.
        if (i > 0) {
            value += ZORProtocolText::listSeparator();
        }
        // A dpi of "0", which buildScreenResolutions stores when a physical size is unknown, is
        // written like any other number.
        value +=
            ZORProtocolText::formatTriple(monitors[i].width, monitors[i].height, monitors[i].dpi);
    }
    text += ZORProtocolText::formatKeyValueLine(key, value);
}

void ZORSystemInfoText::appendGpus(std::string& text, const std::string& key,
                                   const std::vector<std::pair<std::string, std::string>>& gpus) {
    if (gpus.empty()) {
        return;
    }
    std::string value;
    value.reserve(128);
    for (size_t i = 0; i < gpus.size(); ++i) {
        if (i > 0) {
            value += ZORProtocolText::listSeparator();
        }
        // The order inside the pair is the one adapterPairs builds. An empty provider or name is
        // not filtered, so the adapter keeps its place in the list.
        value += ZORProtocolText::formatPair(gpus[i].first, gpus[i].second);
    }
    text += ZORProtocolText::formatKeyValueLine(key, value);
}
