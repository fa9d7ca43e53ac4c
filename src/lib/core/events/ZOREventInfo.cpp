#include "core/events/ZOREventInfo.h"

#include "core/events/ZOREventLine.h"
#include "foundation/ZORTimeUtil.h"

ZOREventInfo::ZOREventInfo(const std::string& sessionId_, const std::string& typeCode_)
    : timestamp(ZORTimeUtil::utcTimestampNow()), sessionId(sessionId_), typeCode(typeCode_)
{
}

ZOREventInfo::~ZOREventInfo()
{
}

std::string ZOREventInfo::serializeHeader() const
{
    std::string line;
    beginLine(line, 0);
    return line;
}

void ZOREventInfo::beginLine(std::string& line, std::size_t extraBytes) const
{
    // The separators and a few escapes fit in the slack.
    const std::size_t slack = 16;
    line.clear();
    line.reserve(timestamp.size() + sessionId.size() + typeCode.size() + extraBytes + slack);
    ZOREventLine::appendHeader(line, timestamp, sessionId, typeCode);
}
