// The SYSINFO key lines of a collected record. Pure functions without state.
#ifndef ZOR_CLIENTDATA_ZORSYSTEMINFOTEXT_H
#define ZOR_CLIENTDATA_ZORSYSTEMINFOTEXT_H

#include <string>
#include <utility>
#include <vector>

#include "clientdata/ZORSystemInfoRecord.h"

class ZORSystemInfoText {
public:
    ZORSystemInfoText() = delete;

    // Appends the record's key lines in their fixed order, LASTUPDATE always,
    // every other key only when collected or, for a list, not empty.
    static void format(std::string& text, const ZORSystemInfoRecord& record);
    // The key line only when the value is neither empty nor a failure marker.
    static void appendIfCollected(std::string& text, const std::string& key,
                                  const std::string& value);
    // With at least one item: the key line of the escaped list.
    static void appendList(std::string& text, const std::string& key,
                           const std::vector<std::string>& items);
    // With at least one monitor: the triples of width, height and dpi joined
    // by "&&".
    static void appendScreenResolutions(std::string& text, const std::string& key,
                                        const std::vector<ZORScreenResolution>& monitors);
    // With at least one adapter: the pairs of provider and name joined by "&&".
    static void appendGpus(std::string& text, const std::string& key,
                           const std::vector<std::pair<std::string, std::string>>& gpus);
};

#endif
