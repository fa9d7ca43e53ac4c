// The base of every usage event. An event is built on the thread that reports
// it (its creation time is taken then), waits in the event queue and is turned
// into its log line by the log file on the log writer's thread.
//
// Memory: the host's events are built in blocks of the event pool
// (ZOREventPool), which hold the event and its texts; every other event is
// allocated on the heap. Either way an event is deleted through its base with
// delete, which gives its memory back to where it came from.
#ifndef ZOR_CORE_EVENTS_ZOREVENTINFO_H
#define ZOR_CORE_EVENTS_ZOREVENTINFO_H

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/events/ZOREventRules.h"

class ZORConfigFile;

// The link of an event in the event queue's intrusive list.
struct ZOREventLink {
    std::atomic<ZOREventLink*> queueNext{nullptr};
};

// Room for the texts of a new event, inside the pool block that holds it
// (bytes null: the event keeps its texts in a buffer of its own).
struct ZOREventSpace {
    char* bytes = nullptr;
    std::size_t size = 0;
};

// The session field of a new event. A shared text (the instance id) outlives
// every event and is referred to, not copied.
struct ZOREventSession {
    std::string_view text;
    bool shared = false;
};

class ZOREventInfo : public ZOREventLink {
public:
    virtual ~ZOREventInfo();

    // The event's log line under the server's current filter and limits, or
    // "" when the event is not to be logged. May shorten the event's own texts
    // to the server's limits, so it is called at most once per event.
    virtual std::string serialize(ZORConfigFile& config) = 0;
    // The same line appended to text, for the log file that builds a whole
    // batch in one buffer: true when a line was appended, false (and text
    // unchanged) when the event is not to be logged. The same rules as
    // serialize, and like it called at most once per event.
    virtual bool appendLine(std::string& text, ZORConfigFile& config);

    std::string getTimestamp() const { return std::string(timestamp, sizeof timestamp); }
    std::string getSessionId() const { return std::string(sessionId); }
    std::string getTypeCode() const { return std::string(typeCode, typeCodeSize); }

    ZOREventInfo(const ZOREventInfo&) = delete;
    ZOREventInfo& operator=(const ZOREventInfo&) = delete;

    // Heap events carry a small header that says so; pool blocks carry the
    // same header naming their pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* object) noexcept;

protected:
    // Copies both texts.
    ZOREventInfo(const std::string& sessionId, const std::string& typeCode);
    // textBytes: the bytes of the texts that the subclass keeps with keep().
    // The texts go into space when they fit, else into one buffer of the
    // event's own.
    ZOREventInfo(ZOREventSession sessionId, std::string_view typeCode, std::size_t textBytes,
                 ZOREventSpace space);

    // Copies a text into the event's text room (during construction only,
    // within the textBytes announced).
    std::string_view keep(std::string_view text);

    // timestamp $ session id $ type code: the first three fields of every line.
    std::string serializeHeader() const;
    // Makes line the header alone, with room reserved for extraBytes more, so
    // that the usual line is built in a single allocation.
    void beginLine(std::string& line, std::size_t extraBytes) const;
    // Appends the header to text.
    void appendHeader(std::string& text) const;

private:
    char* ownedTexts;  // the event's own text buffer, or null
    char* textCursor;  // the next free byte of the text room
    std::string_view sessionId;
    char timestamp[ZOREventRules::kTimestampChars];
    char typeCode[7];
    unsigned char typeCodeSize;
};

#endif
