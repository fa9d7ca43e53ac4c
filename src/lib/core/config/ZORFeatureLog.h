// The features that the feature filter let through since the list was last
// emptied: one entry per event, in the order the events came, repeats
// included. Each distinct (category, name) pair is stored once and found
// again through a hash table, so an entry costs four bytes and no copy of its
// texts: the log writer adds one for nearly every event it writes.
//
// Pure logic: no platform calls, no locks (the configuration file guards it).
#ifndef ZOR_CORE_CONFIG_ZORFEATURELOG_H
#define ZOR_CORE_CONFIG_ZORFEATURELOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config/ZORConfigFileText.h"

class ZORFeatureLog {
public:
    // Appends an entry for the pair, without looking whether it came before.
    void add(const std::string& category, const std::string& name);
    // The number of entries, repeats included.
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    // Forgets every entry and gives the memory back.
    void clear();
    // Every entry in order, as pairs.
    ZORFeatureList list() const;

private:
    static uint64_t hashOf(const std::string& category, const std::string& name);
    void rehash(std::size_t slotCount);

    ZORFeatureList distinct;        // each pair once, in order of first sight
    std::vector<uint64_t> hashes;   // the hash of each distinct pair
    std::vector<uint32_t> slots;    // open addressing: index into distinct + 1, 0 free
    std::vector<uint32_t> entries;  // the distinct pair of every entry
};

#endif
