#include "core/config/ZORFeatureLog.h"

namespace {

const std::size_t kFirstSlotCount = 64;

// FNV-1a over one text and its length, so that ("ab", "c") and ("a", "bc")
// hash apart.
uint64_t mixText(uint64_t hash, const std::string& text) {
    const uint64_t prime = 1099511628211ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= prime;
    }
    hash ^= text.size();
    hash *= prime;
    return hash;
}

}  // namespace

uint64_t ZORFeatureLog::hashOf(const std::string& category, const std::string& name) {
    return mixText(mixText(14695981039346656037ull, category), name);
}

void ZORFeatureLog::rehash(std::size_t slotCount) {
    std::vector<uint32_t> fresh(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        std::size_t slot = static_cast<std::size_t>(hashes[i]) & mask;
        while (fresh[slot] != 0)
            slot = (slot + 1) & mask;
        fresh[slot] = static_cast<uint32_t>(i + 1);
    }
    slots.swap(fresh);
}

void ZORFeatureLog::add(const std::string& category, const std::string& name) {
    const uint64_t hash = hashOf(category, name);
    if (slots.empty())
        rehash(kFirstSlotCount);
    std::size_t mask = slots.size() - 1;
    std::size_t slot = static_cast<std::size_t>(hash) & mask;
    // The table is never more than half full, so a free slot ends every probe.
    for (; slots[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t index = slots[slot] - 1;
        if (hashes[index] == hash && distinct[index].second == name &&
            distinct[index].first == category) {
            entries.push_back(index);
            return;
        }
    }
    // A new pair. Each step that may fail leaves the log as it was; an entry
    // that cannot be appended at the end leaves an unused pair behind, which
    // is harmless.
    if ((distinct.size() + 1) * 2 > slots.size()) {
        rehash(slots.size() * 2);
        mask = slots.size() - 1;
        slot = static_cast<std::size_t>(hash) & mask;
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
    }
    const uint32_t index = static_cast<uint32_t>(distinct.size());
    hashes.push_back(hash);
    try {
        distinct.emplace_back(category, name);
    } catch (...) {
        hashes.pop_back();
        throw;
    }
    slots[slot] = index + 1;
    entries.push_back(index);
}

void ZORFeatureLog::clear() {
    ZORFeatureList().swap(distinct);
    std::vector<uint64_t>().swap(hashes);
    std::vector<uint32_t>().swap(slots);
    std::vector<uint32_t>().swap(entries);
}

ZORFeatureList ZORFeatureLog::list() const {
    ZORFeatureList out;
    out.reserve(entries.size());
    for (uint32_t index : entries)
        out.push_back(distinct[index]);
    return out;
}
