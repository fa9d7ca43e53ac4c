/*
 * Turns each kind of event into its log line. A constructor fixes the type code and stores the
 * texts; later the configuration decides whether the event is written and shortens its long texts,
 * and ZOREventLine appends the fields. Feature events do this in two ways that must yield the same
 * fields: serialize returns a new line, empty when the event is refused, and appendLine adds to a
 * buffer and tells by its result whether it did. In both, the filter comes first, then the limits,
 * then the header, the basic fields and the event's own field. Session, time-warp and new-file
 * events ignore the configuration.
 */
#include "core/events/ZOREvents.h"

#include "core/config/ZORConfigFile.h"

namespace {
// These go into the header as its third field, which is what tells a reader how to take the fields
// behind it. Changing one changes the log format.
const char kAppSessionStart[] = "0001";
const char kAppSessionStop[] = "0002";
const char kUserSessionStart[] = "0012";
const char kUserSessionStop[] = "0013";
const char kBasic[] = "0021";
const char kNumeric[] = "0022";
const char kText[] = "0023";
const char kNameValuePairs[] = "0024";
const char kException[] = "0031";
const char kTimeWarp[] = "0041";
const char kNewFile[] = "0051";
}  // namespace

// --- feature events ---------------------------------------------------------

ZOREventBasic::ZOREventBasic(const std::string& category_, const std::string& name_,
                             const std::string& sessionId)
    : ZOREventBasic(category_, name_, ZOREventSession{sessionId, false}, kBasic, 0,
                    ZOREventSpace()) {}

// Lets the caller choose the type code. The event gets an empty ZOREventSpace, so it has no room
// of a pool block for its texts.
ZOREventBasic::ZOREventBasic(const std::string& category_, const std::string& name_,
                             const std::string& sessionId, const std::string& typeCode)
    : ZOREventBasic(category_, name_, ZOREventSession{sessionId, false}, typeCode, 0,
                    ZOREventSpace()) {}

// The space comes last because ZOREventPool::make adds it behind the caller's arguments. It is
// what the object leaves of its block: with 240 object bytes, an event of 100 bytes leaves 140.
ZOREventBasic::ZOREventBasic(std::string_view category_, std::string_view name_,
                             ZOREventSession sessionId, ZOREventSpace space)
    : ZOREventBasic(category_, name_, sessionId, kBasic, 0, space) {}

// The other constructors of this class end here. The base is built before the members, so it has
// the total of the text bytes and the space before the first keep call draws on them. A derived
// class with further texts to keep must count them in moreTextBytes, or the total is too small.
ZOREventBasic::ZOREventBasic(std::string_view category_, std::string_view name_,
                             ZOREventSession sessionId, std::string_view typeCode,
                             std::size_t moreTextBytes, ZOREventSpace space)
    : ZOREventInfo(sessionId, typeCode, category_.size() + name_.size() + moreTextBytes, space),
      category(keep(category_)),
      name(keep(name_)) {}

ZOREventBasic::~ZOREventBasic() {}

// Asked when the line is built, not when the event is made, so the configuration of that moment
// counts. The texts are copied into strings for the call.
bool ZOREventBasic::isAllowed(ZORConfigFile& config) const {
    return config.isEventAllowed(std::string(category), std::string(name));
}

// Starts a line of its own. extraBytes is the caller's estimate of what it will append behind the
// name; the sizes are those of the raw texts, so escaping can make the line longer than the sum.
// It does not ask the filter: callers check isAllowed first.
void ZOREventBasic::beginBasicLine(std::string& line, std::size_t extraBytes) const {
    beginLine(line, category.size() + name.size() + extraBytes);
    ZOREventLine::appendBasic(line, category, name);
}

std::string ZOREventBasic::serialize(ZORConfigFile& config) {
    std::string line;
    if (isAllowed(config))
        beginBasicLine(line, 0);
    return line;
}

// The counterpart of beginBasicLine for a buffer that may already hold other lines. It takes no
// size estimate and, like it, leaves the filter to the caller.
void ZOREventBasic::appendBasicLine(std::string& out) const {
    appendHeader(out);
    ZOREventLine::appendBasic(out, category, name);
}

// On false, out is exactly as it was, since the filter is asked before the first append; a batch
// can go on with the next event.
bool ZOREventBasic::appendLine(std::string& out, ZORConfigFile& config) {
    if (!isAllowed(config))
        return false;
    appendBasicLine(out);
    return true;
}

ZOREventNumeric::ZOREventNumeric(const std::string& category, const std::string& name,
                                 double value_, const std::string& sessionId)
    : ZOREventBasic(category, name, ZOREventSession{sessionId, false}, kNumeric, 0,
                    ZOREventSpace()),
      value(value_) {}

ZOREventNumeric::ZOREventNumeric(std::string_view category, std::string_view name, double value_,
                                 ZOREventSession sessionId, ZOREventSpace space)
    : ZOREventBasic(category, name, sessionId, kNumeric, 0, space), value(value_) {}

ZOREventNumeric::~ZOREventNumeric() {}

std::string ZOREventNumeric::serialize(ZORConfigFile& config) {
    // Room for the longest six-digit number ("-1.23457e-308").
    const std::size_t numberBytes = 16;
    std::string line;
    if (!isAllowed(config))
        return line;
    // The number in the comment above has 13 characters and its separator makes 14, so 16 is
    // enough.
    beginBasicLine(line, numberBytes);
    ZOREventLine::appendNumeric(line, value);
    return line;
}

// Must append the same fields as serialize; a change to one belongs in the other.
bool ZOREventNumeric::appendLine(std::string& out, ZORConfigFile& config) {
    if (!isAllowed(config))
        return false;
    appendBasicLine(out);
    ZOREventLine::appendNumeric(out, value);
    return true;
}

ZOREventText::ZOREventText(const std::string& category, const std::string& name,
                           const std::string& text_, const std::string& sessionId)
    : ZOREventBasic(category, name, ZOREventSession{sessionId, false}, kText, 0, ZOREventSpace()),
      text(text_) {}

// The text is not counted for the base (moreTextBytes is 0), because it is held by the member text
// and not through keep.
ZOREventText::ZOREventText(std::string_view category, std::string_view name, std::string_view text_,
                           ZOREventSession sessionId, ZOREventSpace space)
    : ZOREventBasic(category, name, sessionId, kText, 0, space), text(text_) {}

ZOREventText::~ZOREventText() {}

std::string ZOREventText::serialize(ZORConfigFile& config) {
    std::string line;
    if (!isAllowed(config))
        return line;
    // The limit works on the event's own text and must come before text.size() is read, so that
    // the estimate fits what is written. A refused event returns earlier with its text untouched.
    config.limitCustomText(text);
    beginBasicLine(line, text.size());
    ZOREventLine::appendText(line, text);
    return line;
}

bool ZOREventText::appendLine(std::string& out, ZORConfigFile& config) {
    if (!isAllowed(config))
        return false;
    config.limitCustomText(text);
    appendBasicLine(out);
    ZOREventLine::appendText(out, text);
    return true;
}

ZOREventNameValuePairs::ZOREventNameValuePairs(const std::string& category, const std::string& name,
                                               const ZORNameValueList& pairs_,
                                               const std::string& sessionId)
    : ZOREventBasic(category, name, ZOREventSession{sessionId, false}, kNameValuePairs, 0,
                    ZOREventSpace()),
      pairs(pairs_) {}

// Takes the list over instead of copying its strings, so the caller must not count on its contents
// afterwards. The pairs keep the memory they came with and take nothing from space.
ZOREventNameValuePairs::ZOREventNameValuePairs(std::string_view category, std::string_view name,
                                               ZORNameValueList&& pairs_, ZOREventSession sessionId,
                                               ZOREventSpace space)
    : ZOREventBasic(category, name, sessionId, kNameValuePairs, 0, space),
      pairs(std::move(pairs_)) {}

ZOREventNameValuePairs::~ZOREventNameValuePairs() {}

std::string ZOREventNameValuePairs::serialize(ZORConfigFile& config) {
    std::string line;
    if (!isAllowed(config))
        return line;
    // "&&", the parentheses and the comma of each pair.
    std::size_t pairBytes = 0;
    for (ZORNameValueText& pair : pairs) {
        config.limitNameValuePair(pair);
        // Measured after the limit, for the text really written. The pairs (a,bc) and (d,e) count
        // 3 + 5 and 2 + 5, 15 in all, while "(a,bc)&&(d,e)" takes 13: the first pair has no "&&"
        // before it, which leaves room for the field separator.
        pairBytes += pair.first.size() + pair.second.size() + 5;
    }
    beginBasicLine(line, pairBytes);
    ZOREventLine::appendNameValuePairs(line, pairs);
    return line;
}

bool ZOREventNameValuePairs::appendLine(std::string& out, ZORConfigFile& config) {
    if (!isAllowed(config))
        return false;
    // All pairs are limited before anything is appended; no sizes are summed here, as out is not
    // sized by this call.
    for (ZORNameValueText& pair : pairs)
        config.limitNameValuePair(pair);
    appendBasicLine(out);
    ZOREventLine::appendNameValuePairs(out, pairs);
    return true;
}

// --- exceptions -------------------------------------------------------------

ZOREventException::ZOREventException(const std::string& text1_, const std::string& text2_,
                                     const std::string& text3_, const std::string& text4_,
                                     const std::string& sessionId)
    : ZOREventInfo(sessionId, kException),
      text1(text1_),
      text2(text2_),
      text3(text3_),
      text4(text4_) {}

// Passes 0 text bytes to the base, as the four texts are members of this class and do not go
// through keep.
ZOREventException::ZOREventException(std::string_view text1_, std::string_view text2_,
                                     std::string_view text3_, std::string_view text4_,
                                     ZOREventSession sessionId, ZOREventSpace space)
    : ZOREventInfo(sessionId, kException, 0, space),
      text1(text1_),
      text2(text2_),
      text3(text3_),
      text4(text4_) {}

ZOREventException::~ZOREventException() {}

std::string ZOREventException::serialize(ZORConfigFile& config) {
    std::string line;
    // The only filter for exceptions, which have no category or name to ask about. It gets text3
    // and text4 alone and runs before their sizes are read; on false the line stays empty, which
    // means nothing is to be written.
    if (!config.applyExceptionLimits(text3, text4))
        return line;
    beginLine(line, text1.size() + text2.size() + text3.size() + text4.size());
    ZOREventLine::appendException(line, text1, text2, text3, text4);
    return line;
}

// --- sessions ---------------------------------------------------------------

ZOREventAppSessionStart::ZOREventAppSessionStart(const std::string& appSessionId)
    : ZOREventInfo(appSessionId, kAppSessionStart) {}

ZOREventAppSessionStart::~ZOREventAppSessionStart() {}

// The header alone is the whole line: the type code says what happened and the session id to which
// session. The configuration is not asked, so no setting read here can suppress it.
std::string ZOREventAppSessionStart::serialize(ZORConfigFile&) {
    return serializeHeader();
}

ZOREventAppSessionStop::ZOREventAppSessionStop(const std::string& appSessionId)
    : ZOREventInfo(appSessionId, kAppSessionStop) {}

ZOREventAppSessionStop::~ZOREventAppSessionStop() {}

std::string ZOREventAppSessionStop::serialize(ZORConfigFile&) {
    return serializeHeader();
}

ZOREventUserSessionStart::ZOREventUserSessionStart(const std::string& appSessionId,
                                                   const std::string& userSessionId_)
    : ZOREventInfo(appSessionId, kUserSessionStart), userSessionId(userSessionId_) {}

ZOREventUserSessionStart::~ZOREventUserSessionStart() {}

std::string ZOREventUserSessionStart::serialize(ZORConfigFile&) {
    std::string line;
    // The header carries the id of the application session and the field behind it that of the
    // user session, so the line ties the two together.
    beginLine(line, userSessionId.size());
    ZOREventLine::appendUserSessionStart(line, userSessionId);
    return line;
}

ZOREventUserSessionStop::ZOREventUserSessionStop(const std::string& sessionId)
    : ZOREventInfo(sessionId, kUserSessionStop) {}

ZOREventUserSessionStop::~ZOREventUserSessionStop() {}

std::string ZOREventUserSessionStop::serialize(ZORConfigFile&) {
    return serializeHeader();
}

// --- clock jumps and file headers ---------------------------------------------

ZOREventTimeWarp::ZOREventTimeWarp(long long seconds_, const std::string& sessionId)
    : ZOREventInfo(sessionId, kTimeWarp), seconds(seconds_) {}

ZOREventTimeWarp::~ZOREventTimeWarp() {}

std::string ZOREventTimeWarp::serialize(ZORConfigFile&) {
    // Room for the longest signed 64-bit number.
    const std::size_t numberBytes = 21;
    std::string line;
    // The lowest value, -9223372036854775808, has 20 characters; with the separator that makes 21.
    beginLine(line, numberBytes);
    ZOREventLine::appendTimeWarp(line, seconds);
    return line;
}

ZOREventNewFile::ZOREventNewFile(const std::string& fileId_, const std::string& sessionId,
                                 const std::string& appName_)
    : ZOREventInfo(sessionId, kNewFile), fileId(fileId_), appName(appName_) {}

ZOREventNewFile::~ZOREventNewFile() {}

std::string ZOREventNewFile::serialize(ZORConfigFile&) {
    std::string line;
    // Counts the two texts only; their separators and the escapes in fileId come on top.
    beginLine(line, fileId.size() + appName.size());
    ZOREventLine::appendNewFile(line, fileId, appName);
    return line;
}
