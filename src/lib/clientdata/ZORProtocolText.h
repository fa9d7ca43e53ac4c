// The line forms shared by every request text: section headers, key lines,
// optional and custom-property lines, pairs, triples and escaped lists.
//
// Pure text functions without state; safe on any thread. A line ends with a
// single LF; nothing here adds a CR.
#ifndef ZOR_CLIENTDATA_ZORPROTOCOLTEXT_H
#define ZOR_CLIENTDATA_ZORPROTOCOLTEXT_H

#include <string>
#include <vector>

#include "foundation/ZOROptionalString.h"

class ZORProtocolText {
public:
    ZORProtocolText() = delete;

    // "****", the name, LF.
    static std::string formatSectionHeader(const std::string& name);
    // ensureKeyColon(key), the value, LF. A line break inside the value
    // cannot end the line: LF is written as backslash and "n" and CR is
    // dropped (ZORStringUtil::escapeNewlines); nothing else is changed.
    static std::string formatKeyValueLine(const std::string& key, const std::string& value);
    // The key unchanged when it ends with ":", else the key and ":".
    static std::string ensureKeyColon(const std::string& key);
    // The key line of the value when the optional text is set (an empty
    // value gives "KEY:" and LF); "" when it is not set.
    static std::string formatOptionalLine(const std::string& key, const ZOROptionalString& value);
    // When set: the key line of "C" and the two decimal digits of the index
    // (counted from 1; "C01", "C20"); "" when not set.
    static std::string formatCustomPropertyLine(unsigned short index,
                                                const ZOROptionalString& value);
    // "&&".
    static std::string listSeparator();
    // "(a,b)" and "(a,b,c)", each item escaped with the set "(,)&" and its
    // line breaks written as backslash and "n".
    static std::string formatPair(const std::string& a, const std::string& b);
    static std::string formatTriple(const std::string& a, const std::string& b,
                                    const std::string& c);
    // The items joined by "&&", each with a backslash before every backslash
    // and every "&"; "" for no items.
    static std::string joinEscapedList(const std::vector<std::string>& items);
};

#endif
