#include "core/events/ZOREventLine.h"

#include "foundation/ZORStringUtil.h"

namespace
{
const char kSep = '$';
const char kPairSet[] = "$(,)&";

// The plain set: the backslash and "$".
inline bool isPlainEscaped(char c)
{
    return c == '\\' || c == '$';
}

// The pair set: the backslash and "$(,)&".
inline bool isPairEscaped(char c)
{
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
void appendEscapedText(std::string& line, const std::string& text)
{
    const char* run = text.data();
    const char* const end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const char c = *p;
        if (isEscaped(c)) {
            line.append(run, p);
            line.push_back('\\');
            run = p;  // the character itself starts the next run
        } else if (breaks && (c == '\n' || c == '\r')) {
            line.append(run, p);
            if (c == '\n')
                line.append("\\n", 2);
            run = p + 1;
        }
    }
    line.append(run, end);
}
}

const char* ZOREventLine::separator()
{
    return "$";
}

const char* ZOREventLine::pairEscapeSet()
{
    return kPairSet;
}

void ZOREventLine::appendEscaped(std::string& line, const std::string& text)
{
    appendEscapedText<isPlainEscaped, false>(line, text);
}

void ZOREventLine::appendField(std::string& line, const std::string& text)
{
    appendEscapedText<isPlainEscaped, true>(line, text);
}

void ZOREventLine::appendPairField(std::string& line, const std::string& text)
{
    appendEscapedText<isPairEscaped, true>(line, text);
}

void ZOREventLine::appendHeader(std::string& line, const std::string& timestamp,
                                const std::string& sessionId, const std::string& typeCode)
{
    line += timestamp;
    line += kSep;
    appendEscaped(line, sessionId);
    line += kSep;
    line += typeCode;
}

void ZOREventLine::appendBasic(std::string& line, const std::string& category,
                               const std::string& name)
{
    line += kSep;
    appendEscaped(line, category);
    line += kSep;
    appendEscaped(line, name);
}

void ZOREventLine::appendNumeric(std::string& line, double value)
{
    line += kSep;
    line += ZORStringUtil::toString(value);
}

void ZOREventLine::appendText(std::string& line, const std::string& text)
{
    line += kSep;
    appendField(line, text);
}

void ZOREventLine::appendNameValuePairs(std::string& line, const ZORNameValueList& pairs)
{
    line += kSep;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            line.append("&&", 2);
        line += '(';
        appendPairField(line, pairs[i].first);
        line += ',';
        appendPairField(line, pairs[i].second);
        line += ')';
    }
}

void ZOREventLine::appendException(std::string& line, const std::string& text1,
                                   const std::string& text2, const std::string& text3,
                                   const std::string& text4)
{
    line += kSep;
    appendEscaped(line, text1);
    line += kSep;
    appendEscaped(line, text2);
    line += kSep;
    appendField(line, text3);
    line += kSep;
    appendField(line, text4);
}

void ZOREventLine::appendUserSessionStart(std::string& line, const std::string& userSessionId)
{
    line += kSep;
    appendEscaped(line, userSessionId);
}

void ZOREventLine::appendTimeWarp(std::string& line, long long seconds)
{
    line += kSep;
    line += ZORStringUtil::toString(seconds);
}

void ZOREventLine::appendNewFile(std::string& line, const std::string& fileId,
                                 const std::string& appName)
{
    line += kSep;
    appendEscaped(line, fileId);
    line += kSep;
    line += appName;
}
