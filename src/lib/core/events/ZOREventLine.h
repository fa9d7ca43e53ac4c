// Text forms of the event log lines. Pure functions: no platform calls, no
// locks, no file access, so that they can be tested and fuzzed natively.
//
// A line is a sequence of fields separated by "$" without a line end; free
// texts are escaped so that a field never holds an unescaped "$", and the long
// texts never hold a raw line break.
#ifndef ZOR_CORE_EVENTS_ZOREVENTLINE_H
#define ZOR_CORE_EVENTS_ZOREVENTLINE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef std::pair<std::string, std::string> ZORNameValueText;
typedef std::vector<ZORNameValueText> ZORNameValueList;

class ZOREventLine
{
public:
    // Field separator of a log line.
    static const char* separator();
    // Characters escaped in the name and value of a custom pair (and "$").
    static const char* pairEscapeSet();

    // timestamp $ escaped sessionId $ typeCode
    static std::string header(const std::string& timestamp,
                              const std::string& sessionId,
                              const std::string& typeCode);
    // header $ escaped category $ escaped name
    static std::string basic(const std::string& header,
                             const std::string& category,
                             const std::string& name);
    // basic $ number with six significant digits
    static std::string numeric(const std::string& basicLine, double value);
    // basic $ text escaped as a field (line breaks written as \n)
    static std::string text(const std::string& basicLine, const std::string& text);
    // basic $ (name,value)&&(name,value)...
    static std::string nameValuePairs(const std::string& basicLine,
                                      const ZORNameValueList& pairs);
    static std::string pairList(const ZORNameValueList& pairs);
    // header $ text1 $ text2 $ field(text3) $ field(text4)
    static std::string exception(const std::string& header,
                                 const std::string& text1,
                                 const std::string& text2,
                                 const std::string& text3,
                                 const std::string& text4);
    // header $ escaped userSessionId
    static std::string userSessionStart(const std::string& header,
                                        const std::string& userSessionId);
    // header $ signed seconds
    static std::string timeWarp(const std::string& header, long long seconds);
    // header $ escaped fileId $ appName (written unchanged)
    static std::string newFile(const std::string& header,
                               const std::string& fileId,
                               const std::string& appName);
};

#endif
