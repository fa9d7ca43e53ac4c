// Text forms of the event log lines. Pure functions: no platform calls, no
// locks, no file access, so that they can be tested and fuzzed natively.
//
// A line is a sequence of fields separated by "$" without a line end; free
// texts are escaped so that a field never holds an unescaped "$", and the long
// texts never hold a raw line break.
//
// Every form appends its fields to the end of a line under construction, so
// that a whole line (and a whole batch of lines) is built in one buffer
// without intermediate texts: the log writer turns every queued event into
// its line on one thread, and that is where its time goes.
#ifndef ZOR_CORE_EVENTS_ZOREVENTLINE_H
#define ZOR_CORE_EVENTS_ZOREVENTLINE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef std::pair<std::string, std::string> ZORNameValueText;
typedef std::vector<ZORNameValueText> ZORNameValueList;

class ZOREventLine {
public:
    // Field separator of a log line.
    static const char* separator();
    // Characters escaped in the name and value of a custom pair (and "$").
    static const char* pairEscapeSet();

    // A backslash before every backslash and every "$".
    static void appendEscaped(std::string& line, std::string_view text);
    // As appendEscaped, then every line feed written as a backslash and the
    // letter n, and every carriage return left out.
    static void appendField(std::string& line, std::string_view text);
    // As appendField, with the pair set "$(,)&" in place of "$".
    static void appendPairField(std::string& line, std::string_view text);
    // The same three for owned texts.
    static void appendEscaped(std::string& line, const std::string& text) {
        appendEscaped(line, std::string_view(text));
    }
    static void appendField(std::string& line, const std::string& text) {
        appendField(line, std::string_view(text));
    }
    static void appendPairField(std::string& line, const std::string& text) {
        appendPairField(line, std::string_view(text));
    }

    // timestamp $ escaped sessionId $ typeCode
    static void appendHeader(std::string& line, std::string_view timestamp,
                             std::string_view sessionId, std::string_view typeCode);
    // $ escaped category $ escaped name (after the header)
    static void appendBasic(std::string& line, std::string_view category, std::string_view name);
    // $ number with six significant digits (after the basic fields)
    static void appendNumeric(std::string& line, double value);
    // $ text escaped as a field, line breaks written as \n (after the basic
    // fields)
    static void appendText(std::string& line, std::string_view text);
    // $ (name,value)&&(name,value)... (after the basic fields)
    static void appendNameValuePairs(std::string& line, const ZORNameValueList& pairs);
    // $ text1 $ text2 $ field(text3) $ field(text4) (after the header)
    static void appendException(std::string& line, std::string_view text1, std::string_view text2,
                                std::string_view text3, std::string_view text4);
    // $ escaped userSessionId (after the header)
    static void appendUserSessionStart(std::string& line, std::string_view userSessionId);
    // $ signed seconds (after the header)
    static void appendTimeWarp(std::string& line, long long seconds);
    // $ escaped fileId $ appName, written unchanged (after the header)
    static void appendNewFile(std::string& line, std::string_view fileId, std::string_view appName);
};

#endif
