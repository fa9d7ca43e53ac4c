// Every kind of usage event, each with its four-digit type code.
//
//   0001 application session start   0021 event             0031 exception
//   0002 application session stop    0022 numeric event     0041 clock jump
//   0012 user session start           0023 text event        0051 new log file
//   0013 user session stop            0024 name/value pairs
#ifndef ZOR_CORE_EVENTS_ZOREVENTS_H
#define ZOR_CORE_EVENTS_ZOREVENTS_H

#include "core/events/ZOREventInfo.h"
#include "core/events/ZOREventLine.h"

#include <cstddef>
#include <string>

// A host's plain event (0021) and the base of the other feature events.
class ZOREventBasic : public ZOREventInfo
{
public:
    ZOREventBasic(const std::string& category, const std::string& name,
                  const std::string& sessionId);
    ZOREventBasic(const std::string& category, const std::string& name,
                  const std::string& sessionId, const std::string& typeCode);
    ~ZOREventBasic() override;

    // The basic line, or "" when the server's feature filter refuses the event.
    std::string serialize(ZORConfigFile& config) override;

    const std::string& getCategory() const { return category; }
    const std::string& getName() const { return name; }

protected:
    // The server's feature filter; asked exactly once per event, since it
    // may record the feature as new.
    bool isAllowed(ZORConfigFile& config) const;
    // Makes line the basic line, with room reserved for extraBytes more.
    void beginBasicLine(std::string& line, std::size_t extraBytes) const;

private:
    std::string category;
    std::string name;
};

class ZOREventNumeric : public ZOREventBasic
{
public:
    ZOREventNumeric(const std::string& category, const std::string& name,
                    double value, const std::string& sessionId);
    ~ZOREventNumeric() override;
    std::string serialize(ZORConfigFile& config) override;

private:
    double value;
};

class ZOREventText : public ZOREventBasic
{
public:
    ZOREventText(const std::string& category, const std::string& name,
                 const std::string& text, const std::string& sessionId);
    ~ZOREventText() override;
    std::string serialize(ZORConfigFile& config) override;

    const std::string& getText() const { return text; }

private:
    std::string text;
};

class ZOREventNameValuePairs : public ZOREventBasic
{
public:
    ZOREventNameValuePairs(const std::string& category, const std::string& name,
                           const ZORNameValueList& pairs, const std::string& sessionId);
    ~ZOREventNameValuePairs() override;
    std::string serialize(ZORConfigFile& config) override;

    const ZORNameValueList& getPairs() const { return pairs; }

private:
    ZORNameValueList pairs;
};

class ZOREventException : public ZOREventInfo
{
public:
    ZOREventException(const std::string& text1, const std::string& text2,
                      const std::string& text3, const std::string& text4,
                      const std::string& sessionId);
    ~ZOREventException() override;
    std::string serialize(ZORConfigFile& config) override;

private:
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
};

class ZOREventAppSessionStart : public ZOREventInfo
{
public:
    explicit ZOREventAppSessionStart(const std::string& appSessionId);
    ~ZOREventAppSessionStart() override;
    std::string serialize(ZORConfigFile& config) override;
};

class ZOREventAppSessionStop : public ZOREventInfo
{
public:
    explicit ZOREventAppSessionStop(const std::string& appSessionId);
    ~ZOREventAppSessionStop() override;
    std::string serialize(ZORConfigFile& config) override;
};

// The session field is the application session; the user session is the
// extra field.
class ZOREventUserSessionStart : public ZOREventInfo
{
public:
    ZOREventUserSessionStart(const std::string& appSessionId,
                             const std::string& userSessionId);
    ~ZOREventUserSessionStart() override;
    std::string serialize(ZORConfigFile& config) override;

    const std::string& getUserSessionId() const { return userSessionId; }

private:
    std::string userSessionId;
};

// The session field is the closing user session.
class ZOREventUserSessionStop : public ZOREventInfo
{
public:
    explicit ZOREventUserSessionStop(const std::string& sessionId);
    ~ZOREventUserSessionStop() override;
    std::string serialize(ZORConfigFile& config) override;
};

class ZOREventTimeWarp : public ZOREventInfo
{
public:
    ZOREventTimeWarp(long long seconds, const std::string& sessionId);
    ~ZOREventTimeWarp() override;
    std::string serialize(ZORConfigFile& config) override;

    long long getSeconds() const { return seconds; }

private:
    long long seconds;
};

// The first line of every new log file.
class ZOREventNewFile : public ZOREventInfo
{
public:
    ZOREventNewFile(const std::string& fileId, const std::string& sessionId,
                    const std::string& appName);
    ~ZOREventNewFile() override;
    std::string serialize(ZORConfigFile& config) override;

private:
    std::string fileId;
    std::string appName;
};

#endif
