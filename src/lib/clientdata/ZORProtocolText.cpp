/*
 * Builds protocol text from names, keys and values. Optional and custom-property lines first test
 * whether the value is set and then go through formatKeyValueLine, which completes the key and
 * escapes the value. Pairs and triples are left to ZORStringUtil, while lists are escaped item by
 * item and joined here without a closing line break.
 */
#include "clientdata/ZORProtocolText.h"

#include "foundation/ZORStringUtil.h"

std::string ZORProtocolText::formatSectionHeader(const std::string& name) {
    std::string line;
    line.reserve(32);
    line += "****";
    line += name;
    line += '\n';
    return line;
}

std::string ZORProtocolText::formatKeyValueLine(const std::string& key, const std::string& value) {
    std::string line;
    line.reserve(128);
    line += ensureKeyColon(key);
    line += ZORStringUtil::escapeNewlines(value);
    line += '\n';
    return line;
}

std::string ZORProtocolText::ensureKeyColon(const std::string& key) {
    // The empty test must come first, since size() - 1 would wrap around for an empty key; such a
    // key becomes ":".
    if (!key.empty() && key[key.size() - 1] == ':') {
        return key;
    }
    return key + ":";
}

std::string ZORProtocolText::formatOptionalLine(const std::string& key,
                                                const ZOROptionalString& value) {
    if (!value.isSet()) {
        return std::string();
    }
    return formatKeyValueLine(key, value.getValue());
}

std::string ZORProtocolText::formatCustomPropertyLine(unsigned short index,
                                                      const ZOROptionalString& value) {
    if (!value.isSet()) {
        return std::string();
    }
    // The key always has two digits; the caller admits numbers 1 to 20 only.
    std::string key = "C";
    // Index 7 gives "C07" and 20 gives "C20". The remainder drops the hundreds, so 101 would give
    // "C01" again.
    key += static_cast<char>('0' + (index / 10) % 10);
    key += static_cast<char>('0' + index % 10);
    return formatKeyValueLine(key, value.getValue());
}

std::string ZORProtocolText::listSeparator() {
    return "&&";
}

std::string ZORProtocolText::formatPair(const std::string& a, const std::string& b) {
    return ZORStringUtil::formatPair(a, b);
}

std::string ZORProtocolText::formatTriple(const std::string& a, const std::string& b,
                                          const std::string& c) {
    return ZORStringUtil::formatTriple(a, b, c);
}

std::string ZORProtocolText::joinEscapedList(const std::vector<std::string>& items) {
    std::string text;
    text.reserve(128);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += listSeparator();
        }
        // Escaping comes before joining, so a bare "&" occurs only in separators: "a&b" and "c"
        // give "a\&b&&c".
        text += ZORStringUtil::escape(items[i], "&");
    }
    return text;
}
