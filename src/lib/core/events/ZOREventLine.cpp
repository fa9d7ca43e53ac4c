/*
 * Writes the fields of a log line, each appender adding to the end of the caller's string.
 * appendHeader starts the line without a separator, and the appenders for the parts after it put a
 * "$" before each of their fields, so they can be chained in any combination. Escaping keeps a "$"
 * inside a text apart from a separator, and all three escape functions share one template that
 * differs by character set and line-break handling.
 */
#include "core/events/ZOREventLine.h"

#include "foundation/ZORStringUtil.h"

namespace {
const char kSep = '$';
// The same characters are spelled out in isPairEscaped, which adds the backslash; the two must be
// changed together.
const char kPairSet[] = "$(,)&";

// The plain set: the backslash and "$".
inline bool isPlainEscaped(char c) {
    // The backslash is escaped too, so that a backslash from the text can be told from one added
    // here.
    return c == '\\' || c == '$';
}

// The pair set: the backslash and "$(,)&".
inline bool isPairEscaped(char c) {
    switch (c) {
    case '\\':
    case '$':
    case '(':
    case ',':
    case ')':
    case '&':
        return true;
    default:
        return false;
    }
}

// Appends text with a backslash before every character that isEscaped picks;
// as a field (breaks true) a line feed is written as backslash and n, and a
// carriage return is left out. Runs of plain characters are copied whole.
template <bool (*isEscaped)(char), bool breaks>
void appendEscapedText(std::string& line, std::string_view text) {
    // run marks the start of the characters not yet copied; the loop copies them only when it
    // meets one that needs treatment.
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const char c = *p;
        if (isEscaped(c)) {
            // For "a$b" this appends "a" and a backslash; the "$" then opens the next run and is
            // copied with "b" at the end, giving "a\$b".
            line.append(run, p);
            line.push_back('\\');
            run = p;  // the character itself starts the next run
        } else if (breaks && (c == '\n' || c == '\r')) {
            line.append(run, p);
            if (c == '\n')
                line.append("\\n", 2);
            // Unlike an escaped character, the break itself is skipped. A carriage return and line
            // feed pair thus becomes a single backslash and n.
            run = p + 1;
        }
    }
    // Copies what follows the last treated character, or the whole text when nothing needed
    // treatment.
    line.append(run, end);
}
}  // namespace

const char* ZOREventLine::separator() {
    return "$";
}

const char* ZOREventLine::pairEscapeSet() {
    return kPairSet;
}

void ZOREventLine::appendEscaped(std::string& line, std::string_view text) {
    appendEscapedText<isPlainEscaped, false>(line, text);
}

void ZOREventLine::appendField(std::string& line, std::string_view text) {
    appendEscapedText<isPlainEscaped, true>(line, text);
}

void ZOREventLine::appendPairField(std::string& line, std::string_view text) {
    appendEscapedText<isPairEscaped, true>(line, text);
}

void ZOREventLine::appendHeader(std::string& line, std::string_view timestamp,
                                std::string_view sessionId, std::string_view typeCode) {
    // The timestamp and the type code are copied as they are; only the session id is escaped.
    line.append(timestamp.data(), timestamp.size());
    line += kSep;
    appendEscaped(line, sessionId);
    line += kSep;
    line.append(typeCode.data(), typeCode.size());
}

void ZOREventLine::appendBasic(std::string& line, std::string_view category,
                               std::string_view name) {
    line += kSep;
    appendEscaped(line, category);
    line += kSep;
    appendEscaped(line, name);
}

void ZOREventLine::appendNumeric(std::string& line, double value) {
    line += kSep;
    line += ZORStringUtil::toString(value);
}

void ZOREventLine::appendText(std::string& line, std::string_view text) {
    line += kSep;
    appendField(line, text);
}

void ZOREventLine::appendNameValuePairs(std::string& line, const ZORNameValueList& pairs) {
    // Written even for an empty list, so the field keeps its place in the line. The pairs (a,b)
    // and (c,d) give "$(a,b)&&(c,d)".
    line += kSep;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            line.append("&&", 2);
        line += '(';
        // The pair set keeps the list's own punctuation unambiguous: a name "x,y" is written as
        // "x\,y".
        appendPairField(line, pairs[i].first);
        line += ',';
        appendPairField(line, pairs[i].second);
        line += ')';
    }
}

void ZOREventLine::appendException(std::string& line, std::string_view text1,
                                   std::string_view text2, std::string_view text3,
                                   std::string_view text4) {
    line += kSep;
    appendEscaped(line, text1);
    line += kSep;
    appendEscaped(line, text2);
    line += kSep;
    // The last two texts go through appendField, so their line breaks do not split the log line.
    appendField(line, text3);
    line += kSep;
    appendField(line, text4);
}

void ZOREventLine::appendUserSessionStart(std::string& line, std::string_view userSessionId) {
    line += kSep;
    appendEscaped(line, userSessionId);
}

void ZOREventLine::appendTimeWarp(std::string& line, long long seconds) {
    line += kSep;
    line += ZORStringUtil::toString(seconds);
}

void ZOREventLine::appendNewFile(std::string& line, std::string_view fileId,
                                 std::string_view appName) {
    line += kSep;
    appendEscaped(line, fileId);
    line += kSep;
    line.append(appName.data(), appName.size());
}
