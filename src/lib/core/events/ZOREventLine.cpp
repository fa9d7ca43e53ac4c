#include "core/events/ZOREventLine.h"

#include "foundation/ZORStringUtil.h"

namespace
{
const char kSep[] = "$";
const char kPlainSet[] = "$";
const char kPairSet[] = "$(,)&";

std::string esc(const std::string& text)
{
    return ZORStringUtil::escape(text, kPlainSet);
}

std::string escF(const std::string& text, const char* set)
{
    return ZORStringUtil::escapeField(text, set);
}
}

const char* ZOREventLine::separator()
{
    return kSep;
}

const char* ZOREventLine::pairEscapeSet()
{
    return kPairSet;
}

std::string ZOREventLine::header(const std::string& timestamp,
                                 const std::string& sessionId,
                                 const std::string& typeCode)
{
    return timestamp + kSep + esc(sessionId) + kSep + typeCode;
}

std::string ZOREventLine::basic(const std::string& header,
                                const std::string& category,
                                const std::string& name)
{
    return header + kSep + esc(category) + kSep + esc(name);
}

std::string ZOREventLine::numeric(const std::string& basicLine, double value)
{
    return basicLine + kSep + ZORStringUtil::toString(value);
}

std::string ZOREventLine::text(const std::string& basicLine, const std::string& text)
{
    return basicLine + kSep + escF(text, kPlainSet);
}

std::string ZOREventLine::pairList(const ZORNameValueList& pairs)
{
    std::string out;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0)
            out += "&&";
        out += "(";
        out += escF(pairs[i].first, kPairSet);
        out += ",";
        out += escF(pairs[i].second, kPairSet);
        out += ")";
    }
    return out;
}

std::string ZOREventLine::nameValuePairs(const std::string& basicLine,
                                         const ZORNameValueList& pairs)
{
    return basicLine + kSep + pairList(pairs);
}

std::string ZOREventLine::exception(const std::string& header,
                                    const std::string& text1,
                                    const std::string& text2,
                                    const std::string& text3,
                                    const std::string& text4)
{
    return header + kSep + esc(text1) + kSep + esc(text2) + kSep +
           escF(text3, kPlainSet) + kSep + escF(text4, kPlainSet);
}

std::string ZOREventLine::userSessionStart(const std::string& header,
                                           const std::string& userSessionId)
{
    return header + kSep + esc(userSessionId);
}

std::string ZOREventLine::timeWarp(const std::string& header, long long seconds)
{
    return header + kSep + ZORStringUtil::toString(seconds);
}

std::string ZOREventLine::newFile(const std::string& header,
                                  const std::string& fileId,
                                  const std::string& appName)
{
    return header + kSep + esc(fileId) + kSep + appName;
}
