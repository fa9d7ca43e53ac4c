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
    return ZOREventLine::header(timestamp, sessionId, typeCode);
}
