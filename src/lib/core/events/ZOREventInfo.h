// The base of every usage event. An event is built on the thread that reports
// it (its creation time is taken then), waits in the event queue and is turned
// into its log line by the log file on the log writer's thread.
#ifndef ZOR_CORE_EVENTS_ZOREVENTINFO_H
#define ZOR_CORE_EVENTS_ZOREVENTINFO_H

#include <cstddef>
#include <string>

class ZORConfigFile;

class ZOREventInfo
{
public:
    virtual ~ZOREventInfo();

    // The event's log line under the server's current filter and limits, or
    // "" when the event is not to be logged. May shorten the event's own texts
    // to the server's limits, so it is called at most once per event.
    virtual std::string serialize(ZORConfigFile& config) = 0;

    const std::string& getTimestamp() const { return timestamp; }
    const std::string& getSessionId() const { return sessionId; }
    const std::string& getTypeCode() const { return typeCode; }

    ZOREventInfo(const ZOREventInfo&) = delete;
    ZOREventInfo& operator=(const ZOREventInfo&) = delete;

protected:
    ZOREventInfo(const std::string& sessionId, const std::string& typeCode);

    // timestamp $ session id $ type code: the first three fields of every line.
    std::string serializeHeader() const;
    // Makes line the header alone, with room reserved for extraBytes more, so
    // that the usual line is built in a single allocation.
    void beginLine(std::string& line, std::size_t extraBytes) const;

private:
    std::string timestamp;
    std::string sessionId;
    std::string typeCode;
};

#endif
