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
#include <string_view>

// A host's plain event (0021) and the base of the other feature events.
class ZOREventBasic : public ZOREventInfo {
public:
    ZOREventBasic(const std::string& category, const std::string& name,
                  const std::string& sessionId);
    ZOREventBasic(const std::string& category, const std::string& name,
                  const std::string& sessionId, const std::string& typeCode);
    // The host's event, its texts kept in space (ZOREventPool::make).
    ZOREventBasic(std::string_view category, std::string_view name, ZOREventSession sessionId,
                  ZOREventSpace space);
    ~ZOREventBasic() override;

    // The basic line, or "" when the server's feature filter refuses the event.
    std::string serialize(ZORConfigFile& config) override;
    bool appendLine(std::string& text, ZORConfigFile& config) override;

    std::string getCategory() const { return std::string(category); }
    std::string getName() const { return std::string(name); }

protected:
    // Appends the basic line to out (no filter asked).
    void appendBasicLine(std::string& out) const;

    // moreTextBytes: what the subclass keeps with keep() besides the two names.
    ZOREventBasic(std::string_view category, std::string_view name, ZOREventSession sessionId,
                  std::string_view typeCode, std::size_t moreTextBytes, ZOREventSpace space);

    // The server's feature filter; asked exactly once per event, since it
    // may record the feature as new.
    bool isAllowed(ZORConfigFile& config) const;
    // Makes line the basic line, with room reserved for extraBytes more.
    void beginBasicLine(std::string& line, std::size_t extraBytes) const;

private:
    std::string_view category;
    std::string_view name;
};

class ZOREventNumeric : public ZOREventBasic {
public:
    ZOREventNumeric(const std::string& category, const std::string& name, double value,
                    const std::string& sessionId);
    ZOREventNumeric(std::string_view category, std::string_view name, double value,
                    ZOREventSession sessionId, ZOREventSpace space);
    ~ZOREventNumeric() override;
    std::string serialize(ZORConfigFile& config) override;
    bool appendLine(std::string& text, ZORConfigFile& config) override;

private:
    double value;
};

// The text is an owned string: the server's limit shortens it in place.
class ZOREventText : public ZOREventBasic {
public:
    ZOREventText(const std::string& category, const std::string& name, const std::string& text,
                 const std::string& sessionId);
    ZOREventText(std::string_view category, std::string_view name, std::string_view text,
                 ZOREventSession sessionId, ZOREventSpace space);
    ~ZOREventText() override;
    std::string serialize(ZORConfigFile& config) override;
    bool appendLine(std::string& out, ZORConfigFile& config) override;

    const std::string& getText() const { return text; }

private:
    std::string text;
};

class ZOREventNameValuePairs : public ZOREventBasic {
public:
    ZOREventNameValuePairs(const std::string& category, const std::string& name,
                           const ZORNameValueList& pairs, const std::string& sessionId);
    ZOREventNameValuePairs(std::string_view category, std::string_view name,
                           ZORNameValueList&& pairs, ZOREventSession sessionId,
                           ZOREventSpace space);
    ~ZOREventNameValuePairs() override;
    std::string serialize(ZORConfigFile& config) override;
    bool appendLine(std::string& out, ZORConfigFile& config) override;

    const ZORNameValueList& getPairs() const { return pairs; }

private:
    ZORNameValueList pairs;
};

class ZOREventException : public ZOREventInfo {
public:
    ZOREventException(const std::string& text1, const std::string& text2, const std::string& text3,
                      const std::string& text4, const std::string& sessionId);
    ZOREventException(std::string_view text1, std::string_view text2, std::string_view text3,
                      std::string_view text4, ZOREventSession sessionId, ZOREventSpace space);
    ~ZOREventException() override;
    std::string serialize(ZORConfigFile& config) override;

private:
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
};

class ZOREventAppSessionStart : public ZOREventInfo {
public:
    explicit ZOREventAppSessionStart(const std::string& appSessionId);
    ~ZOREventAppSessionStart() override;
    std::string serialize(ZORConfigFile& config) override;
};

class ZOREventAppSessionStop : public ZOREventInfo {
public:
    explicit ZOREventAppSessionStop(const std::string& appSessionId);
    ~ZOREventAppSessionStop() override;
    std::string serialize(ZORConfigFile& config) override;
};

// The session field is the application session; the user session is the
// extra field.
class ZOREventUserSessionStart : public ZOREventInfo {
public:
    ZOREventUserSessionStart(const std::string& appSessionId, const std::string& userSessionId);
    ~ZOREventUserSessionStart() override;
    std::string serialize(ZORConfigFile& config) override;

    const std::string& getUserSessionId() const { return userSessionId; }

private:
    std::string userSessionId;
};

// The session field is the closing user session.
class ZOREventUserSessionStop : public ZOREventInfo {
public:
    explicit ZOREventUserSessionStop(const std::string& sessionId);
    ~ZOREventUserSessionStop() override;
    std::string serialize(ZORConfigFile& config) override;
};

class ZOREventTimeWarp : public ZOREventInfo {
public:
    ZOREventTimeWarp(long long seconds, const std::string& sessionId);
    ~ZOREventTimeWarp() override;
    std::string serialize(ZORConfigFile& config) override;

    long long getSeconds() const { return seconds; }

private:
    long long seconds;
};

// The first line of every new log file.
class ZOREventNewFile : public ZOREventInfo {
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
